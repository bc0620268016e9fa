// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a --batch input: the batch ends in output or a usage error, never a
// crash; the output is well-formed CSV with one row for every record of the input, as
// libcsv counts them wherever no quote is left open.
#include <csv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/batch.h"
#include "cli/usage_error.h"

namespace {

// Records in a CSV text, as libcsv reads it.
std::size_t CountRecords(const void* data, std::size_t size) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) std::abort();
    csv_set_space_func(&parser, [](unsigned char) { return 0; });  // blanks are data, as there
    std::size_t records = 0;
    const auto row = [](int, void* count) { ++*static_cast<std::size_t*>(count); };
    csv_parse(&parser, data, size, nullptr, row, &records);
    csv_fini(&parser, nullptr, row, &records);
    csv_free(&parser);
    return records;
}

}  // namespace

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
    // Header plus one row per record read, no more and no fewer.
    if (CountRecords(text.data(), text.size()) != summary.rows + 1) std::abort();
    if (text.find("unterminated quote") == std::string::npos &&
        CountRecords(data, size) != summary.rows + 1) {
        std::abort();
    }
    return 0;
}
