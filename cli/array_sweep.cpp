// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/array_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "calc/array_analysis.h"
#include "calc/array_solve.h"
#include "calc/solve_text.h"
#include "calc/transient.h"
#include "cli/decimal.h"
#include "cli/usage_error.h"
#include "io/csv.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

using calc::array::ArrayInput;
using calc::array::ArrayUnknown;
using calc::array::LimitStatus;

// Beyond this many points a sweep of analyses is no chart's: refused before the first.
constexpr double kMostPoints = 100000;

// The swept values as texts, exactly FROM + i STEP up to TO.
std::vector<std::string> Values(std::string_view option, std::string_view range) {
    // Only builds the error; each call site throws it, so every refusal quotes the option and the
    // whole range in the same form.
    const auto bad = [&](std::string_view why) {
        return UsageError(std::string(option) + " " + runtime::QuotedText(range, false) + ": " +
                          std::string(why));
    };
    std::vector<Decimal> bounds;
    std::size_t start = 0;
    // The first two parts must end at a colon and the third must not: "1:2" fails at k = 1 and
    // "1:2:3:4" at k = 2. For the last part colon is npos, so the substr runs to the end of the
    // text.
    for (int k = 0; k < 3; ++k) {
        const std::size_t colon = range.find(':', start);
        if ((k < 2) == (colon == std::string_view::npos)) throw bad("expected NAME=FROM:TO:STEP");
        const std::string_view part = range.substr(start, colon - start);
        double ignored = 0;
        std::optional<Decimal> value;
        // TryTextToDouble decides what counts as a number, the double itself being dropped;
        // Decimal then keeps the digits exactly, so repeated addition of STEP gathers no binary
        // rounding.
        if (runtime::TryTextToDouble(part, ignored)) value = Decimal::Parse(part);
        if (!value) throw bad(runtime::QuotedText(part, false) + " is not a number");
        bounds.push_back(*value);
        start = colon + 1;
    }
    const Decimal& from = bounds[0];
    const Decimal& to = bounds[1];
    const Decimal& step = bounds[2];
    // A zero step would never move the loop below past FROM, and it has no logarithm for the count
    // of points.
    if (step.IsZero()) throw bad("STEP must not be zero");
    const auto span = to.Minus(from);
    if (!span) throw bad("FROM, TO and STEP are too far apart in scale");
    // FROM equal to TO passes with a step of either sign and gives one point. Otherwise the signs
    // must agree: 5:1:-1 is accepted, 5:1:1 is refused.
    if (!span->IsZero() && span->IsNegative() != step.IsNegative()) {
        throw bad("STEP must lead from FROM towards TO");
    }
    // The number of steps is compared through logarithms, before a single text is made: 0:10:0.001
    // gives 1 - (-3) = 4, under log10(100000) = 5, and passes; 0:10:0.00001 gives 6 and is
    // refused.
    if (span->Log10() - step.Log10() > std::log10(kMostPoints)) {
        throw bad("more than " + runtime::ShortestText(kMostPoints) + " points");
    }
    std::vector<std::string> values;
    // Ends at the first value beyond TO in the step's direction, so TO itself appears only when a
    // step lands on it: 0:1:0.25 ends at 1, but 0:1:0.3 gives 0, 0.3, 0.6 and 0.9.
    for (Decimal value = from;;) {
        if (value.Compare(to) == (step.IsNegative() ? -1 : 1)) break;
        values.push_back(value.Text());
        const auto next = value.Plus(step);
        // A span of exactly 100000 steps has 100001 points, both ends counting, so the list may
        // grow one past kMostPoints before this test stops it.
        if (!next || values.size() > kMostPoints) break;
        value = *next;
    }
    return values;
}

// A pulse's widths span decades: log-spaced, this many a decade unless the range says.
constexpr int kPulsesPerDecade = 10;

