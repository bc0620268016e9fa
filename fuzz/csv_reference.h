// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV reader's rules (io/csv.h) as plainly as they can be written: a character at a time
// over the whole text, going back to the next line after a record that cannot be read. Slow
// and obviously right, for the fuzzers to hold the real reader to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct ReferenceRecord {
    std::size_t line;
    bool unreadable;
    std::vector<std::string> fields;

    bool operator==(const ReferenceRecord&) const = default;
};

inline std::vector<ReferenceRecord> ReferenceRecords(std::string_view text) {
    std::vector<ReferenceRecord> records;
    const std::size_t n = text.size();
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t line = 1;
    const auto is_break = [&](std::size_t i) { return text[i] == '\n' || text[i] == '\r'; };
    const auto past_break = [&](std::size_t i) {
        if (i >= n) return i;
        return text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? i + 2 : i + 1;
    };
    while (pos < n) {
        if (is_break(pos)) {
            pos = past_break(pos);
            ++line;
            continue;
        }
        const std::size_t start_line = line;
        std::size_t cur = line;
        std::size_t i = pos;
        std::vector<std::string> fields;
        bool unreadable = false;
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                const std::size_t quote_line = cur;
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == '\n' || (c == '\r' && !(i + 1 < n && text[i + 1] == '\n'))) ++cur;
                    field += c;
                    ++i;
                }
                if (!closed || (cur > quote_line && i < n && text[i] != ',' && !is_break(i))) {
                    unreadable = true;
                    break;
                }
            }
            while (i < n && text[i] != ',' && !is_break(i)) field += text[i++];
            fields.push_back(field);
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (unreadable) {
            records.push_back({start_line, true, {}});
            std::size_t end = pos;
            while (end < n && !is_break(end)) ++end;
            pos = past_break(end);
            line = start_line + 1;
            continue;
        }
        records.push_back({start_line, false, fields});
        pos = past_break(i);
        line = cur + 1;
    }
    return records;
}

}  // namespace fuzz
