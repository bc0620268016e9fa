// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/spice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "calc/electrothermal.h"
#include "runtime/format.h"

namespace io {

namespace {

// ngspice's own constants, so that its kT/q at SpiceTemperature() is 25.8 mV.
constexpr double kBoltzmann = 1.38064852e-23;
constexpr double kCharge = 1.6021766208e-19;
constexpr double kKelvinAtZeroC = 273.15;
// Multiplied by the 25.8 mV below this gives an n V_T of 29.67 mV. It reaches the netlist as the
// model's nf.
constexpr double kEmission = 1.15;
constexpr double kThermalVoltage = 0.0258;

std::string Number(double value) { return runtime::ShortestText(value); }

// ngspice takes a zero resistance as a milliohm: none is a zero-volt source.
std::string Resistor(const std::string& name, const std::string& from, const std::string& to,
                     double ohms, const char* value) {
    // The first letter of an element's name sets its kind in SPICE, so the added "v" turns rb1
    // into the voltage source vrb1 while its nodes stay the same. `value` is the text written for
    // a non-zero resistance, here a parameter in braces; `ohms` only decides between the two
    // forms.
    if (ohms == 0) return "v" + name + " " + from + " " + to + " dc 0\n";
    return name + " " + from + " " + to + " " + value + "\n";
}

// A train longer than this is cut there: .tran's steps grow with it.
constexpr double kMostPulses = 2000;

// Pair i, j's network: P_j (V_CE times cell j's emitter current) into a chain of parallel
// RC cells, one chain for the positive terms and one for the negative, node h<i>_<j>p and
// h<i>_<j>n at their tops: the rise at i from j is v(..p) - v(..n).
std::string FosterChains(const calc::array::FosterFit& fit, const std::string& pair,
                         const std::string& source, double vce, bool& negative) {
    std::string out;
    negative = false;
    for (const char sign : {'p', 'n'}) {
        std::vector<calc::array::FosterTerm> terms;
        for (const auto& term : fit.terms) {
            // Splits the fit by sign, since a passive RC cell cannot have a negative resistance.
            // The negative terms get their own chain from their magnitudes, and the caller
            // subtracts its top node, which `negative` tells it exists.
            if ((term.R > 0) == (sign == 'p')) terms.push_back(term);
        }
        if (terms.empty()) continue;
        if (sign == 'n') negative = true;
        const std::string top = "h" + pair + sign;
        // Current through a source runs from its first node to its second, so naming ground first
        // drives the power into the chain. One ampere stands for one watt, which makes the node's
        // voltage the rise in kelvin.
        out += "bh" + pair + sign + " 0 " + top + " i=" + Number(vce) + "*i(vs" + source + ")\n";
        for (std::size_t k = 0; k < terms.size(); ++k) {
            // Cells are in series from the top node to ground: three terms give top to top_1,
            // top_1 to top_2 and top_2 to 0. A single term goes straight from top to ground.
            const std::string from = k == 0 ? top : top + "_" + std::to_string(k);
            const std::string to =
                k + 1 == terms.size() ? std::string("0") : top + "_" + std::to_string(k + 1);
            const double r = std::fabs(terms[k].R);
            const std::string id = pair + sign + "_" + std::to_string(k);
            out += "rh" + id + " " + from + " " + to + " " + Number(r) + "\n";
            // The capacitance is tau / r, so that the cell's own r times C gives back the fitted
            // time constant.
            out += "ch" + id + " " + from + " " + to + " " + Number(terms[k].tau / r) + "\n";
        }
    }
    return out;
}

}  // namespace

SpiceArray SpiceArrayOf(const calc::array::ArrayReport& report, std::string_view program) {
    const calc::array::ArrayDesign& design = report.design;
    const calc::array::Layout& layout = design.layout;
    SpiceArray netlist;
    netlist.title = std::string(program) + ": a " + std::to_string(layout.rows) + " x " +
                    std::to_string(layout.columns) + " array, its thermal network from the layout";
    for (int i = 0; i < layout.cells(); ++i)
        netlist.names.push_back(calc::array::CellName(layout, i));
    netlist.R = report.cells.R;
    netlist.is_spread = report.cells.is_spread;
    netlist.Vce = design.Vce;
    netlist.beta = design.beta;
    netlist.Re = design.Re;
    netlist.Rb = design.Rb;
    netlist.source_resistance = design.source_resistance;
    netlist.alpha = design.alpha;
    netlist.base_temperature = design.base_temperature;
    double highest = 0;
    // Limits that were not found are passed over, so their mA never counts. With 30 and 50 mA
    // found, highest is 0.05 A and the sweep runs to 0.06 A.
    for (const auto* limit : {&report.runaway, &report.collapse}) {
        if (limit->status == calc::array::LimitStatus::kFound) {
            highest = std::max(highest, limit->mA / 1000);
        }
    }
    netlist.sweep_to_A = highest > 0 ? 1.2 * highest : 1.0;
    if (report.pulsed) {
        const calc::array::PulsedReport& p = *report.pulsed;
        netlist.foster = calc::array::FitLayout(layout, design.capacity);
        netlist.width_s = p.width_s;
        // A width of 1 us at a duty of 0.1 gives a period of 10 us. A duty of 0 leaves the period
        // at 0, which means one pulse here and in SpiceNetlist, and skips the settling count
        // below.
        netlist.period_s = p.duty > 0 ? p.width_s / p.duty : 0;
        // At --at, or half the pulsed limit: well below it, where the train settles.
        netlist.pulse_A =
            p.at ? p.at->at_mA / 1000 : (p.limit_mA ? *p.limit_mA / 2000 : netlist.sweep_to_A / 2);
        if (netlist.period_s > 0) {
            // Periods until the slab's slowest mode, 4 t^2 / (pi^2 kappa), has settled to
            // exp(-20) of itself.
            const double t = layout.slab.thickness_um * 1e-6;
            const double kappa = layout.slab.conductivity / design.capacity.PerVolume();
            // With t = 100 um and kappa = 2.5e-5 m^2/s this is about 0.162 ms. Twenty of these in
            // periods of 10 us are 324.2, rounded up to 325, and one more pulse makes 326.
            const double slowest = 4 * t * t / (std::numbers::pi * std::numbers::pi * kappa);
            const double needed = std::ceil(20 * slowest / netlist.period_s) + 1;
            // The minimum is taken while the count is still a double, because converting a value
            // too large for int is undefined. The 2e9 below keeps `unsettled` inside int for the
            // same reason.
            netlist.pulses = static_cast<int>(std::min(kMostPulses, needed));
            if (needed > kMostPulses) {
                netlist.unsettled = static_cast<int>(std::min(needed, 2e9));
            }
        }
    }
    return netlist;
}

std::optional<std::string> UnsettledTrain(const SpiceArray& netlist) {
    if (!netlist.unsettled) return std::nullopt;
    return "the netlist's train of " + std::to_string(netlist.pulses) +
           " pulses ends before the substrate settles (after " +
           std::to_string(*netlist.unsettled) +
           "): its last pulse's rise is short of the periodic steady state the pulsed limits "
           "are of";
}

// Solves kT/q = 0.0258 V for T: about 299.40 K, or 26.25 degrees C.
double SpiceTemperature() { return kThermalVoltage * kCharge / kBoltzmann - kKelvinAtZeroC; }

std::string SpiceNetlist(const SpiceArray& a) {
    const Eigen::Index n = a.R.rows();
    const std::string temp = Number(SpiceTemperature());
    std::string out;
    out += "* " + a.title + "\n";
    out +=
        "* Each cell: base resistor, a source adding phi * dT to the base drive, the\n"
        "* transistor, emitter resistor and a zero-volt source sensing the emitter current.\n"
        "* That current heats at V_CE: dT_i = sum_j R_ij * V_CE * I_E,j (node t<i>, kelvin).\n"
        "* The transistors stay at one temperature, where kT/q = 25.8 mV, so that with\n"
        "* NF = 1.15 their n V_T is the analysis's; the heat acts only through phi.\n";
    // tnom equals temp so that ngspice does not rescale is and bf from a nominal temperature to
    // the running one.
    out += ".options temp=" + temp + " tnom=" + temp + "\n";
    out += ".param vce=" + Number(a.Vce) + " phi=" + Number(calc::array::kPhi) +
           " re=" + Number(a.Re) + " rb=" + Number(a.Rb) + "\n";
    if (a.alpha != 0) {
        out +=
            "* The conductivity falls as (T/T0)^-alpha: node u<i> is the rise at a constant\n"
            "* one, t<i> its Kirchhoff transform.\n";
        // The bt sources further down carry these two values as plain numbers, so editing the
        // parameters in a written netlist does not change the transform.
        out += ".param alpha=" + Number(a.alpha) + " t0=" + Number(a.base_temperature) + "\n";
    }
    out +=
        ".model cell npn(is=1e-16 bf=" + Number(a.beta) + " nf=" + Number(kEmission) + " br=1)\n";
    out += "vce c 0 dc {vce}\n";
    // The sweep limit is an emitter current, but the source drives the base: 0.06 A at a beta of
    // 119 needs 0.06 / 120 = 0.5 mA.
    const double base_current = a.sweep_to_A / (a.beta + 1);
    out +=
        "* The drive: a total base current; sweep it, or replace it by a voltage source\n"
        "* from b for voltage drive";
    if (a.source_resistance > 0) {
        // The alternative drive is written as netlist comments, so the circuit still runs from ib
        // until someone swaps them in.
        out += ", or for the drive through " + Number(a.source_resistance) +
               " ohm by\n* vdrive d 0 dc 1\n* rs d b " + Number(a.source_resistance) + "\n";
    } else {
        out += ".\n";
    }
    if (a.foster) {
        const double on = a.pulse_A / (a.beta + 1);
        const double edge = a.width_s * 1e-4;
        // A single pulse still needs a period in pulse(). Twice the width puts a second pulse
        // beyond the end of the .tran, which stops at one width.
        const double period = a.period_s > 0 ? a.period_s : 2 * a.width_s;
        out +=
            "* The pulse train: " + Number(a.width_s) + " s pulses" +
            (a.period_s > 0 ? " every " + Number(a.period_s) + " s, " + std::to_string(a.pulses) +
                                  (a.unsettled ? " of them, the most a netlist holds: the "
                                                 "slab settles only after " +
                                                     std::to_string(*a.unsettled) +
                                                     ", and the last pulse's rise is short "
                                                     "of the train's peak"
                                               : std::string(" of them to settle"))
                            : std::string(", one")) +
            ", at " + Number(a.pulse_A * 1000) +
            " mA total; each pair's Z(t) a Foster\n"
            "* network (node h<i>_<j>p, less h<i>_<j>n where a coupling has negative terms).\n";
        // The rise and the flat top together last width_s, as the top is shortened by one edge.
        // The fall therefore starts exactly one width after the pulse began, which the stop time
        // below counts on.
        out += "ib 0 b dc 0 pulse(0 " + Number(on) + " 0 " + Number(edge) + " " + Number(edge) +
               " " + Number(a.width_s - edge) + " " + Number(period) + ")\n";
    } else {
        out += "ib 0 b dc " + Number(base_current / 2) + "\n";
    }
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::string k = std::to_string(i + 1);
        out += "* cell " + k +
               (i < static_cast<Eigen::Index>(a.names.size())
                    ? " " + a.names[static_cast<std::size_t>(i)]
                    : std::string()) +
               "\n";
        out += Resistor("rb" + k, "b", "x" + k, a.Rb, "{rb}");
        // The source sits between the base resistor's inner node x and the junction node j,
        // lifting j by phi times the cell's rise. A warmer cell thus gets more base drive, which
        // closes the electrothermal loop.
        out += "bphi" + k + " j" + k + " x" + k + " v={phi}*v(t" + k + ")\n";
        // The transistor's area factor scales its I_S: a spread of 0.05 gives 1.05. Without one
        // entry per cell the spread is ignored and the area stays 1.
        const double area = a.is_spread.size() == n ? 1 + a.is_spread(i) : 1;
        out += "q" + k + " c j" + k + " e" + k + " cell" + (area != 1 ? " " + Number(area) : "") +
               "\n";
        out += Resistor("re" + k, "e" + k, "s" + k, a.Re, "{re}");
        // The thermal sources read the emitter current as i(vs<k>), so this source has to stay in
        // the emitter path. With ground as its second node the current counts positive out of the
        // emitter.
        out += "vs" + k + " s" + k + " 0 dc 0\n";
        // With alpha the summed rise goes to u<k> and the transform below defines t<k>. Without it
        // the sum defines t<k> directly, so bt<k> is written once in either case.
        const std::string linear = a.alpha != 0 ? "u" + k : "t" + k;
        if (a.foster) {
            std::string sum;
            for (Eigen::Index j = 0; j < n; ++j) {
                const std::string pair = k + "_" + std::to_string(j + 1);
                bool negative = false;
                out += FosterChains(a.foster->Between(static_cast<int>(i), static_cast<int>(j)),
                                    pair, std::to_string(j + 1), a.Vce, negative);
                // The first + continues the netlist line and the second adds the next pair's rise.
                sum += (j > 0 ? "\n+ +" : "") + std::string("v(h") + pair + "p)" +
                       (negative ? "-v(h" + pair + "n)" : "");
            }
            out += "b" + linear + " " + linear + " 0 v=" + sum + "\n";
        } else {
            out += "b" + linear + " " + linear + " 0 v={vce}*(";
            for (Eigen::Index j = 0; j < n; ++j) {
                if (j > 0) out += "\n+ + ";
                out += Number(a.R(i, j)) + "*i(vs" + std::to_string(j + 1) + ")";
            }
            out += ")\n";
        }
        // Numbers written out: ngspice's braces inside a behavioural expression do not
        // always evaluate as written.
        const std::string t0 = Number(a.base_temperature);
        // The general form divides by alpha - 1, so its limit at 1 is written separately. For u =
        // 30 K and T0 = 300 K this gives 31.6 K, and the power form at alpha = 1.5 gives 300 *
        // (0.95^-2 - 1) = 32.4 K.
        if (a.alpha == 1) {
            out += "bt" + k + " t" + k + " 0 v=" + t0 + "*(exp(v(u" + k + ")/" + t0 + ")-1)\n";
        } else if (a.alpha != 0) {
            out += "bt" + k + " t" + k + " 0 v=" + t0 + "*(pow(1-" +
                   Number((a.alpha - 1) / a.base_temperature) + "*v(u" + k + ")," +
                   Number(-1 / (a.alpha - 1)) + ")-1)\n";
        }
    }
    const double period = a.period_s > 0 ? a.period_s : a.width_s;
    // Ends as the last pulse starts to fall, so the final point holds that pulse's peak rise. For
    // 326 pulses of 1 us every 10 us it is 3.251 ms.
    const double stop = (a.pulses - 1) * period + a.width_s;
    if (a.foster) {
        // The last value caps the time step at a twentieth of the width, or the solver could
        // stride over whole pulses during the long off times.
        out += ".tran " + Number(a.width_s / 20) + " " + Number(stop) + " 0 " +
               Number(a.width_s / 20) + "\n";
        out += ".print tran v(b)";
    } else {
        out += ".dc ib 0 " + Number(base_current) + " " + Number(base_current / 200) + "\n";
        out += ".print dc v(b)";
    }
    // All the currents come first and then all the rises, both in cell order, after v(b).
    for (Eigen::Index i = 0; i < n; ++i) out += " i(vs" + std::to_string(i + 1) + ")";
    for (Eigen::Index i = 0; i < n; ++i) out += " v(t" + std::to_string(i + 1) + ")";
    out += "\n.end\n";
    return out;
}

}  // namespace io
