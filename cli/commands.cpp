/*
 * Answers one design as text, by evaluating it or by solving it backwards for one input.
 * DescribeDesign runs the whole model on the form and prints the limit, then on request the inputs
 * and intermediates of that same run. SolveDesign only converts the inputs, hands them to the
 * boundary solver and words the number it gets, or the reason there is none.
 */
#include "cli/commands.h"

#include "runtime/arithmetic.h"

namespace cli {

namespace {

void Line(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

void Line(std::string& out, std::string_view name, double value) {
    Line(out, name, ShortestText(value));
}

// Both views point at string literals, so they outlive the call that returns them.
struct UnknownText {
    std::string_view name;
    std::string_view unit;
};

UnknownText Describe(calc::Unknown unknown) {
    switch (unknown) {
        case calc::Unknown::Re:
            return {"Re", "\u03A9 per cell"};
        case calc::Unknown::Rb:
            return {"Rb", "\u03A9 per cell"};
        case calc::Unknown::Vce:
            return {"Vce max", "V"};
    }
    return {};
}

}  // namespace

std::string DescribeDesign(const TextForm& form, bool explain) {
    const calc::Evaluation e = calc::EvaluateForm(form);
    std::string out = calc::ResultText(e.trace.limit.imax) + "\n";
    // The evaluation has already run in full here, so bad inputs raise the same error with or
    // without `explain`.
    if (!explain) return out;

    const calc::StabilityInputs& in = e.inputs;
    const calc::StabilityTrace& t = e.trace;
    Line(out, "N", in.N);
    Line(out, "cell", in.cell);
    Line(out, "mounting", MountingName(in.svia));
    Line(out, "Rb", in.Rb);
    Line(out, "beta", in.beta);
    Line(out, "Re", in.Re);
    Line(out, "Vce", in.Vce);
    Line(out, "coupling", t.coupling);
    Line(out, "Rth", t.thermal_resistance);
    Line(out, "Reff", t.effective_resistance);
    Line(out, "num", t.limit.num);
    Line(out, "den", t.limit.den);
    Line(out, "Imax", t.limit.imax);
    // With no cells there is no cell to heat.
    if (runtime::GreaterOrEqual(t.limit.imax, 0) && in.N != 0) {
        Line(out, "dT", calc::CellTemperatureRise(in, t));
    }
    return out;
}

std::optional<std::string> SolveDesign(const TextForm& form, calc::Unknown unknown,
                                       std::optional<double> at_mA, std::string& why) {
    const calc::StabilityInputs in = calc::ReadInputs(form);
    const auto value =
        at_mA ? calc::ValueForLimit(in, unknown, *at_mA) : calc::StabilityBoundary(in, unknown);
    const auto [name, unit] = Describe(unknown);
    if (!value) {
        why = "No finite " + std::string(name) +
              (at_mA ? " puts the limit at " + ShortestText(*at_mA) + " mA"
                     : " keeps the array stable at any current");
        // The first cause that fits is the one named. A negative N counts only without `at_mA`,
        // and when no test matches the sentence ends without a cause.
        if (in.N == 0 || (!at_mA && in.N < 0)) {
            why += ": N is not above zero";
        } else if (in.beta + 1 == 0) {
            why += ": beta + 1 is zero";
        } else if (!at_mA && unknown == calc::Unknown::Rb && in.beta + 1 < 0) {
            why += ": beta + 1 is below zero";
        } else if (!at_mA && unknown == calc::Unknown::Vce && in.cell < 0) {
            why += ": the cell size is below zero";
        }
        why += ".";
        return std::nullopt;
    }

    const std::string text = ShortestText(*value);
    // Rb solved at 0.5 without `at_mA` gives 0.5 on the first line, then "Rb above 0.5 Ω per cell
    // keeps the array stable at any current."
    std::string out = text + "\n" + std::string(name);
    if (at_mA) {
        out += " of " + text + " " + std::string(unit) + " puts the limit at " +
               ShortestText(*at_mA) + " mA.\n";
    } else {
        // Vce is bounded from above, Rb and Re from below.
        out += (unknown == calc::Unknown::Vce ? " below " : " above ") + text + " " +
               std::string(unit) + " keeps the array stable at any current.\n";
    }
    return out;
}

}  // namespace cli
