#include "cli/text_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cli {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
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
