// SPDX-License-Identifier: GPL-3.0-or-later
// The design question a layout is drawn to answer: which emitter or base ballast, which
// collector voltage or which pitch puts the array's limit at a current a designer needs.
// Each answer is put back and analysed again before it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/array_analysis.h"

namespace calc::array {

enum class ArrayUnknown { kRe, kRb, kVce, kPitchX, kPitchY };

// "Re", "Rb", "Vce", "pitch-x", "pitch-y" in any case.
std::optional<ArrayUnknown> ArrayUnknownNamed(std::string_view name);
std::string_view ArrayUnknownName(ArrayUnknown unknown);
std::string ArrayUnknownList();  // "Re, Rb, Vce, pitch-x or pitch-y"

enum class ArraySolveStatus {
    kHolds,         // the value, put back, gives the limit asked for within a relative 1e-9
    kAlreadyHolds,  // at the edge of what the input may be (no ballast, the widest pitch
                    // asked of it) the limit is already above the target: the value is that edge
    kUnreachable,   // no value the input may take reaches the target
    kFailed,        // an analysis on the way found no limit (its failure says why)
};
std::string_view ArraySolveStatusName(ArraySolveStatus status);  // "holds", ...

struct ArraySolution {
    ArrayUnknown unknown = ArrayUnknown::kRe;
    double at_mA = 0;
    ArraySolveStatus status = ArraySolveStatus::kFailed;
    double value = 0;                   // kHolds, kAlreadyHolds
    std::optional<ArrayReport> report;  // the analysis at the value, as checked
    std::string sentence;               // what the answer means, in words
    int analyses = 0;

    bool holds() const {
        return status == ArraySolveStatus::kHolds || status == ArraySolveStatus::kAlreadyHolds;
    }
};

// The value of `unknown` at which the design's limit (the lowest of its drive's limits and,
// with a T_j max, the junction's: ArrayReport::limit_mA) is `at_mA`. The limit rises with
// the ballast and the pitch and falls with V_CE; the value is bracketed, then found by
// regula falsi to a relative 1e-12, and checked.
runtime::Result<ArraySolution, DesignError> SolveArray(const ArrayDesign& design,
                                                       ArrayUnknown unknown, double at_mA);

}  // namespace calc::array
