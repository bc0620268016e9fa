// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-cli --array as a designer meets it: what it refuses and in which words, what it
// says beside an answer, and that --json changes neither the answer nor the exit status.
#include <algorithm>
#include <string>
#include <vector>

#include "cli_support.h"
#include "test_support.h"

namespace {

struct ArrayCase {
    const char* name;
    std::string args;
    int status;
    std::vector<std::string> out;  // each somewhere on stdout
    std::vector<std::string> err;  // each somewhere on stderr
    std::vector<std::string> not_out = {};
};

class ArrayJson : public CliTest {};
class ArrayCli : public CliTest, public testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayCli, SaysWhatTheDesignGives) {
    const ArrayCase& c = GetParam();
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args << "\n" << outcome.out << outcome.err;
    for (const std::string& text : c.out) {
        EXPECT_NE(outcome.out.find(text), std::string::npos) << text << "\nin\n" << outcome.out;
    }
    for (const std::string& text : c.err) {
        EXPECT_NE(outcome.err.find(text), std::string::npos) << text << "\nin\n" << outcome.err;
    }
    for (const std::string& text : c.not_out) {
        EXPECT_EQ(outcome.out.find(text), std::string::npos) << text << "\nin\n" << outcome.out;
    }
    // A diagnostic never changes the status, and says on stderr what the text says there.
    const Outcome json = Run(c.args + " --json");
    if (c.args.find("--states") == std::string::npos &&
        c.args.find("--sweep") == std::string::npos) {  // which --json excludes
        EXPECT_EQ(json.status, outcome.status) << c.args;
        EXPECT_EQ(json.err, outcome.err) << c.args;
    }
}

