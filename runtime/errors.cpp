#include "runtime/errors.h"

#include <array>

namespace runtime {

namespace {

// One row per kind, in the order of ErrorKind.
constexpr std::array<ErrorKindInfo, 4> kKinds{{
    {5, "Invalid operation"},
    {6, "Overflow"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
}};

// A box has no length limit; keep a pasted novel from flooding the message box.
constexpr std::size_t kMaxQuotedChars = 60;

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    if (text.size() <= kMaxQuotedChars) {
        out += text;
    } else {
        std::size_t cut = kMaxQuotedChars;
        // Do not split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        out += text.substr(0, cut);
        out += "\u2026";
    }
    out += '"';
    return out;
}

}  // namespace

ErrorKindInfo Describe(ErrorKind kind) { return kKinds.at(static_cast<std::size_t>(kind)); }

RuntimeError::RuntimeError(ErrorKind kind)
    : std::runtime_error(std::string(Describe(kind).description)), kind_(kind) {}

void Raise(ErrorKind kind) { throw RuntimeError(kind); }

std::string ReportText(const RuntimeError& error) {
    std::string text = "Run-time error '" + std::to_string(error.number()) + "':\n\n";
    text += error.description();
    if (const auto& source = error.source()) {
        text += "\n\nBox \"" + source->label + "\" holds " + Quoted(source->text) + ".";
    }
    return text;
}

}  // namespace runtime
