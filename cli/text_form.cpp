#include "cli/text_form.h"

#include <algorithm>
#include <charconv>

namespace cli {

namespace {

// ASCII only, whatever the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

bool ParseMounting(std::string_view text, bool& svia) {
    if (EqualsIgnoringCase(text, "svia")) {
        svia = true;
    } else if (EqualsIgnoringCase(text, "flipchip")) {
        svia = false;
    } else {
        return false;
    }
    return true;
}

std::string_view MountingName(bool svia) { return svia ? "svia" : "flipchip"; }

std::string ShortestText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace cli