const std::string kHint = "Run with --help for more information.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayCli,
    testing::Values(
        // The calculator's inputs that a layout gives otherwise are refused, never ignored.
        ArrayCase{"MountingRefused",
                  "--array 2x8 --vce 5 --mounting flipchip",
                  2,
                  {},
                  {"--mounting is the calculator's", "--bump-rth", kHint}},
        ArrayCase{"CellCountRefused",
                  "--array 2x8 --n 4",
                  2,
                  {},
                  {"--n is the calculator's", "--array ROWSxCOLUMNS"}},
        ArrayCase{"CellSizeRefused",
                  "--array 2x8 --cell 60",
                  2,
                  {},
                  {"--cell is the calculator's", "--emitter"}},
        // "-" is no file: standard output carries the report.
        ArrayCase{"NetlistToDash",
                  "--array 1x2 --spice -",
                  2,
                  {},
                  {"--spice: the report goes to standard output: give this a file name"}},
        ArrayCase{"ImpedanceToDash", "--array 1x2 --zth -", 2, {}, {"--zth: the report goes"}},
        // Nor is an empty name, which was tried as one and failed at the end (exit 1).
        ArrayCase{
            "NetlistToNoName", "--array 1x2 --spice ''", 2, {}, {"--spice: give it a file name"}},
        // What the analysis does not model is refused, never given as if it were.
        ArrayCase{"ImpedanceWithBumps",
                  "--array 1x8 --bump-rth 100 --zth z.csv",
                  2,
                  {},
                  {"--zth: the thermal impedance is computed for through-substrate vias only"}},
        ArrayCase{"SolveInPulses",
                  "--array 1x8 --vce 5 --pulse 10us --duty 0.1 --solve Rb --at 60",
                  2,
                  {},
                  {"--solve with --array solves for the DC limits: leave out --pulse"}},
        // Values no transistor has, each named by its option.
        ArrayCase{"NoVoltage",
                  "--array 1x8 --vce 0",
                  2,
                  {},
                  {"--vce \"0\": a real transistor has a collector-emitter voltage above zero"}},
        ArrayCase{"NegativeVoltage", "--array 1x8 --vce -3", 2, {}, {"--vce \"-3\": "}},
        ArrayCase{"NoGain",
                  "--array 1x8 --beta 0",
                  2,
                  {},
                  {"--beta \"0\": a real transistor has a current gain above zero"}},
        ArrayCase{"GainOfMinusOne", "--array 1x8 --beta -1", 2, {}, {"--beta \"-1\": "}},
        ArrayCase{"NegativeBallast",
                  "--array 1x8 --rb -50",
                  2,
                  {},
                  {"--rb \"-50\": a negative base resistance is no ballast"}},
        ArrayCase{"NegativeEmitterBallast", "--array 1x8 --re -0.1", 2, {}, {"--re \"-0.1\": "}},
        ArrayCase{"NoCurrent",
                  "--array 1x8 --at 0",
                  2,
                  {},
                  {"--at \"0\": the current to look at must be above zero"}},
        ArrayCase{"CurrentNotANumber",
                  "--array 1x8 --at nan",
                  1,
                  {},
                  {"Type mismatch", "Box \"--at\" holds \"nan\"."}},
        ArrayCase{
            "VoltageNotANumber", "--array 1x8 --vce 5x", 1, {}, {"Box \"Vce max\" holds \"5x\"."}},
        // The layout's texts strictly by their form.
        ArrayCase{"PitchOfOneNumber",
                  "--array 1x8 --pitch 30",
                  2,
                  {},
                  {"--pitch takes XxY (µm), not \"30\""}},
        ArrayCase{"StripesNotWhole",
                  "--array 1x8 --stripes 2.5",
                  2,
                  {},
                  {"--stripes takes S, whole numbers, not \"2.5\""}},
        ArrayCase{"ThicknessNotANumber",
                  "--array 1x8 --substrate x",
                  2,
                  {},
                  {"--substrate takes T (µm), not \"x\""}},
        ArrayCase{"ExponentTooLarge",
                  "--array 1x8 --alpha 11",
                  2,
                  {},
                  {"--alpha \"11\": the conductivity's exponent must be from 0 to 10"}},
        ArrayCase{"SpreadOutside",
                  "--array 1x8 --spread r2c1=0.1",
                  2,
                  {},
                  {"the 1 x 8 array has no cell r2c1"}},
        ArrayCase{"SpreadTwice",
                  "--array 1x8 --spread r1c1=0.1,r1c1=0.2",
                  2,
                  {},
                  {"the spread names r1c1 twice"}},
        ArrayCase{"SpreadToNothing",
                  "--array 1x8 --spread r1c1=-1",
                  2,
                  {},
                  {"cannot fall by all of it or more"}},
        // No state beyond a limit without saying so.
        // The limits still printed, the state past the collapse refused.
        ArrayCase{"PastTheCollapse",
                  "--array 1x8 --vce 5 --alpha 0 --at 500",
                  1,
                  {"cells 8 (1 x 8), own thermal resistance 1073.8910072573924 K/W\n"
                   "runaway 36.71166372242933 mA (voltage drive: the whole array); hottest "
                   "r1c4 r1c5, 36.10",
                   "\ncollapse 42.436299135142605 mA (current drive, symmetry-breaking: the "
                   "current goes to r1c4, or as well to its mirror image r1c5); hottest r1c4 "
                   "r1c5, 50.32"},
                  {"r2mel-cli: at 500 mA the array is past its collapse limit of "
                   "42.436299135142605 mA\n"},
                  {"\nat 500 mA"}},
        ArrayCase{"StatesPastTheCollapse",
                  "--array 1x8 --states 5 --at 1e6",
                  1,
                  {},
                  {"past its collapse limit"}},
        ArrayCase{"PastTheRunaway",
                  "--array 1x8 --vce 5 --alpha 0 --at 40",
                  0,
                  {"at 40 mA the hottest cells r1c4 r1c5 (tied)"},
                  {"warning: at 40 mA the array is past its runaway limit of 36.71",
                   "under voltage drive it has already run away"}},
        ArrayCase{"NoDeviceSurvives",
                  "--array 1x1 --alpha 0 --at 1e6",
                  0,
                  {},
                  {"no III-V transistor survives above 250 °C"}},
        // Mirror images named together; the mode, not the drive, names a limit's cells.
        ArrayCase{"PairOfAPitchfork",
                  "--array 1x8 --vce 5",
                  0,
                  {"symmetry-breaking: the current goes to r1c4, or as well to its mirror "
                   "image r1c5)"},
                  {}},
        ArrayCase{"FourTied",
                  "--array 2x8 --vce 5 --at 50",
                  0,
                  {"the hottest cells r1c4 r1c5 r2c4 r2c5 (tied) are"},
                  {}},
        ArrayCase{"HoggingUnderADrive",
                  "--array 2x4 --vce 5 --re 1 --rb 50 --beta 100 --alpha 1.3 --bump-rth 2000 "
                  "--spread r1c2=0.001 --source-r 30",
                  0,
                  {"(drive through 30 Ω, fold: the current goes to r1c2)"},
                  {},
                  {"the whole array"}},
        // A layout solved for what puts its limit where the designer needs it.
        ArrayCase{"SolveForBallast",
                  "--array 2x8 --emitter 2x30 --substrate 75 --vce 5 --alpha 1.3 --solve Re "
                  "--at 400",
                  0,
                  {"\nRe of at least 16.1",
                   " Ω per cell keeps the array's limit at or above "
                   "400 mA (the runaway).\n"},
                  {"warning: at the runaway limit the hottest cells"}},
        ArrayCase{"SolveOutOfReach",
                  "--array 1x8 --vce 5 --alpha 1.3 --solve pitch-x --at 1e4",
                  1,
                  {},
                  {"No pitch-x puts the array's limit at 10000 mA"}},
        ArrayCase{"SolveWithoutATarget",
                  "--array 1x8 --solve Re",
                  2,
                  {},
                  {"--solve with --array needs --at"}},
        ArrayCase{"SolvePitchWithoutALayout",
                  "--solve pitch-x --at 5",
                  2,
                  {},
                  {"--solve pitch-x needs --array"}},
        ArrayCase{"SolveGivenAsWell", "--array 1x8 --re 1 --solve Re --at 50", 2, {}, {"--re"}},
        // A substrate the table lacks, in its words.
        ArrayCase{"MaterialUnknown",
                  "--array 1x8 --substrate-material diamond",
                  2,
                  {},
                  {"--substrate-material takes gaas|inp|si|sic|gan, not \"diamond\"", kHint}},
        // A row of three: the current moves onto the middle cell without an instability.
        // That is no stable array, under whichever drive lets it, and nothing to solve for
        // without a junction's limit.
        ArrayCase{"NoCollapseUnderCurrentDrive",
                  "--array 1x3 --drive current",
                  0,
                  {"collapse none: the current moves onto r1c2 without an instability\n"},
                  {"warning: under current drive the current moves onto r1c2 without an "
                   "instability: its junction passes 250 °C"}},
        ArrayCase{"NoRunawayThroughADrive",
                  "--array 1x3 --source-r 10000 --drive voltage",
                  0,
                  {"runaway none: the current moves onto r1c2 without an instability\n"},
                  {"warning: under the drive through 10000 Ω the current moves onto r1c2"}},
        // Solved for, such a design falls short of any target: what is found is a collapse,
        // where the takeover has come to a fold.
        ArrayCase{"NoCollapseFallsShort",
                  "--array 1x3 --drive current --solve Re --at 50",
                  0,
                  {"Re of at least 4.58",
                   "Ω per cell keeps the array's limit at or above 50 mA "
                   "(the collapse)."},
                  {}},
        // The state at a limit is the branch's the search followed: here r1c2 takes the
        // current and runs hot, not the outer two as from equal currents.
        ArrayCase{"StateAtALimitOnItsBranch",
                  "--array 1x3 --source-r 1500 --drive voltage",
                  0,
                  {"(drive through 1500 Ω, fold: the current goes to r1c2); hottest r1c2, 596."},
                  {"warning: at the runaway limit the hottest cell r1c2 is 596."}},
        // Just below a collapse, the state the branch reaches; Newton from equal currents
        // found none there.
        ArrayCase{"StateJustBelowACollapse",
                  "--array 1x3 --spread r1c1=0.07 --at 20.709032767972218",
                  0,
                  {"at 20.709032767972218 mA the hottest cell"},
                  {}},
        // Given empty in a sweep as well.
        ArrayCase{"DriveEmptyInASweep",
                  "--array 1x3 --drive= --sweep Re=0:1:1",
                  2,
                  {},
                  {"--drive takes voltage|current, not \"\""}},
        // A junction's limit in the words it was given, not rounded through its rise.
        ArrayCase{"JunctionAsGiven",
                  "--array 1x8 --tj-max 123.45",
                  0,
                  {"stays below 123.45 °C up to the collapse limit"},
                  {}},
        // Given empty, a choice is refused, not read as left out.
        ArrayCase{"MaterialEmpty",
                  "--array 1x8 --substrate-material ''",
                  2,
                  {},
                  {"--substrate-material takes gaas|inp|si|sic|gan, not \"\"", kHint}},
        ArrayCase{"DriveEmpty",
                  "--array 1x8 --drive '' --json",
                  2,
                  {},
                  {"--drive takes voltage|current, not \"\"", kHint}}),
    testing::PrintToStringParamName());

