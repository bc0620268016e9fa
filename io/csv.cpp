// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "io/interrupt.h"
#include "runtime/conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace io {

namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

namespace {

// One pass over a line (its line break dropped): the fields between its commas, and whether
// it holds a carriage return. False, part way, at the first quote: such a line is read field
// by field.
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

CsvReader::CsvReader(std::FILE* in) : in_(in) {}

bool CsvReader::Fill() {
    if (eof_) return false;
    // Small inputs stay cheap: the chunk grows from 64 KiB to 1 MiB as the input goes on.
    const std::size_t chunk = chunk_;
    chunk_ = std::min(2 * chunk_, kChunk);
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk);
    std::size_t read = 0;
    for (;;) {
        errno = 0;
        read = std::fread(buffer_.data() + old_size, 1, chunk, in_);
        if (read > 0 || !std::ferror(in_) || errno != EINTR) break;
        std::clearerr(in_);
        if (Interrupted() != 0) {  // stop reading; the caller stops at this record
            eof_ = true;
            return false;
        }
    }
    buffer_.resize(old_size + read);
    if (read < chunk) {
        if (std::ferror(in_)) {
            throw ReadError(errno != 0 ? std::strerror(errno) : "read error");
        }
        eof_ = true;
    }
    return read > 0;
}

int CsvReader::At(std::size_t at) {
    while (at >= buffer_.size()) {
        if (!Fill()) return -1;
    }
    return static_cast<unsigned char>(buffer_[at]);
}

std::size_t CsvReader::FindLineBreak(std::size_t at) {
    for (;;) {
        const char* const begin = buffer_.data();
        const char* p = begin + at;
        const char* const end = begin + buffer_.size();
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
            if (hits != 0) return static_cast<std::size_t>(p - begin) + std::countr_zero(hits);
        }
#endif
        for (; p != end; ++p) {
            if (*p == '\n' || *p == '\r') return static_cast<std::size_t>(p - begin);
        }
        at = buffer_.size();
        if (!Fill()) return at;
    }
}

std::size_t CsvReader::PastLineBreak(std::size_t at) {
    const int c = At(at);
    if (c == '\r' && At(at + 1) == '\n') return at + 2;
    return c < 0 ? at : at + 1;
}

bool CsvReader::Next(CsvRecord& record) {
    // What the last record was read from is no longer needed.
    if (pos_ >= kChunk) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    if (!started_) {
        started_ = true;
        if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF) pos_ = 3;
    }
    for (;;) {
        const int first = At(pos_);
        if (first < 0) return false;
        if (first == '\n' || first == '\r') {  // a blank line
            pos_ = PastLineBreak(pos_);
            ++line_;
            continue;
        }
        break;
    }
    record.line = line_;
    record.error.clear();
    const std::size_t end = FindLineBreak(pos_);
    const std::string_view line(buffer_.data() + pos_, end - pos_);
    bool has_cr = false;
    if (SplitUnquoted(line, record.fields, has_cr)) {
        record.plain_line = line;
        pos_ = PastLineBreak(end);
        ++line_;
        return true;
    }
    record.plain_line = {};
    return ReadQuotedRecord(record);
}

void CsvReader::Unreadable(CsvRecord& record, std::size_t quote_line) {
    record.fields.clear();
    record.error = "unterminated quote from line " + std::to_string(quote_line);
    // Go on at the line after the one where the record began.
    pos_ = PastLineBreak(FindLineBreak(pos_));
    line_ = record.line + 1;
}

bool CsvReader::ReadQuotedRecord(CsvRecord& record) {
    arena_.clear();
    spans_.clear();
    std::size_t at = pos_;
    std::size_t line = line_;
    for (;;) {  // one field
        const std::size_t field_start = arena_.size();
        int c = At(at);
        if (c == '"') {
            const std::size_t quote_line = line;
            const std::size_t quote_start = at;
            ++at;
            for (;;) {  // to the closing quote
                const void* found = nullptr;
                bool spans_lines = line > quote_line;
                std::size_t searched = at;
                while ((found = std::memchr(buffer_.data() + at, '"', buffer_.size() - at)) ==
                       nullptr) {
                    // A quote left open must not hold the rest of the input in memory.
                    if (!spans_lines) {
                        const char* p = buffer_.data() + searched;
                        const char* end = buffer_.data() + buffer_.size();
                        spans_lines = std::find_if(p, end, [](char x) {
                                          return x == '\n' || x == '\r';
                                      }) != end;
                        searched = buffer_.size();
                    }
                    if ((spans_lines && buffer_.size() - quote_start > kMaxQuotedSpan) || !Fill()) {
                        Unreadable(record, quote_line);
                        return true;
                    }
                }
                const auto quote =
                    static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
                const std::string_view text(buffer_.data() + at, quote - at);
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '\n' ||
                        (text[i] == '\r' &&
                         (i + 1 < text.size() ? text[i + 1] != '\n' : At(quote) != '\n'))) {
                        ++line;
                    }
                }
                arena_ += text;
                if (line > quote_line && quote - quote_start > kMaxQuotedSpan) {
                    Unreadable(record, quote_line);
                    return true;
                }
                if (At(quote + 1) == '"') {  // "" is one quote
                    arena_ += '"';
                    at = quote + 2;
                    continue;
                }
                at = quote + 1;
                break;
            }
            c = At(at);
            if (c != ',' && c != '\n' && c != '\r' && c >= 0 && line > quote_line) {
                // Text after a quote that spanned lines: the quote was not meant to close there.
                Unreadable(record, quote_line);
                return true;
            }
        }
        // Unquoted text, or what follows a closing quote on its line, up to the field's end.
        while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
            const std::size_t end = FindLineBreak(at);
            const void* comma = std::memchr(buffer_.data() + at, ',', end - at);
            const std::size_t stop =
                comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - buffer_.data())
                      : end;
            arena_.append(buffer_, at, stop - at);
            at = stop;
            c = At(at);
        }
        spans_.emplace_back(field_start, arena_.size() - field_start);
        if (c == ',') {
            ++at;
            continue;
        }
        pos_ = PastLineBreak(at);
        line_ = line + 1;
        break;
    }
    record.fields.clear();
    for (const auto& [start, size] : spans_)
        record.fields.emplace_back(arena_.data() + start, size);
    return true;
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
