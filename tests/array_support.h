// SPDX-License-Identifier: GPL-3.0-or-later
// The array designs the analysis tests start from.
#pragma once

#include "calc/array_design.h"

namespace {

// rows x columns of the table's defaults at 5 V.
inline calc::array::ArrayDesign Design(int rows, int columns) {
    calc::array::ArrayDesign design = calc::array::DefaultDesign();
    design.layout.rows = rows;
    design.layout.columns = columns;
    design.Vce = 5;
    return design;
}

}  // namespace
