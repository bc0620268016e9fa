// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/json.h"

namespace io {

nlohmann::ordered_json ErrorJson(const calc::ErrorRecord& r) {
    nlohmann::ordered_json json{
        {"number", r.number}, {"description", r.description}, {"step", r.step}};
    const auto text = [&](const std::string& value) {
        return r.has_source() ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
    };
    json["input"] = text(r.input);
    json["box"] = text(r.box);
    json["text"] = text(r.text);
    if (r.line != 0) json["line"] = r.line;
    return json;
}

std::string JsonText(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace io
