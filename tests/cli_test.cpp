// Runs the built r2mel-cli as a process and checks what it prints and how it exits.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CliTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("r2mel-cli-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `args` are passed through the shell as written.
    Outcome Run(const std::string& args, const std::string& input = "") const {
        Write("in", input);
        const std::string command = "'" R2MEL_CLI "' " + args + " <'" + Path("in") + "' >'" +
                                    Path("out") + "' 2>'" + Path("err") + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out"), Read("err")};
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    fs::path dir_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double Number(const std::string& text) {
    double value = NAN;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
    return value;
}

struct DesignCase {
    const char* name;
    std::string args;
    int status;
    std::string out;
    std::string err;  // a prefix of what stderr says
};

class CliDesign : public CliTest, public testing::WithParamInterface<DesignCase> {};

TEST_P(CliDesign, PrintsWhatTheResultBoxWouldShow) {
    const DesignCase& c = GetParam();
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliDesign,
    testing::Values(
        DesignCase{"Defaults", "", 0, " SAFE\n", ""},
        DesignCase{"HigherVoltage", "--vce 5", 0, "  1428.3\n", ""},
        DesignCase{"FlipChip", "--mounting FlipChip", 0, " SAFE\n", ""},
        DesignCase{"AllInputs",
                   "--n 8 --cell 200 --rb 50 --beta 60 --re 0.5 --vce 6 "
                   "--mounting flipchip",
                   0, "  130.2\n", ""},
        DesignCase{"NegativeValue", "--beta=-1", 1, "",
                   "Run-time error '11':\n\nDivision by zero\n"},
        DesignCase{"ZeroCellSize", "--cell 0", 1, "", "Run-time error '11':\n\nDivision by zero\n"},
        DesignCase{"NotANumber", "--cell 27O", 1, "",
                   "Run-time error '13':\n\nType mismatch\n\nBox \"Cell Size\" holds \"27O\".\n"},
        DesignCase{"UnknownOption", "--bogus 1", 2, "", ""},
        DesignCase{"BadMounting", "--mounting ceramic", 2, "", ""},
        DesignCase{"AtWithoutSolve", "--at 5", 2, "", ""},
        DesignCase{"BatchWithAnInput", "--batch - --vce 5", 2, "", ""},
        DesignCase{"BatchWithMounting", "--batch - --mounting svia", 2, "", ""},
        DesignCase{"BatchAndSweep", "--batch x.csv --sweep Vce=1:2:1", 2, "", ""},
        DesignCase{"Version", "--version", 0, "r2mel-cli 1.0.0\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpExplainsItself) {
    const Outcome outcome = Run("--help");
    EXPECT_EQ(outcome.status, 0);
    for (const char* option : {"--cell", "--batch", "--sweep", "--solve", "--explain"}) {
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
    }
}

std::map<std::string, std::string> ExplainedValues(const std::string& out) {
    std::map<std::string, std::string> values;
    const auto lines = Lines(out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto space = lines[i].find(' ');
        values[lines[i].substr(0, space)] = lines[i].substr(space + 1);
    }
    return values;
}

TEST_F(CliTest, ExplainGivesEveryStepExactly) {
    const Outcome outcome = Run("--vce 5 --explain");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out).at(0), "  1428.3");
    auto values = ExplainedValues(outcome.out);
    EXPECT_EQ(values["mounting"], "svia");
    EXPECT_EQ(Number(values["N"]), 24);
    EXPECT_EQ(Number(values["Re"]), 0.2);
    EXPECT_EQ(Number(values["coupling"]), 1.25);
    EXPECT_EQ(Number(values["Rth"]), 497.5);
    EXPECT_EQ(Number(values["Imax"]), 0x1.6515661ccd954p+10);
    EXPECT_EQ(Number(values["Imax"]), Number(values["num"]) / Number(values["den"]));
    EXPECT_EQ(Number(values["dT"]), 497.5 * 5 * 0x1.6515661ccd954p+10 / (1000 * 24.0));
    EXPECT_EQ(values.size(), 14u);
}

TEST_F(CliTest, ExplainOmitsTheTemperatureRiseWhenStable) {
    const auto values = ExplainedValues(Run("--explain").out);
    EXPECT_EQ(Number(values.at("Imax")), -0x1.26f31ec4a7014p+15);
    EXPECT_EQ(values.count("dT"), 0u);
}

TEST_F(CliTest, BatchKeepsEveryRowInOrder) {
    const Outcome outcome = Run("--batch -",
                                "Vce,mounting,cell\r\n"
                                "5,svia,270\r\n"
                                "4.2,FlipChip,270\r\n"
                                "5,svia,0\r\n"
                                "\"4,2\",svia,270\r\n"
                                "5,svia\r\n"
                                "\r\n"
                                "5,flipchip,270,9\r\n"
                                "6,svia,200\r\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(
        Lines(outcome.out),
        (std::vector<std::string>{
            "Vce,mounting,cell,Imax_mA,result,error", "5,svia,270,1428.3343574531218,\"  1428.3\",",
            "4.2,FlipChip,270,-644.1823624306206,\" SAFE\",", "5,svia,0,,,11 Division by zero",
            "\"4,2\",svia,270,,,13 Type mismatch", "5,svia,,,,\"row has 2 fields, the header 3\"",
            "5,flipchip,270,,,\"row has 4 fields, the header 3\"",
            "6,svia,200,284.4379132742425,\"  284.4\","}));
}

TEST_F(CliTest, BatchWithOnlyGoodRowsSucceeds) {
    Write("designs.csv",
          "\xEF\xBB\xBF"
          "N,cell,Rb,beta,Re,Vce,mounting\n"
          "8,200,50,60,0.5,6,flipchip\n"
          "\"2\",\" 100 \",0,100,0,3,SVIA");
    const Outcome outcome = Run("--batch '" + Path("designs.csv") + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "N,cell,Rb,beta,Re,Vce,mounting,Imax_mA,result,error");
    EXPECT_EQ(lines[1], "8,200,50,60,0.5,6,flipchip,130.16491452077287,\"  130.2\",");
    EXPECT_EQ(lines[2], "2,\" 100 \",0,100,0,3,SVIA,12.871922419661116,\"  12.9\",");
}

struct BadBatchCase {
    const char* name;
    std::string input;
};

class CliBadBatch : public CliTest, public testing::WithParamInterface<BadBatchCase> {};

TEST_P(CliBadBatch, IsAUsageError) {
    const Outcome outcome = Run("--batch -", GetParam().input);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("--help"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliBadBatch,
                         testing::Values(BadBatchCase{"Empty", ""},
                                         BadBatchCase{"UnknownColumn", "Vce,Ic\n5,1\n"},
                                         BadBatchCase{"ColumnTwice", "Vce,Vce\n5,5\n"},
                                         BadBatchCase{"WrongCase", "vce\n5\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, UnreadableBatchFileIsAUsageError) {
    EXPECT_EQ(Run("--batch '" + Path("nowhere.csv") + "'").status, 2);
    EXPECT_EQ(Run("--batch '" + dir_.string() + "'").status, 2);  // a folder
}

// A full disk must not pass for success.
TEST_F(CliTest, OutputThatCannotBeWrittenFails) {
    for (const char* args : {"", "--sweep Vce=1:100000:1"}) {
        const std::string command =
            "'" R2MEL_CLI "' " + std::string(args) + " >/dev/full 2>'" + Path("err") + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 1) << args;
        EXPECT_EQ(Read("err"), "r2mel-cli: cannot write the output\n");
    }
}

TEST_F(CliTest, SweepGivesOneRowPerValueUpToTheEnd) {
    const Outcome outcome = Run("--sweep Vce=4:5:0.1 --mounting flipchip");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "cell,N,Rb,beta,Re,Vce,mounting,Imax_mA,result,error");
    EXPECT_TRUE(lines[1].starts_with("270,24,180,70,0.2,4,flipchip,")) << lines[1];
    // 4 + 3 * 0.1, not 0.1 added three times (4.299999999999999).
    EXPECT_TRUE(lines[4].starts_with("270,24,180,70,0.2,4.3,flipchip,")) << lines[4];
    EXPECT_TRUE(lines[11].starts_with("270,24,180,70,0.2,5,flipchip,")) << lines[11];
}

struct BadSweepCase {
    const char* name;
    std::string argument;
};

class CliBadSweep : public CliTest, public testing::WithParamInterface<BadSweepCase> {};

TEST_P(CliBadSweep, IsAUsageError) {
    const Outcome outcome = Run("--sweep '" + GetParam().argument + "'");
    EXPECT_EQ(outcome.status, 2) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadSweep,
    testing::Values(BadSweepCase{"NoEquals", "Vce"}, BadSweepCase{"UnknownName", "Ic=1:2:1"},
                    BadSweepCase{"TwoParts", "Vce=1:2"}, BadSweepCase{"FourParts", "Vce=1:2:1:1"},
                    BadSweepCase{"NotANumber", "Vce=1:x:1"}, BadSweepCase{"ZeroStep", "Vce=1:2:0"},
                    BadSweepCase{"WrongDirection", "Vce=2:1:0.5"},
                    BadSweepCase{"TooMany", "Vce=0:1:1e-12"},
                    BadSweepCase{"AlsoGiven", "N=1:2:1' --n '3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SolveCase {
    const char* name;
    const char* option;  // the solved input's option
    std::string others;
    bool stable_above;  // larger values are stable
};

class CliSolve : public CliTest, public testing::WithParamInterface<SolveCase> {};

// Feed the answer back: just past the boundary the array is SAFE, just short of it not.
TEST_P(CliSolve, BoundaryFedBackSeparatesSafeFromUnsafe) {
    const SolveCase& c = GetParam();
    const std::string name = std::string(c.option).substr(2);
    const Outcome outcome = Run("--solve " + std::string(c.name) + " " + c.others);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("keeps the array stable at any current"), std::string::npos);
    const double boundary = Number(lines[0]);
    const double step = 1e-9 * std::max(1.0, std::fabs(boundary));
    const auto at = [&](double value) {
        std::ostringstream args;
        args.precision(17);
        args << c.option << "=" << value << " " << c.others;
        return Run(args.str()).out;
    };
    EXPECT_EQ(at(c.stable_above ? boundary + step : boundary - step), " SAFE\n");
    EXPECT_NE(at(c.stable_above ? boundary - step : boundary + step), " SAFE\n");
}

TEST_P(CliSolve, ValueForALimitFedBackGivesThatLimit) {
    const SolveCase& c = GetParam();
    const Outcome outcome = Run("--solve " + std::string(c.name) + " --at 500 " + c.others);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    EXPECT_NE(lines.at(1).find("puts the limit at 500 mA"), std::string::npos);
    const auto values =
        ExplainedValues(Run(std::string(c.option) + "=" + lines[0] + " --explain " + c.others).out);
    EXPECT_NEAR(Number(values.at("Imax")), 500, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliSolve,
                         testing::Values(SolveCase{"Re", "--re", "", true},
                                         SolveCase{"Rb", "--rb", "--vce 5", true},
                                         SolveCase{"Vce", "--vce", "--mounting flipchip", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, SolveSaysSoWhenNoValueHelps) {
    const Outcome outcome = Run("--solve Rb --beta=-3");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "No finite Rb keeps the array stable at any current: beta + 1 is "
              "below zero.\n");
}

TEST_F(CliTest, SolveRejectsTheSolvedInputAndABadTarget) {
    EXPECT_EQ(Run("--solve Re --re 1").status, 2);
    EXPECT_EQ(Run("--solve Re --at 0").status, 2);
    EXPECT_EQ(Run("--solve Re --at x").status, 2);
    EXPECT_EQ(Run("--solve Ic").status, 2);
    EXPECT_EQ(Run("--solve 1").status, 2);
    EXPECT_EQ(Run("--solve Re --cell 0").status, 1);
}

}  // namespace
