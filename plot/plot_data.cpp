// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "calc/bisect.h"
#include "calc/evaluate.h"
#include "calc/solve.h"
#include "io/array_states.h"
#include "io/csv.h"
#include "io/layout.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace plot {

namespace {

// What a row of a sweep or boundary gives to draw.
struct Row {
    double x = 0;
    double y = NAN;  // the point on the curve, or none
    std::size_t line = 0;
    std::uint32_t series = 0;  // the series' index in the order they first appear
    bool failed = false;
    bool stable = false;      // a sweep's: stable at any current
    bool no_ballast = false;  // a boundary's: no ballast needed
};

// A value to draw: zero or a number from 1e-300 to 1e300 either side of it, so that an axis
// over any two of them has a finite length and a logarithmic one a bottom above zero.
double Number(const std::string& text, std::string_view column, std::size_t line) {
    double value = 0;
    try {
        value = runtime::TextToDouble(text);
    } catch (const runtime::RuntimeError&) {
        throw PlotInputError("column " + std::string(column) + " holds " +
                             runtime::QuotedText(text, false) + " on line " + std::to_string(line) +
                             ", not a number");
    }
    if (!(std::fabs(value) <= 1e300) || (value != 0 && std::fabs(value) < 1e-300)) {
        throw PlotInputError("column " + std::string(column) + " holds " +
                             runtime::QuotedText(text, false) + " on line " + std::to_string(line) +
                             ", beyond what a chart can draw (zero, or 1e-300 to 1e300 either "
                             "side of it)");
    }
    return value;
}

// Where the rows of one series change into the stable region and out again: a SAFE range
// reaches its edges as the model has them, found between the rows either side of it (no
// further than its own rows where the curve's design is not known).
void CloseSafeRange(Curve& curve, calc::InputBox x_input,
                    std::optional<std::pair<double, double>>& open, double before, double after) {
    if (!open) return;
    const auto stable = [&](double x) {
        const auto imax = calc::ImaxWith(*curve.inputs, x_input, x);
        return imax && *imax < 0;
    };
    const auto edge = [&](double inside, double outside) {
        return std::isnan(outside) || !curve.inputs ? inside
                                                    : calc::EdgeBetween(inside, outside, stable);
    };
    curve.safe.emplace_back(edge(open->first, before), edge(open->second, after));
    open.reset();
}

// The design a row gives, when it evaluates.
std::optional<calc::StabilityInputs> RowInputs(std::span<const std::string_view> fields,
                                               const io::SweepColumns& columns) {
    calc::DesignTexts design;
    // Views of the record: the design is evaluated before the next one is read.
    for (calc::InputBox box : calc::kInputBoxes) design[box] = fields[*columns.inputs[box]];
    const auto mounting = calc::MountingNamed(fields[columns.mounting]);
    if (!mounting) return std::nullopt;
    design.mounting = *mounting;
    const calc::Evaluation e = calc::Evaluate(design);
    if (!e.ok()) return std::nullopt;
    return e.inputs;
}

}  // namespace

