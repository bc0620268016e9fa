// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of the design's inputs and mountings: what each input is called in the
// model, in the window and on the command line, its unit and its default text. Every front
// end reads its names, labels and help from here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace calc {

// The six inputs, in the order the evaluation converts them.
enum class InputBox { N, cell, Rb, beta, Re, Vce };
inline constexpr std::array kInputBoxes{InputBox::N,    InputBox::cell, InputBox::Rb,
                                        InputBox::beta, InputBox::Re,   InputBox::Vce};
inline constexpr std::size_t kInputCount = kInputBoxes.size();

// One value for each input, looked up by the input itself.
template <typename T>
class InputMap {
public:
    constexpr InputMap() = default;
    constexpr explicit InputMap(const T& value) { values_.fill(value); }

    constexpr T& operator[](InputBox box) { return values_[static_cast<std::size_t>(box)]; }
    constexpr const T& operator[](InputBox box) const {
        return values_[static_cast<std::size_t>(box)];
    }

private:
    std::array<T, kInputCount> values_{};
};

struct InputInfo {
    std::string_view field;         // the model's field, and the CSV column ("cell")
    std::string_view label;         // the label that names its box in the window ("Cell Size")
    std::string_view unit;          // the unit as a designer writes it ("µm²"); empty for a
                                    // count or a ratio
    std::string_view unit_words;    // the unit spoken ("square micrometres")
    std::string_view meaning;       // what it is, for help texts ("cell size")
    std::string_view default_text;  // the text its box starts with ("270")
    std::string_view option;        // the command line option ("--cell")
};

// By InputBox.
inline constexpr std::array<InputInfo, kInputCount> kInputInfo{{
    {"N", "N", "", "cells", "number of cells", "24", "--n"},
    {"cell", "Cell Size", "\u00B5m\u00B2", "square micrometres", "cell size", "270", "--cell"},
    {"Rb", "Rb", "\u03A9 per cell", "ohms per cell", "base resistance of one cell", "180", "--rb"},
    {"beta", "\u03B2", "", "", "current gain", "70", "--beta"},
    {"Re", "Re", "\u03A9 per cell", "ohms per cell", "emitter resistance of one cell", "0.2",
     "--re"},
    {"Vce", "Vce max", "V", "volts", "maximum collector-emitter voltage", "4.2", "--vce"},
}};

constexpr const InputInfo& Info(InputBox box) { return kInputInfo[static_cast<std::size_t>(box)]; }
constexpr std::string_view FieldName(InputBox box) { return Info(box).field; }
constexpr std::string_view BoxLabel(InputBox box) { return Info(box).label; }
constexpr std::string_view DefaultText(InputBox box) { return Info(box).default_text; }

// The inputs in the order a designer reads them, the window's rows left to right: the
// order of the command line's options and of the columns it writes.
inline constexpr std::array kDisplayOrder{InputBox::cell, InputBox::N,  InputBox::Rb,
                                          InputBox::beta, InputBox::Re, InputBox::Vce};

// The field names in display order, joined by `separator` ("cell, N, Rb, beta, Re, Vce"),
// for help texts and messages.
std::string FieldList(std::string_view separator);

// The input whose field name is `name`, in any case ("vce", "VCE").
std::optional<InputBox> InputNamed(std::string_view name);

// The column that holds the mounting in CSV files.
inline constexpr std::string_view kMountingField = "mounting";

enum class Mounting { SVIA, FlipChip };

struct MountingInfo {
    std::string_view name;     // on the command line and in CSV files ("flipchip")
    std::string_view caption;  // the window's option ("FlipChip")
};
inline constexpr std::array<MountingInfo, 2> kMountingInfo{{
    {"svia", "SVIA"},
    {"flipchip", "FlipChip"},
}};

constexpr std::string_view MountingName(Mounting mounting) {
    return kMountingInfo[static_cast<std::size_t>(mounting)].name;
}
constexpr std::string_view MountingCaption(Mounting mounting) {
    return kMountingInfo[static_cast<std::size_t>(mounting)].caption;
}

// The mounting named `name` in any case ("SVIA", "FlipChip").
std::optional<Mounting> MountingNamed(std::string_view name);

// Why no real design has this value of the input ("a real array has a whole number of
// cells above zero"), or empty when one may. The model takes it all the same.
std::string_view Implausibility(InputBox box, double value);

// What an option or a column holds, for help texts: "cell size (µm²)", "current gain".
std::string Description(InputBox box);

// ASCII case-insensitive equality, whatever the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace calc
