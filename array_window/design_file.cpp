// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/design_file.h"

#include <nlohmann/json.hpp>

#include "runtime/errors.h"

namespace array_window {

using calc::array::ArrayInput;
using nlohmann::ordered_json;

// Turns the inputs' texts into a JSON object and back, keyed by each input's field name. Writing
// covers every input in kArrayInputs order, which ordered_json keeps. Reading is strict: the first
// unknown key or non-string value fails the whole file, with a message worded to follow a subject.
std::string DesignFileText(const calc::array::ArrayTexts& texts) {
    ordered_json file = ordered_json::object();
    for (ArrayInput input : calc::array::kArrayInputs) {
        file[std::string(calc::array::Info(input).field)] = texts[input];
    }
    // A text typed into the window is valid UTF-8; anything else is kept as U+FFFD.
    return file.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

runtime::Result<calc::array::ArrayTexts, std::string> ReadDesignFile(std::string_view text) {
    // With exceptions turned off by the last argument, malformed text comes back as a discarded
    // value.
    const ordered_json file = ordered_json::parse(text, nullptr, false);
    if (file.is_discarded()) return runtime::Fail(std::string("it is not JSON"));
    if (!file.is_object()) {
        return runtime::Fail(std::string("it is not a JSON object of the inputs' texts"));
    }
    // Inputs the file does not name keep their default-constructed text, so an empty object is
    // accepted.
    calc::array::ArrayTexts texts;
    for (const auto& [key, value] : file.items()) {
        const auto input = calc::array::ArrayInputNamed(key);
        const std::string name = runtime::QuotedText(key, false);
        if (!input) return runtime::Fail("it names " + name + ", which is no input of an array");
        if (!value.is_string()) {
            return runtime::Fail("its " + name + " is " + value.dump() + ", not a text");
        }
        texts[*input] = value.get<std::string>();
    }
    return texts;
}

}  // namespace array_window
