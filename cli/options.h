// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-cli's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "calc/evaluate.h"
#include "calc/solve.h"
#include "cli/array_command.h"

namespace cli {

// A usage error as r2mel-cli reports it: its message and a hint to --help, two lines.
std::string UsageMessage(std::string_view what);

struct Options {
    calc::InputMap<std::string> texts;
    calc::InputMap<bool> given{false};  // whether its option was given
    calc::Mounting mounting = calc::Mounting::SVIA;
    bool mounting_given = false;
    bool explain = false;
    bool json = false;
    std::optional<std::string> batch;
    std::optional<std::string> sweep;
    std::optional<std::string> series;
    std::optional<calc::Unknown> solve;  // the calculator's; none for a layout's own unknown
    std::optional<std::string> solve_text;
    std::optional<std::string> at;
    unsigned jobs = 1;  // threads for a batch or a sweep
    bool jobs_given = false;
    ArrayOptions array;
    bool array_given = false;

    // The design the options give, defaults where none; views into `texts`.
    calc::DesignTexts Design() const;
};

// Parses the command line. Returns the options, or the exit status when parsing ended the
// run (--help, --version, or a usage error already reported on stderr).
std::variant<Options, int> ParseCommandLine(int argc, char** argv);

}  // namespace cli
