// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/array_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <variant>

#include "calc/array_analysis.h"
#include "calc/array_design.h"
#include "calc/error_record.h"
#include "calc/solve.h"
#include "calc/transient.h"
#include "cli/usage_error.h"
#include "io/array_report.h"
#include "io/array_states.h"
#include "io/json.h"
#include "io/program.h"
#include "io/spice.h"
#include "io/system.h"
#include "io/zth_table.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

using calc::array::ArrayInput;
using calc::array::LimitStatus;

std::string Message(std::string_view what) { return io::ProgramMessage(kProgram, what) + "\n"; }

// The reason when the file cannot be written.
std::optional<std::string> WriteText(const std::string& path, const std::string& text) {
    const std::string name = runtime::QuotedText(path, false);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(io::OpenFile(path, "wb"), &std::fclose);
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
// cell's rise. Up to --at, or to the collapse limit, where the branch ends; with --follow on
// past it along the branch where the cell that goes first takes the current.
Outcome StatesCsv(const calc::array::ArrayReport& report, int points, bool follow,
                  std::optional<double> at_mA, Outcome outcome) {
    const calc::array::Layout& layout = report.design.layout;
    const calc::array::Cells& cells = report.cells;
    const calc::array::LimitReport& collapse = report.collapse;
    if (!at_mA && collapse.status != LimitStatus::kFound) {
        outcome.status = kFailed;
        // --follow goes on past the collapse, and --at would end it.
        outcome.err +=
            Message(follow ? "--follow needs a collapse to follow the branch past, "
                             "and there is none: " +
                                 collapse.why
                           : "no collapse limit to sweep up to (" + collapse.why + "): give --at");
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
        const double step = collapse.mA / 1000 / static_cast<double>(cells.count()) / points;
        constexpr int kMostRows = 100000;
        branch = calc::array::FollowCell(cells, hog, step, 0.8, kMostRows);
        const auto& last = branch.back();
        if (static_cast<int>(branch.size()) >= kMostRows && last.converged &&
            last.currents(hog) < 0.8 * last.total_A && last.rise(hog) < 500) {
            outcome.status = kFailed;
            outcome.err +=
                Message("the branch was followed for " + std::to_string(kMostRows) +
                        " rows without " + calc::array::CellName(layout, static_cast<int>(hog)) +
                        " carrying 80 % of the total: give fewer POINTS");
            return outcome;
        }
        outcome.err += Message(
            "warning: past the collapse limit of " + runtime::ShortestText(collapse.mA) +
            " mA the rows follow " + calc::array::CellName(layout, static_cast<int>(hog)) +
            " taking the current: a state of current drive only, where the even one is gone");
    } else {
        const double to_A = at_mA ? *at_mA / 1000 : collapse.mA / 1000;
        branch = calc::array::Branch(cells, to_A, points);
    }
    const calc::array::LimitReport& runaway = report.runaway;
    if (!report.at && runaway.status == LimitStatus::kFound && !branch.empty() &&
        branch.back().total_A * 1000 > runaway.mA) {
        // (With --at beyond it the report has said so already.)
        outcome.err += Message(
            "warning: rows above the runaway limit of " + runtime::ShortestText(runaway.mA) +
            " mA are states of current drive only: under " +
            (report.design.source_resistance > 0 ? "the design's drive" : "voltage drive") +
            " the array has run away there");
    }
    io::BranchFacts facts;
    if (runaway.status == LimitStatus::kFound) facts.runaway_mA = runaway.mA;
    if (collapse.status == LimitStatus::kFound) facts.collapse_mA = collapse.mA;
    // The branch stops after its first point that did not converge.
    facts.complete = branch.empty() || branch.back().converged;
    std::string& out = outcome.out;
    out += io::StatesHeaderLine(layout.rows, layout.columns);
    bool warned_hot = false;
    for (const auto& point : branch) {
        if (!point.converged) {
            outcome.status = kFailed;
            outcome.err +=
                Message("no operating point at " + runtime::ShortestText(point.total_A * 1000) +
                        (follow ? " mA: the branch could not be followed on"
                                : " mA: the branch ends before it"));
            return outcome;
        }
        const Eigen::VectorXd currents_mA = point.currents * 1000;
        const auto cells_of = [](const Eigen::VectorXd& values) {
            return std::span<const double>(values.data(), static_cast<std::size_t>(values.size()));
        };
        io::AppendStatesRow(out, point.total_A * 1000, cells_of(currents_mA), cells_of(point.rise),
                            facts);
        const double junction = calc::array::JunctionC(report.design, point.rise.maxCoeff());
        if (!warned_hot && junction > calc::array::kSurvivableJunctionC) {
            warned_hot = true;
            outcome.err += Message("warning: from " + runtime::ShortestText(point.total_A * 1000) +
                                   " mA on the hottest junction is above " +
                                   runtime::ShortestText(calc::array::kSurvivableJunctionC) +
                                   " °C, which no III-V transistor survives");
        }
    }
    return outcome;
}

}  // namespace

