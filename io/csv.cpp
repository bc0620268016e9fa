// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "io/interrupt.h"
#include "runtime/conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace io {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// The last `c` in [begin, begin + size), or nullptr; memrchr is glibc's alone. The runs' cuts
// look back from near a line's end, so the search is short.
const char* LastOf(const char* begin, char c, std::size_t size) {
    for (const char* at = begin + size; at != begin;) {
        if (*--at == c) return at;
    }
    return nullptr;
}

// How a scan of a line from its start ended.
enum class Scan : std::uint8_t {
    kLine,        // at its line break (or the input's end): the fields are its own
    kQuoted,      // at a quote before its line break: the line is read field by field
    kUnfinished,  // at the buffer's end, before either
};

void AddField(std::vector<std::string_view>& fields, const char* begin, const char* end) {
    fields.emplace_back(begin, static_cast<std::size_t>(end - begin));
}

// One pass over a line from `begin`: its fields between commas up to its first LF or CR,
// which `line_end` is set to. With `at_end`, the buffer's end is the input's, and ends the
// line.
Scan ScanLine(const char* begin, const char* end, bool at_end,
              std::vector<std::string_view>& fields, const char*& line_end, bool& blanks) {
    fields.clear();
    const char* field = begin;
    const char* p = begin;
    unsigned blank_bits = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, every kind of separator at once: a batch line is mostly
    // digits, and this is most of reading it.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
        // The bytes of this line in the block: all, or those before its break.
        const unsigned before = breaks != 0 ? (breaks & (0u - breaks)) - 1 : 0xFFFFu;
        if ((quotes & before) != 0) return Scan::kQuoted;
        blank_bits |= before & static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                   _mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab))));
        commas &= before;
        while (commas != 0) {
            const char* at = p + std::countr_zero(commas);
            AddField(fields, field, at);
            field = at + 1;
            commas &= commas - 1;
        }
        if (breaks != 0) {
            line_end = p + std::countr_zero(breaks);
            // A CR last in the buffer may be the first half of a CR LF.
            if (*line_end == '\r' && line_end + 1 == end && !at_end) return Scan::kUnfinished;
            AddField(fields, field, line_end);
            blanks = blank_bits != 0;
            return Scan::kLine;
        }
    }
#endif
    for (; p != end; ++p) {
        const char c = *p;
        if (c == ',') {
            AddField(fields, field, p);
            field = p + 1;
        } else if (c == '"') {
            return Scan::kQuoted;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && p + 1 == end && !at_end) return Scan::kUnfinished;
            line_end = p;
            AddField(fields, field, p);
            blanks = blank_bits != 0;
            return Scan::kLine;
        } else if (c == ' ' || c == '\t') {
            blank_bits = 1;
        }
    }
    if (!at_end) return Scan::kUnfinished;
    line_end = end;
    AddField(fields, field, end);
    blanks = blank_bits != 0;
    return Scan::kLine;
}

// The LFs in [begin, end) when it holds no CR (and, with `quotes`, no quote), as nearly
// every input does: each byte looked at once, a byte counter per lane. None otherwise.
std::optional<std::size_t> LineFeedsAlone(const char* begin, const char* end, bool quotes) {
    std::size_t count = 0;
    const char* p = begin;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // Without quotes to look for, a CR twice: the same mask.
    const __m128i quote = _mm_set1_epi8(quotes ? '"' : '\r');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        __m128i special = _mm_setzero_si128();
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {  // below 256 a lane
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
            special = _mm_or_si128(
                special, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, quote)));
        }
        if (_mm_movemask_epi8(special) != 0) return std::nullopt;
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\r' || (quotes && *p == '"')) return std::nullopt;
        count += *p == '\n';
    }
    return count;
}

// The line breaks in [begin, end) as the reader counts lines: LF, CR LF and a lone CR each
// one. A CR last in the range counts alone (a run never ends between CR and LF).
std::size_t CountLineBreaks(const char* begin, const char* end) {
    if (const auto lfs = LineFeedsAlone(begin, end, false)) return *lfs;
    std::size_t count = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++count;
    }
    return count;
}

