// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the batch reader and through libcsv alone: wherever no quote is
// left open, both give the same records with the same fields, so the reader's own fast
// splitting of plain lines loses, merges and changes nothing.
#include <csv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/csv.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

Records Libcsv(const std::uint8_t* data, std::size_t size) {
    struct Out {
        Records rows{{}};
    } out;
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) std::abort();
    csv_set_space_func(&parser, [](unsigned char) { return 0; });
    const auto field = [](void* text, std::size_t length, void* self) {
        static_cast<Out*>(self)->rows.back().emplace_back(static_cast<char*>(text), length);
    };
    const auto row = [](int, void* self) { static_cast<Out*>(self)->rows.emplace_back(); };
    csv_parse(&parser, data, size, field, row, &out);
    csv_fini(&parser, field, row, &out);
    csv_free(&parser);
    out.rows.pop_back();
    return out.rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) std::abort();
    Records records;
    bool open_quote = false;
    {
        io::CsvReader reader(in);
        io::CsvRecord record;
        std::size_t last_line = 0;
        while (reader.Next(record)) {
            if (record.line < last_line) std::abort();  // lines go forward
            last_line = record.line;
            if (!record.error.empty()) {
                open_quote = true;
                continue;
            }
            records.emplace_back(record.fields.begin(), record.fields.end());
        }
    }
    std::fclose(in);
    if (!open_quote && records != Libcsv(data, size)) std::abort();
    return 0;
}
