// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-cli: the window's calculation from the shell, for one design, a batch or a sweep,
// and the ballast or voltage that keeps an array stable.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/array_solve.h"
#include "calc/solve_text.h"
#include "cli/array_sweep.h"
#include "cli/batch.h"
#include "cli/design.h"
#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/solve_command.h"
#include "cli/sweep.h"
#include "cli/usage_error.h"
#include "io/csv.h"
#include "io/interrupt.h"
#include "io/system.h"
#include "runtime/errors.h"

namespace {

using cli::Options;
using cli::UsageError;

using cli::kProgram;

// A sweep or a solve sets one input itself; giving it as well is a mistake.
void RejectGiven(const Options& options, calc::InputBox box, std::string_view by) {
    if (options.given[box]) throw UsageError(calc::GivenAsWellMessage(by, calc::Info(box).option));
}

cli::Outcome FromSummary(const cli::BatchSummary& summary) {
    cli::Outcome outcome;
    if (summary.failed > 0) {
        outcome.status = cli::kFailed;
        outcome.err = io::ProgramMessage(kProgram, cli::SummaryText(summary)) + "\n";
    }
    if (summary.interrupted_by != 0) {
        // As a shell reports a program a signal ended, once the rows written are whole.
        outcome.status = 128 + summary.interrupted_by;
        outcome.err +=
            io::ProgramMessage(kProgram, "interrupted: " + std::to_string(summary.rows) +
                                             (summary.rows == 1 ? " row" : " rows") + " written") +
            "\n";
    }
    return outcome;
}

cli::Outcome RunBatch(const Options& options) {
    // A column left out of the file takes the window's default, not an option's value; an
    // input option here would silently do nothing.
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (options.given[box]) {
            throw UsageError("--batch takes the inputs from the file, not " +
                             std::string(calc::Info(box).option));
        }
    }
    if (options.mounting_given) {
        throw UsageError("--batch takes the mounting from the file, not --mounting");
    }
    if (options.batch->empty()) throw UsageError("--batch needs a file name");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    std::FILE* in = stdin;
    const bool standard_input = *options.batch == "-";
    const std::string name =
        standard_input ? "standard input" : runtime::QuotedText(*options.batch, false);
    if (!standard_input) {
        file.reset(io::OpenFile(*options.batch, "rb"));
        if (!file) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
        in = file.get();
    }
    try {
        // A file is read where it lies: the threads of --jobs then wait on no one reading it.
        std::unique_ptr<io::MappedFile> mapped = io::MappedFile::Map(
            ::fileno(in), io::ProgramMessage(kProgram, "cannot read " + name +
                                                           ": it was cut short while being read"));
        return FromSummary(cli::RunBatch(in, stdout, options.jobs, std::move(mapped)));
    } catch (const io::ReadError& e) {
        throw std::runtime_error("cannot read " + name + ": " + e.what());
    }
}

