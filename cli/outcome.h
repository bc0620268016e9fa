// SPDX-License-Identifier: GPL-3.0-or-later
// What one r2mel-cli command prints and how it exits, built before anything is written so
// that a diagnostic option can add to the output but never change the status.
#pragma once

#include <string>
#include <string_view>

#include "io/program.h"

namespace cli {

inline constexpr std::string_view kProgram = "r2mel-cli";

using io::kDone;
using io::kFailed;
using io::kUsageError;

struct Outcome {
    std::string out;  // for stdout
    std::string err;  // for stderr: warnings, the report of a run-time error
    int status = kDone;
};

}  // namespace cli
