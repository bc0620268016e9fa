// The Calculate action's view of a design given as texts rather than window boxes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calc/calculate_action.h"

namespace cli {

struct TextForm final : calc::CalculatorForm {
    // By calc::InputBox; each starts as the window's default text. Views into storage the
    // caller keeps alive.
    std::array<std::string_view, 6> texts = [] {
        std::array<std::string_view, 6> defaults;
        for (calc::InputBox box : calc::kInputBoxes) {
            defaults[static_cast<int>(box)] = calc::DefaultText(box);
        }
        return defaults;
    }();
    bool svia = true;
    std::string result;

    std::string_view& text(calc::InputBox box) { return texts[static_cast<int>(box)]; }

    std::string BoxText(calc::InputBox box) const override {
        return std::string(texts[static_cast<int>(box)]);
    }
    bool Option1Selected() const override { return svia; }
    void SetImaxText(const std::string& text) override { result = text; }
};

// "svia" or "flipchip", in any case; false for anything else.
bool ParseMounting(std::string_view text, bool& svia);
std::string_view MountingName(bool svia);

// Shortest text that reads back as the same double.
std::string ShortestText(double value);

}  // namespace cli