// --json with a text a box refuses: the error object every mode writes, and nothing else.
TEST_F(ArrayJson, WritesTheErrorObject) {
    const Outcome json = Run("--array 4x6 --json --vce 5x");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"error\":{\"number\":13,\"description\":\"Type mismatch\",\"step\":\"converting "
              "Vce\",\"input\":\"Vce\",\"box\":\"Vce max\",\"text\":\"5x\"}}\n");
}

// The report's JSON says what the text says: the cells tied, the warnings, no failure.
TEST_F(ArrayJson, CarriesTheReport) {
    const Outcome json = Run("--array 1x8 --vce 5 --alpha 0 --at 40 --json");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* key :
         {"\"collapse\":{\"mA\":42.4", "\"kind\":\"symmetry-breaking\"", "\"cells\":[\"r1c4\"]",
          "\"mirror_cells\":[\"r1c5\"]", "\"hottest\":{\"cells\":[\"r1c4\",\"r1c5\"]",
          "\"past_runaway\":true", "\"converged\":true", "\"warnings\":[\"at 40 mA the array",
          "\"failure\":null", "\"error\":null",
          "\"inputs\":{\"array\":[1,8],\"pitch\":[30.0,40.0]"}) {
        EXPECT_NE(json.out.find(key), std::string::npos) << key << "\nin\n" << json.out;
    }
}

