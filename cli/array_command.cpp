// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/array_command.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <nlohmann/json.hpp>

#include "calc/array_design.h"
#include "calc/array_layout.h"
#include "calc/electrothermal.h"
#include "calc/error_record.h"
#include "calc/solve.h"
#include "cli/solve_command.h"
#include "cli/usage_error.h"
#include "io/array_states.h"
#include "io/json.h"
#include "io/program.h"
#include "io/spice.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

// "AxB" as two numbers (or two whole numbers), strictly.
std::pair<double, double> Pair(const std::string& text, const char* option, bool whole) {
    const std::size_t x = text.find('x');
    const auto bad = [&] {
        return UsageError(std::string(option) + " takes " + (whole ? "ROWSxCOLUMNS" : "AxB") +
                          ", not " + runtime::QuotedText(text, false));
    };
    if (x == std::string::npos) throw bad();
    double parts[2];
    const std::string_view halves[2] = {std::string_view(text).substr(0, x),
                                        std::string_view(text).substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        if (runtime::TryTextToDouble(halves[i], parts[i]) || !(parts[i] > 0) ||
            (whole && (parts[i] != std::floor(parts[i]) || parts[i] > 1e6))) {
            throw bad();
        }
    }
    return {parts[0], parts[1]};
}

double Positive(const std::string& text, const char* option) {
    double value = 0;
    if (runtime::TryTextToDouble(text, value) || !(value >= 0)) {
        throw UsageError(std::string(option) + " takes a number not below zero, not " +
                         runtime::QuotedText(text, false));
    }
    return value;
}

// "r2c3=0.001,r1c1=-0.002": cells by row and column from 1, each with its relative I_S.
std::vector<std::pair<int, double>> Spread(const std::string& text,
                                           const calc::array::Layout& layout) {
    std::vector<std::pair<int, double>> spread;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const auto bad = [&] {
            return UsageError("--spread takes rROWcCOLUMN=FRACTION,..., not " +
                              runtime::QuotedText(item, false));
        };
        // Digits only, so that "r 2c3" or "r+2c3" is no cell.
        std::size_t at = 0;
        const auto whole = [&](char before) {
            if (at >= item.size() || item[at] != before) throw bad();
            ++at;
            const std::size_t first = at;
            long value = 0;
            while (at < item.size() && std::isdigit(static_cast<unsigned char>(item[at])) &&
                   at - first < 9) {
                value = value * 10 + (item[at++] - '0');
            }
            if (at == first) throw bad();
            return static_cast<int>(value);
        };
        const int row = whole('r');
        const int column = whole('c');
        if (at >= item.size() || item[at] != '=') throw bad();
        double fraction = 0;
        if (runtime::TryTextToDouble(std::string_view(item).substr(at + 1), fraction)) {
            throw bad();
        }
        if (row < 1 || row > layout.rows || column < 1 || column > layout.columns) {
            throw UsageError("--spread names " + runtime::QuotedText(item, false) +
                             ", a cell the " + std::to_string(layout.rows) + " x " +
                             std::to_string(layout.columns) + " array lacks");
        }
        spread.emplace_back((row - 1) * layout.columns + (column - 1), fraction);
        if (end == text.size()) break;
        start = end + 1;
    }
    return spread;
}

std::string Cell(const calc::array::Layout& layout, Eigen::Index i) {
    return "(" + std::to_string(i / layout.columns + 1) + "," +
           std::to_string(i % layout.columns + 1) + ")";
}

// The cells a pattern moves most current into: those within a tenth of the largest.
std::string Hogging(const calc::array::Layout& layout, const Eigen::VectorXd& pattern) {
    std::string cells;
    for (Eigen::Index i = 0; i < pattern.size(); ++i) {
        if (pattern(i) > 0.9) cells += (cells.empty() ? "" : " ") + Cell(layout, i);
    }
    return cells;
}

