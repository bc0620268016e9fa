// SPDX-License-Identifier: GPL-3.0-or-later
// Run-time errors: the one way a calculation fails. An error is raised at the failing step
// and unwinds to whoever reports it to the user; there are no error codes or status returns.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runtime {

enum class ErrorKind : std::uint8_t {
    // Zero divided by zero, or any other operation whose IEEE result is NaN.
    kInvalidOperation,
    // A result, or a number typed in a box, beyond the finite double range.
    kOverflow,
    // A non-zero value divided by zero.
    kDivisionByZero,
    // A box's text is not wholly a number.
    kTypeMismatch,
};

// The number and description the user sees for each kind.
struct ErrorKindInfo {
    int number;
    std::string_view description;
};
ErrorKindInfo Describe(ErrorKind kind);

// Where a conversion error came from: the input's name (a CSV column, say), the label
// that names its box in the window, and its text.
struct ErrorSource {
    std::string name;
    std::string label;
    std::string text;
};

class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(ErrorKind kind);

    ErrorKind kind() const { return kind_; }
    int number() const { return Describe(kind_).number; }
    std::string_view description() const { return Describe(kind_).description; }

    const std::optional<ErrorSource>& source() const { return source_; }
    void set_source(ErrorSource source) { source_ = std::move(source); }

private:
    ErrorKind kind_;
    std::optional<ErrorSource> source_;
};

[[noreturn]] void Raise(ErrorKind kind);

// The message shown to the user: "Run-time error '11':", a blank line, the description and,
// for a conversion error, which box holds which text (quoted as QuotedText does; `isolate`
// for a window, where bidirectional text is laid out, not for a terminal).
std::string ReportText(const RuntimeError& error, bool isolate = true);

// A user's text made safe to show inside a message: control characters escaped ("\r",
// "\x00"), cut after `max_chars` bytes (on a character boundary, marked with an ellipsis)
// and, with `isolate`, wrapped in Unicode first-strong isolate marks (U+2068 ... U+2069)
// so that right-to-left or override characters in it cannot reorder the text around it
// (isolate marks in the text escaped, "\u2069", so none ends that early); without, for a
// terminal, every directional formatting character escaped instead ("\u202e").
std::string QuotedText(std::string_view text, bool isolate);

}  // namespace runtime
