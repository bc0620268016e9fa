// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_inputs.h"

namespace calc::array {

std::string_view Option(ArrayInput input) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? calc::Info(*info.box).option : info.option;
}

std::string_view Unit(ArrayInput input) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? calc::Info(*info.box).unit : info.unit;
}

std::string_view Meaning(ArrayInput input) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? calc::Info(*info.box).meaning : info.meaning;
}

std::string_view DefaultText(ArrayInput input) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? calc::Info(*info.box).default_text : info.default_text;
}

std::string_view Metavar(ArrayInput input) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? "TEXT" : info.metavar;
}

std::string Description(ArrayInput input) {
    std::string text(Meaning(input));
    if (!Unit(input).empty()) text += ", in " + std::string(Unit(input));
    return text;
}

std::optional<ArrayInput> ArrayInputNamed(std::string_view field) {
    for (ArrayInput input : kArrayInputs) {
        if (Info(input).field == field) return input;
    }
    return std::nullopt;
}

ArrayTexts::ArrayTexts() {
    for (ArrayInput input : kArrayInputs) (*this)[input] = std::string(DefaultText(input));
}

std::optional<Drive> DriveNamed(std::string_view text) {
    if (EqualsIgnoringCase(text, "voltage")) return Drive::kVoltage;
    if (EqualsIgnoringCase(text, "current")) return Drive::kCurrent;
    return std::nullopt;
}

std::string_view DriveName(Drive drive) {
    switch (drive) {
        case Drive::kVoltage:
            return "voltage";
        case Drive::kCurrent:
            return "current";
        case Drive::kLower:
            break;
    }
    return "lower";
}

std::string CellName(int row, int column) {
    return "r" + std::to_string(row) + "c" + std::to_string(column);
}

}  // namespace calc::array
