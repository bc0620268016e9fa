// SPDX-License-Identifier: GPL-3.0-or-later
// A run-time error as every front end reports it: made here, from the error and the step
// that raised it, and written by the JSON, the CSV error column, the command line's
// messages and the Python exception under the same names.
#pragma once

#include <cstddef>
#include <string>

#include "calc/steps.h"
#include "runtime/errors.h"

namespace calc {

struct ErrorRecord {
    int number = 0;
    std::string description;  // "Type mismatch"
    std::string step;         // the step that raised it ("converting beta")
    // For a text that is not a number: its input ("beta"), the label of its box ("β") and
    // the text itself. Empty otherwise (has_source() false).
    std::string input;
    std::string box;
    std::string text;
    std::size_t line = 0;  // the line of a batch row where there is one, from 1; else 0

    bool has_source() const { return !input.empty(); }
};

ErrorRecord RecordOf(const runtime::RuntimeError& error, std::string_view step);
inline ErrorRecord RecordOf(const runtime::RuntimeError& error, Step step) {
    return RecordOf(error, StepName(step));
}
// The record of an evaluation's error; the evaluation must have failed.
inline ErrorRecord RecordOf(const Evaluation& e) { return RecordOf(*e.error, e.reached); }

// The record in one line, as a CSV's error column holds it: the number and description,
// with the input and its quoted text for a conversion ("13 Type mismatch: beta \"7O\"").
std::string ErrorSummary(const ErrorRecord& record);

}  // namespace calc