// The inputs as read: the material's name, a value given over its own, the rest its own.
TEST_F(ArrayJson, SaysWhatTheMaterialGave) {
    const Outcome json = Run("--array 1x1 --substrate-material Si --conductivity 100 --json");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* key : {"\"substrate_material\":\"si\",\"conductivity\":100.0,"
                            "\"density\":2329.0,\"specific_heat\":705.0,",
                            "\"alpha\":1.2,\"base_temperature\":300.0"}) {
        EXPECT_NE(json.out.find(key), std::string::npos) << key << "\nin\n" << json.out;
    }
}

// Each point of a layout's sweep is the analysis of that design alone, to the bit; a point
// no array can have is its row's error, the others still answered.
TEST_F(ArrayJson, SweepRowsAreTheirDesignsAnalyses) {
    const std::string layout = "--array 2x4 --vce 5 --alpha 1.3";
    const Outcome sweep = Run(layout + " --sweep Re=0:1:0.5 --series pitch-x=30,2");
    EXPECT_EQ(sweep.status, 1);
    EXPECT_NE(sweep.err.find("3 of 6 points without an answer"), std::string::npos) << sweep.err;
    const auto rows = Lines(sweep.out);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              "Re,pitch-x,runaway_mA,collapse_mA,junction_mA,limit_mA,limited_by,cells,error");
    for (const char* re : {"0", "0.5", "1"}) {
        const Outcome one = Run(layout + " --re " + re + " --json");
        ASSERT_EQ(one.status, 0);
        const std::size_t at = one.out.find("\"runaway\":{\"mA\":") + 16;
        const std::string runaway = one.out.substr(at, one.out.find(',', at) - at);
        const std::string prefix = std::string(re) + ",30," + runaway + ",";
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.starts_with(prefix); }))
            << prefix << "\n"
            << sweep.out;
    }
    EXPECT_TRUE(rows[4].starts_with("0,2,,,,,,,\"--emitter")) << rows[4];
}

