// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/spice.h"

#include <algorithm>

#include "calc/electrothermal.h"
#include "runtime/format.h"

namespace io {

namespace {

// ngspice's own constants, so that its kT/q at SpiceTemperature() is 25.8 mV.
constexpr double kBoltzmann = 1.38064852e-23;
constexpr double kCharge = 1.6021766208e-19;
constexpr double kKelvinAtZeroC = 273.15;
constexpr double kEmission = 1.15;
constexpr double kThermalVoltage = 0.0258;

std::string Number(double value) { return runtime::ShortestText(value); }

// ngspice takes a zero resistance as a milliohm: none is a zero-volt source.
std::string Resistor(const std::string& name, const std::string& from, const std::string& to,
                     double ohms, const char* value) {
    if (ohms == 0) return "v" + name + " " + from + " " + to + " dc 0\n";
    return name + " " + from + " " + to + " " + value + "\n";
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
    for (const auto* limit : {&report.runaway, &report.collapse}) {
        if (limit->status == calc::array::LimitStatus::kFound) {
            highest = std::max(highest, limit->mA / 1000);
        }
    }
    netlist.sweep_to_A = highest > 0 ? 1.2 * highest : 1.0;
    return netlist;
}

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
    out += ".options temp=" + temp + " tnom=" + temp + "\n";
    out += ".param vce=" + Number(a.Vce) + " phi=" + Number(calc::array::kPhi) +
           " re=" + Number(a.Re) + " rb=" + Number(a.Rb) + "\n";
    if (a.alpha != 0) {
        out +=
            "* The conductivity falls as (T/T0)^-alpha: node u<i> is the rise at a constant\n"
            "* one, t<i> its Kirchhoff transform.\n";
        out += ".param alpha=" + Number(a.alpha) + " t0=" + Number(a.base_temperature) + "\n";
    }
    out +=
        ".model cell npn(is=1e-16 bf=" + Number(a.beta) + " nf=" + Number(kEmission) + " br=1)\n";
    out += "vce c 0 dc {vce}\n";
    const double base_current = a.sweep_to_A / (a.beta + 1);
    out +=
        "* The drive: a total base current; sweep it, or replace it by a voltage source\n"
        "* from b for voltage drive";
    if (a.source_resistance > 0) {
        out += ", or for the drive through " + Number(a.source_resistance) +
               " ohm by\n* vdrive d 0 dc 1\n* rs d b " + Number(a.source_resistance) + "\n";
    } else {
        out += ".\n";
    }
    out += "ib 0 b dc " + Number(base_current / 2) + "\n";
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::string k = std::to_string(i + 1);
        out += "* cell " + k +
               (i < static_cast<Eigen::Index>(a.names.size())
                    ? " " + a.names[static_cast<std::size_t>(i)]
                    : std::string()) +
               "\n";
        out += Resistor("rb" + k, "b", "x" + k, a.Rb, "{rb}");
        out += "bphi" + k + " j" + k + " x" + k + " v={phi}*v(t" + k + ")\n";
        const double area = a.is_spread.size() == n ? 1 + a.is_spread(i) : 1;
        out += "q" + k + " c j" + k + " e" + k + " cell" + (area != 1 ? " " + Number(area) : "") +
               "\n";
        out += Resistor("re" + k, "e" + k, "s" + k, a.Re, "{re}");
        out += "vs" + k + " s" + k + " 0 dc 0\n";
        const std::string linear = a.alpha != 0 ? "u" + k : "t" + k;
        out += "b" + linear + " " + linear + " 0 v={vce}*(";
        for (Eigen::Index j = 0; j < n; ++j) {
            if (j > 0) out += "\n+ + ";
            out += Number(a.R(i, j)) + "*i(vs" + std::to_string(j + 1) + ")";
        }
        out += ")\n";
        // Numbers written out: ngspice's braces inside a behavioural expression do not
        // always evaluate as written.
        const std::string t0 = Number(a.base_temperature);
        if (a.alpha == 1) {
            out += "bt" + k + " t" + k + " 0 v=" + t0 + "*(exp(v(u" + k + ")/" + t0 + ")-1)\n";
        } else if (a.alpha != 0) {
            out += "bt" + k + " t" + k + " 0 v=" + t0 + "*(pow(1-" +
                   Number((a.alpha - 1) / a.base_temperature) + "*v(u" + k + ")," +
                   Number(-1 / (a.alpha - 1)) + ")-1)\n";
        }
    }
    out += ".dc ib 0 " + Number(base_current) + " " + Number(base_current / 200) + "\n";
    out += ".print dc v(b)";
    for (Eigen::Index i = 0; i < n; ++i) out += " i(vs" + std::to_string(i + 1) + ")";
    for (Eigen::Index i = 0; i < n; ++i) out += " v(t" + std::to_string(i + 1) + ")";
    out += "\n.end\n";
    return out;
}

}  // namespace io
