// SPDX-License-Identifier: GPL-3.0-or-later
// JSON as R2MEL writes it.
#pragma once

#include <nlohmann/json.hpp>

#include "calc/error_record.h"

namespace io {

// An error record as a JSON object: number, description, step, then input, box and text
// for a text that is not a number, and line where there is one.
nlohmann::ordered_json ErrorJson(const calc::ErrorRecord& record);

}  // namespace io
