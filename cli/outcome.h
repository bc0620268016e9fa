// What one r2mel-cli command prints and how it exits, built before anything is written so
// that a diagnostic option can add to the output but never change the status.
#pragma once

#include <string>

namespace cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;      // a run-time error, a failed row, no answer
inline constexpr int kUsageError = 2;  // the command line or a batch header is wrong

struct Outcome {
    std::string out;  // for stdout
    std::string err;  // for stderr: warnings, the report of a run-time error
    int status = kDone;
};

}  // namespace cli