// The widths of --sweep pulse=FROM:TO[:PER_DECADE], times as --pulse reads them: log-spaced
// from FROM to TO, both exact, at least PER_DECADE a decade.
std::vector<std::string> PulseWidths(std::string_view option, std::string_view range) {
    const auto bad = [&](std::string_view why) {
        return UsageError(std::string(option) + " " + runtime::QuotedText(range, false) + ": " +
                          std::string(why));
    };
    const std::vector<std::string_view> parts = RangeParts(range);
    if (parts.size() < 2 || parts.size() > 3) throw bad("expected pulse=FROM:TO[:PER_DECADE]");
    const calc::array::Bounds bounds = calc::array::Info(ArrayInput::kPulse).bounds;
    double ends[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const auto seconds = calc::array::ReadTime(parts[static_cast<std::size_t>(k)]);
        if (!seconds) {
            throw bad(runtime::QuotedText(parts[static_cast<std::size_t>(k)], false) +
                      " is not a time (10us, 1ms, 2.5e-6)");
        }
        // Written as !(x > 0) so that a NaN is refused too. Zero has to go even where the table's
        // bounds would hold it, because the spacing divides by FROM and takes a logarithm.
        if (!(*seconds > 0) || !bounds.Hold(*seconds)) {
            throw bad("a swept pulse's width must be above 0 and at most 1e6 s");
        }
        ends[k] = *seconds;
    }
    // Strictly above, unlike the linear sweep: the ratio of the ends is then over 1 and its
    // logarithm positive.
    if (!(ends[1] > ends[0])) throw bad("TO must be above FROM");
    int per_decade = kPulsesPerDecade;
    if (parts.size() == 3) {
        double value = 0;
        // Whole and within range before the cast to int below, which is undefined for a double
        // that an int cannot hold.
        if (!runtime::TryTextToDouble(parts[2], value) || value != std::floor(value) || value < 1 ||
            value > 1000) {
            throw bad("PER_DECADE must be a whole number from 1 to 1000");
        }
        per_decade = static_cast<int>(value);
    }
    // Rounding up is what makes it at least PER_DECADE: 10us to 1ms at 10 a decade is 2 decades,
    // 20 intervals and 21 widths, while 10us to 25us is 3.98, so 4 intervals. The 1e-9 keeps a
    // product a hair above 20 from becoming 21, and the max keeps both ends when they nearly meet.
    const int intervals =
        std::max(1, static_cast<int>(std::ceil(per_decade * std::log10(ends[1] / ends[0]) - 1e-9)));
    std::vector<std::string> texts;
    for (double width : calc::array::LogTimes(ends[0], ends[1], intervals + 1)) {
        // To 12 digits, as the report writes times: 1e-05, not 9.999999999999997e-06.
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.12g", width);
        texts.push_back(runtime::ShortestText(runtime::TextToDouble(digits)));
    }
    return texts;
}

// What a sweep or series varies: one of the unknowns a solve finds, or the pulse's width or
// duty cycle (which a solve does not).
struct Swept {
    // ParseNamed sets exactly one of unknown and input; Name and Place dereference one whenever
    // the other is empty, so a Swept with neither must not be made.
    std::optional<ArrayUnknown> unknown;
    std::optional<ArrayInput> input;  // kPulse or kDuty
    // One text for each point or curve, in the order the rows are written.
    std::vector<std::string> texts;

    std::string Name() const {
        return unknown ? std::string(calc::array::ArrayUnknownName(*unknown))
                       : std::string(calc::array::Info(*input).field);
    }
    // The texts are left out on purpose of the comparison: two ranges over the same input are
    // still one input, which is what the check of --series against --sweep asks.
    bool operator==(const Swept& other) const {
        return unknown == other.unknown && input == other.input;
    }
};

// Ignores case, and gives nothing for any name but those two, which ParseNamed turns into a usage
// error.
std::optional<ArrayInput> PulseInputNamed(std::string_view name) {
    for (ArrayInput input : {ArrayInput::kPulse, ArrayInput::kDuty}) {
        if (calc::EqualsIgnoringCase(name, calc::array::Info(input).field)) return input;
    }
    return std::nullopt;
}