namespace {

PlotData ReadSweepRows(io::CsvReader& reader, io::CsvRecord& record) {
    const std::vector<std::string> header(record.fields.begin(), record.fields.end());
    std::string why;
    const std::optional<io::SweepColumns> layout = io::ReadSweepHeader(record.fields, why);
    if (!layout) {
        throw PlotInputError(
            "not a CSV of r2mel-cli --sweep or --solve ... --sweep (its header is " +
            runtime::QuotedText(std::string(header.empty() ? "" : header[0]) + ",...", false) +
            ")");
    }
    const io::SweepColumns& columns = *layout;
    const auto column = [&](calc::InputBox box) { return *columns.inputs[box]; };

    PlotData data;
    data.kind = columns.solve() ? Kind::kBoundary : Kind::kSweep;
    if (columns.solve()) data.unknown = calc::BoxOf(*columns.layout.solved);
    data.x_input = columns.layout.swept;
    const std::size_t x_column = column(data.x_input);
    const bool has_series = columns.layout.series.has_value();
    const std::size_t series_column = has_series ? column(*columns.layout.series) : 0;
    const bool resistance = data.unknown && *data.unknown != calc::InputBox::Vce;

    // Each row as little as drawing it needs, so that a million rows fit in tens of
    // megabytes: the first row whole (for what is held fixed), which columns vary, and for
    // each series the design of a row that evaluates.
    std::vector<Row> rows;
    std::vector<std::string> first;
    std::vector<bool> varies(columns.count, false);
    // A curve's key: its series input's text and its mounting, either of which may vary.
    struct Key {
        std::string series;
        std::string mounting;
    };
    std::vector<Key> keys;
    std::unordered_map<std::string, std::uint32_t> key_index;
    std::vector<std::optional<calc::StabilityInputs>> key_inputs;
    while (reader.Next(record)) {
        if (!record.error.empty() || record.fields.size() != columns.count) {
            throw PlotInputError("line " + std::to_string(record.line) +
                                 " does not have the header's columns");
        }
        const auto& f = record.fields;
        if (first.empty()) first.assign(f.begin(), f.end());
        for (std::size_t c = 0; c < f.size(); ++c) {
            if (!varies[c] && f[c] != first[c]) varies[c] = true;
        }
        Row row;
        row.line = record.line;
        const std::string_view series_text = has_series ? f[series_column] : "";
        std::string key(series_text);
        key += '\n';  // in no field of ours
        key += f[columns.mounting];
        const auto [found, added] = key_index.emplace(key, static_cast<std::uint32_t>(keys.size()));
        if (added) {
            keys.push_back({std::string(series_text), std::string(f[columns.mounting])});
            key_inputs.emplace_back();
        }
        row.series = found->second;
        row.x = Number(std::string(f[x_column]), header[x_column], row.line);
        // A boundary point without an answer says why in its error column; only a run-time
        // error is a failure to mark.
        row.failed = columns.solve()
                         ? f[*columns.status] == calc::StatusName(calc::SolveStatus::kError)
                         : !f[columns.error].empty();
        if (!row.failed && data.kind == Kind::kSweep) {
            const double value = Number(std::string(f[*columns.imax]), io::kImaxColumn, row.line);
            row.stable = value < 0;
            // A zero limit has no place on a logarithmic axis.
            if (!row.stable && value > 0) row.y = value;
            if (!key_inputs[row.series]) key_inputs[row.series] = RowInputs(f, columns);
        } else if (!row.failed) {
            const std::string_view status = f[*columns.status];
            // A ballast that is not needed is none: zero, not a negative resistance.
            row.no_ballast =
                resistance &&
                (status == calc::StatusName(calc::SolveStatus::kStableWithoutBallast) ||
                 status == calc::StatusName(calc::SolveStatus::kNegativeLimitAboveTarget) ||
                 status == calc::StatusName(calc::SolveStatus::kNegativeStableWithoutBallast));
            if (row.no_ballast) {
                row.y = 0;
            } else if (status == calc::StatusName(calc::SolveStatus::kHolds) ||
                       status == calc::StatusName(calc::SolveStatus::kStableWithoutBallast)) {
                const std::size_t answer = column(*data.unknown);
                row.y = Number(std::string(f[answer]), header[answer], row.line);
            }
        }
        rows.push_back(row);
    }
    if (rows.empty()) throw PlotInputError("the CSV has no rows to draw");

    // The swept input is the file's first column, the series input its second where that
    // varies; everything else is held fixed.
    if (has_series && varies[series_column]) data.series_input = columns.layout.series;
    // Curves of both mountings: a series of them, or two sweeps joined.
    data.mounting_series = varies[columns.mounting];
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == data.x_input || box == data.series_input || box == data.unknown) continue;
        if (varies[column(box)]) {
            throw PlotInputError("column " + std::string(calc::FieldName(box)) +
                                 " varies as well: not one sweep");
        }
    }
    if (columns.at) {
        if (varies[*columns.at]) throw PlotInputError("the limit solved for (at_mA) varies");
        data.at_mA = Number(first[*columns.at], io::kAtColumn, rows[0].line);
    }

    // The mounting first: the title is cut or wrapped from its end.
    const auto caption = [](std::string_view name) {
        return std::string(
            calc::MountingCaption(calc::MountingNamed(name).value_or(calc::Mounting::SVIA)));
    };
    if (!data.mounting_series) data.held_fixed = caption(first[columns.mounting]);
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == data.x_input || box == data.series_input || box == data.unknown) continue;
        if (!data.held_fixed.empty()) data.held_fixed += ", ";
        data.held_fixed += std::string(calc::BoxLabel(box)) + " " + first[column(box)];
        const std::string_view unit = calc::Info(box).unit;
        if (!unit.empty()) data.held_fixed += " " + std::string(unit);
    }

    // Curves in the order the series first appear, each curve's rows in the order of the
    // swept input, whatever order the file has them in (two sweeps concatenated, rows
    // sorted in a spreadsheet); two rows of one series at one point are refused, as no
    // curve can go through both.
    // A series as its keys' fields name it: "N = 8", "mounting = svia", or both.
    const auto named = [&](std::uint32_t series) {
        std::string text;
        if (data.series_input) {
            text = std::string(calc::FieldName(*data.series_input)) + " = " + keys[series].series;
        }
        if (data.mounting_series) {
            if (!text.empty()) text += ", ";
            text += std::string(io::kMountingColumn) + " = " + keys[series].mounting;
        }
        return text;
    };
    std::ranges::stable_sort(rows, [](const Row& a, const Row& b) {
        return std::pair(a.series, a.x) < std::pair(b.series, b.x);
    });
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Row& a = rows[i - 1];
        const Row& b = rows[i];
        if (a.series == b.series && a.x == b.x) {
            throw PlotInputError(
                "lines " + std::to_string(std::min(a.line, b.line)) + " and " +
                std::to_string(std::max(a.line, b.line)) + " are both " +
                std::string(calc::FieldName(data.x_input)) + " " + runtime::ShortestText(a.x) +
                (data.series_input || data.mounting_series ? " of the series " + named(a.series)
                                                           : std::string()) +
                ": a curve cannot go through both");
        }
    }

    bool any_value = false;
    for (std::size_t r = 0; r < rows.size();) {
        const std::uint32_t series = rows[r].series;
        Curve curve;
        if (data.mounting_series) curve.label = caption(keys[series].mounting);
        if (data.series_input) {
            if (!curve.label.empty()) curve.label += ", ";
            curve.label +=
                std::string(calc::BoxLabel(*data.series_input)) + " = " + keys[series].series;
            const std::string_view unit = calc::Info(*data.series_input).unit;
            if (!unit.empty()) curve.label += " " + std::string(unit);
        }
        curve.inputs = key_inputs[series];
        std::vector<Point> segment;
        std::optional<std::pair<double, double>> safe;
        double last_outside_safe = NAN;
        double last_x = NAN;
        for (; r < rows.size() && rows[r].series == series; ++r) {
            const Row& row = rows[r];
            const double x = row.x;
            if (row.no_ballast) {
                if (!curve.no_ballast.empty() && curve.no_ballast.back().second == last_x) {
                    curve.no_ballast.back().second = x;
                } else {
                    curve.no_ballast.emplace_back(x, x);
                }
            }
            last_x = x;
            if (row.failed) curve.errors.push_back(x);
            if (row.stable) {
                if (!safe) safe = std::pair{x, x};
                safe->second = x;
            } else {
                CloseSafeRange(curve, data.x_input, safe, last_outside_safe, x);
                last_outside_safe = x;
            }
            if (!std::isnan(row.y)) {
                segment.push_back({x, row.y});
                any_value = true;
            } else if (!segment.empty()) {
                curve.segments.push_back(std::move(segment));
                segment.clear();
            }
        }
        CloseSafeRange(curve, data.x_input, safe, last_outside_safe, NAN);
        if (!segment.empty()) curve.segments.push_back(std::move(segment));
        data.curves.push_back(std::move(curve));
    }
    const bool any_safe =
        std::ranges::any_of(data.curves, [](const Curve& c) { return !c.safe.empty(); });
    if (!any_value && !any_safe)
        throw PlotInputError("the CSV holds no value to draw, only errors");
    return data;
}

}  // namespace

PlotInput ReadPlotInput(std::FILE* in) {
    io::CsvReader reader(in);
    io::CsvRecord record;
    if (!reader.Next(record) || !record.error.empty()) {
        throw PlotInputError("no header line: not a CSV of r2mel-cli --sweep");
    }
    if (!record.fields.empty() && record.fields[0] == io::kTotalColumn) {
        return ReadArrayStates(reader, record);
    }
    return ReadSweepRows(reader, record);
}

PlotData ReadPlotData(std::FILE* in) {
    PlotInput input = ReadPlotInput(in);
    if (auto* data = std::get_if<PlotData>(&input)) return std::move(*data);
    throw PlotInputError("a CSV of an array's states, not of a sweep");
}

}  // namespace plot
