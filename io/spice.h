// SPDX-License-Identifier: GPL-3.0-or-later
// The array as an ngspice netlist: one Gummel-Poon transistor per cell behind its base and
// emitter resistors, the thermal matrix as behavioural sources, and phi as a source in each
// base lead, so that the circuit's equations are the array analysis's own.
#pragma once

#include <Eigen/Dense>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/array_analysis.h"
#include "calc/foster.h"

namespace io {

struct SpiceArray {
    std::string title;               // the first line, without its "* "
    std::vector<std::string> names;  // each cell's name, for the comments
    Eigen::MatrixXd R;               // K/W
    Eigen::VectorXd is_spread;       // relative I_S of each cell; empty for none
    double Vce = 0, beta = 0, Re = 0, Rb = 0;
    double source_resistance = 0;  // ohm in the base drive, written beside it as a comment
    double alpha = 0;              // k(T) exponent: the rises through the Kirchhoff transform
    double base_temperature = 0;   // K
    double sweep_to_A = 0;         // the total emitter current the .dc sweep runs to
    // With a pulse: each pair's Foster network in place of R, and a .tran of the pulse train
    // at `pulse_A` total emitter current instead of the .dc sweep.
    std::optional<calc::array::LayoutFoster> foster;
    double width_s = 0;
    double period_s = 0;  // 0: a single pulse
    int pulses = 1;
    // The pulses the slab needs to settle, where more than a netlist holds (kMostPulses):
    // its last pulse's rise is then short of the train's periodic steady state.
    std::optional<int> unsettled;
    double pulse_A = 0;
};

// Why a netlist's pulse train ends before the slab settles, or nothing where it does not.
std::optional<std::string> UnsettledTrain(const SpiceArray& netlist);

// The netlist of an analysed design, named by `program`: its .dc sweep runs a fifth past
// the higher limit found (to 1 A where none was).
SpiceArray SpiceArrayOf(const calc::array::ArrayReport& report, std::string_view program);

// The temperature, in degrees C, at which ngspice's kT/q is 25.8 mV: the netlist runs there
// with an emission coefficient of 1.15, which gives the analysis's n V_T.
double SpiceTemperature();

// The netlist, ending in ".end" and a line break. Node b is the common base, driven by the
// current source Ib (the total emitter current is (beta + 1) Ib); node t<i> holds cell i's
// rise in kelvin and i(vs<i>) its emitter current (with alpha, node u<i> the rise at the
// constant conductivity, t<i> its Kirchhoff transform).
std::string SpiceNetlist(const SpiceArray& array);

}  // namespace io
