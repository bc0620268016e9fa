// r2mel-cli: the window's calculation from the shell, for one design, a batch or a sweep,
// and the ballast or voltage that keeps an array stable.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/usage_error.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"

namespace {

constexpr int kRunTimeError = 1;
constexpr int kUsageError = 2;

struct Options {
    std::map<calc::InputBox, std::string> texts;
    std::map<calc::InputBox, const CLI::Option*> input_options;
    std::string mounting = "svia";
    const CLI::Option* mounting_option = nullptr;
    bool explain = false;
    std::string batch;
    std::string sweep;
    std::string solve;
    std::string at;
};

cli::TextForm FormFrom(const Options& options) {
    cli::TextForm form;
    for (const auto& [box, text] : options.texts) form.text(box) = text;
    cli::ParseMounting(options.mounting, form.svia);  // checked by the option's validator
    return form;
}

struct Solvable {
    std::string_view name;
    calc::Unknown unknown;
    calc::InputBox box;
};
constexpr std::array kSolvable{Solvable{"Re", calc::Unknown::Re, calc::InputBox::Re},
                               Solvable{"Rb", calc::Unknown::Rb, calc::InputBox::Rb},
                               Solvable{"Vce", calc::Unknown::Vce, calc::InputBox::Vce}};

// A sweep or a solve sets one input itself; giving it as well is a mistake.
void RejectGiven(const Options& options, calc::InputBox box, std::string_view by) {
    const CLI::Option* option = options.input_options.at(box);
    if (option->count() > 0) {
        throw cli::UsageError(std::string(by) + " sets " + option->get_name() +
                              "; do not give it as well");
    }
}

int Run(const Options& options) {
    const cli::TextForm form = FormFrom(options);
    if (!options.batch.empty()) {
        // A column left out of the file takes the window's default, not an option's value;
        // an input option here would silently do nothing.
        for (const auto& [box, option] : options.input_options) {
            if (option->count() > 0) {
                throw cli::UsageError("--batch takes the inputs from the file, not " +
                                      option->get_name());
            }
        }
        if (options.mounting_option->count() > 0) {
            throw cli::UsageError("--batch takes the mounting from the file, not --mounting");
        }
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
        std::FILE* in = stdin;
        if (options.batch != "-") {
            file.reset(std::fopen(options.batch.c_str(), "rb"));
            if (!file) throw cli::UsageError("cannot read " + options.batch);
            in = file.get();
        }
        return cli::RunBatch(in, stdout) ? 0 : kRunTimeError;
    }
    if (!options.sweep.empty()) {
        const cli::Sweep sweep = cli::ParseSweep(options.sweep);
        RejectGiven(options, sweep.box, "--sweep");
        return cli::RunSweep(sweep, form, stdout) ? 0 : kRunTimeError;
    }
    if (!options.solve.empty()) {
        const Solvable& solve = *std::ranges::find(kSolvable, options.solve, &Solvable::name);
        RejectGiven(options, solve.box, "--solve");
        std::optional<double> at;
        if (!options.at.empty()) {
            try {
                at = runtime::TextToDouble(options.at);
            } catch (const runtime::RuntimeError&) {
                throw cli::UsageError("--at takes a current in mA, not \"" + options.at + "\"");
            }
            if (!(*at > 0)) throw cli::UsageError("--at takes a current above zero");
        }
        std::string why;
        const auto answer = cli::SolveDesign(form, solve.unknown, at, why);
        if (!answer) {
            std::cerr << why << '\n';
            return kRunTimeError;
        }
        std::cout << *answer;
        return 0;
    }
    std::cout << cli::DescribeDesign(form, options.explain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "R2MEL: the total collector current (mA) above which an array of ballasted HBT cells "
        "runs away thermally, or \" SAFE\" when the ballast keeps it stable at any current.\n"
        "Each value is read exactly as the window reads its box; an input left out takes the "
        "window's default. Exit status: 0 done, 1 run-time error or failed row, 2 usage error.",
        "r2mel-cli"};
    app.set_version_flag("--version", "r2mel-cli " R2MEL_VERSION);

    Options options;
    const std::map<calc::InputBox, std::string> help{
        {calc::InputBox::cell, "cell size, um^2"},
        {calc::InputBox::N, "number of cells"},
        {calc::InputBox::Rb, "base resistance per cell, ohm"},
        {calc::InputBox::beta, "current gain"},
        {calc::InputBox::Re, "emitter resistance per cell, ohm"},
        {calc::InputBox::Vce, "maximum collector-emitter voltage, V"}};
    for (calc::InputBox box : cli::kColumnOrder) {
        std::string name(calc::FieldName(box));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        options.texts[box] = std::string(calc::DefaultText(box));
        options.input_options[box] =
            app.add_option("--" + name, options.texts[box], help.at(box))->capture_default_str();
    }
    options.mounting_option =
        app.add_option("--mounting", options.mounting, "svia or flipchip")
            ->capture_default_str()
            ->check([](const std::string& text) {
                bool svia = true;
                return cli::ParseMounting(text, svia) ? "" : "must be svia or flipchip";
            });

    auto* explain = app.add_flag("--explain", options.explain,
                                 "after the result, one 'name value' line per input and step");
    auto* batch = app.add_option("--batch", options.batch,
                                 "CSV file of designs ('-' for standard input); header names "
                                 "any of cell,N,Rb,beta,Re,Vce,mounting");
    auto* sweep =
        app.add_option("--sweep", options.sweep, "NAME=FROM:TO:STEP: the batch CSV over one input");
    auto* solve = app.add_option("--solve", options.solve,
                                 "Re, Rb or Vce at the edge of stability (or at --at)")
                      ->check(CLI::IsMember({"Re", "Rb", "Vce"}));
    app.add_option("--at", options.at, "with --solve: the limit to reach, mA")->needs(solve);
    batch->excludes(sweep)->excludes(solve)->excludes(explain);
    sweep->excludes(solve)->excludes(explain);
    solve->excludes(explain);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : kUsageError;
    }

    try {
        if (batch->count() > 0 && options.batch.empty()) {
            throw cli::UsageError("--batch needs a file name");
        }
        const int status = Run(options);
        // A full disk or a closed pipe must not pass for success.
        std::cout.flush();
        if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::cerr << "r2mel-cli: cannot write the output\n";
            return kRunTimeError;
        }
        return status;
    } catch (const cli::UsageError& e) {
        std::cerr << "r2mel-cli: " << e.what() << "\nRun with --help for more information.\n";
        return kUsageError;
    } catch (const runtime::RuntimeError& e) {
        std::cerr << runtime::ReportText(e) << '\n';
        return kRunTimeError;
    }
}
