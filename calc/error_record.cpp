// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/error_record.h"

namespace calc {

ErrorRecord RecordOf(const runtime::RuntimeError& error, std::string_view step) {
    ErrorRecord record;
    record.number = error.number();
    record.description = error.description();
    record.step = step;
    // The name copied here is what has_source() later tests; line stays 0, since the error carries
    // no row number.
    if (const auto& source = error.source()) {
        record.input = source->name;
        record.box = source->label;
        record.text = source->text;
    }
    return record;
}

std::string ErrorSummary(const ErrorRecord& r) {
    std::string out = std::to_string(r.number) + " " + r.description;
    // Tests the input's name, not its text, so an empty text is still reported; step, box and line
    // are left out.
    if (r.has_source()) out += ": " + r.input + " " + runtime::QuotedText(r.text, false);
    return out;
}

}  // namespace calc
