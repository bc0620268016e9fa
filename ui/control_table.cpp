// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/control_table.h"

#include <array>

#include "calc/inputs.h"

namespace ui {

namespace {

using K = ControlKind;

// The table's strings are views of literals, so they end in a NUL.
constexpr const char* Default(calc::InputBox box) { return calc::DefaultText(box).data(); }
constexpr const char* Label(calc::InputBox box) { return calc::BoxLabel(box).data(); }
constexpr const char* UnitWords(calc::InputBox box) { return calc::Info(box).unit_words.data(); }
constexpr const char* Caption(calc::Mounting mounting) {
    return calc::MountingCaption(mounting).data();
}

constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
constexpr bool kBold = true;
constexpr bool kItalic = true;

// The Greek labels use Unicode Ω and β in Arial, which has both.
constexpr std::array kControls{
    ControlDescription{K::Label, "Label10", -1, "HBT TOLVERN CALCULATOR", 840, 240, 4332, 372,
                       14.25, kBold, kItalic, 21, kCentre, TextColor::PureBlue},
    ControlDescription{K::Label, "Label1", -1, Label(calc::InputBox::cell), 120, 960, 732, 492,
                       9.75, kBold, false, 4, kCentre, TextColor::Standard, true, nullptr,
                       "cell_txt"},
    ControlDescription{K::TextBox, "cell_txt", -1, Default(calc::InputBox::cell), 840, 960, 1095,
                       405, 12, kBold, false, 0, kCentre},
    ControlDescription{K::Label, "Label2", -1, "(um^2)", 2040, 1080, 732, 252, 9.75, kBold, false,
                       5, kLeft, TextColor::Standard, false, UnitWords(calc::InputBox::cell)},
    ControlDescription{K::Label, "Label5", -1, Label(calc::InputBox::Vce), 2880, 840, 732, 612, 12,
                       kBold, false, 9, kCentre, TextColor::Standard, true, nullptr, "Vce_txt"},
    ControlDescription{K::TextBox, "Vce_txt", -1, Default(calc::InputBox::Vce), 3720, 960, 1095,
                       420, 12, kBold, false, 3, kCentre},
    ControlDescription{K::Label, "Label6", -1, "(V)", 4920, 960, 492, 372, 9.75, kBold, false, 10,
                       kCentre, TextColor::Standard, false, UnitWords(calc::InputBox::Vce)},
    ControlDescription{K::Label, "N", -1, Label(calc::InputBox::N), 240, 1560, 492, 372, 12, kBold,
                       false, 6, kCentre, TextColor::Standard, false, nullptr, "N_txt"},
    ControlDescription{K::TextBox, "N_txt", -1, Default(calc::InputBox::N), 840, 1560, 1095, 405,
                       12, kBold, false, 1, kCentre},
    ControlDescription{K::Label, "Label3", 0, "(cells)", 2040, 1680, 732, 252, 9.75, kBold, false,
                       7, kLeft, TextColor::Standard, false, UnitWords(calc::InputBox::N)},
    ControlDescription{K::Label, "Label7", -1, Label(calc::InputBox::Rb), 3000, 1560, 612, 372, 12,
                       kBold, false, 13, kCentre, TextColor::Standard, false, nullptr, "Rb_txt"},
    ControlDescription{K::TextBox, "Rb_txt", -1, Default(calc::InputBox::Rb), 3720, 1560, 1095, 405,
                       12, kBold, false, 11, kCentre},
    ControlDescription{K::Label, "Label8", 0, "\u03A9", 4920, 1560, 492, 372, 12, kBold, false, 14,
                       kCentre, TextColor::Standard, false, "ohms"},
    ControlDescription{K::Label, "Label13", 0, "* cell", 5400, 1560, 612, 372, 12, kBold, false, 22,
                       kLeft, TextColor::Standard, false, "per cell"},
    ControlDescription{K::Label, "Label4", -1, Label(calc::InputBox::beta), 240, 2160, 492, 372, 12,
                       kBold, false, 8, kCentre, TextColor::Standard, false, "beta", "beta_txt"},
    ControlDescription{K::TextBox, "beta_txt", -1, Default(calc::InputBox::beta), 840, 2160, 1095,
                       405, 12, kBold, false, 2, kCentre},
    ControlDescription{K::Label, "Label9", -1, Label(calc::InputBox::Re), 3000, 2160, 612, 372, 12,
                       kBold, false, 15, kCentre, TextColor::Standard, false, nullptr, "Re_txt"},
    ControlDescription{K::TextBox, "Re_txt", -1, Default(calc::InputBox::Re), 3720, 2160, 1095, 405,
                       12, kBold, false, 12, kCentre},
    ControlDescription{K::Label, "Label8", 2, "\u03A9", 4920, 2280, 492, 372, 12, kBold, false, 16,
                       kCentre, TextColor::Standard, false, "ohms"},
    ControlDescription{K::Label, "Label13", 1, "* cell", 5400, 2280, 612, 372, 12, kBold, false, 23,
                       kLeft, TextColor::Standard, false, "per cell"},
    ControlDescription{K::OptionButton, "Option1", -1, Caption(calc::Mounting::SVIA), 720, 2880,
                       1215, 195, 12, kBold, false, 24, kLeft},
    ControlDescription{K::Label, "Label11", -1, "I max", 2880, 2880, 735, 375, 12, kBold, false, 19,
                       kCentre, TextColor::Standard, false, nullptr, "Imax_txt"},
    ControlDescription{K::TextBox, "Imax_txt", -1, "--", 3720, 2760, 1095, 405, 12, kBold, false,
                       17, kCentre},
    ControlDescription{K::Label, "Label12", -1, "mA", 4920, 2880, 615, 375, 12, kBold, false, 20,
                       kCentre, TextColor::Standard, false, "milliamperes"},
    ControlDescription{K::OptionButton, "Option2", -1, Caption(calc::Mounting::FlipChip), 720, 3240,
                       1335, 375, 12, kBold, false, 25, kLeft},
    ControlDescription{K::CommandButton, "Command1", -1, "Calculate", 3000, 3360, 2535, 375, 12,
                       kBold, kItalic, 18, kCentre},
    ControlDescription{K::Label, "Credit_lbl", -1, "rf-pa", 120, 3600, 495, 255, 8.25, false,
                       kItalic, 26, kLeft, TextColor::InactiveCaptionText},
};

}  // namespace

std::span<const ControlDescription> Form1Controls() { return kControls; }

}  // namespace ui
