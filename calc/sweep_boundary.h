// SPDX-License-Identifier: GPL-3.0-or-later
// The boundaries of a sweep as the model has them between its samples: where the limit
// crosses a target current, where the array turns stable at any current (a SAFE range's
// edges), and the limit closing in on such an edge. A chart of r2mel-cli's rows asks these
// between its rows; any other front end that samples one input of a design (a layout
// window) gets the same answers. Values in, values out: no file, no drawing.
#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "calc/evaluate.h"
#include "calc/inputs.h"
#include "calc/stability.h"

namespace calc {

// One design followed along one of its inputs, the others held.
struct SweptDesign {
    StabilityInputs inputs;
    InputBox swept = InputBox::Vce;
};

// The design of `texts` converted as the calculator converts it, to be followed along
// `swept`; none where the design does not evaluate.
std::optional<SweptDesign> SweptDesignOf(const DesignTexts& texts, InputBox swept);

// The model's limit (mA) with the swept input at `x`; none where a step fails.
std::optional<double> LimitAt(const SweptDesign& design, double x);

// A search between two samples. `found` says that the model had the two on either side of
// what was sought and `value` is the answer, to the last double of the model's own
// arithmetic; where it did not (a sample the model disagrees with, or one exactly on the
// boundary), `value` is the first of the two, the side the search starts from.
struct Found {
    double value = NAN;
    bool found = false;
};

// Where the limit crosses `target_mA` between `at_or_above` (a value of the swept input
// whose limit is at or above it) and `below` (one whose limit is below it or fails): the
// last double on the side of `at_or_above` whose neighbour towards `below` is not.
Found CrossingBetween(const SweptDesign& design, double target_mA, double at_or_above,
                      double below);

// Where the array stops being stable at any current (a negative limit) between `stable`
// and `unstable` (a positive or zero limit, or a step that fails): the last stable double.
Found SafeEdgeBetween(const SweptDesign& design, double stable, double unstable);

// A sample of the limit along the swept input.
struct LimitSample {
    double x;
    double imax_mA;
};

// A crossing of a target current between two neighbouring samples of a line, and where the
// model has it between them.
struct Crossing {
    LimitSample before;  // the samples either side, in the order of the line
    LimitSample after;
    Found x;  // without a design, not found, at the sample at or above the target
};

// Each crossing of `target_mA` along one unbroken line of samples in the order of x: each
// pair of neighbours on either side of it, a sample exactly at it counted once, with the pair
// after it (with the pair before it at the line's end). Asked of `design` where there is one.
std::vector<Crossing> CrossingsOf(const SweptDesign* design, std::span<const LimitSample> line,
                                  double target_mA);

// A sample of a sweep: stable at any current there, or not (a limit, or a failed row).
struct StabilitySample {
    double x;
    bool stable;
};

// A range of the swept input stable at any current: from its first stable sample to its last,
// out to the edges the model has between them and the samples either side. An edge not found
// (the line's end, no design, or a sample the model disagrees with) is the range's own sample.
struct SafeRange {
    Found from;
    Found to;
};

// The SAFE ranges of a line of samples in the order of x.
std::vector<SafeRange> SafeRangesOf(const SweptDesign* design,
                                    std::span<const StabilitySample> samples);

// The limit closing in on the SAFE edge `edge` from `from` (a value of the swept input with a
// limit, beside the range): at edge + (from - edge) / 2^k for k = 1 to 60, while the limit is
// above zero, up to and with the first above `ceiling_mA`, where the limit grows without bound
// towards the edge.
std::vector<LimitSample> LimitTowardsEdge(const SweptDesign& design, double edge, double from,
                                          double ceiling_mA);

}  // namespace calc