void RefuseEmptyChoice(const ArrayOptions& o) {
    if (!o.empty_choice) return;
    calc::array::DesignError error;
    error.kind = calc::array::DesignError::Kind::kForm;
    error.input = *o.empty_choice;
    error.why = std::string(calc::array::Info(*o.empty_choice).metavar);
    throw UsageError(error.Message(calc::array::Option(*o.empty_choice)));
}

namespace {

// A design the texts cannot give: a usage error, or the run-time error a box's text raises
// (with --json, the error object as every mode writes it).
Outcome Refused(const calc::array::DesignError& error, bool json) {
    if (!error.raised) {
        const ArrayInput input = error.input;
        std::string name(calc::array::Option(input));
        throw UsageError(error.Message(name));
    }
    Outcome outcome;
    outcome.status = kFailed;
    outcome.err = runtime::ReportText(*error.raised, false) + "\n";
    if (json) {
        outcome.out =
            io::JsonText(io::ArrayErrorJson(calc::RecordOf(*error.raised, error.step))) + "\n";
    }
    return outcome;
}

// The report is what standard output carries: a file the option writes beside it must be
// a file, not "-" (which would otherwise be made in the working folder under that name), nor
// an empty name, which no file has.
std::string NotStandardOutput(const std::string& name) {
    if (name.empty()) return "give it a file name";
    return name == "-" ? "the report goes to standard output: give this a file name" : "";
}

}  // namespace

CLI::Option* AddArrayOptions(CLI::App& app, ArrayOptions& o) {
    auto* array =
        app.add_option("--array", o.texts[ArrayInput::kShape],
                       "ROWSxCOLUMNS: analyse an array of that layout (with --pitch, "
                       "--emitter, --stripes, --substrate, --substrate-material, --conductivity, "
                       "--extra-rth; --vce, --beta, --re, --rb as usual)")
            ->type_name("ROWSxCOLUMNS");
    for (ArrayInput input : calc::array::kArrayInputs) {
        const calc::array::ArrayInputInfo& info = calc::array::Info(input);
        if (info.box || input == ArrayInput::kShape || input == ArrayInput::kAt) continue;
        auto* option = app.add_option(std::string(info.option), o.texts[input],
                                      "with --array: " + calc::array::Description(input))
                           ->type_name(std::string(info.metavar))
                           ->needs(array);
        if (!info.default_text.empty()) option->default_str(std::string(info.default_text));
        const bool choice = info.form == calc::array::InputForm::kChoice;
        option->each([&o, input, choice](const std::string& text) {
            o.given[static_cast<std::size_t>(input)] = true;
            if (choice && text.empty()) o.empty_choice = input;
        });
    }
    app.add_option(
           "--zth", o.zth,
           "with --array: write the layout's thermal impedance Z(t) to FILE as CSV, "
           "the self term and each distinct coupling at 100 times from 1 ns to 10 s, then "
           "the self term's duty-cycle family (0.5 to 0.01) at those pulse widths from 100 ns")
        ->type_name("FILE")
        ->check(NotStandardOutput)
        ->needs(array);
    app.add_option("--spice", o.spice,
                   "with --array: write the array as an ngspice netlist to FILE")
        ->type_name("FILE")
        ->check(NotStandardOutput)
        ->needs(array);
    auto* states = app.add_option("--states", o.states,
                                  "with --array: a CSV of every cell's current and rise at "
                                  "POINTS totals up to --at, or up to the collapse limit")
                       ->type_name("POINTS")
                       ->check(CLI::Range(1, 1000000))
                       ->needs(array);
    states->excludes(app.get_option("--json"))->excludes(app.get_option("--explain"));
    app.add_flag("--follow", o.follow,
                 "with --states and --spread: on past the collapse, the cell that goes first "
                 "taking the current, until it carries 80 % of the total")
        ->needs(states)
        ->excludes(app.get_option("--at"));
    return array;
}

namespace {

// The design the options give, or the outcome that refuses it.
std::variant<calc::array::ArrayRequest, Outcome> Read(const ArrayOptions& o,
                                                      const calc::DesignTexts& design,
                                                      std::optional<std::string_view> at_text,
                                                      bool json) {
    RefuseEmptyChoice(o);
    calc::array::ArrayTexts texts = o.texts;
    for (ArrayInput input : calc::array::kArrayInputs) {
        if (const auto box = calc::array::Info(input).box) texts[input] = std::string(design[*box]);
    }
    // An empty table text is no target; an empty --at is an empty box, which no current is.
    texts[ArrayInput::kAt] = at_text ? std::string(*at_text) : std::string();
    auto request = calc::array::ReadTexts(texts);
    if (!request) return Refused(request.error(), json);
    if (at_text && at_text->empty()) {
        try {
            (void)calc::ConvertTargetCurrent(*at_text);
        } catch (const runtime::RuntimeError& raised) {
            calc::array::DesignError error;
            error.kind = calc::array::DesignError::Kind::kConversion;
            error.input = ArrayInput::kAt;
            error.raised = raised;
            error.step = std::string(calc::kConvertTargetStep);
            return Refused(error, json);
        }
    }
    return std::move(*request);
}

}  // namespace

