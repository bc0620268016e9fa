// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/steps.h"

#include <algorithm>
#include <array>

namespace calc {

namespace {

constexpr std::string_view kUsesThermal[] = {"cell", "N"};
constexpr std::string_view kUsesMounting[] = {"Rth"};
constexpr std::string_view kUsesEffective[] = {"Rb", "beta", "Re"};
constexpr std::string_view kUsesNumerator[] = {"N"};
constexpr std::string_view kUsesDenominator[] = {"Rth", "Vce", "Reff"};
constexpr std::string_view kUsesQuotient[] = {"num", "den"};

constexpr std::array<StepInfo, 13> kSteps{{
    {Step::kConvertN, "converting N", InputBox::N, {}},
    {Step::kConvertCell, "converting cell", InputBox::cell, {}},
    {Step::kThermalResistance, "thermal resistance", std::nullopt, kUsesThermal},
    {Step::kMounting, "mounting factor", std::nullopt, kUsesMounting},
    {Step::kConvertRb, "converting Rb", InputBox::Rb, {}},
    {Step::kConvertBeta, "converting beta", InputBox::beta, {}},
    {Step::kConvertRe, "converting Re", InputBox::Re, {}},
    {Step::kEffectiveResistance, "effective emitter resistance", std::nullopt, kUsesEffective},
    {Step::kConvertVce, "converting Vce", InputBox::Vce, {}},
    {Step::kNumerator, "numerator", std::nullopt, kUsesNumerator},
    {Step::kDenominator, "denominator", std::nullopt, kUsesDenominator},
    {Step::kQuotient, "current limit", std::nullopt, kUsesQuotient},
    {Step::kDone, "done", std::nullopt, {}},
}};

constexpr bool InStepOrder() {
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        if (static_cast<std::size_t>(kSteps[i].step) != i) return false;
    }
    return true;
}
static_assert(InStepOrder(), "the table holds the steps in the order of Step");

using K = QuantityKind;
// The coupling is known before the division of step 1 can fail, and the mounting is read
// before its factor is applied: both show in the explanation of a failure of their step.
constexpr std::array<Quantity, 13> kQuantities{{
    {"N", K::kInput, Step::kConvertN, false, [](const Evaluation& e) { return e.inputs.N; }},
    {"cell", K::kInput, Step::kConvertCell, false,
     [](const Evaluation& e) { return e.inputs.cell; }},
    {"coupling", K::kIntermediate, Step::kThermalResistance, true,
     [](const Evaluation& e) { return e.trace.coupling; }},
    {"mounting", K::kMounting, Step::kMounting, true,
     [](const Evaluation& e) { return e.inputs.svia ? 1.0 : 0.0; }},
    {"Rth", K::kIntermediate, Step::kMounting, false,
     [](const Evaluation& e) { return e.trace.thermal_resistance; }},
    {"Rb", K::kInput, Step::kConvertRb, false, [](const Evaluation& e) { return e.inputs.Rb; }},
    {"beta", K::kInput, Step::kConvertBeta, false,
     [](const Evaluation& e) { return e.inputs.beta; }},
    {"Re", K::kInput, Step::kConvertRe, false, [](const Evaluation& e) { return e.inputs.Re; }},
    {"Reff", K::kIntermediate, Step::kEffectiveResistance, false,
     [](const Evaluation& e) { return e.trace.effective_resistance; }},
    {"Vce", K::kInput, Step::kConvertVce, false, [](const Evaluation& e) { return e.inputs.Vce; }},
    {"num", K::kIntermediate, Step::kNumerator, false,
     [](const Evaluation& e) { return e.trace.limit.num; }},
    {"den", K::kIntermediate, Step::kDenominator, false,
     [](const Evaluation& e) { return e.trace.limit.den; }},
    {"Imax", K::kResult, Step::kQuotient, false,
     [](const Evaluation& e) { return e.trace.limit.imax; }},
}};

}  // namespace

std::span<const StepInfo> Steps() { return kSteps; }

const StepInfo& Info(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

Step ConversionStep(InputBox box) {
    const auto* found = std::ranges::find(kSteps, std::optional(box), &StepInfo::converts);
    return found->step;
}

std::span<const Quantity> Quantities() { return kQuantities; }

const Quantity* QuantityNamed(std::string_view name) {
    const auto* found = std::ranges::find(kQuantities, name, &Quantity::name);
    return found == kQuantities.end() ? nullptr : found;
}

}  // namespace calc
