// SPDX-License-Identifier: GPL-3.0-or-later
// CSV as R2MEL reads and writes it (RFC 4180): records of fields, quoted where needed.
#pragma once

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace io {

// One record of the input.
struct CsvRecord {
    std::vector<std::string_view> fields;  // valid until the next call of Next
    std::size_t line = 0;                  // where the record starts, from 1
    // For a record read without libcsv, its line without the line break: the fields joined
    // by commas, none of which needs quotes but for blanks at its ends. Empty otherwise.
    std::string_view plain_line;
    // Set instead of fields for a quoted field still open at the end of the input.
    std::string error;
};

// Reads records from a file. A line without quotes or a lone CR is split by the reader
// itself (the common case, and far faster); a record with quotes, which may span lines,
// goes through libcsv. A quote left open at the end of the input gives one error record for the
// line where the record began, and reading resumes at the line after it, so no later line is
// swallowed. Blank lines are skipped. Fields are kept exactly as given, blanks included.
class CsvReader {
public:
    explicit CsvReader(std::FILE* in);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end of the input. Throws std::runtime_error when the
    // input cannot be read.
    bool Next(CsvRecord& record);

private:
    // The next line from pos_, its line break included; empty at the end of the input.
    std::string_view NextLine();
    bool Fill();
    void ReadQuoted(CsvRecord& record, std::string_view first_line);
    // Feeds libcsv a line, in pieces ending at each CR: a CR ends a record too. Returns
    // the offset in buffer_ just past the record's end, or npos when it did not end.
    std::size_t Feed(std::string_view line);
    void ResetLibcsv();

    static void OnField(void* data, std::size_t size, void* self);
    static void OnRecordEnd(int, void* self);

    std::FILE* in_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t keep_from_ = std::string::npos;  // Fill keeps the buffer from here
    bool eof_ = false;
    std::size_t chunk_ = 1 << 16;
    std::size_t line_ = 0;  // lines taken so far

    std::unique_ptr<csv_parser> parser_;
    std::vector<std::string> quoted_fields_;
    std::size_t quoted_count_ = 0;
    bool record_ended_ = false;
};

// Splits one line without quotes at its commas (a CR before the line feed dropped): what
// the reader does for such lines, for tests that compare it with libcsv.
void SplitPlainLine(std::string_view line, std::vector<std::string_view>& fields);

// Appends a field, quoted when it holds a comma, a quote, a line break or blanks at either
// end (which readers would otherwise trim).
void AppendCsvField(std::string& out, std::string_view field);

// Output text built row by row without a capacity check per piece: Reserve makes room for
// a row, then the Put functions write into it. A batch writes millions of small pieces.
class OutputBuffer {
public:
    // Room for `bytes` more.
    void Reserve(std::size_t bytes) {
        if (size_ + bytes > storage_.size())
            storage_.resize(std::max(2 * storage_.size(), size_ + bytes));
    }
    void Put(char c) { storage_[size_++] = c; }
    void Put(std::string_view text) {
        if (text.empty()) return;  // its data() may be null, which memcpy must not get
        std::memcpy(storage_.data() + size_, text.data(), text.size());
        size_ += text.size();
    }
    // As AppendCsvField; needs room for 2 * size + 2.
    void PutField(std::string_view field);

    std::string_view view() const { return {storage_.data(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    std::vector<char> storage_;
    std::size_t size_ = 0;
};

}  // namespace io
