// SPDX-License-Identifier: GPL-3.0-or-later
// CSV as R2MEL reads and writes it (RFC 4180): records of fields, quoted where needed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/system.h"

namespace io {

// The input could not be read; what() says why ("Is a directory").
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One record of the input.
struct CsvRecord {
    std::vector<std::string_view> fields;  // valid until the next call of Next
    std::size_t line = 0;                  // where the record starts, from 1
    // For a record of one line without quotes, that line without its line break: the fields
    // joined by commas. Empty otherwise.
    std::string_view plain_line;
    // Whether plain_line holds a blank (space or tab) anywhere.
    bool plain_blanks = false;
    // Set instead of fields for a record that could not be read (a quote left open).
    std::string error;
};

// Records cut from an input to be read on their own (by another thread): their text, then
// what reading the last of them looked at past them, and the line the first starts on. The
// text is the buffer it was read into, handed over rather than copied.
class CsvRun {
public:
    CsvRun() = default;
    // A run of all of `text` (copied), its first line numbered `first_line`.
    CsvRun(std::string_view text, std::size_t first_line);

    std::string_view text() const { return {text_, size_}; }
    // The records start in the first `records()` bytes of the text.
    std::size_t records() const { return records_; }
    std::size_t first_line() const { return first_line_; }

private:
    friend class CsvReader;
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    const char* text_ = nullptr;  // in storage_, or in the reader's mapped input
    std::size_t size_ = 0;
    std::size_t records_ = 0;
    std::size_t first_line_ = 1;
};

// Reads records from a file, by these rules:
// - A record ends at LF, CR LF or a lone CR; a line with nothing on it is skipped. A UTF-8
//   byte order mark at the start of the input is dropped.
// - Fields are split at commas and kept exactly as given, blanks included. A quote inside a
//   field that does not start with one is an ordinary character.
// - A field that starts with a quote runs to the next lone quote; "" in it is one quote.
//   Text after the closing quote on the same line joins the field ("5"x is 5x), as Python's
//   csv module reads it.
// - A quoted field may hold line breaks only when its quote closes cleanly (at a comma, a
//   line break or the end of the input) and within kMaxQuotedSpan bytes. Otherwise the
//   record is one error record ("unterminated quote from line N") for the line where it
//   began, and reading goes on at the line after that one, so no later line is lost.
// Time is linear in the input and memory bounded by the longest record (a quoted field that
// spans lines by kMaxQuotedSpan).
class CsvReader {
public:
    static constexpr std::size_t kMaxQuotedSpan = std::size_t{1} << 20;

    // A stream with a descriptor is read through the descriptor, from where it stands:
    // nothing may have been read from the stream itself before.
    explicit CsvReader(std::FILE* in);
    // The same input, read from its bytes in `mapped` (of the same file, from where the
    // descriptor stands) when there are any: the same records, without a read. A run then
    // holds its place in the mapping, and stays valid while the reader lives.
    CsvReader(std::FILE* in, std::unique_ptr<MappedFile> mapped);
    // Reads the records of a run that NextRun cut from an input: the same records, lines
    // and errors as reading on through the input gives there. `run` must outlive the reader.
    explicit CsvReader(const CsvRun& run);
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end of the input. Throws ReadError when the input cannot
    // be read.
    bool Next(CsvRecord& record);

    // Instead of the next records, a run of them: whole records from where Next would go
    // on, about `target` bytes of them (more when one record is longer). The cut falls where
    // a record ends, as these rules decide it: a quoted field that spans lines is never
    // split, and a record that cannot be read is read from the run as from the input. Lines
    // without quotes are cut by their line breaks alone; where quotes are, the records are
    // read through. False at the end of the input. Throws ReadError as Next does. For a
    // reader of a file only.
    bool NextRun(std::size_t target, CsvRun& run);

private:
    // Appends a chunk of input to the buffer, at most `most` bytes; false when there is no
    // more.
    bool Fill(std::size_t most = std::size_t(-1));
    // The byte at `at`, reading more as needed; -1 at the end of the input.
    int At(std::size_t at);
    // From `at`, the first LF or CR, reading more as needed; the buffer's size at the end.
    std::size_t FindLineBreak(std::size_t at);
    // Past the line break at `at` (CR LF counts as one).
    std::size_t PastLineBreak(std::size_t at);
    // Drops the input before the current record once there is much of it.
    void Compact();
    void SkipByteOrderMark();
    // Next, without the check of a mapped input's last page.
    bool NextRecord(CsvRecord& record);
    // At the end of a mapped input: throws ReadError if the file is no longer the size it was.
    void CheckMappedEnd() const;
    // Notes that reading looked at the buffer up to `end`.
    void Examined(std::size_t end) { examined_ = std::max(examined_, end); }
    bool ReadQuotedRecord(CsvRecord& record);
    void Unreadable(CsvRecord& record, std::size_t quote_line);

    std::FILE* in_ = nullptr;             // none for a run in memory
    std::unique_ptr<MappedFile> mapped_;  // the whole input, when it is mapped
    // What has been read of `in_`, its first size_ bytes; not zeroed ahead of each read.
    std::unique_ptr<char[]> owned_;
    std::size_t capacity_ = 0;
    const char* data_ = nullptr;  // the buffer: owned_'s, the run's or the mapped input
    std::size_t size_ = 0;
    std::size_t pos_ = 0;                  // where the next record starts
    std::size_t end_ = std::string::npos;  // a run's: where its last record has begun
    std::size_t examined_ = 0;             // see Examined
    std::size_t line_ = 1;                 // the line at pos_
    bool eof_ = false;
    bool started_ = false;
    bool keep_ = false;  // NextRun holds the buffer from its run's start
    std::size_t chunk_ = 1 << 16;
    std::size_t released_ = 0;  // of the mapped input: given back before this
    std::string arena_;         // the quoted record's fields
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // their places in arena_
};

// Splits one line without quotes at its commas (a CR before the line feed dropped): what
// the reader does for such lines, for tests.
void SplitPlainLine(std::string_view line, std::vector<std::string_view>& fields);

// Appends a field, quoted when it holds a comma, a quote, a line break or blanks at either
// end (which readers would otherwise trim).
void AppendCsvField(std::string& out, std::string_view field);

// Output text built row by row without a capacity check per piece: Reserve makes room for
// a row, then the Put functions write into it. A batch writes millions of small pieces.
class OutputBuffer {
public:
    // Room for `bytes` more. New room is not zeroed: a thread's first megabytes are costly
    // enough in page faults.
    void Reserve(std::size_t bytes) {
        if (size_ + bytes > capacity_) Grow(bytes);
    }
    void Put(char c) { storage_[size_++] = c; }
    void Put(std::string_view text) {
        if (text.empty()) return;  // its data() may be null, which memcpy must not get
        std::memcpy(storage_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    // As AppendCsvField; needs room for 2 * size + 2.
    void PutField(std::string_view field);
    // Where the next piece goes, for a writer of its own; Advance moves past what it wrote.
    char* End() { return storage_.get() + size_; }
    void Advance(std::size_t bytes) { size_ += bytes; }

    std::string_view view() const { return {storage_.get(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    void Grow(std::size_t bytes) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + bytes);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(bigger.get(), storage_.get(), size_);
        storage_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace io
