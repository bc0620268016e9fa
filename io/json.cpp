// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/json.h"

namespace io {

nlohmann::ordered_json ErrorJson(const calc::ErrorRecord& r) {
    nlohmann::ordered_json json{
        {"number", r.number}, {"description", r.description}, {"step", r.step}};
    if (r.has_source()) {
        json["input"] = r.input;
        json["box"] = r.box;
        json["text"] = r.text;
    }
    if (r.line != 0) json["line"] = r.line;
    return json;
}

}  // namespace io
