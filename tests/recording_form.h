// A stand-in for the window that records what the Calculate action reads and writes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "calc/calculate_action.h"

struct RecordingForm : calc::CalculatorForm {
    std::map<calc::InputBox, std::string> texts{
        {calc::InputBox::N, "24"},    {calc::InputBox::cell, "270"}, {calc::InputBox::Rb, "180"},
        {calc::InputBox::beta, "70"}, {calc::InputBox::Re, "0.2"},   {calc::InputBox::Vce, "4.2"}};
    bool svia = true;
    std::string imax_text = "--";

    // Everything read, in order: box labels, and "Option1" for the option.
    mutable std::vector<std::string> reads;
    int writes = 0;

    std::string BoxText(calc::InputBox box) const override {
        reads.emplace_back(calc::BoxLabel(box));
        return texts.at(box);
    }
    bool Option1Selected() const override {
        reads.emplace_back("Option1");
        return svia;
    }
    void SetImaxText(const std::string& text) override {
        imax_text = text;
        ++writes;
    }
};