// The sweep's count of limits past what a junction survives counts those alone: a row of
// three's cell that the current moves onto is another warning, its limit the runaway's.
TEST_F(ArrayJson, SweepCountsLimitsPastSurvivalAlone) {
    const Outcome sweep = Run("--array 1x3 --sweep Vce=4:5:1");
    EXPECT_EQ(sweep.status, 0) << sweep.err;
    EXPECT_EQ(sweep.err.find("have a limit at which"), std::string::npos) << sweep.err;
    EXPECT_NE(sweep.err.find("2 of 2 points have other warnings"), std::string::npos) << sweep.err;
    const Outcome hot = Run("--array 1x8 --vce 2 --re 5 --sweep Rb=180:181:1");
    EXPECT_NE(hot.err.find("have a limit at which a junction is above 250 °C"), std::string::npos)
        << hot.err;
}

// A sweep of the pulse's width is log-spaced, its ends exact, each row the pulsed analysis
// of its width and duty alone; a sweep of another input over a pulsed design writes the
// pulsed limits too.
TEST_F(ArrayJson, PulseSweepRowsAreTheirPulsedAnalyses) {
    const std::string layout = "--array 1x4 --vce 5 --alpha 0";
    const Outcome sweep = Run(layout + " --sweep pulse=1us:100us:1 --series duty=0,0.1");
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto rows = Lines(sweep.out);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              "pulse,duty,runaway_mA,collapse_mA,junction_mA,limit_mA,limited_by,cells,error");
    const auto limit_of = [&](const std::string& args) {
        const Outcome one = Run(layout + " " + args + " --json");
        EXPECT_EQ(one.status, 0) << args << one.err;
        const std::size_t pulsed = one.out.find("\"pulsed\":{");
        const std::size_t at = one.out.find("\"limit_mA\":", pulsed) + 11;
        return one.out.substr(at, one.out.find(',', at) - at);
    };
    std::size_t row = 1;
    for (const char* duty : {"0", "0.1"}) {
        for (const char* width : {"1e-06", "1e-05", "1e-04"}) {
            const std::string limit = limit_of(std::string("--pulse ") + width + " --duty " + duty);
            EXPECT_TRUE(rows[row].starts_with(std::string(width) + "," + duty + ",")) << rows[row];
            EXPECT_NE(rows[row].find("," + limit + ",runaway,"), std::string::npos) << limit << "\n"
                                                                                    << rows[row];
            ++row;
        }
    }
    const Outcome re = Run(layout + " --pulse 10us --duty 0.1 --sweep Re=0.2:0.2:1");
    ASSERT_EQ(re.status, 0) << re.err;
    const std::string limit = limit_of("--re 0.2 --pulse 10us --duty 0.1");
    EXPECT_NE(Lines(re.out)[1].find("," + limit + ",runaway,"), std::string::npos) << re.out;
}

TEST_F(ArrayJson, PulseSweepRefusesWhatIsNoRangeOfWidths) {
    const std::pair<const char*, const char*> cases[] = {
        {"pulse=1us", "expected pulse=FROM:TO[:PER_DECADE]"},
        {"pulse=1ms:1us", "TO must be above FROM"},
        {"pulse=0:1ms", "must be above 0 and at most 1e6 s"},
        {"pulse=1us:1ms:0.5", "PER_DECADE must be a whole number from 1 to 1000"},
        {"pulse=1xs:1ms", "\"1xs\" is not a time"},
        {"pulsewidth=1us:1ms", "pulse or duty, not"},
        // Swept and given as well, where the sweep would win without a word.
        {"pulse=1us:1ms --pulse 10us", "--sweep sets --pulse; do not give it as well"},
        {"pulse=1us:1ms --series duty=0,0.1 --duty 0.1",
         "--series sets --duty; do not give it as well"},
    };
    for (const auto& [range, says] : cases) {
        const Outcome outcome = Run(std::string("--array 1x4 --sweep ") + range);
        EXPECT_EQ(outcome.status, 2) << range;
        EXPECT_NE(outcome.err.find(says), std::string::npos) << range << "\n" << outcome.err;
    }
}

}  // namespace
