/*
 * Cuts a stream into CSV records and quotes fields for output. Next takes one line at a time from
 * a buffer that Fill tops up: a line without a quote is split in place, and one with a quote goes
 * through libcsv, which may pull in further lines. pos_ marks the next unread byte and line_
 * counts the lines taken, so any step back must correct both. Fields are views into the reader's
 * own storage and hold only until the next call to Next.
 */
#include "cli/csv.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cli {

namespace {

constexpr std::size_t kChunk = 1 << 20;

int NotBlank(unsigned char) { return 0; }  // libcsv: keep fields exactly as given

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SplitPlainLine(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    // LF goes before CR, so that "a,b\r\n" loses both and its last field is "b".
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (;;) {
        const void* comma = std::memchr(line.data(), ',', line.size());
        if (comma == nullptr) break;
        const auto length = static_cast<std::size_t>(static_cast<const char*>(comma) - line.data());
        fields.push_back(line.substr(0, length));
        line.remove_prefix(length + 1);
    }
    // What follows the last comma is a field even when empty: "a," gives "a" and "".
    fields.push_back(line);
}

CsvReader::CsvReader(std::FILE* in) : in_(in) {
    buffer_.reserve(kChunk);
    ResetLibcsv();
}

CsvReader::~CsvReader() {
    // csv_free releases what libcsv allocated inside the parser; the unique_ptr frees only the
    // struct.
    if (parser_) csv_free(parser_.get());
}

// Starts libcsv afresh, dropping any half-read record. The blank test belongs to the parser
// struct, so it is set again each time.
void CsvReader::ResetLibcsv() {
    if (parser_) csv_free(parser_.get());
    parser_ = std::make_unique<csv_parser>();
    if (csv_init(parser_.get(), 0) != 0) throw std::bad_alloc();
    csv_set_space_func(parser_.get(), &NotBlank);
}

bool CsvReader::Fill() {
    if (eof_) return false;
    // Keep the unread rest (and what a quoted record may go back to), then append a chunk.
    const std::size_t drop = std::min(pos_, keep_from_);
    buffer_.erase(0, drop);
    pos_ -= drop;
    // With pos_ at 900 and keep_from_ at 300, 300 bytes go, leaving 600 and 0. Outside a quoted
    // record keep_from_ is npos, so everything before pos_ goes.
    if (keep_from_ != std::string::npos) keep_from_ -= drop;
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + kChunk);
    const std::size_t read = std::fread(buffer_.data() + old_size, 1, kChunk, in_);
    buffer_.resize(old_size + read);
    if (read < kChunk) {
        if (std::ferror(in_)) throw std::runtime_error("the batch input cannot be read");
        eof_ = true;
    }
    return read > 0;
}

// The line keeps its line break, so an empty view can only mean the end of the input. Fill may
// move the buffer, which ends the life of earlier views.
std::string_view CsvReader::NextLine() {
    for (;;) {
        const char* start = buffer_.data() + pos_;
        const std::size_t available = buffer_.size() - pos_;
        if (const void* end = std::memchr(start, '\n', available)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - start) + 1;
            pos_ += length;
            ++line_;
            return {start, length};
        }
        if (!Fill()) {
            // The last line, without a line break.
            const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
            pos_ = buffer_.size();
            if (!rest.empty()) ++line_;
            return rest;
        }
    }
}

void CsvReader::OnField(void* data, std::size_t size, void* self) {
    auto* reader = static_cast<CsvReader*>(self);
    // Strings from earlier records are reused; quoted_count_ says how many belong to this one.
    if (reader->quoted_count_ == reader->quoted_fields_.size()) reader->quoted_fields_.emplace_back();
    reader->quoted_fields_[reader->quoted_count_++].assign(static_cast<const char*>(data), size);
}

void CsvReader::OnRecordEnd(int, void* self) { static_cast<CsvReader*>(self)->record_ended_ = true; }