// What a read of `fd` gives now, at most `most` bytes: from a pipe what it holds, not a
// whole chunk, so that a record is read as soon as it is whole. 0 at the end of the input,
// or once a signal has asked the run to stop: the wait polls the interrupt's descriptor
// beside the input, so that a signal is seen whenever it came and whichever thread it
// reached (a thread of --jobs may be the one reading).
std::size_t ReadSome(int fd, char* to, std::size_t most) {
    for (;;) {
        if (!WaitForInput(fd)) return 0;
        const auto read = ::read(fd, to, most);
        if (read >= 0) return static_cast<std::size_t>(read);
        if (errno != EINTR) throw ReadError(std::strerror(errno));
    }
}

}  // namespace

void SplitPlainLine(std::string_view line, std::vector<std::string_view>& fields) {
    // As the reader splits a line: up to its line break, the whole text being the input.
    const char* line_end = nullptr;
    bool blanks = false;
    if (ScanLine(line.data(), line.data() + line.size(), true, fields, line_end, blanks) !=
        Scan::kLine) {
        fields.clear();
    }
}

CsvReader::CsvReader(std::FILE* in) : in_(in) {}

CsvReader::CsvReader(std::FILE* in, std::unique_ptr<MappedFile> mapped)
    : in_(in), mapped_(std::move(mapped)) {
    if (mapped_) {
        data_ = mapped_->bytes().data();
        size_ = mapped_->bytes().size();
        eof_ = true;
    }
}

CsvRun::CsvRun(std::string_view text, std::size_t first_line)
    : storage_(std::make_unique_for_overwrite<char[]>(text.size() + 1)),
      capacity_(text.size() + 1),
      size_(text.size()),
      records_(text.size()),
      first_line_(first_line) {
    if (!text.empty()) std::memcpy(storage_.get(), text.data(), text.size());
    text_ = storage_.get();
}

CsvReader::CsvReader(const CsvRun& run)
    : data_(run.text().data()),
      size_(run.size_),
      end_(run.records_),
      line_(run.first_line_),
      eof_(true),
      started_(true) {}

bool CsvReader::Fill(std::size_t most) {
    if (eof_) return false;
    // Small inputs stay cheap: the chunk grows from 64 KiB to 1 MiB as the input goes on.
    const std::size_t chunk = std::max<std::size_t>(std::min(chunk_, most), 1);
    chunk_ = std::min(2 * chunk_, kChunk);
    const std::size_t old_size = size_;
    if (capacity_ - size_ < chunk) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + chunk);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(bigger.get(), owned_.get(), size_);
        owned_ = std::move(bigger);
        capacity_ = capacity;
        data_ = owned_.get();
    }
    char* const to = owned_.get() + old_size;
    const int fd = ::fileno(in_);
    std::size_t read = 0;
    if (fd >= 0) {
        read = ReadSome(fd, to, chunk);
        if (read == 0) eof_ = true;
    } else {  // a stream in memory
        errno = 0;
        read = std::fread(to, 1, chunk, in_);
        if (std::ferror(in_)) throw ReadError(errno != 0 ? std::strerror(errno) : "read error");
        if (read < chunk) eof_ = true;
    }
    size_ = old_size + read;
    return read > 0;
}

int CsvReader::At(std::size_t at) {
    while (at >= size_) {
        if (!Fill()) {
            Examined(size_);
            return -1;
        }
    }
    Examined(at + 1);
    return static_cast<unsigned char>(data_[at]);
}

std::size_t CsvReader::FindLineBreak(std::size_t at) {
    for (;;) {
        const char* const begin = data_;
        const char* p = begin + at;
        const char* const end = begin + size_;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
            if (hits != 0) {
                const std::size_t found =
                    static_cast<std::size_t>(p - begin) + std::countr_zero(hits);
                Examined(found + 1);
                return found;
            }
        }
#endif
        for (; p != end; ++p) {
            if (*p == '\n' || *p == '\r') {
                Examined(static_cast<std::size_t>(p - begin) + 1);
                return static_cast<std::size_t>(p - begin);
            }
        }
        at = size_;
        if (!Fill()) {
            Examined(at);
            return at;
        }
    }
}

