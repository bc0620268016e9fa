// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/array_inputs.h"

namespace calc::array {

namespace {

// A text of the input's own row, or of its box's row for an electrical input.
std::string_view OwnOrBox(ArrayInput input, std::string_view ArrayInputInfo::*own,
                          std::string_view InputInfo::*box) {
    const ArrayInputInfo& info = Info(input);
    return info.box ? calc::Info(*info.box).*box : info.*own;
}

}  // namespace

std::string_view Option(ArrayInput input) {
    return OwnOrBox(input, &ArrayInputInfo::option, &InputInfo::option);
}

std::string_view Unit(ArrayInput input) {
    return OwnOrBox(input, &ArrayInputInfo::unit, &InputInfo::unit);
}

std::string_view Meaning(ArrayInput input) {
    return OwnOrBox(input, &ArrayInputInfo::meaning, &InputInfo::meaning);
}

std::string_view DefaultText(ArrayInput input) {
    return OwnOrBox(input, &ArrayInputInfo::default_text, &InputInfo::default_text);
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
