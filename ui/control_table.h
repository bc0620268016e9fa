// SPDX-License-Identifier: GPL-3.0-or-later
// The description of Form1's controls: what each is, where it stands (in twips, 15 to the
// pixel at 96 dpi), its typeface and its place in the tab order.
#pragma once

#include <Qt>
#include <span>

namespace ui {

enum class ControlKind { Label, TextBox, CommandButton, OptionButton };
enum class TextColor { Standard, PureBlue, InactiveCaptionText };

struct ControlDescription {
    ControlKind kind;
    const char* name;
    int index;         // element of a control array, or -1
    const char* text;  // UTF-8 caption or default text
    int left, top, width, height;
    double points;
    bool bold;
    bool italic;
    int tab_index;
    Qt::Alignment alignment;  // horizontal
    TextColor color = TextColor::Standard;
    bool word_wrap = false;
    // For a label: what a screen reader says instead of its caption ("ohms"), or null.
    const char* spoken = nullptr;
    // For a label: the box it names (its buddy), or null.
    const char* names_box = nullptr;
};

inline constexpr int kClientWidthTwips = 6120;
inline constexpr int kClientHeightTwips = 3945;

std::span<const ControlDescription> Form1Controls();

// Twips to logical pixels at 15 twips per pixel, to the nearest pixel.
constexpr int TwipsToPixels(int twips) { return (twips * 2 + 15) / 30; }

}  // namespace ui
