// SPDX-License-Identifier: GPL-3.0-or-later
// What R2MEL's command-line programs share: their exit statuses and how a message names
// the program that says it.
#pragma once

#include <string>
#include <string_view>

namespace io {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;      // a run-time error, a failed row, no answer, I/O failed
inline constexpr int kUsageError = 2;  // the command line or the input's layout is wrong

// "r2mel-cli: cannot write the output", for stderr (no line break).
inline std::string ProgramMessage(std::string_view program, std::string_view text) {
    return std::string(program) + ": " + std::string(text);
}

}  // namespace io
