// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#include "runtime/conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace io {

namespace {

constexpr std::size_t kChunk = 1 << 20;

int NotBlank(unsigned char) { return 0; }  // libcsv: keep fields exactly as given

}  // namespace

namespace {

// One pass over a line (its line break dropped): the fields between its commas, and whether
// it holds a carriage return. False, part way, at the first quote: such a line is libcsv's.
bool SplitUnquoted(std::string_view line, std::vector<std::string_view>& fields, bool& has_cr) {
    fields.clear();
    has_cr = false;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* field = begin;
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a batch line is mostly digits, and this is most of reading it.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)) != 0) return false;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)) != 0) has_cr = true;
        auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
        while (commas != 0) {
            const char* at = p + std::countr_zero(commas);
            fields.emplace_back(field, static_cast<std::size_t>(at - field));
            field = at + 1;
            commas &= commas - 1;
        }
    }
#endif
    for (; p != end; ++p) {
        const char c = *p;
        if (c == ',') {
            fields.emplace_back(field, static_cast<std::size_t>(p - field));
            field = p + 1;
        } else if (c == '"') {
            return false;
        } else if (c == '\r') {
            has_cr = true;
        }
    }
    fields.emplace_back(field, static_cast<std::size_t>(end - field));
    return true;
}

// The line without its LF or CR LF.
std::string_view WithoutLineBreak(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

void SplitPlainLine(std::string_view line, std::vector<std::string_view>& fields) {
    bool has_cr = false;
    SplitUnquoted(WithoutLineBreak(line), fields, has_cr);
}

CsvReader::CsvReader(std::FILE* in) : in_(in) { ResetLibcsv(); }

CsvReader::~CsvReader() {
    if (parser_) csv_free(parser_.get());
}

void CsvReader::ResetLibcsv() {
    if (parser_) csv_free(parser_.get());
    parser_ = std::make_unique<csv_parser>();
    if (csv_init(parser_.get(), 0) != 0) throw std::bad_alloc();
    csv_set_space_func(parser_.get(), &NotBlank);
    // libcsv grows a field's buffer by this much at a time: linearly, so a long quoted field
    // would otherwise be copied over and over.
    csv_set_blk_size(parser_.get(), 1 << 16);
}

bool CsvReader::Fill() {
    if (eof_) return false;
    // Keep the unread rest (and what a quoted record may go back to), then append a chunk.
    const std::size_t drop = std::min(pos_, keep_from_);
    buffer_.erase(0, drop);
    pos_ -= drop;
    if (keep_from_ != std::string::npos) keep_from_ -= drop;
    // Small inputs stay cheap: the chunk grows from 64 KiB to 1 MiB as the input goes on.
    const std::size_t chunk = chunk_;
    chunk_ = std::min(2 * chunk_, kChunk);
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk);
    const std::size_t read = std::fread(buffer_.data() + old_size, 1, chunk, in_);
    buffer_.resize(old_size + read);
    if (read < chunk) {
        if (std::ferror(in_)) throw std::runtime_error("the batch input cannot be read");
        eof_ = true;
    }
    return read > 0;
}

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
    if (reader->quoted_count_ == reader->quoted_fields_.size())
        reader->quoted_fields_.emplace_back();
    reader->quoted_fields_[reader->quoted_count_++].assign(static_cast<const char*>(data), size);
}

void CsvReader::OnRecordEnd(int, void* self) {
    static_cast<CsvReader*>(self)->record_ended_ = true;
}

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
            if (csv_parse(parser_.get(), &kLineFeed, 1, &OnField, &OnRecordEnd, this) != 1) {
                throw std::bad_alloc();
            }
            break;
        }
        line = NextLine();
        record_end = Feed(line);
    }
    const std::size_t resume = keep_from_;
    keep_from_ = std::string::npos;
    record.line = first_line_number;
    record.fields.clear();
    record.error.clear();
    record.plain_line = {};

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
        --line_;
    }
    for (std::size_t i = 0; i < quoted_count_; ++i) record.fields.emplace_back(quoted_fields_[i]);
}

bool CsvReader::Next(CsvRecord& record) {
    for (;;) {
        const std::string_view line = NextLine();
        if (line.empty()) return false;
        if (line == "\n" || line == "\r\n" || line == "\r") continue;  // blank
        const std::string_view joined = WithoutLineBreak(line);
        bool has_cr = false;
        // A quote, or a lone CR (which ends a record as a line feed does), is libcsv's.
        if (!SplitUnquoted(joined, record.fields, has_cr) || has_cr) {
            ReadQuoted(record, line);
            return true;
        }
        record.line = line_;
        record.error.clear();
        record.plain_line = joined;
        return true;
    }
}

namespace {

// The characters that force quotes anywhere in a field.
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {',', '"', '\r', '\n'}) special[c] = true;
    return special;
}();

bool NeedsQuotes(std::string_view field) {
    if (field.empty()) return false;
    if (runtime::IsBlank(field.front()) || runtime::IsBlank(field.back())) return true;
    for (char c : field) {
        if (kSpecial[static_cast<unsigned char>(c)]) return true;
    }
    return false;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
    OutputBuffer buffer;
    buffer.Reserve(2 * field.size() + 2);
    buffer.PutField(field);
    out += buffer.view();
}

void OutputBuffer::PutField(std::string_view field) {
    if (!NeedsQuotes(field)) {
        Put(field);
        return;
    }
    Put('"');
    for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(field.data(), '"', field.size()));
        if (quote == nullptr) break;
        const auto length = static_cast<std::size_t>(quote - field.data()) + 1;
        Put(field.substr(0, length));
        Put('"');  // a quote is written twice
        field.remove_prefix(length);
    }
    Put(field);
    Put('"');
}

}  // namespace io
