// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/zth_table.h"

#include <algorithm>

#include "runtime/format.h"

namespace io {

ZthTable ZthTableOf(const calc::array::Layout& layout, const calc::array::HeatCapacity& capacity) {
    using calc::array::kZthFirst, calc::array::kZthLast, calc::array::kZthTimes;
    ZthTable zth;
    zth.table = calc::array::ImpedanceTableOf(
        layout, capacity, calc::array::LogTimes(kZthFirst, kZthLast, kZthTimes));
    // The table has to be filled first, as the family's widths are a view of its own times.
    zth.family = calc::array::OwnDutyFamily(layout, capacity, FamilyWidths(zth.table.times_s),
                                            calc::array::kFamilyDuties);
    return zth;
}

// The result points into `times`, which must outlive it unchanged and be in ascending order for
// the search. The small tolerance keeps a first width that rounding left just under kFamilyFirst.
std::span<const double> FamilyWidths(const std::vector<double>& times) {
    const auto first = std::ranges::lower_bound(times, calc::array::kFamilyFirst * (1 - 1e-12));
    return {first, times.end()};
}

std::string ZthCsv(const ZthTable& zth) {
    const calc::array::ImpedanceTable& table = zth.table;
    // The family starts later than the table, so its columns are shorter. With 5 times and 3
    // widths, skipped is 2: rows 0 and 1 get empty fields, and row 2 reads column[0]. The comma is
    // written regardless, keeping the rows as wide as the header.
    const std::size_t skipped = table.times_s.size() - FamilyWidths(table.times_s).size();
    std::string text = "time_s";
    for (const std::string& name : table.names) text += ",Z_" + name + "_K_per_W";
    for (double duty : calc::array::kFamilyDuties) {
        text += ",Z_" + table.names.front() + "_D" + runtime::ShortestText(duty) + "_K_per_W";
    }
    text += "\n";
    for (std::size_t k = 0; k < table.times_s.size(); ++k) {
        text += runtime::ShortestText(table.times_s[k]);
        for (const auto& column : table.values) text += "," + runtime::ShortestText(column[k]);
        for (const auto& column : zth.family) {
            text += ",";
            if (k >= skipped) text += runtime::ShortestText(column[k - skipped]);
        }
        text += "\n";
    }
    return text;
}

}  // namespace io
