// SPDX-License-Identifier: GPL-3.0-or-later
// JSON as R2MEL writes it.
#pragma once

#include <nlohmann/json.hpp>

#include "calc/error_record.h"

namespace io {

// An error record as a JSON object, the same keys everywhere: number, description, step,
// then input, box and text (null unless a text is not a number), and line where a batch row
// has one.
nlohmann::ordered_json ErrorJson(const calc::ErrorRecord& record);

// The object as one line of text. A user's text that is not valid UTF-8 keeps its valid
// characters; each invalid byte becomes U+FFFD.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace io
