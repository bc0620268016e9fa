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

inline constexpr std::string_view kLicence = "GPL-3.0-or-later";

// What --version prints: the program, its version and its licence (no final line break).
inline std::string VersionText(std::string_view program, std::string_view version) {
    return std::string(program) + " " + std::string(version) + "\nLicence " +
           std::string(kLicence) +
           ": this is free software, and you are welcome to change and share it.\nThere is NO "
           "WARRANTY, to the extent permitted by law.";
}

// "r2mel-cli: cannot write the output", for stderr (no line break).
inline std::string ProgramMessage(std::string_view program, std::string_view text) {
    return std::string(program) + ": " + std::string(text);
}

}  // namespace io
