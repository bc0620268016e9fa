// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/solve.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "calc/bisect.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"

namespace calc {

namespace {

// The model at one value of the unknown; nullopt where it fails.
class Model {
public:
    // Keeps its own copy of the inputs, so each probe changes the unknown alone and the caller's
    // inputs stay as they were.
    Model(const StabilityInputs& in, Unknown unknown) : in_(in), unknown_(unknown) {}

    std::optional<double> ImaxAt(double value) const {
        return ImaxWith(in_, BoxOf(unknown_), value);
    }
    // A failed evaluation and a limit of exactly zero both count as not stable, so the searches
    // need no separate case for errors.
    bool StableAt(double value) const {
        const auto imax = ImaxAt(value);
        return imax && *imax < 0;
    }

private:
    StabilityInputs in_;
    Unknown unknown_;
};

// From an estimate of the edge, the first double on the stable side (`up`: above) at which
// the model gives " SAFE", its neighbour towards the other side not.
std::optional<double> RefineEdge(const Model& model, double estimate, bool stable_up) {
    // Keys number the doubles in order, so adding one moves to the next double up; the search
    // counts in doubles instead of choosing a step size.
    const std::int64_t towards_stable = stable_up ? 1 : -1;
    const auto stable = [&](std::int64_t key) { return model.StableAt(FromOrderedKey(key)); };
    const auto clamp = [](std::int64_t key) {
        return key > kLargestOrderedKey    ? kLargestOrderedKey
               : key < -kLargestOrderedKey ? -kLargestOrderedKey
                                           : key;
    };

    // Both zeros are placeholders: the start fills one, and the other is used only once a probe
    // has filled it.
    std::int64_t good = 0;  // stable
    std::int64_t bad = 0;   // not
    const std::int64_t start = OrderedKey(estimate);
    const bool start_stable = stable(start);
    (start_stable ? good : bad) = start;
    // Step away from the start, doubling, until the other side is found.
    const std::int64_t direction = start_stable ? -towards_stable : towards_stable;
    bool bracketed = false;
    // Each step sets out from the last probe, so the distance from the start grows as 1, 3, 7, 15.
    // Near estimates cost a few evaluations, distant ones still only some sixty.
    for (std::int64_t step = 1; step > 0 && step < (std::int64_t{1} << 62); step *= 2) {
        const std::int64_t from = start_stable ? good : bad;
        const std::int64_t probe = clamp(from + direction * step);
        // The clamp gave back the same key, so the search stands on the largest finite double and
        // has nowhere left to go.
        if (probe == from) break;
        if (stable(probe) != start_stable) {
            (start_stable ? bad : good) = probe;
            bracketed = true;
            break;
        }
        (start_stable ? good : bad) = probe;
    }
    // Every probe agreed with the start, so there is no edge to report; SolveInputs turns this
    // into kPrecisionLost.
    if (!bracketed) return std::nullopt;
    // The bisection relies on its first argument being stable and its second not, which the loop
    // has just established whichever side the start was on.
    return EdgeBetween(FromOrderedKey(good), FromOrderedKey(bad),
                       [&](double value) { return model.StableAt(value); });
}

// The double nearest `estimate` (within a few steps) at which the model gives target_mA
// within a relative 1e-9.
std::optional<double> RefineLimit(const Model& model, double estimate, double target_mA) {
    // The search tries at most 33 doubles, in the order 0, +1, -1, +2, -2 and so on, so the first
    // match is also the nearest.
    constexpr int kReach = 16;
    const std::int64_t start = OrderedKey(estimate);
    for (int distance = 0; distance <= kReach; ++distance) {
        for (const int sign : {1, -1}) {
            if (distance == 0 && sign < 0) continue;
            const std::int64_t key = start + sign * distance;
            if (key > kLargestOrderedKey || key < -kLargestOrderedKey) continue;
            const double value = FromOrderedKey(key);
            const auto imax = model.ImaxAt(value);
            // The tolerance scales with the target, 1e-7 mA for 100 mA, and needs a target above
            // zero: a negative one would make it negative and match nothing.
            if (imax && std::fabs(*imax - target_mA) <= 1e-9 * target_mA) return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Unknown> UnknownNamed(std::string_view name) {
    for (Unknown unknown : kUnknowns) {
        if (EqualsIgnoringCase(name, FieldName(BoxOf(unknown)))) return unknown;
    }
    return std::nullopt;
}

std::string_view StatusName(SolveStatus status) {
    switch (status) {
        case SolveStatus::kHolds:
            return "holds";
        case SolveStatus::kStableWithoutBallast:
            return "stable_without_ballast";
        case SolveStatus::kNegativeLimitAboveTarget:
            return "negative_limit_above_target";
        case SolveStatus::kNegativeStableWithoutBallast:
            return "negative_stable_without_ballast";
        case SolveStatus::kNegativeVoltage:
            return "negative_voltage";
        case SolveStatus::kNoCells:
            return "no_cells";
        case SolveStatus::kGainPlusOneZero:
            return "gain_plus_one_zero";
        case SolveStatus::kGainPlusOneNegative:
            return "gain_plus_one_negative";
        case SolveStatus::kThermalResistanceNotPositive:
            return "thermal_resistance_not_positive";
        case SolveStatus::kNoFiniteValue:
            return "no_finite_value";
        case SolveStatus::kPrecisionLost:
            return "precision_lost";
        case SolveStatus::kError:
            return "error";
    }
    return "";
}

std::string UnknownList() {
    std::string list;
    for (std::size_t i = 0; i < kUnknowns.size(); ++i) {
        if (i > 0) list += i + 1 == kUnknowns.size() ? " or " : ", ";
        list += FieldName(BoxOf(kUnknowns[i]));
    }
    return list;
}

Solution SolveInputs(const StabilityInputs& in, Unknown unknown, std::optional<double> at_mA) {
    using S = SolveStatus;
    // The steps that do not need the unknown, in the model's order, with their errors.
    Solution solution{S::kError, 0, EvaluateNumbersWithout(in, BoxOf(unknown))};
    if (!solution.known.ok()) return solution;
    const StabilityTrace& t = solution.known.trace;
    const double rth = t.thermal_resistance;
    const double known_resistance = t.effective_resistance;  // Re + Rb / (beta + 1) without it
    const double num = t.limit.num;
    const auto answer = [&](S status, double value = 0) {
        solution.status = status;
        solution.value = value;
        return solution;
    };

    const double gain_plus_one = in.beta + 1;
    // Tested before the split on at_mA because Rb is divided by this sum in both modes.
    if (unknown == Unknown::Rb && gain_plus_one == 0) return answer(S::kGainPlusOneZero);
    if (at_mA) {
        if (num == 0) return answer(S::kNoCells);  // the limit is zero whatever the unknown
    } else {
        // Stability is a negative Imax: with cells, a negative denominator. More Rb lowers
        // it only through a positive beta + 1, less Vce only with a positive R_th.
        if (!(in.N > 0)) return answer(S::kNoCells);
        if (unknown == Unknown::Rb && !(gain_plus_one > 0)) return answer(S::kGainPlusOneNegative);
        if (unknown == Unknown::Vce && !(rth > 0)) return answer(S::kThermalResistanceNotPositive);
    }

    // Solve den = (R_th * phi) * Vce - (Re + Rb / (beta + 1)) = target for the unknown.
    const double target_den = at_mA ? num / *at_mA : 0;
    const double per_volt = rth * kTemperatureCoefficient;
    double estimate = NAN;
    // With per_volt = 1.625 and Vce = 4 the thermal term is 6.5 ohm. At the edge and with Rb = 0,
    // Re comes to 6.5; with Re = 2.5 and beta = 99, Rb comes to (6.5 - 2.5) * 100 = 400. For 100
    // mA and ten cells, the first case becomes 6.5 - 2.967 = 3.533.
    switch (unknown) {
        case Unknown::Re:
            estimate = per_volt * in.Vce - known_resistance - target_den;
            break;
        case Unknown::Rb:
            estimate = (per_volt * in.Vce - in.Re - target_den) * gain_plus_one;
            break;
        case Unknown::Vce:
            estimate = (target_den + known_resistance) / per_volt;
            break;
    }
    // Catches an overflow as well as a division by a per_volt of zero, before the estimate is
    // turned into a key.
    if (!std::isfinite(estimate)) return answer(S::kNoFiniteValue);

    const Model model(in, unknown);
    // The closed form rounds in a different order from the model's steps, so its result is only a
    // starting point; the value returned has passed the model itself. The direction given to
    // RefineEdge holds because the sign checks above have ruled out the reversed cases.
    const auto value = at_mA ? RefineLimit(model, estimate, *at_mA)
                             : RefineEdge(model, estimate, unknown != Unknown::Vce);
    if (!value) return answer(S::kPrecisionLost);

    if (unknown == Unknown::Vce) {
        return answer(*value < 0 ? S::kNegativeVoltage : S::kHolds, *value);
    }
    // Stability lies above the edge for Re and Rb, so an edge at or below zero means that zero
    // ballast is already stable.
    if (!at_mA) return answer(*value <= 0 ? S::kStableWithoutBallast : S::kHolds, *value);
    if (*value >= 0) return answer(S::kHolds, *value);
    // A negative resistance has two causes, told apart by the model at zero ballast: either it is
    // stable there and has no limit, or its limit is still above the target.
    return answer(
        model.StableAt(0) ? S::kNegativeStableWithoutBallast : S::kNegativeLimitAboveTarget,
        *value);
}

Solution Solve(const DesignTexts& design, Unknown unknown, std::optional<double> at_mA) {
    Evaluation e = EvaluateWithout(design, BoxOf(unknown));
    // The evaluation is moved into the solution, so the failing step's error reaches the caller;
    // the inputs are used only when every conversion has succeeded.
    if (!e.ok()) return {SolveStatus::kError, 0, std::move(e)};
    return SolveInputs(e.inputs, unknown, at_mA);
}

double ConvertTargetCurrent(std::string_view text) {
    try {
        return runtime::TextToDouble(text);
    } catch (runtime::RuntimeError& raised) {
        // The exception is caught by reference and rethrown with a bare throw, so the caller
        // receives the same object with the source added.
        raised.set_source({"at", "--at", std::string(text)});
        throw;
    }
}

}  // namespace calc
