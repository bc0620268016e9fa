// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_data.h"

#include <algorithm>
#include <cmath>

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

struct Row {
    std::vector<std::string> fields;
    std::size_t line;
};

// A value to draw: a number within 1e300 of zero, so that an axis over any two of them has
// a finite length.
double Number(const std::string& text, std::string_view column, std::size_t line) {
    double value = 0;
    try {
        value = runtime::TextToDouble(text);
    } catch (const runtime::RuntimeError&) {
        throw PlotInputError("column " + std::string(column) + " holds " +
                             runtime::QuotedText(text, false) + " on line " + std::to_string(line) +
                             ", not a number");
    }
    if (!(std::fabs(value) <= 1e300)) {
        throw PlotInputError("column " + std::string(column) + " holds " +
                             runtime::QuotedText(text, false) + " on line " + std::to_string(line) +
                             ", beyond what a chart can draw (1e300 either side of zero)");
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
std::optional<calc::StabilityInputs> RowInputs(const Row& row, const io::SweepColumns& columns) {
    calc::DesignTexts design;
    for (calc::InputBox box : calc::kInputBoxes) design[box] = row.fields[*columns.inputs[box]];
    const auto mounting = calc::MountingNamed(row.fields[columns.mounting]);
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

    std::vector<Row> rows;
    while (reader.Next(record)) {
        if (!record.error.empty() || record.fields.size() != columns.count) {
            throw PlotInputError("line " + std::to_string(record.line) +
                                 " does not have the header's columns");
        }
        rows.push_back({{record.fields.begin(), record.fields.end()}, record.line});
    }
    if (rows.empty()) throw PlotInputError("the CSV has no rows to draw");

    // The swept input is the file's first column, the series input its second where that
    // varies; everything else is held fixed.
    const auto varies = [&](std::size_t index) {
        return std::ranges::any_of(
            rows, [&](const Row& row) { return row.fields[index] != rows[0].fields[index]; });
    };
    if (columns.layout.series && varies(column(*columns.layout.series))) {
        data.series_input = columns.layout.series;
    }
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == data.x_input || box == data.series_input || box == data.unknown) continue;
        if (varies(column(box))) {
            throw PlotInputError("column " + std::string(calc::FieldName(box)) +
                                 " varies as well: not one sweep");
        }
    }
    if (varies(columns.mounting)) throw PlotInputError("the mounting varies: not one sweep");
    if (columns.at) {
        if (varies(*columns.at)) throw PlotInputError("the limit solved for (at_mA) varies");
        data.at_mA = Number(rows[0].fields[*columns.at], io::kAtColumn, rows[0].line);
    }

    // The mounting first: the title is cut or wrapped from its end.
    data.held_fixed = calc::MountingCaption(
        calc::MountingNamed(rows[0].fields[columns.mounting]).value_or(calc::Mounting::SVIA));
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == data.x_input || box == data.series_input || box == data.unknown) continue;
        data.held_fixed +=
            ", " + std::string(calc::BoxLabel(box)) + " " + rows[0].fields[column(box)];
        const std::string_view unit = calc::Info(box).unit;
        if (!unit.empty()) data.held_fixed += " " + std::string(unit);
    }

    // Curves in the order the series first appear, each curve's rows in the order of the
    // swept input, whatever order the file has them in (two sweeps concatenated, rows
    // sorted in a spreadsheet); two rows of one series at one point are refused, as no
    // curve can go through both.
    std::vector<std::string> series_texts;
    const std::size_t x_column = column(data.x_input);
    {
        std::vector<std::string> keys;
        std::vector<std::pair<std::size_t, double>> order;  // (series, x) of each row
        for (const Row& row : rows) {
            const std::string key =
                data.series_input ? row.fields[column(*data.series_input)] : std::string();
            auto found = std::ranges::find(keys, key);
            if (found == keys.end()) found = keys.insert(keys.end(), key);
            order.emplace_back(static_cast<std::size_t>(found - keys.begin()),
                               Number(row.fields[x_column], header[x_column], row.line));
        }
        std::vector<std::size_t> index(rows.size());
        for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
        std::ranges::stable_sort(index,
                                 [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });
        for (std::size_t i = 1; i < index.size(); ++i) {
            if (order[index[i]] == order[index[i - 1]]) {
                const Row& a = rows[index[i - 1]];
                const Row& b = rows[index[i]];
                throw PlotInputError(
                    "lines " + std::to_string(std::min(a.line, b.line)) + " and " +
                    std::to_string(std::max(a.line, b.line)) + " are both " +
                    std::string(calc::FieldName(data.x_input)) + " " + a.fields[x_column] +
                    (data.series_input
                         ? " of the series " + std::string(calc::FieldName(*data.series_input)) +
                               " = " + keys[order[index[i]].first]
                         : std::string()) +
                    ": a curve cannot go through both");
            }
        }
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (std::size_t i : index) sorted.push_back(std::move(rows[i]));
        rows = std::move(sorted);
    }
    const std::size_t error = columns.error;
    bool any_value = false;
    for (std::size_t r = 0; r < rows.size();) {
        const std::string key = data.series_input ? rows[r].fields[column(*data.series_input)] : "";
        Curve curve;
        if (data.series_input) {
            curve.label = std::string(calc::BoxLabel(*data.series_input)) + " = " + key;
            const std::string_view unit = calc::Info(*data.series_input).unit;
            if (!unit.empty()) curve.label += " " + std::string(unit);
        }
        std::vector<Point> segment;
        std::optional<std::pair<double, double>> safe;
        double last_outside_safe = NAN;
        double last_x = NAN;
        for (; r < rows.size() &&
               (!data.series_input || rows[r].fields[column(*data.series_input)] == key);
             ++r) {
            const Row& row = rows[r];
            const double x = Number(row.fields[x_column], header[x_column], row.line);
            // A boundary point without an answer says why in its error column; only a
            // run-time error is a failure to mark.
            const bool failed = columns.solve() ? row.fields[*columns.status] ==
                                                      calc::StatusName(calc::SolveStatus::kError)
                                                : !row.fields[error].empty();
            std::optional<double> y;
            bool stable = false;
            if (data.kind == Kind::kSweep) {
                if (!failed) {
                    const double value =
                        Number(row.fields[*columns.imax], io::kImaxColumn, row.line);
                    stable = value < 0;
                    if (!stable && value > 0) y = value;  // a zero limit has no place on a log axis
                }
            } else if (!failed) {
                const std::string& s = row.fields[*columns.status];
                const bool resistance = *data.unknown != calc::InputBox::Vce;
                // A ballast that is not needed is none: zero, not a negative resistance.
                const bool none_needed =
                    resistance &&
                    (s == calc::StatusName(calc::SolveStatus::kStableWithoutBallast) ||
                     s == calc::StatusName(calc::SolveStatus::kNegativeLimitAboveTarget) ||
                     s == calc::StatusName(calc::SolveStatus::kNegativeStableWithoutBallast));
                if (none_needed) {
                    y = 0;
                    if (!curve.no_ballast.empty() && curve.no_ballast.back().second == last_x) {
                        curve.no_ballast.back().second = x;
                    } else {
                        curve.no_ballast.emplace_back(x, x);
                    }
                } else if (s == calc::StatusName(calc::SolveStatus::kHolds) ||
                           s == calc::StatusName(calc::SolveStatus::kStableWithoutBallast)) {
                    const std::size_t answer = column(*data.unknown);
                    y = Number(row.fields[answer], header[answer], row.line);
                }
            }
            last_x = x;
            if (failed) curve.errors.push_back(x);
            if (!failed && !curve.inputs && data.kind == Kind::kSweep) {
                curve.inputs = RowInputs(row, columns);
            }
            if (stable) {
                if (!safe) safe = std::pair{x, x};
                safe->second = x;
            } else {
                CloseSafeRange(curve, data.x_input, safe, last_outside_safe, x);
                last_outside_safe = x;
            }
            if (y) {
                segment.push_back({x, *y});
                any_value = true;
            } else if (!segment.empty()) {
                curve.segments.push_back(std::move(segment));
                segment.clear();
            }
        }
        CloseSafeRange(curve, data.x_input, safe, last_outside_safe, NAN);
        if (!segment.empty()) curve.segments.push_back(std::move(segment));
        if (std::ranges::find(series_texts, key) != series_texts.end()) {
            throw PlotInputError("the rows of series " + key + " are not together");
        }
        series_texts.push_back(key);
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