// The netlist, its .dc sweep running a fifth past the higher limit found; the reason when
// the file cannot be written.
std::optional<std::string> WriteNetlist(const std::string& path,
                                        const calc::array::ArrayDesign& array,
                                        const calc::array::Cells& cells,
                                        const calc::array::Limit& runaway,
                                        const calc::array::Limit& collapse) {
    const calc::array::Layout& layout = array.layout;
    io::SpiceArray netlist;
    netlist.title = std::string(kProgram) + ": a " + std::to_string(layout.rows) + " x " +
                    std::to_string(layout.columns) + " array, its thermal network from the layout";
    for (Eigen::Index i = 0; i < cells.count(); ++i) netlist.names.push_back(Cell(layout, i));
    netlist.R = cells.R;
    netlist.is_spread = cells.is_spread;
    netlist.Vce = cells.Vce;
    netlist.beta = array.beta;
    netlist.Re = array.Re;
    netlist.Rb = array.Rb;
    netlist.source_resistance = array.source_resistance;
    netlist.alpha = array.alpha;
    netlist.base_temperature = array.base_temperature;
    double highest = 0;
    for (const auto* limit : {&runaway, &collapse}) {
        if (limit->total_A) highest = std::max(highest, *limit->total_A);
    }
    netlist.sweep_to_A = highest > 0 ? 1.2 * highest : 1.0;
    const std::string text = io::SpiceNetlist(netlist);
    const std::string name = runtime::QuotedText(path, false);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return "cannot write " + name + ": " + std::strerror(errno);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0) {
        return "cannot write " + name + ": " + std::strerror(errno);
    }
    if (std::fclose(file.release()) != 0)
        return "cannot write " + name + ": " + std::strerror(errno);
    return std::nullopt;
}

// One row per total along the even branch: the total, then each cell's current, then each
// cell's rise. Up to --at, or to the collapse limit, where the branch ends.
Outcome StatesCsv(const calc::array::Layout& layout, const calc::array::Cells& cells, int points,
                  bool follow, std::optional<double> at_mA, const calc::array::Limit& collapse,
                  Outcome outcome) {
    if (!outcome.err.empty()) return outcome;  // --at past the collapse
    if (!at_mA && !collapse.total_A) {
        outcome.status = kFailed;
        outcome.err = io::ProgramMessage(kProgram, "no collapse limit to sweep up to (" +
                                                       collapse.why + "): give --at") +
                      "\n";
        return outcome;
    }
    std::vector<calc::array::OperatingPoint> branch;
    if (follow) {
        if (cells.is_spread.size() == 0) {
            throw UsageError("--follow needs --spread: in an array of equal cells none goes first");
        }
        // The cell the collapse moves most current into, in steps that reach its even share
        // at the collapse in POINTS rows.
        Eigen::Index hog = 0;
        collapse.pattern.maxCoeff(&hog);
        const double step = *collapse.total_A / static_cast<double>(cells.count()) / points;
        branch = calc::array::FollowCell(cells, hog, step);
    } else {
        const double to_A = at_mA ? *at_mA / 1000 : *collapse.total_A;
        branch = calc::array::Branch(cells, to_A, points);
    }
    std::string& out = outcome.out;
    out += io::StatesHeaderLine(layout.rows, layout.columns);
    for (const auto& point : branch) {
        if (!point.converged) {
            outcome.status = kFailed;
            outcome.err = io::ProgramMessage(
                              kProgram, "no operating point at " +
                                            runtime::ShortestText(point.total_A * 1000) +
                                            (follow ? " mA: the branch could not be followed on"
                                                    : " mA: the branch ends before it")) +
                          "\n";
            return outcome;
        }
        const Eigen::VectorXd currents_mA = point.currents * 1000;
        const auto cells_of = [](const Eigen::VectorXd& values) {
            return std::span<const double>(values.data(), static_cast<std::size_t>(values.size()));
        };
        io::AppendStatesRow(out, point.total_A * 1000, cells_of(currents_mA), cells_of(point.rise));
    }
    return outcome;
}

}  // namespace

