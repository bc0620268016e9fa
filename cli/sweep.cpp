// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/sweep.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "calc/error_record.h"
#include "calc/solve_text.h"
#include "cli/usage_error.h"
#include "io/csv.h"
#include "io/interrupt.h"
#include "io/layout.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

constexpr std::size_t kMaxSweepValues = 10'000'000;

}  // namespace

Sweep ParseSweep(std::string_view text) {
    const auto bad = [&](std::string_view why) {
        return UsageError("--sweep " + runtime::QuotedText(text, false) + ": " + std::string(why));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw bad("expected NAME=FROM:TO:STEP");
    const std::string_view name = text.substr(0, equals);
    const std::string_view range = text.substr(equals + 1);

    const auto box = calc::InputNamed(name);
    if (!box) throw bad("NAME is one of " + calc::FieldList(", "));

    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = range.find(':', start);
        parts.push_back(range.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3) throw bad("expected NAME=FROM:TO:STEP");
    std::vector<Decimal> bounds;
    for (std::string_view part : parts) {
        // Each as a box would take it, then exactly as written.
        std::optional<Decimal> value;
        try {
            runtime::TextToDouble(part);
            value = Decimal::Parse(part);
        } catch (const runtime::RuntimeError&) {
        }
        if (!value) throw bad(runtime::QuotedText(part, false) + " is not a number");
        bounds.push_back(*value);
    }
    const Decimal& from = bounds[0];
    const Decimal& to = bounds[1];
    const Decimal& step = bounds[2];
    if (step.IsZero()) throw bad("STEP must not be zero");
    const std::optional<Decimal> span = to.Minus(from);
    if (!span) throw bad("FROM, TO and STEP are too far apart in scale");
    if (!span->IsZero() && span->IsNegative() != step.IsNegative()) {
        throw bad("STEP must lead from FROM towards TO");
    }
    // The number of steps from the magnitudes, before any is made.
    if (!span->IsZero() &&
        span->Log10() - step.Log10() > std::log10(static_cast<double>(kMaxSweepValues))) {
        throw bad("too many values");
    }
    return Sweep{*box, from, to, step};
}

Series ParseSeries(std::string_view text) {
    const auto bad = [&](std::string_view why) {
        return UsageError("--series " + runtime::QuotedText(text, false) + ": " + std::string(why));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw bad("expected NAME=V1,V2,...");
    const std::string_view name = text.substr(0, equals);
    const bool mounting = calc::EqualsIgnoringCase(name, calc::kMountingField);
    const auto box = calc::InputNamed(name);
    if (!box && !mounting) {
        throw bad("NAME is one of " + calc::FieldList(", ") + " or " +
                  std::string(calc::kMountingField));
    }
    Series series{box, {}};
    const std::string_view values = text.substr(equals + 1);
    for (std::size_t start = 0;;) {
        const std::size_t comma = values.find(',', start);
        const std::string_view value = values.substr(start, comma - start);
        if (value.empty()) throw bad("a value is empty");
        if (mounting) {
            const auto named = calc::MountingNamed(value);
            if (!named) {
                throw bad("a mounting is " + std::string(calc::MountingName(calc::Mounting::SVIA)) +
                          " or " + std::string(calc::MountingName(calc::Mounting::FlipChip)) +
                          ", not " + runtime::QuotedText(value, false));
            }
            series.texts.emplace_back(calc::MountingName(*named));
        } else {
            series.texts.emplace_back(value);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (series.texts.size() > kMaxSweepValues) throw bad("too many values");
    return series;
}

namespace {

// The texts of one curve after another: each series text (or the base's text when there is
// no series), with each sweep value.
template <typename Row>
void ForEachPoint(const Sweep& sweep, const std::optional<Series>& series,
                  const calc::DesignTexts& base, Row&& row) {
    const std::vector<std::string> none{std::string(base[sweep.box])};
    const std::vector<std::string>& curves = series ? series->texts : none;
    std::string swept;
    std::size_t index = 0;
    const bool up = !sweep.step.IsNegative();
    for (const std::string& curve : curves) {
        calc::DesignTexts design = base;
        if (series && series->mounting()) {
            design.mounting = *calc::MountingNamed(curve);
        } else if (series) {
            design[*series->box] = curve;
        }
        std::optional<Decimal> value = sweep.from;
        while (value && (up ? value->Compare(sweep.to) <= 0 : value->Compare(sweep.to) >= 0)) {
            if (io::Interrupted() != 0) return;
            swept = value->Text();
            design[sweep.box] = swept;
            row(design, index++);
            value = value->Plus(sweep.step);
        }
    }
}

}  // namespace

BatchSummary RunSweep(const Sweep& sweep, const std::optional<Series>& series,
                      const calc::DesignTexts& base, std::FILE* out) {
    const io::SweepLayout layout{sweep.box, series ? series->box : std::nullopt, std::nullopt,
                                 false, series && series->mounting()};
    const std::vector<calc::InputBox> inputs = layout.Inputs();
    std::vector<std::string_view> columns = layout.Header();
    columns.resize(inputs.size() + 1);  // the inputs and the mounting: the writer adds the rest
    BatchWriter writer(columns, out);
    std::vector<std::string_view> fields(columns.size());
    const std::size_t mounting_column = layout.MountingColumn();
    ForEachPoint(sweep, series, base, [&](const calc::DesignTexts& design, std::size_t index) {
        for (std::size_t c = 0, i = 0; c < fields.size(); ++c) {
            fields[c] =
                c == mounting_column ? calc::MountingName(design.mounting) : design[inputs[i++]];
        }
        writer.WriteRow(fields, index + 2, design);  // the output's line: the header is line 1
    });
    writer.Flush();
    BatchSummary summary = writer.summary();
    summary.interrupted_by = io::Interrupted();
    return summary;
}

BatchSummary RunSolveSweep(calc::Unknown unknown, std::optional<double> at_mA, const Sweep& sweep,
                           const std::optional<Series>& series, const calc::DesignTexts& base,
                           std::FILE* out) {
    const io::SweepLayout layout{sweep.box, series ? series->box : std::nullopt, unknown,
                                 at_mA.has_value(), series && series->mounting()};
    const std::vector<calc::InputBox> inputs = layout.Inputs();
    const std::size_t mounting_column = layout.MountingColumn();
    std::string text = layout.HeaderLine();
    BatchSummary summary;
    const auto flush = [&] {
        WriteAll(out, text);
        text.clear();
    };
    ForEachPoint(sweep, series, base, [&](const calc::DesignTexts& design, std::size_t index) {
        ++summary.rows;
        for (std::size_t c = 0, i = 0; c <= inputs.size(); ++c) {
            if (c == mounting_column) {
                text += calc::MountingName(design.mounting);
            } else {
                io::AppendCsvField(text, design[inputs[i++]]);
            }
            text += ',';
        }
        if (at_mA) {
            runtime::AppendShortestText(text, *at_mA);
            text += ',';
        }
        const calc::Solution solution = calc::Solve(design, unknown, at_mA);
        if (solution.has_value()) runtime::AppendShortestText(text, solution.value);
        text += ',';
        text += calc::StatusName(solution.status);
        text += ',';
        // A point fails where the single --solve would: with the error, or the sentence that
        // says why its value does not hold.
        if (!solution.holds()) {
            io::AppendCsvField(text, solution.known.ok()
                                         ? calc::SolutionSentence(solution, unknown, at_mA)
                                         : calc::ErrorSummary(calc::RecordOf(solution.known)));
            if (summary.failed++ == 0) summary.first_failed_line = index + 2;
        }
        text += '\n';
        if (text.size() >= (1 << 16)) flush();
    });
    flush();
    summary.interrupted_by = io::Interrupted();
    return summary;
}

}  // namespace cli