// Splits NAME=REST at the first equals sign and turns REST into texts: a range for --sweep, a
// comma list for --series. A fault in the name or in a range throws here, before any point is
// analysed.
Swept ParseNamed(std::string_view option, std::string_view text, bool range) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const auto unknown = calc::array::ArrayUnknownNamed(name);
    // The solver's unknowns are tried first, and the pulse names only when none matches, so at
    // most one of the two is set.
    const auto input = unknown ? std::nullopt : PulseInputNamed(name);
    if (equals == std::string_view::npos || (!unknown && !input)) {
        throw UsageError(std::string(option) + " with --array takes NAME=" +
                         (range ? "FROM:TO:STEP (pulse=FROM:TO[:PER_DECADE])" : "V1,V2,...") +
                         ", NAME one of " + calc::array::ArrayUnknownList() +
                         ", pulse or duty, not " + runtime::QuotedText(text, false));
    }
    Swept swept{unknown, input, {}};
    const std::string_view rest = text.substr(equals + 1);
    if (range && input == ArrayInput::kPulse) {
        swept.texts = PulseWidths(option, rest);
    } else if (range) {
        swept.texts = Values(option, rest);
    } else {
        // Items are taken as written and not checked as numbers, an empty one included: "1,,2"
        // gives three texts. What ReadTexts refuses later becomes the error of the rows concerned.
        for (std::size_t start = 0;;) {
            const std::size_t comma = rest.find(',', start);
            swept.texts.emplace_back(rest.substr(start, comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    return swept;
}

// Puts a swept input's text where the inputs table reads it.
void Place(calc::array::ArrayTexts& texts, const Swept& swept, const std::string& text) {
    if (swept.input) {
        texts[*swept.input] = text;
        return;
    }
    const ArrayUnknown unknown = *swept.unknown;
    std::string& pitch = texts[ArrayInput::kPitch];
    // Both pitches share one text, X or XxY, so sweeping one half has to splice it in and keep the
    // other.
    const std::size_t x = pitch.find('x');
    switch (unknown) {
        case ArrayUnknown::kRe:
            texts[ArrayInput::kRe] = text;
            break;
        case ArrayUnknown::kRb:
            texts[ArrayInput::kRb] = text;
            break;
        case ArrayUnknown::kVce:
            texts[ArrayInput::kVce] = text;
            break;
        // With 25 swept in, "30x40" becomes "25x40", and a lone "30" becomes "25", still a single
        // number.
        case ArrayUnknown::kPitchX:
            pitch = text + (x == std::string::npos ? "" : pitch.substr(x));
            break;
        // With 50 swept in, both "30" and "30x40" become "30x50". A sweep of one half and a series
        // of the other therefore combine, whichever is placed first.
        case ArrayUnknown::kPitchY:
            pitch = (x == std::string::npos ? pitch : pitch.substr(0, x)) + "x" + text;
            break;
    }
}

// The columns must stay in step with the order in which ArraySweepCommand appends its fields, the
// series column being there only with --series.
std::string Header(const Swept& sweep, const std::optional<Swept>& series) {
    std::string header = sweep.Name();
    if (series) header += "," + series->Name();
    return header + ",runaway_mA,collapse_mA,junction_mA,limit_mA,limited_by,cells,error\n";
}

// A report's limits, the pulsed ones where it has a pulse.
struct Limits {
    // The pointers look into the ArrayReport that LimitsOf was given, so they hold only while that
    // report lives and is not moved. Null means the report has no such limit.
    const calc::array::LimitReport* runaway = nullptr;
    const calc::array::LimitReport* collapse = nullptr;
    const calc::array::LimitReport* junction = nullptr;
    std::optional<double> limit_mA;
    const std::string* limited_by = nullptr;
};

Limits LimitsOf(const calc::array::ArrayReport& report) {
    // The pulsed limits replace the steady ones as a set; a missing pulsed junction limit is not
    // filled in from the steady one.
    if (const auto& p = report.pulsed) {
        return {&p->runaway, &p->collapse, p->junction ? &*p->junction : nullptr, p->limit_mA,
                &p->limited_by};
    }
    return {&report.runaway, &report.collapse, report.junction ? &*report.junction : nullptr,
            report.limit_mA, &report.limited_by};
}

// The comma is written whether or not a limit was found, so an absent one leaves an empty field
// and the later columns stay in place.
void AppendLimit(std::string& row, const calc::array::LimitReport* limit) {
    row += ',';
    if (limit && limit->status == LimitStatus::kFound) row += runtime::ShortestText(limit->mA);
}

}  // namespace

Outcome ArraySweepCommand(const ArrayOptions& o, const calc::DesignTexts& design,
                          std::string_view sweep_text,
                          const std::optional<std::string>& series_text) {
    const Swept sweep = ParseNamed("--sweep", sweep_text, true);
    std::optional<Swept> series;
    if (series_text) {
        series = ParseNamed("--series", *series_text, false);
        if (*series == sweep) throw UsageError("--series and --sweep name one input");
    }
    RefuseEmptyChoice(o);
    // A layout input swept and given as well: the sweep would win without a word.
    for (const auto& [option, swept] :
         {std::pair<const char*, const Swept*>{"--sweep", &sweep},
          std::pair<const char*, const Swept*>{"--series", series ? &*series : nullptr}}) {
        // Only pulse and duty are held in input, so a pitch text given beside a swept pitch half
        // passes, and Place keeps its other half.
        if (swept && swept->input && o.given[static_cast<std::size_t>(*swept->input)]) {
            throw UsageError(
                calc::GivenAsWellMessage(option, calc::array::Info(*swept->input).option));
        }
    }
    // What every point starts from: the layout's texts, with each input that has a calculator box
    // taken from the design instead.
    calc::array::ArrayTexts base = o.texts;
    for (ArrayInput input : calc::array::kArrayInputs) {
        if (const auto box = calc::array::Info(input).box) base[input] = std::string(design[*box]);
    }
    Outcome outcome;
    outcome.out = Header(sweep, series);
    std::size_t failed = 0;
    std::size_t warned = 0;
    std::size_t other = 0;
    std::size_t points = 0;
    // Without a series the outer loop still has to run once; this empty text is never placed or
    // written, since both uses test series first.
    const std::vector<std::string> one{""};
    // The series is the outer loop, so each curve's rows stand together: 3 swept values and 2
    // series values give 6 rows, the first three for the first curve.
    for (const std::string& series_value : series ? series->texts : one) {
        for (const std::string& value : sweep.texts) {
            // A fresh copy for each point, so that nothing placed for one row carries over to the
            // next.
            calc::array::ArrayTexts texts = base;
            if (series) Place(texts, *series, series_value);
            Place(texts, sweep, value);
            std::string row;
            io::AppendCsvField(row, value);
            if (series) {
                row += ',';
                io::AppendCsvField(row, series_value);
            }
            std::string error;
            const auto request = calc::array::ReadTexts(texts);
            std::optional<calc::array::ArrayReport> report;
            if (!request) {
                const auto& e = request.error();
                // A run-time error is written as number, description, field and quoted text, in
                // the manner of 13 Type mismatch: beta "7O"; other refusals word themselves around
                // the option's name.
                error = e.raised ? std::to_string(e.raised->number()) + " " +
                                       std::string(e.raised->description()) + ": " +
                                       std::string(calc::array::Info(e.input).field) + " " +
                                       runtime::QuotedText(e.text, false)
                                 : e.Message(calc::array::Option(e.input));
            } else if (auto analysed = calc::array::Analyse(request->design, std::nullopt)) {
                // Moved out because analysed ends with this if chain, while the limits taken below
                // point into the report. A report may also carry a failure, and then the row has
                // both an error and whatever limits were found.
                report = std::move(*analysed);
                if (report->failure) error = *report->failure;
            } else {
                error = analysed.error().Message(calc::array::Option(analysed.error().input));
            }
            // In a pulse, the limits at its end: those the design holds to there.
            const Limits limits = report ? LimitsOf(*report) : Limits{};
            AppendLimit(row, limits.runaway);
            AppendLimit(row, limits.collapse);
            AppendLimit(row, limits.junction);
            row += ',';
            // After a failure the overall limit is withheld even if the report holds one. Both
            // branches add exactly one comma, the one between limit_mA and limited_by.
            if (limits.limit_mA && !report->failure) {
                row += runtime::ShortestText(*limits.limit_mA) + "," + *limits.limited_by;
            } else {
                row += ',';
            }
            row += ',';
            // A collapse limit exists only with a report, so the dereference below is covered by
            // this test. The names are joined by blanks, as a comma would split the field.
            if (limits.collapse && limits.collapse->status == LimitStatus::kFound) {
                const auto& layout = report->design.layout;
                row += calc::array::CellNames(layout, limits.collapse->takes, " ");
                // Either side of a mirror may take the current: both, so that the column does
                // not flip between points.
                if (!limits.collapse->mirrored.empty()) {
                    row += " or " + calc::array::CellNames(layout, limits.collapse->mirrored, " ");
                }
            }
            row += ',';
            io::AppendCsvField(row, error);
            outcome.out += row + "\n";
            ++points;
            if (!error.empty()) ++failed;
            // Counts points, not warnings: two limits past survival at one point add one.
            if (report && report->limits_past_survival > 0) ++warned;
            // Warnings beyond those about survival: with 3 warnings of which 1 is about survival
            // the point counts in both totals, with 2 of 2 only in the first.
            if (report && report->warnings.size() > report->limits_past_survival) ++other;
        }
    }
    // The noun follows the total and the verb the count: "1 of 12 points has", "3 of 12 points
    // have".
    const std::string of = " of " + std::to_string(points);
    if (warned > 0) {
        // Each such point's limit is past what a junction survives; its own --array says so.
        outcome.err +=
            io::ProgramMessage(
                kProgram,
                "warning: " + std::to_string(warned) + of + (points == 1 ? " point" : " points") +
                    (warned == 1 ? " has" : " have") + " a limit at which a junction is above " +
                    runtime::ShortestText(calc::array::kSurvivableJunctionC) +
                    " °C, which no III-V transistor survives") +
            "\n";
    }
    if (other > 0) {
        // Such as a cell the current moves onto without an instability, heating on.
        outcome.err += io::ProgramMessage(kProgram, "warning: " + std::to_string(other) + of +
                                                        (points == 1 ? " point" : " points") +
                                                        (other == 1 ? " has" : " have") +
                                                        " other warnings, which --array "
                                                        "at each point gives") +
                       "\n";
    }
    // Only points with an error change the exit status; warnings alone leave it as it was. The CSV
    // still holds every row, the failed ones with their error in the last column.
    if (failed > 0) {
        outcome.status = kFailed;
        outcome.err += io::ProgramMessage(kProgram, std::to_string(failed) + of +
                                                        (points == 1 ? " point" : " points") +
                                                        " without an answer") +
                       "\n";
    }
    return outcome;
}

}  // namespace cli
