// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "calc/error_record.h"
#include "cli/usage_error.h"
#include "io/csv.h"
#include "io/interrupt.h"
#include "io/layout.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;

}  // namespace

std::string SummaryText(const BatchSummary& s) {
    if (s.failed == 0) return {};
    return std::to_string(s.failed) + " of " + std::to_string(s.rows) +
           (s.rows == 1 ? " row" : " rows") + " failed; the first on line " +
           std::to_string(s.first_failed_line);
}

BatchWriter::BatchWriter(std::span<const std::string_view> names, std::FILE* out) : out_(out) {
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        Column column{Target::kResult, calc::InputBox::N};
        std::string_view canonical;
        if (const auto box = calc::InputNamed(name)) {
            column = {Target::kInput, *box};
            canonical = calc::FieldName(*box);
        } else if (calc::EqualsIgnoringCase(name, io::kMountingColumn)) {
            column.target = Target::kMounting;
            canonical = io::kMountingColumn;
        } else if (const auto* result = std::ranges::find_if(
                       io::kResultColumns,
                       [&](std::string_view r) { return calc::EqualsIgnoringCase(name, r); });
                   result != io::kResultColumns.end()) {
            canonical = *result;
        } else {
            throw UsageError("unknown column " + runtime::QuotedText(name, false) + " (columns: " +
                             calc::FieldList(", ") + ", " + std::string(io::kMountingColumn) + ")");
        }
        if (std::ranges::find(seen, canonical) != seen.end()) {
            throw UsageError("column \"" + std::string(canonical) + "\" is named twice");
        }
        seen.push_back(canonical);
        columns_.push_back(column);
        if (column.target == Target::kResult) has_result_columns_ = true;
        if (column.target != Target::kResult) {
            buffer_.Reserve(canonical.size() + 1);
            buffer_.Put(canonical);
            buffer_.Put(',');
        }
    }
    for (std::string_view result : io::kResultColumns) {
        buffer_.Reserve(result.size() + 1);
        buffer_.Put(result);
        buffer_.Put(result == io::kResultColumns.back() ? '\n' : ',');
    }
}

BatchWriter::~BatchWriter() {
    try {
        Flush();
    } catch (const std::runtime_error&) {
        // Reported by whoever flushed last; a destructor must not throw.
    }
}

void WriteAll(std::FILE* out, std::string_view text) {
    const auto fail = [] {
        throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
    };
    const int fd = ::fileno(out);
    if (fd < 0) {  // a stream in memory
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) fail();
        return;
    }
    if (std::fflush(out) != 0) fail();
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void BatchWriter::Flush() {
    const std::string_view text = buffer_.view();
    buffer_.clear();
    WriteAll(out_, text);
}

void BatchWriter::Failed(std::string_view error, std::size_t line) {
    buffer_.Reserve(2 * error.size() + 8);
    buffer_.Put(",,");
    buffer_.PutField(error);
    buffer_.Put('\n');
    if (summary_.failed++ == 0) summary_.first_failed_line = line;
}

void BatchWriter::WriteUnreadable(std::string_view why, std::size_t line) {
    ++summary_.rows;
    buffer_.Reserve(columns_.size());
    for (const Column& column : columns_) {
        if (column.target != Target::kResult) buffer_.Put(',');
    }
    Failed(why, line);
    if (buffer_.size() >= kFlushAt) Flush();
}

void BatchWriter::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                           const calc::DesignTexts& base, std::string_view plain_line) {
    ++summary_.rows;
    calc::DesignTexts design = base;
    std::string error;
    // The echoed fields quoted at worst, the shortest Imax, the result text and separators.
    std::size_t room = 64;
    for (const std::string_view field : fields) room += 2 * field.size() + 3;
    buffer_.Reserve(room);
    if (fields.size() != columns_.size()) {
        // Every field it had, so that the row read back is still this error.
        for (const std::string_view field : fields) {
            buffer_.PutField(field);
            buffer_.Put(',');
        }
        Failed("row has " + std::to_string(fields.size()) + " fields, the header " +
                   std::to_string(columns_.size()),
               line);
        if (buffer_.size() >= kFlushAt) Flush();
        return;
    }
    // Echo the fields: a plain line as it stands when no field needs quotes.
    bool echoed = false;
    if (!plain_line.empty() && !has_result_columns_) {
        echoed = std::ranges::none_of(fields, [](std::string_view field) {
            return !field.empty() &&
                   (runtime::IsBlank(field.front()) || runtime::IsBlank(field.back()));
        });
        if (echoed) {
            buffer_.Put(plain_line);
            buffer_.Put(',');
        }
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.target == Target::kResult) continue;
        const std::string_view field = fields[i];
        if (!echoed) {
            buffer_.PutField(field);
            buffer_.Put(',');
        }
        if (!error.empty()) continue;
        if (column.target == Target::kInput) {
            design[column.box] = field;
        } else if (const auto mounting = calc::MountingNamed(field)) {
            design.mounting = *mounting;
        } else {
            error =
                "mounting " + runtime::QuotedText(field, false) + " is neither svia nor flipchip";
        }
    }

    if (error.empty()) {
        if (const calc::Evaluation e = calc::Evaluate(design); !e.ok()) {
            error = calc::ErrorSummary(calc::RecordOf(e));
        } else {
            const double imax = e.imax();
            char number[32];
            buffer_.Put(std::string_view(
                number, static_cast<std::size_t>(
                            std::to_chars(number, number + sizeof number, imax).ptr - number)));
            // A result text starts with blanks and holds no quote: always quoted, as is.
            buffer_.Put(",\"");
            calc::ResultTextBuffer text;
            const std::string_view result = calc::ResultText(imax, text);
            buffer_.Reserve(result.size() + 4);
            buffer_.Put(result);
            buffer_.Put("\",\n");
        }
    }
    if (!error.empty()) Failed(error, line);
    if (buffer_.size() >= kFlushAt) Flush();
}

BatchSummary RunBatch(std::FILE* in, std::FILE* out) {
    io::CsvReader reader(in);
    io::CsvRecord record;
    if (!reader.Next(record)) throw UsageError("the batch input has no header line");
    if (!record.error.empty()) throw UsageError("the header line has an " + record.error);
    BatchWriter writer(record.fields, out);
    // A record read when the signal came may be cut short: it is not written.
    while (reader.Next(record) && io::Interrupted() == 0) {
        if (record.error.empty()) {
            writer.WriteRow(record.fields, record.line, {}, record.plain_line);
        } else {
            writer.WriteUnreadable(record.error, record.line);
        }
    }
    writer.Flush();
    BatchSummary summary = writer.summary();
    summary.interrupted_by = io::Interrupted();
    return summary;
}

}  // namespace cli
