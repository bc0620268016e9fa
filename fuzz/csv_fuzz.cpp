// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the batch reader, read in small and large pieces, against the
// reference reading of the same rules: the same records, lines and fields, so that the
// reader's fast paths and its buffering lose, merge and change nothing. Read again in runs
// as a batch's threads read it (runs of a size the input's last byte picks), the records
// and their errors are the same again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/csv_reference.h"
#include "io/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) std::abort();
    std::vector<fuzz::ReferenceRecord> records;
    std::vector<std::string> errors;
    {
        io::CsvReader reader(in);
        io::CsvRecord record;
        while (reader.Next(record)) {
            errors.push_back(record.error);
            if (!record.plain_line.empty()) {  // a plain line is its fields joined
                std::string joined;
                for (std::size_t i = 0; i < record.fields.size(); ++i) {
                    if (i > 0) joined += ',';
                    joined += record.fields[i];
                }
                if (joined != record.plain_line) std::abort();
            }
            records.push_back(
                {record.line, !record.error.empty(), {record.fields.begin(), record.fields.end()}});
            if (!record.error.empty()) records.back().fields.clear();
        }
    }
    std::fclose(in);
    if (records != fuzz::ReferenceRecords(text)) std::abort();

    in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) std::abort();
    {
        io::CsvReader reader(in);
        io::CsvRun run;
        std::size_t i = 0;
        while (reader.NextRun(1 + data[size - 1] % 64, run)) {
            io::CsvReader run_reader(run);
            io::CsvRecord record;
            while (run_reader.Next(record)) {
                if (i >= records.size() || record.line != records[i].line ||
                    record.error != errors[i] ||
                    !std::equal(record.fields.begin(), record.fields.end(),
                                records[i].fields.begin(), records[i].fields.end())) {
                    std::abort();
                }
                ++i;
            }
        }
        if (i != records.size()) std::abort();
    }
    std::fclose(in);
    return 0;
}
