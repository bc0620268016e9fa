// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/sweep.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "calc/error_record.h"
#include "cli/usage_error.h"
#include "io/csv.h"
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

    Sweep sweep{};
    const auto box = calc::InputNamed(name);
    if (!box) throw bad("NAME is one of " + calc::FieldList(", "));
    sweep.box = *box;

    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = range.find(':', start);
        parts.push_back(range.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3) throw bad("expected NAME=FROM:TO:STEP");
    double bounds[3];
    for (std::size_t i = 0; i < 3; ++i) {
        try {
            bounds[i] = runtime::TextToDouble(parts[i]);
        } catch (const runtime::RuntimeError&) {
            throw bad(runtime::QuotedText(parts[i], false) + " is not a number");
        }
    }
    const auto [from, to, step] = bounds;
    if (step == 0) throw bad("STEP must not be zero");
    const double steps = (to - from) / step;
    if (!(steps >= 0)) throw bad("STEP must lead from FROM towards TO");
    // A range that ends within rounding of a whole number of steps includes TO.
    const double last = std::floor(steps + 1e-9);
    if (!(last < static_cast<double>(kMaxSweepValues))) throw bad("too many values");

    const auto count = static_cast<std::size_t>(last) + 1;
    sweep.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        sweep.values.push_back(from + static_cast<double>(i) * step);
    }
    if (std::fabs(sweep.values.back() - to) <= 1e-9 * std::fabs(step)) sweep.values.back() = to;
    return sweep;
}

Series ParseSeries(std::string_view text) {
    const auto bad = [&](std::string_view why) {
        return UsageError("--series " + runtime::QuotedText(text, false) + ": " + std::string(why));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw bad("expected NAME=V1,V2,...");
    const auto box = calc::InputNamed(text.substr(0, equals));
    if (!box) throw bad("NAME is one of " + calc::FieldList(", "));
    Series series{*box, {}};
    const std::string_view values = text.substr(equals + 1);
    for (std::size_t start = 0;;) {
        const std::size_t comma = values.find(',', start);
        series.texts.emplace_back(values.substr(start, comma - start));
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
    for (const std::string& curve : curves) {
        calc::DesignTexts design = base;
        if (series) design[series->box] = curve;
        for (double value : sweep.values) {
            swept.clear();
            runtime::AppendShortestText(swept, value);
            design[sweep.box] = swept;
            row(design, index++);
        }
    }
}

}  // namespace

BatchSummary RunSweep(const Sweep& sweep, const std::optional<Series>& series,
                      const calc::DesignTexts& base, std::FILE* out) {
    const io::SweepLayout layout{sweep.box, series ? std::optional(series->box) : std::nullopt,
                                 std::nullopt};
    const std::vector<calc::InputBox> inputs = layout.Inputs();
    std::vector<std::string_view> columns;
    for (calc::InputBox box : inputs) columns.push_back(calc::FieldName(box));
    columns.push_back(io::kMountingColumn);
    BatchWriter writer(columns, out);
    std::vector<std::string_view> fields(columns.size());
    ForEachPoint(sweep, series, base, [&](const calc::DesignTexts& design, std::size_t index) {
        for (std::size_t i = 0; i < inputs.size(); ++i) fields[i] = design[inputs[i]];
        fields.back() = calc::MountingName(design.mounting);
        writer.WriteRow(fields, index + 2, design);  // the output's line: the header is line 1
    });
    writer.Flush();
    return writer.summary();
}

BatchSummary RunSolveSweep(calc::Unknown unknown, std::optional<double> at_mA, const Sweep& sweep,
                           const std::optional<Series>& series, const calc::DesignTexts& base,
                           std::FILE* out) {
    const io::SweepLayout layout{sweep.box, series ? std::optional(series->box) : std::nullopt,
                                 unknown};
    const std::vector<calc::InputBox> inputs = layout.Inputs();
    std::string text = layout.HeaderLine();
    BatchSummary summary;
    const auto flush = [&] {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
            throw std::runtime_error("cannot write the output");
        }
        text.clear();
    };
    ForEachPoint(sweep, series, base, [&](const calc::DesignTexts& design, std::size_t index) {
        ++summary.rows;
        for (calc::InputBox box : inputs) {
            io::AppendCsvField(text, design[box]);
            text += ',';
        }
        text += calc::MountingName(design.mounting);
        text += ',';
        const calc::Solution solution = calc::Solve(design, unknown, at_mA);
        if (solution.has_value()) runtime::AppendShortestText(text, solution.value);
        text += ',';
        text += calc::StatusName(solution.status);
        text += ',';
        if (!solution.known.ok()) {
            io::AppendCsvField(text, calc::ErrorSummary(calc::RecordOf(solution.known)));
            if (summary.failed++ == 0) summary.first_failed_line = index + 2;
        }
        text += '\n';
        if (text.size() >= (1 << 16)) flush();
    });
    flush();
    return summary;
}

}  // namespace cli
