// SPDX-License-Identifier: GPL-3.0-or-later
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

// The length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one.
std::size_t SequenceLength(std::string_view s, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // No overlong forms, surrogates or values beyond Unicode.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

void AppendEscape(std::string& out, char32_t code, bool byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (code) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    // A byte that is no character at all is \xNN; a character is \xNN below 0x80, else \uNNNN.
    const bool short_form = byte || code < 0x80;
    out += short_form ? "\\x" : "\\u";
    const int digits = short_form ? 2 : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

}  // namespace

namespace {

// LRI, RLI, FSI and PDI.
bool IsIsolateControl(char32_t code) { return code >= 0x2066 && code <= 0x2069; }

// The marks, embeddings, overrides and isolates of the bidirectional algorithm.
bool IsDirectionalFormatting(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || IsIsolateControl(code);
}

}  // namespace

std::string QuotedText(std::string_view text, bool isolate) {
    bool cut = false;
    if (text.size() > kMaxQuotedChars) {
        std::size_t end = kMaxQuotedChars;
        // Do not split a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out = "\"";
    if (isolate) out += "\u2068";
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = SequenceLength(text, code);
        if (length == 0) {
            AppendEscape(out, static_cast<unsigned char>(text.front()), true);
            text.remove_prefix(1);
            continue;
        }
        // C0 and C1 controls and DEL would move the cursor, ring or start escape sequences;
        // directional formatting, invisible, would reorder the message after the text where
        // a terminal lays out bidirectional text, and an isolate's end in the text would end
        // the window's isolation early.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) ||
            (isolate ? IsIsolateControl(code) : IsDirectionalFormatting(code))) {
            AppendEscape(out, code, false);
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    if (cut) out += "\u2026";
    if (isolate) out += "\u2069";
    out += '"';
    return out;
}

namespace {}  // namespace

ErrorKindInfo Describe(ErrorKind kind) { return kKinds.at(static_cast<std::size_t>(kind)); }

RuntimeError::RuntimeError(ErrorKind kind)
    : std::runtime_error(std::string(Describe(kind).description)), kind_(kind) {}

void Raise(ErrorKind kind) { throw RuntimeError(kind); }

std::string ReportText(const RuntimeError& error, bool isolate) {
    std::string text = "Run-time error '" + std::to_string(error.number()) + "':\n\n";
    text += error.description();
    if (const auto& source = error.source()) {
        text +=
            "\n\nBox \"" + source->label + "\" holds " + QuotedText(source->text, isolate) + ".";
    }
    return text;
}

}  // namespace runtime
