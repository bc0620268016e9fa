// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/inputs.h"

#include <algorithm>
#include <cmath>

namespace calc {

namespace {

// Changes the 26 ASCII capitals alone, so the bytes of a UTF-8 letter such as µ pass through and
// must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Ranges of different lengths are unequal, so a prefix such as "Vc" does not match "Vce".
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string FieldList(std::string_view separator) {
    std::string list;
    for (InputBox box : kDisplayOrder) {
        // An empty list marks the first field, which works because no field name is empty.
        if (!list.empty()) list += separator;
        list += FieldName(box);
    }
    return list;
}

std::string Description(InputBox box) {
    const InputInfo& info = Info(box);
    std::string text(info.meaning);
    if (!info.unit.empty()) text += " (" + std::string(info.unit) + ")";
    return text;
}

std::optional<InputBox> InputNamed(std::string_view name) {
    for (InputBox box : kInputBoxes) {
        // The field name is compared, not the window's label: "CELL" is found, "Cell Size" is not.
        if (EqualsIgnoringCase(name, FieldName(box))) return box;
    }
    return std::nullopt;
}

std::string_view Implausibility(InputBox box, double value) {
    switch (box) {
        case InputBox::N:
            // 24.5 fails because its floor is 24; NaN fails the first comparison, and so gets the
            // reason too.
            return value > 0 && std::floor(value) == value
                       ? ""
                       : "a real array has a whole number of cells above zero";
        case InputBox::cell:
            return value > 0 ? "" : "a real cell has a size above zero";
        // Zero passes here, unlike for N and cell.
        case InputBox::Rb:
        case InputBox::Re:
            return value >= 0 ? "" : "a real resistance is not negative";
        case InputBox::beta:
            return value >= 0 ? "" : "a real current gain is not negative";
        case InputBox::Vce:
            return value >= 0 ? "" : "a real collector-emitter voltage here is not negative";
    }
    // Each enumerator returns above, so only a value cast from outside the enumeration gets here.
    return "";
}

std::optional<Mounting> MountingNamed(std::string_view name) {
    // The names as written come first: a batch has one per row.
    if (name == MountingName(Mounting::SVIA)) return Mounting::SVIA;
    if (name == MountingName(Mounting::FlipChip)) return Mounting::FlipChip;
    // The slower pass for other spellings, such as "FlipChip"; a new mounting must be added to
    // this list to be found.
    for (Mounting mounting : {Mounting::SVIA, Mounting::FlipChip}) {
        if (EqualsIgnoringCase(name, MountingName(mounting))) return mounting;
    }
    return std::nullopt;
}

}  // namespace calc