std::size_t CsvReader::PastLineBreak(std::size_t at) {
    const int c = At(at);
    if (c == '\r' && At(at + 1) == '\n') return at + 2;
    return c < 0 ? at : at + 1;
}

void CsvReader::Compact() {
    if (mapped_) {
        // The pages read are given back a few megabytes behind, where the runs still in hand
        // lie (8 per thread of 64 KiB); were a run's given back, it would only be read from
        // the file again.
        constexpr std::size_t kBehind = std::size_t{4} << 20;
        if (pos_ >= released_ + 2 * kBehind) {
            released_ = pos_ - kBehind;
            mapped_->Release(released_);
        }
        return;
    }
    // What the last record was read from is no longer needed.
    if (in_ != nullptr && !keep_ && pos_ >= kChunk) {
        std::memmove(owned_.get(), owned_.get() + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
    }
}

void CsvReader::SkipByteOrderMark() {
    if (started_) return;
    started_ = true;
    if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF) pos_ = 3;
}

void CsvReader::CheckMappedEnd() const {
    if (!mapped_) return;
    if (const int changed = mapped_->SizeChanged(); changed < 0) {
        throw ReadError("it was cut short while being read");
    } else if (changed > 0) {
        throw ReadError("it grew while being read: what was added is not read");
    }
}

bool CsvReader::Next(CsvRecord& record) {
    const bool read = NextRecord(record);
    // Cut within its last page, a mapped file reads as zeros there rather than as a fault: a
    // record that reached into that page holds only if the file is still whole.
    constexpr std::size_t kLastPage = std::size_t{64} << 10;  // the largest page a system has
    if (read && mapped_ && pos_ + kLastPage > size_) CheckMappedEnd();
    return read;
}

bool CsvReader::NextRecord(CsvRecord& record) {
    Compact();
    SkipByteOrderMark();
    for (;;) {
        if (pos_ >= end_) return false;
        if (pos_ >= size_ && !Fill()) {
            CheckMappedEnd();
            return false;
        }
        const char* line_end = nullptr;
        const char* const begin = data_ + pos_;
        const Scan scan =
            ScanLine(begin, data_ + size_, eof_, record.fields, line_end, record.plain_blanks);
        if (scan == Scan::kUnfinished) {
            Fill();  // then the line again, from the buffer as it now is
            continue;
        }
        record.line = line_;
        if (scan == Scan::kQuoted) {
            record.error.clear();
            record.plain_line = {};
            record.plain_blanks = false;
            return ReadQuotedRecord(record);
        }
        const auto end = static_cast<std::size_t>(line_end - data_);
        pos_ = end < size_
                   ? end + 1 + (*line_end == '\r' && end + 1 < size_ && data_[end + 1] == '\n')
                   : end;
        ++line_;
        if (line_end == begin) continue;  // a blank line
        record.error.clear();
        record.plain_line = {begin, static_cast<std::size_t>(line_end - begin)};
        return true;
    }
}