CLI::Option* AddArrayOptions(CLI::App& app, ArrayOptions& o) {
    auto* array = app.add_option("--array", o.array,
                                 "ROWSxCOLUMNS: analyse an array of that layout (with --pitch, "
                                 "--emitter, --stripes, --substrate, --conductivity, "
                                 "--extra-rth; --vce, --beta, --re, --rb as usual)");
    // Each a value of the array with its default shown, taken only with --array.
    const auto array_value = [&](const char* name, auto& value, const char* help) {
        app.add_option(name, value, help)->capture_default_str()->needs(array);
    };
    array_value("--pitch", o.pitch, "with --array: cell pitch XxY in um");
    array_value("--emitter", o.emitter, "with --array: emitter stripe WIDTHxLENGTH in um");
    array_value("--stripes", o.stripes, "with --array: emitter stripes per cell");
    array_value("--substrate", o.substrate, "with --array: substrate thickness, um");
    array_value("--conductivity", o.conductivity,
                "with --array: substrate thermal conductivity, W/(m K)");
    array_value("--extra-rth", o.extra_rth,
                "with --array: thermal resistance added to each cell's own, K/W");
    array_value("--bump-rth", o.bump_rth,
                "with --array: flip-chip, each cell's bump to the heat sink in K/W, in "
                "parallel with the substrate (0: none)");
    array_value("--alpha", o.alpha,
                "with --array: k(T) = k (T/T0)^-alpha; GaAs about 1.3 (0: constant)");
    array_value("--base-temp", o.base_temp,
                "with --array: base temperature T0 in K, where --conductivity holds");
    array_value("--source-r", o.source_r,
                "with --array: the base drive's source resistance in ohm (0: voltage drive)");
    app.add_option("--spread", o.spread,
                   "with --array: cells' saturation currents apart, e.g. r2c3=0.001 (+0.1 %)")
        ->type_name("rRcC=F,...")
        ->needs(array);
    app.add_option("--spice", o.spice,
                   "with --array: write the array as an ngspice netlist to FILE")
        ->type_name("FILE")
        ->needs(array);
    auto* states = app.add_option("--states", o.states,
                                  "with --array: a CSV of every cell's current and rise at "
                                  "POINTS totals up to --at, or up to the collapse limit")
                       ->type_name("POINTS")
                       ->check(CLI::Range(1, 1000000))
                       ->needs(array);
    states->excludes(app.get_option("--json"));
    app.add_flag("--follow", o.follow,
                 "with --states and --spread: on past the collapse, the cell that goes first "
                 "taking the current, until it carries 80 % of the total")
        ->needs(states)
        ->excludes(app.get_option("--at"));
    return array;
}