cli::Outcome Run(const Options& options) {
    const calc::DesignTexts design = options.Design();
    if (options.solve_text && !options.solve && !options.array_given) {
        throw UsageError("--solve " + *options.solve_text + " needs --array: only a layout has it");
    }
    if (options.at && !options.solve_text && !options.array_given) {
        throw UsageError("--at requires --solve or --array");
    }
    if (options.jobs_given && !options.batch && !options.sweep) {
        throw UsageError("--jobs requires --batch or --sweep");
    }
    if (options.array_given) {
        // The calculator's own inputs that a layout gives otherwise: taken silently, they
        // would change nothing and look as if they had.
        if (options.mounting_given) {
            throw UsageError(
                "--mounting is the calculator's: an array's mounting is its layout, "
                "--bump-rth R for flip-chip bumps to the heat sink (none for through-substrate "
                "vias)");
        }
        if (options.given[calc::InputBox::N]) {
            throw UsageError(
                "--n is the calculator's: an array's cells are its --array ROWSxCOLUMNS");
        }
        if (options.given[calc::InputBox::cell]) {
            throw UsageError(
                "--cell is the calculator's: an array's cells are its layout, --emitter WxL, "
                "--stripes and --pitch");
        }
        std::optional<std::string_view> at;
        if (options.at) at = *options.at;
        if (options.sweep) {
            if (options.solve_text || options.at || options.array.states > 0 ||
                options.array.spice || options.json || options.jobs_given) {
                throw UsageError(
                    "--sweep with --array excludes --solve, --at, --states, --spice, --json "
                    "and --jobs");
            }
            // The swept input (and the series') given as well would be overridden.
            for (const auto& text : {std::optional<std::string>(options.sweep), options.series}) {
                if (!text) continue;
                const auto named = calc::array::ArrayUnknownNamed(text->substr(0, text->find('=')));
                if (named && *named != calc::array::ArrayUnknown::kPitchX &&
                    *named != calc::array::ArrayUnknown::kPitchY) {
                    RejectGiven(options, *calc::InputNamed(calc::array::ArrayUnknownName(*named)),
                                "--sweep");
                }
            }
            return cli::ArraySweepCommand(options.array, design, *options.sweep, options.series);
        }
        if (options.solve_text) {
            if (!options.at)
                throw UsageError("--solve with --array needs --at: the limit to reach");
            if (options.array.states > 0 || options.array.spice) {
                throw UsageError("--solve with --array excludes --states and --spice");
            }
            const auto unknown = calc::array::ArrayUnknownNamed(*options.solve_text);
            if (!unknown) {
                throw UsageError("--solve with --array takes " + calc::array::ArrayUnknownList());
            }
            if (*unknown != calc::array::ArrayUnknown::kPitchX &&
                *unknown != calc::array::ArrayUnknown::kPitchY) {
                RejectGiven(options, *calc::InputNamed(calc::array::ArrayUnknownName(*unknown)),
                            "--solve");
            }
            return cli::ArraySolveCommand(options.array, design, *unknown, *at, options.json);
        }
        return cli::ArrayCommand(options.array, design, at, options.json, options.explain);
    }
    if (options.batch) return RunBatch(options);
    if (options.sweep) {
        const cli::Sweep sweep = cli::ParseSweep(*options.sweep);
        RejectGiven(options, sweep.box, "--sweep");
        std::optional<cli::Series> series;
        if (options.series) {
            series = cli::ParseSeries(*options.series);
            if (series->box == sweep.box) throw UsageError("--series and --sweep name one input");
            if (series->box) RejectGiven(options, *series->box, "--series");
            if (series->mounting() && options.mounting_given) {
                throw UsageError(calc::GivenAsWellMessage("--series", "--mounting"));
            }
        }
        if (!options.solve) {
            return FromSummary(cli::RunSweep(sweep, series, design, stdout, options.jobs));
        }
        const calc::InputBox solved = calc::BoxOf(*options.solve);
        RejectGiven(options, solved, "--solve");
        if (sweep.box == solved || (series && series->box == solved)) {
            throw UsageError("--solve " + std::string(calc::FieldName(solved)) +
                             " cannot be swept as well");
        }
        std::optional<double> at;
        if (options.at) at = cli::TargetCurrent(*options.at);
        return FromSummary(
            cli::RunSolveSweep(*options.solve, at, sweep, series, design, stdout, options.jobs));
    }
    if (options.solve) {
        RejectGiven(options, calc::BoxOf(*options.solve), "--solve");
        std::optional<std::string_view> at;
        if (options.at) at = *options.at;
        return cli::SolveCommand(design, *options.solve, at, options.json);
    }
    const cli::Detail detail = options.json      ? cli::Detail::kJson
                               : options.explain ? cli::Detail::kExplain
                                                 : cli::Detail::kResult;
    return cli::DescribeDesign(design, detail);
}

}  // namespace

int main(int argc, char** argv) {
    io::SetUpStandardStreams();
    std::vector<std::string> arguments = io::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const auto parsed = cli::ParseCommandLine(static_cast<int>(arguments.size()), pointers.data());
    if (const int* status = std::get_if<int>(&parsed)) return *status;

    const Options& options = std::get<Options>(parsed);
    if (options.batch || options.sweep) io::CatchInterrupts();
    cli::Outcome outcome;
    try {
        outcome = Run(options);
    } catch (const UsageError& e) {
        std::cerr << cli::UsageMessage(e.what());
        return cli::kUsageError;
    } catch (const runtime::RuntimeError& e) {  // the --at of a solve sweep
        std::cerr << runtime::ReportText(e, false) << '\n';
        return cli::kFailed;
    } catch (const std::runtime_error& e) {  // the batch input or output failed
        std::cerr << io::ProgramMessage(kProgram, e.what()) << '\n';
        return cli::kFailed;
    } catch (const std::bad_alloc&) {
        std::cerr << io::ProgramMessage(kProgram, "out of memory") << '\n';
        return cli::kFailed;
    }
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    // A full disk or a closed pipe must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << io::ProgramMessage(kProgram, "cannot write the output") << '\n';
        return cli::kFailed;
    }
    std::cerr << outcome.err;
    return outcome.status;
}
