// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a --batch input: the batch ends in output or a usage error, never a
// crash; the output is well-formed CSV with one row for every record of the input, as the
// reference reading of the rules counts them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/batch.h"
#include "cli/usage_error.h"
#include "fuzz/csv_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    char* output = nullptr;
    std::size_t output_size = 0;
    std::FILE* out = open_memstream(&output, &output_size);
    if (!in || !out) std::abort();
    bool usage_error = false;
    cli::BatchSummary summary;
    try {
        summary = cli::RunBatch(in, out);
    } catch (const cli::UsageError&) {
        usage_error = true;
    }
    std::fclose(in);
    std::fclose(out);
    const std::string text(output, output_size);
    std::free(output);
    if (usage_error) {
        if (!text.empty()) std::abort();
        return 0;
    }
    if (text.find("Imax_mA,result,error\n") == std::string::npos) std::abort();
    // Header plus one row per record read, no more and no fewer, every output row readable.
    const auto written = fuzz::ReferenceRecords(text);
    if (written.size() != summary.rows + 1) std::abort();
    for (const auto& row : written) {
        if (row.unreadable) std::abort();
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (fuzz::ReferenceRecords(input).size() != summary.rows + 1) std::abort();
    return 0;
}
