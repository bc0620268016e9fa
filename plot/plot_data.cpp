#include "plot/plot_data.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "calc/solve.h"
#include "cli/csv.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace plot {

namespace {

struct Row {
    std::vector<std::string> fields;
    std::size_t line;
};

double Number(const std::string& text, std::string_view column, std::size_t line) {
    try {
        return runtime::TextToDouble(text);
    } catch (const runtime::RuntimeError&) {
        throw PlotInputError("column " + std::string(column) + " holds " +
                             runtime::QuotedText(text, false) + " on line " + std::to_string(line) +
                             ", not a number");
    }
}

// Where the rows of one series change into the stable region and out again: a SAFE range
// reaches halfway to its neighbours, where the edge lies.
void CloseSafeRange(Curve& curve, std::optional<std::pair<double, double>>& open, double before,
                    double after) {
    if (!open) return;
    curve.safe.emplace_back(std::isnan(before) ? open->first : (before + open->first) / 2,
                            std::isnan(after) ? open->second : (open->second + after) / 2);
    open.reset();
}

}  // namespace

PlotData ReadPlotData(std::FILE* in) {
    cli::CsvReader reader(in);
    cli::CsvRecord record;
    if (!reader.Next(record) || !record.error.empty()) {
        throw PlotInputError("no header line: not a CSV of r2mel-cli --sweep");
    }
    const std::vector<std::string> header(record.fields.begin(), record.fields.end());
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto found = std::ranges::find(header, name);
        if (found == header.end()) return std::nullopt;
        return static_cast<std::size_t>(found - header.begin());
    };

    PlotData data;
    std::map<calc::InputBox, std::size_t> inputs;  // input columns, by input
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (const auto box = calc::InputNamed(header[i]);
            box && header[i] == calc::FieldName(*box)) {
            inputs[*box] = i;
        }
    }
    const auto mounting = column(calc::kMountingField);
    const auto imax = column("Imax_mA");
    const auto status = column("status");
    const auto error = column("error");
    if (imax && column("result") && error && mounting && inputs.size() == 6) {
        data.kind = Kind::kSweep;
    } else if (status && error && mounting && inputs.size() == 6 && header.size() == 9) {
        data.kind = Kind::kBoundary;
        // The solved input is the one after the mounting.
        data.unknown = calc::InputNamed(header[*mounting + 1]);
        if (!data.unknown || !calc::UnknownNamed(header[*mounting + 1])) {
            throw PlotInputError("not a CSV of r2mel-cli --solve ... --sweep");
        }
    } else {
        throw PlotInputError(
            "not a CSV of r2mel-cli --sweep or --solve ... --sweep (its header is " +
            runtime::QuotedText(std::string(header.empty() ? "" : header[0]) + ",...", false) +
            ")");
    }

    std::vector<Row> rows;
    while (reader.Next(record)) {
        if (!record.error.empty() || record.fields.size() != header.size()) {
            throw PlotInputError("line " + std::to_string(record.line) +
                                 " does not have the header's columns");
        }
        rows.push_back({{record.fields.begin(), record.fields.end()}, record.line});
    }
    if (rows.empty()) throw PlotInputError("the CSV has no rows to draw");

    // The swept input varies most; a second one that varies gives the series.
    std::vector<std::pair<std::size_t, calc::InputBox>> varying;
    for (const auto& [box, index] : inputs) {
        if (data.unknown && box == *data.unknown) continue;
        std::vector<std::string> values;
        for (const Row& row : rows) values.push_back(row.fields[index]);
        std::ranges::sort(values);
        const auto distinct =
            static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin());
        if (distinct > 1) varying.emplace_back(distinct, box);
    }
    std::ranges::sort(varying, std::greater<>{});
    if (varying.empty()) throw PlotInputError("no input varies: nothing to draw against");
    if (varying.size() > 2) throw PlotInputError("more than two inputs vary: not one sweep");
    data.x_input = varying[0].second;
    if (varying.size() == 2) data.series_input = varying[1].second;

    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == data.x_input || box == data.series_input || box == data.unknown) continue;
        if (!data.held_fixed.empty()) data.held_fixed += ", ";
        data.held_fixed += std::string(calc::BoxLabel(box)) + " " + rows[0].fields[inputs[box]];
        const std::string_view unit = calc::Info(box).unit;
        if (!unit.empty() && unit != "cells") data.held_fixed += " " + std::string(unit);
    }
    data.held_fixed +=
        ", " + std::string(calc::MountingCaption(
                   calc::MountingNamed(rows[0].fields[*mounting]).value_or(calc::Mounting::SVIA)));

    // Curves in the order the series first appear.
    std::vector<std::string> series_texts;
    const std::size_t x_column = inputs[data.x_input];
    bool any_value = false;
    for (std::size_t r = 0; r < rows.size();) {
        const std::string key = data.series_input ? rows[r].fields[inputs[*data.series_input]] : "";
        Curve curve;
        if (data.series_input) {
            curve.label = std::string(calc::BoxLabel(*data.series_input)) + " = " + key;
            const std::string_view unit = calc::Info(*data.series_input).unit;
            if (!unit.empty() && unit != "cells") curve.label += " " + std::string(unit);
        }
        std::vector<Point> segment;
        std::optional<std::pair<double, double>> safe;
        double last_outside_safe = NAN;
        for (; r < rows.size() &&
               (!data.series_input || rows[r].fields[inputs[*data.series_input]] == key);
             ++r) {
            const Row& row = rows[r];
            const double x = Number(row.fields[x_column], header[x_column], row.line);
            const bool failed = !row.fields[*error].empty();
            std::optional<double> y;
            bool stable = false;
            if (data.kind == Kind::kSweep) {
                if (!failed) {
                    const double value = Number(row.fields[*imax], "Imax_mA", row.line);
                    stable = value < 0;
                    if (!stable && value > 0) y = value;  // a zero limit has no place on a log axis
                }
            } else if (!failed) {
                const std::string& s = row.fields[*status];
                if (s == calc::StatusName(calc::SolveStatus::kHolds) ||
                    s == calc::StatusName(calc::SolveStatus::kStableWithoutBallast)) {
                    y = Number(row.fields[*mounting + 1], header[*mounting + 1], row.line);
                }
            }
            if (failed) curve.errors.push_back(x);
            if (stable) {
                if (!safe) safe = std::pair{x, x};
                safe->second = x;
            } else {
                CloseSafeRange(curve, safe, last_outside_safe, x);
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
        CloseSafeRange(curve, safe, last_outside_safe, NAN);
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

}  // namespace plot