bool CsvReader::NextRun(std::size_t target, CsvRun& run) {
    Compact();
    SkipByteOrderMark();
    target = std::max<std::size_t>(target, 1);
    // Read up to the target alone, so that what is left past the cut is little to move.
    while (size_ - pos_ < target && Fill(pos_ + target - size_)) {
    }
    if (pos_ >= size_) {
        CheckMappedEnd();
        return false;
    }
    keep_ = true;
    examined_ = 0;
    const std::size_t start = pos_;
    const std::size_t first_line = line_;
    const std::size_t limit = std::min(size_, start + target);
    // After the last LF in [from, limit), or else after its last lone CR; 0 for neither.
    const auto last_break = [&](std::size_t from) -> std::size_t {
        if (const char* lf = LastOf(data_ + from, '\n', limit - from)) {
            return static_cast<std::size_t>(lf - data_) + 1;
        }
        const char* cr = LastOf(data_ + from, '\r', limit - from);
        if (cr == nullptr) return 0;
        const auto after = static_cast<std::size_t>(cr - data_) + 1;
        return after < size_ && data_[after] != '\n' ? after : 0;
    };
    const auto go_to = [&](std::size_t to) {
        line_ += CountLineBreaks(data_ + pos_, data_ + to);
        pos_ = to;
    };
    CsvRecord record;
    std::optional<std::size_t> plain;
    if (limit == size_ && eof_) {
        go_to(size_);  // the rest of the input
    } else if (plain = LineFeedsAlone(data_ + start, data_ + limit, true); plain && *plain > 0) {
        line_ += *plain;
        pos_ = static_cast<std::size_t>(LastOf(data_ + start, '\n', limit - start) - data_) + 1;
    } else if (const void* quote = std::memchr(data_ + start, '"', limit - start)) {
        // The lines before the first quote's are records; from its line on, they are read
        // until past the last quote before the limit.
        const auto first = static_cast<std::size_t>(static_cast<const char*>(quote) - data_);
        std::size_t line_start = first;
        while (line_start > start && data_[line_start - 1] != '\n' && data_[line_start - 1] != '\r')
            --line_start;
        go_to(line_start);
        const auto last =
            static_cast<std::size_t>(LastOf(data_ + first, '"', limit - first) - data_);
        while (pos_ <= last && Next(record)) {
        }
        if (pos_ < limit) {
            if (const std::size_t cut = last_break(pos_); cut > pos_) go_to(cut);
        }
    } else if (const std::size_t cut = last_break(start); cut > start) {
        go_to(cut);
    }
    if (pos_ == start) Next(record);  // no line break before the limit: one long record
    keep_ = false;
    // What reading those records looked at past the last goes with them, so that a record
    // that cannot be read fails there as here, at the same quote.
    const std::size_t text_end = std::max(pos_, std::min(examined_, size_));
    run.first_line_ = first_line;
    run.records_ = pos_ - start;
    run.size_ = text_end - start;
    if (mapped_) {
        run.text_ = data_ + start;
        return true;
    }
    // The smaller of the two is copied: what follows the cut into the run's old buffer, which the
    // reader takes (and Fill makes larger as it needs) while the run takes this one, or else
    // the run's text into its own.
    const std::size_t rest = size_ - pos_;
    const std::size_t copied = std::min(rest, run.size_);
    if (run.capacity_ < copied) {
        run.capacity_ = std::max(copied, std::size_t{1} << 16);
        run.storage_ = std::make_unique_for_overwrite<char[]>(run.capacity_);
    }
    if (rest <= run.size_) {
        if (rest > 0) std::memcpy(run.storage_.get(), data_ + pos_, rest);
        std::swap(owned_, run.storage_);
        std::swap(capacity_, run.capacity_);
        run.text_ = run.storage_.get() + start;
        data_ = owned_.get();
        size_ = rest;
        pos_ = 0;
    } else {
        std::memcpy(run.storage_.get(), data_ + start, run.size_);
        run.text_ = run.storage_.get();
    }
    return true;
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
                while ((found = std::memchr(data_ + at, '"', size_ - at)) == nullptr) {
                    Examined(size_);
                    // A quote left open must not hold the rest of the input in memory.
                    if (!spans_lines) {
                        const char* p = data_ + searched;
                        const char* end = data_ + size_;
                        spans_lines = std::find_if(p, end, [](char x) {
                                          return x == '\n' || x == '\r';
                                      }) != end;
                        searched = size_;
                    }
                    if ((spans_lines && size_ - quote_start > kMaxQuotedSpan) || !Fill()) {
                        Unreadable(record, quote_line);
                        return true;
                    }
                }
                const auto quote =
                    static_cast<std::size_t>(static_cast<const char*>(found) - data_);
                const std::string_view text(data_ + at, quote - at);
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
            const void* comma = std::memchr(data_ + at, ',', end - at);
            const std::size_t stop =
                comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - data_) : end;
            arena_.append(data_ + at, stop - at);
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
