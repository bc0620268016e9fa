// SPDX-License-Identifier: GPL-3.0-or-later
// A design as the layout window saves it: one JSON object of every input's text, keyed by
// the inputs table's field names, so that a file keeps exactly what was typed (a text no
// input takes included) and a row added to the table is one more key.
#pragma once

#include <string>
#include <string_view>

#include "calc/array_inputs.h"
#include "runtime/result.h"

namespace array_window {

// The object, one input to a line in the table's order, with a final line break.
std::string DesignFileText(const calc::array::ArrayTexts& texts);

// The texts a file gives, an input it leaves out at its default; or why it is no design:
// not a JSON object, a key no input has, a value that is not a text.
runtime::Result<calc::array::ArrayTexts, std::string> ReadDesignFile(std::string_view text);

}  // namespace array_window