Outcome ArrayCommand(const ArrayOptions& o, const calc::DesignTexts& design,
                     std::optional<std::string_view> at_text, bool json, bool explain) {
    auto read = Read(o, design, at_text, json);
    if (auto* refused = std::get_if<Outcome>(&read)) return std::move(*refused);
    const auto* request = &std::get<calc::array::ArrayRequest>(read);
    if (o.zth && request->design.layout.bump_rth > 0) {
        throw UsageError(
            "--zth: the thermal impedance is computed for through-substrate vias only, not "
            "with bumps (--bump-rth)");
    }
    auto analysed = calc::array::Analyse(request->design, request->at_mA);
    if (!analysed) return Refused(analysed.error(), json);
    const calc::array::ArrayReport& report = *analysed;

    Outcome outcome;
    for (const std::string& warning : report.warnings)
        outcome.err += Message("warning: " + warning);
    std::optional<io::ZthTable> zth;
    if (o.zth) {
        zth = io::ZthTableOf(request->design.layout, request->design.capacity);
        if (const auto problem = WriteText(*o.zth, io::ZthCsv(*zth))) {
            outcome.status = kFailed;
            outcome.err += Message(*problem);
            return outcome;
        }
    }
    if (o.spice) {
        const io::SpiceArray array = io::SpiceArrayOf(report, kProgram);
        if (const auto problem = WriteText(*o.spice, io::SpiceNetlist(array))) {
            outcome.status = kFailed;
            outcome.err += Message(*problem);
            return outcome;
        }
        if (const auto why = io::UnsettledTrain(array)) outcome.err += Message("warning: " + *why);
    }
    if (o.states > 0) {
        if (report.failure) {
            outcome.status = kFailed;
            outcome.err += Message(*report.failure);
            return outcome;
        }
        return StatesCsv(report, o.states, o.follow, request->at_mA, std::move(outcome));
    }
    if (json) {
        nlohmann::ordered_json object = io::ArrayReportJson(report);
        if (zth) {
            object["zth"] = {{"times_s", zth->table.times_s},
                             {"names", zth->table.names},
                             {"K_per_W", zth->table.values},
                             {"family_widths_s", io::FamilyWidths(zth->table.times_s)},
                             {"duties", calc::array::kFamilyDuties},
                             {"own_duty_family_K_per_W", zth->family}};
        }
        outcome.out = io::JsonText(object) + "\n";
    } else {
        outcome.out = io::ArrayReportText(report);
    }
    if (explain && !json) outcome.out += io::ArrayCalculatorText(report);
    if (report.failure) {
        outcome.status = kFailed;
        outcome.err += Message(*report.failure);
    }
    return outcome;
}

Outcome ArraySolveCommand(const ArrayOptions& o, const calc::DesignTexts& design,
                          calc::array::ArrayUnknown unknown, std::string_view at_text, bool json) {
    auto read = Read(o, design, at_text, json);
    if (auto* refused = std::get_if<Outcome>(&read)) return std::move(*refused);
    const auto& request = std::get<calc::array::ArrayRequest>(read);
    // The solve holds the design to its DC limits; an answer for pulses it does not give
    // must not read as one.
    if (request.design.pulse_s > 0) {
        throw UsageError(
            "--solve with --array solves for the DC limits: leave out --pulse and --duty (a "
            "sweep, --sweep NAME=... --pulse ..., gives the pulsed limits)");
    }
    auto solved = calc::array::SolveArray(request.design, unknown, *request.at_mA);
    if (!solved) return Refused(solved.error(), json);
    const calc::array::ArraySolution& solution = *solved;
    Outcome outcome;
    if (solution.report) {
        for (const std::string& warning : solution.report->warnings) {
            outcome.err += Message("warning: " + warning);
        }
    }
    if (!solution.holds()) outcome.status = kFailed;
    if (json) {
        nlohmann::ordered_json object;
        object["unknown"] = calc::array::ArrayUnknownName(unknown);
        object["at_mA"] = solution.at_mA;
        object["status"] = calc::array::ArraySolveStatusName(solution.status);
        object["holds"] = solution.holds();
        object["value"] = solution.holds() ? nlohmann::ordered_json(solution.value) : nullptr;
        object["sentence"] = solution.sentence;
        object["analyses"] = solution.analyses;
        object["report"] = solution.report && solution.holds()
                               ? io::ArrayReportJson(*solution.report)
                               : nlohmann::ordered_json();
        outcome.out = io::JsonText(object) + "\n";
        if (!solution.holds()) outcome.err += solution.sentence + "\n";
        return outcome;
    }
    if (solution.holds()) {
        outcome.out = runtime::ShortestText(solution.value) + "\n" + solution.sentence + "\n";
    } else {
        outcome.err += solution.sentence + "\n";
    }
    return outcome;
}

}  // namespace cli
