// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of --zth's CSV: Z(t) of the self term and each distinct coupling at --zth's
// times, then the own term's duty-cycle family.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "calc/transient.h"

namespace io {

// A layout's Z(t) at --zth's times and its own term's family, as --zth writes them.
struct ZthTable {
    calc::array::ImpedanceTable table;
    std::vector<std::vector<double>> family;  // by duty (kFamilyDuties), then by width
};
ZthTable ZthTableOf(const calc::array::Layout& layout, const calc::array::HeatCapacity& capacity);

// The times from which the own term's duty-cycle family is given (kFamilyFirst on).
std::span<const double> FamilyWidths(const std::vector<double>& times);

// Z(t) of each column, then the own term's duty-cycle family, its time the pulse's width
// (empty before the family's first width).
std::string ZthCsv(const ZthTable& zth);

}  // namespace io
