// SPDX-License-Identifier: GPL-3.0-or-later
// Designs with two or more bad inputs, and the one error each must report: the first step
// to fail in the evaluation's order. The window, the Calculate action and r2mel-cli (plain
// and solving for Re or Vce, which never read their own box) must all agree.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BadDesign {
    const char* name;
    std::vector<std::pair<std::string, std::string>> texts;  // field name, text
    int number;                                              // the error reported
    std::string box;                                         // its box's label, or empty
};

inline const std::vector<BadDesign>& BadDesigns() {
    static const std::vector<BadDesign> designs{
        {"ZeroCellBeforeBadGain", {{"cell", "0"}, {"beta", "x"}}, 11, ""},
        {"BadCountBeforeZeroCell", {{"N", "2 4"}, {"cell", "0"}}, 13, "N"},
        {"BadCellBeforeBadVoltage", {{"cell", "27O"}, {"Vce", "x"}}, 13, "Cell Size"},
        {"GainMinusOneBeforeBadVoltage", {{"beta", "-1"}, {"Vce", "4,2"}}, 11, ""},
        {"GainMinusOneNoRbBeforeBadVoltage", {{"Rb", "0"}, {"beta", "-1"}, {"Vce", ""}}, 5, ""},
        {"HugeRbBeforeBadGain", {{"Rb", "1e400"}, {"beta", "x"}}, 6, "Rb"},
        {"HugeCountBeforeBadRb", {{"N", "1e308"}, {"Rb", "x"}}, 13, "Rb"},
        {"BadGainBeforeHugeCount", {{"N", "1e308"}, {"beta", "7O"}}, 13, "\u03B2"},
        {"NumeratorOverflowBeforeZeroDenominator",
         {{"N", "1e308"}, {"Rb", "0"}, {"Vce", "0"}},
         6,
         ""},
        {"TinyCellOverflowBeforeBadGain", {{"cell", "1e-310"}, {"beta", ""}}, 6, ""},
    };
    return designs;
}