// Returns the offset in buffer_ just past the record's end, or npos while the record is open.
// Pieces are cut after each CR so that libcsv never runs on into a second record; a CR inside
// quotes ends nothing and the loop goes on.
std::size_t CsvReader::Feed(std::string_view line) {
    while (!line.empty()) {
        const void* cr = std::memchr(line.data(), '\r', line.size());
        const std::size_t length =
            cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - line.data()) + 1
               : line.size();
        if (csv_parse(parser_.get(), line.data(), length, &OnField, &OnRecordEnd, this) != length) {
            throw std::bad_alloc();  // lenient parsing fails only when out of memory
        }
        line.remove_prefix(length);
        if (record_ended_) {
            // A CR LF ends the record at its CR; the LF belongs to it.
            if (line == "\n") line.remove_prefix(1);
            return static_cast<std::size_t>(line.data() - buffer_.data());
        }
    }
    return std::string::npos;
}

void CsvReader::ReadQuoted(CsvRecord& record, std::string_view first_line) {
    quoted_count_ = 0;
    record_ended_ = false;
    const std::size_t first_line_number = line_;
    // Should the quote never close, reading resumes after the first line.
    keep_from_ = pos_;
    std::size_t record_end = Feed(first_line);
    std::string_view line = first_line;
    // libcsv ends a record only at a line break, so a line at a time stops it there.
    while (record_end == std::string::npos) {
        if (line.empty() || line.back() != '\n') {
            // The end of the input without a final line break: one ends a closed record.
            static constexpr char kLineFeed = '\n';
            // Inside an open quote this line feed is mere data, so record_ended_ stays false and
            // the record counts as unterminated.
            if (csv_parse(parser_.get(), &kLineFeed, 1, &OnField, &OnRecordEnd, this) != 1) {
                throw std::bad_alloc();
            }
            break;
        }
        line = NextLine();
        record_end = Feed(line);
    }
    // Read only now, since Fill shifts keep_from_ along with the buffer.
    const std::size_t resume = keep_from_;
    keep_from_ = std::string::npos;
    record.line = first_line_number;
    record.fields.clear();
    record.error.clear();

    if (!record_ended_) {
        record.error = "unterminated quote from line " + std::to_string(first_line_number);
        ResetLibcsv();
        pos_ = resume;
        line_ = first_line_number;
        return;
    }
    if (record_end != std::string::npos && record_end < pos_) {
        // A CR ended the record inside a line: the rest of that line comes next.
        pos_ = record_end;
        // NextLine will count the rest of this line again. In "\"a\"\rb\n" the record ends after
        // the CR, and "b" is then read under the same line number.
        --line_;
    }
    // The views are made only once all fields are in, because growing quoted_fields_ can move its
    // strings.
    for (std::size_t i = 0; i < quoted_count_; ++i) record.fields.emplace_back(quoted_fields_[i]);
}

bool CsvReader::Next(CsvRecord& record) {
    for (;;) {
        const std::string_view line = NextLine();
        if (line.empty()) return false;
        // Blank lines are skipped but still counted in line_, so record.line matches the input.
        if (line == "\n" || line == "\r\n" || line == "\r") continue;  // blank
        if (std::memchr(line.data(), '"', line.size()) != nullptr) {
            ReadQuoted(record, line);
            return true;
        }
        SplitPlainLine(line, record.fields);
        record.line = line_;
        record.error.clear();
        return true;
    }
}

void AppendCsvField(std::string& out, std::string_view field) {
    // Blanks at either end force quotes because readers that trim, as libcsv does by default,
    // would drop them. An empty field is written bare.
    const bool quote =
        !field.empty() && (IsBlank(field.front()) || IsBlank(field.back()) ||
                           std::ranges::any_of(field, [](char c) {
                               return c == ',' || c == '"' || c == '\r' || c == '\n';
                           }));
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace cli