Outcome ArrayCommand(const ArrayOptions& o, const calc::DesignTexts& design,
                     std::optional<std::string_view> at_text, bool json) {
    calc::array::ArrayDesign array;
    calc::array::Layout& layout = array.layout;
    const auto [rows, columns] = Pair(o.array, "--array", true);
    layout.rows = static_cast<int>(rows);
    layout.columns = static_cast<int>(columns);
    std::tie(layout.pitch_x, layout.pitch_y) = Pair(o.pitch, "--pitch", false);
    std::tie(layout.emitter_width, layout.emitter_length) = Pair(o.emitter, "--emitter", false);
    layout.stripes = o.stripes;
    layout.slab.thickness_um = Positive(o.substrate, "--substrate");
    layout.slab.conductivity = Positive(o.conductivity, "--conductivity");
    layout.extra_rth = Positive(o.extra_rth, "--extra-rth");
    layout.bump_rth = Positive(o.bump_rth, "--bump-rth");
    array.alpha = Positive(o.alpha, "--alpha");
    array.base_temperature = Positive(o.base_temp, "--base-temp");
    array.source_resistance = Positive(o.source_r, "--source-r");
    if (!o.spread.empty()) array.spread = Spread(o.spread, layout);
    if (const auto problem = calc::array::DesignProblem(array)) throw UsageError(*problem);

    Outcome outcome;
    calc::array::Cells cells;
    std::optional<double> at;
    try {
        if (at_text) at = TargetCurrent(*at_text);
        array.Vce = calc::ConvertInput(design, calc::InputBox::Vce);
        array.beta = calc::ConvertInput(design, calc::InputBox::beta);
        array.Re = calc::ConvertInput(design, calc::InputBox::Re);
        array.Rb = calc::ConvertInput(design, calc::InputBox::Rb);
        cells = calc::array::CellsOf(array);
    } catch (const runtime::RuntimeError& error) {
        outcome.status = kFailed;
        outcome.err = runtime::ReportText(error, false) + "\n";
        return outcome;
    }
    const auto runaway = calc::array::RunawayLimit(cells);
    const auto collapse = calc::array::CollapseLimit(cells);
    const auto mA = [](const calc::array::Limit& l) { return *l.total_A * 1000; };
    if (o.spice) {
        if (const auto problem = WriteNetlist(*o.spice, array, cells, runaway, collapse)) {
            outcome.status = kFailed;
            outcome.err = io::ProgramMessage(kProgram, *problem) + "\n";
            return outcome;
        }
    }
    if (o.states > 0) {
        return StatesCsv(layout, cells, o.states, o.follow, at, collapse, std::move(outcome));
    }
    std::optional<calc::array::OperatingPoint> point;
    if (at && collapse.total_A && *at >= mA(collapse)) {
        // Past it the even state is gone: whatever point the equations have there is one
        // where a few cells carry the array, which this mode does not follow.
        outcome.status = kFailed;
        outcome.err =
            io::ProgramMessage(kProgram, "at " + runtime::ShortestText(*at) +
                                             " mA the array is past its collapse "
                                             "limit of " +
                                             runtime::ShortestText(mA(collapse)) + " mA") +
            "\n";
    } else if (at) {
        point = calc::array::Solve(cells, *at / 1000);
    }

    if (json) {
        nlohmann::ordered_json out;
        out["cells"] = layout.cells();
        out["matrix"] = nlohmann::ordered_json::array();
        for (Eigen::Index i = 0; i < cells.R.rows(); ++i) {
            nlohmann::ordered_json values = nlohmann::ordered_json::array();
            for (Eigen::Index j = 0; j < cells.R.cols(); ++j) values.push_back(cells.R(i, j));
            out["matrix"].push_back(std::move(values));
        }
        for (const auto& [name, limit] :
             {std::pair{"runaway", &runaway}, std::pair{"collapse", &collapse}}) {
            nlohmann::ordered_json entry;
            entry["mA"] = limit->total_A ? nlohmann::ordered_json(mA(*limit)) : nullptr;
            entry["why"] =
                limit->total_A ? nlohmann::ordered_json() : nlohmann::ordered_json(limit->why);
            entry["kind"] =
                limit->total_A
                    ? nlohmann::ordered_json(calc::array::LimitKind(layout, cells, *limit))
                    : nlohmann::ordered_json();
            entry["pattern"] = nlohmann::ordered_json::array();
            for (Eigen::Index i = 0; i < limit->pattern.size(); ++i)
                entry["pattern"].push_back(limit->pattern(i));
            out[name] = std::move(entry);
        }
        if (point) {
            nlohmann::ordered_json state;
            state["at_mA"] = *at;
            state["converged"] = point->converged;
            state["currents_mA"] = nlohmann::ordered_json::array();
            state["rise_K"] = nlohmann::ordered_json::array();
            for (Eigen::Index i = 0; i < point->currents.size(); ++i) {
                state["currents_mA"].push_back(point->currents(i) * 1000);
                state["rise_K"].push_back(point->rise(i));
            }
            out["at"] = std::move(state);
        }
        outcome.out = io::JsonText(out) + "\n";
        return outcome;
    }
    std::string& text = outcome.out;
    text += "cells " + std::to_string(layout.cells()) + " (" + std::to_string(layout.rows) + " x " +
            std::to_string(layout.columns) + "), own thermal resistance " +
            runtime::ShortestText(cells.R(0, 0)) + " K/W\n";
    if (runaway.total_A) {
        text += "runaway " + runtime::ShortestText(mA(runaway)) +
                (array.source_resistance > 0
                     ? " mA (drive through " + runtime::ShortestText(array.source_resistance) +
                           " ohm: the whole array)\n"
                     : std::string(" mA (voltage drive: the whole array)\n"));
    } else {
        text += "runaway none: " + runaway.why + "\n";
    }
    if (collapse.total_A) {
        text += "collapse " + runtime::ShortestText(mA(collapse)) + " mA (current drive, " +
                calc::array::LimitKind(layout, cells, collapse) + ": the current goes to " +
                Hogging(layout, collapse.pattern) + ")\n";
    } else {
        text += "collapse none: " + collapse.why + "\n";
    }
    if (point) {
        if (!point->converged) {
            outcome.status = kFailed;
            outcome.err =
                io::ProgramMessage(kProgram, "no operating point at " + runtime::ShortestText(*at) +
                                                 " mA: the array is past its limit "
                                                 "there") +
                "\n";
            return outcome;
        }
        Eigen::Index hottest = 0;
        point->rise.maxCoeff(&hottest);
        text += "at " + runtime::ShortestText(*at) + " mA the hottest cell " +
                Cell(layout, hottest) + " is " + runtime::ShortestText(point->rise(hottest)) +
                " K above the base, carrying " +
                runtime::ShortestText(point->currents(hottest) * 1000) + " mA\n";
    }
    return outcome;
}

}  // namespace cli
