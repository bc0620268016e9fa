// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary texts through the conversion, and arbitrary designs through the Calculate
// action: every call ends in a result text of the documented form or a run-time error.
// Input: six texts as FuzzedDataProvider reads them (each ended by a backslash and one
// more byte), then one byte whose lowest bit selects SVIA.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/evaluate.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

bool IsResultText(const std::string& text) {
    if (text == " SAFE") return true;
    // "  ", integer digits without a leading zero (possibly none), ".", one digit.
    if (text.size() < 4 || text.compare(0, 2, "  ") != 0) return false;
    const std::size_t point = text.size() - 2;
    if (text[point] != '.' || !std::isdigit(static_cast<unsigned char>(text.back()))) {
        return false;
    }
    if (point > 2 && text[2] == '0') return false;
    for (std::size_t i = 2; i < point; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// glibc's strtod is correctly rounded: for every text the conversion accepts, the two must
// agree to the last bit.
void CheckConversion(const std::string& text) {
    double value = 0;
    try {
        value = runtime::TextToDouble(text);
    } catch (const runtime::RuntimeError& error) {
        if (error.kind() != runtime::ErrorKind::kTypeMismatch &&
            error.kind() != runtime::ErrorKind::kOverflow) {
            Fail("unexpected conversion error", text);
        }
        return;
    }
    if (!std::isfinite(value)) Fail("non-finite conversion", text);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::string trimmed = text.substr(first);
    char* end = nullptr;
    const double reference = std::strtod(trimmed.c_str(), &end);
    if (std::memcmp(&reference, &value, sizeof value) != 0 &&
        !(reference == 0 && value == 0 && std::signbit(reference) == std::signbit(value))) {
        Fail("conversion differs from strtod", text);
    }
    // The exact fast path for short texts agrees with the general one to the bit.
    double fast = 0;
    if (runtime::TryShortTextToDouble(text, fast)) {
        const double general = runtime::detail::ConvertGeneral(text);
        if (std::memcmp(&fast, &general, sizeof fast) != 0) Fail("fast path differs", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::string texts[6];
    for (std::string& text : texts) {
        text = provider.ConsumeRandomLengthString(40);
        CheckConversion(text);
    }

    // In the order of calc::InputBox: N, cell, Rb, beta, Re, Vce; then the mounting.
    calc::DesignTexts design;
    for (calc::InputBox box : calc::kInputBoxes) design[box] = texts[static_cast<int>(box)];
    design.mounting = provider.ConsumeBool() ? calc::Mounting::SVIA : calc::Mounting::FlipChip;
    std::string result;
    try {
        result = calc::Calculate(design);
    } catch (const runtime::RuntimeError& error) {
        if (runtime::ReportText(error).empty()) Fail("empty report", "");
        return 0;
    }
    if (!IsResultText(result)) Fail("malformed result", result);
    calc::ResultTextBuffer buffer;
    if (calc::ResultText(calc::Evaluate(design).trace.limit.imax, buffer) != result) {
        Fail("result texts differ", result);
    }
    return 0;
}
