#include "cli/batch.h"

#include <algorithm>
#include <stdexcept>

#include "cli/csv.h"
#include "cli/usage_error.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::string_view kResultColumns[] = {"Imax_mA", "result", "error"};

std::string ColumnList() {
    std::string list;
    for (calc::InputBox box : calc::kDisplayOrder) {
        list += calc::FieldName(box);
        list += ", ";
    }
    return list + std::string(calc::kMountingField);
}

void AppendErrorText(std::string& out, const runtime::RuntimeError& error) {
    out += std::to_string(error.number());
    out += ' ';
    out += error.description();
    if (const auto& source = error.source()) {
        out += ": ";
        out += source->name;
        out += ' ';
        out += runtime::QuotedText(source->text, false);
    }
}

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
        std::string_view name = names[i];
        // A spreadsheet may have saved the file with a byte order mark.
        if (i == 0 && name.starts_with("\xEF\xBB\xBF")) name.remove_prefix(3);
        Column column{Target::kResult, calc::InputBox::N};
        std::string_view canonical;
        if (const auto box = calc::InputNamed(name)) {
            column = {Target::kInput, *box};
            canonical = calc::FieldName(*box);
        } else if (calc::EqualsIgnoringCase(name, calc::kMountingField)) {
            column.target = Target::kMounting;
            canonical = calc::kMountingField;
        } else if (const auto* result = std::ranges::find_if(
                       kResultColumns,
                       [&](std::string_view r) { return calc::EqualsIgnoringCase(name, r); });
                   result != std::end(kResultColumns)) {
            canonical = *result;
        } else {
            throw UsageError("unknown column " + runtime::QuotedText(name, false) +
                             " (columns: " + ColumnList() + ")");
        }
        if (std::ranges::find(seen, canonical) != seen.end()) {
            throw UsageError("column \"" + std::string(canonical) + "\" is named twice");
        }
        seen.push_back(canonical);
        columns_.push_back(column);
        if (column.target != Target::kResult) {
            buffer_ += canonical;
            buffer_ += ',';
        }
    }
    buffer_ += "Imax_mA,result,error\n";
    buffer_.reserve(kFlushAt + (kFlushAt >> 4));
}

BatchWriter::~BatchWriter() {
    try {
        Flush();
    } catch (const std::runtime_error&) {
        // Reported by whoever flushed last; a destructor must not throw.
    }
}

void BatchWriter::Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
        buffer_.clear();
        throw std::runtime_error("cannot write the output");
    }
    buffer_.clear();
}

void BatchWriter::Failed(std::string_view error, std::size_t line) {
    buffer_ += ",,";
    AppendCsvField(buffer_, error);
    buffer_ += '\n';
    if (summary_.failed++ == 0) summary_.first_failed_line = line;
}

void BatchWriter::WriteUnreadable(std::string_view why, std::size_t line) {
    ++summary_.rows;
    for (const Column& column : columns_) {
        if (column.target != Target::kResult) buffer_ += ',';
    }
    Failed(why, line);
    if (buffer_.size() >= kFlushAt) Flush();
}

void BatchWriter::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                           const calc::DesignTexts& base) {
    ++summary_.rows;
    calc::DesignTexts design = base;
    std::string error;
    if (fields.size() != columns_.size()) {
        error = "row has " + std::to_string(fields.size()) + " fields, the header " +
                std::to_string(columns_.size());
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.target == Target::kResult) continue;
        const std::string_view field = i < fields.size() ? fields[i] : std::string_view{};
        AppendCsvField(buffer_, field);
        buffer_ += ',';
        if (!error.empty()) continue;
        if (column.target == Target::kInput) {
            design[column.box] = field;
        } else if (const auto mounting = calc::MountingNamed(field)) {
            design.mounting = *mounting;
        } else {
            error = "mounting " + runtime::QuotedText(field, false) +
                    " is neither svia nor flipchip";
        }
    }

    if (error.empty()) {
        try {
            calc::Evaluation e;
            calc::EvaluateInto(design, e);
            const double imax = e.trace.limit.imax;
            runtime::AppendShortestText(buffer_, imax);
            buffer_ += ',';
            AppendCsvField(buffer_, calc::ResultText(imax));
            buffer_ += ",\n";
        } catch (const runtime::RuntimeError& e) {
            AppendErrorText(error, e);
        }
    }
    if (!error.empty()) Failed(error, line);
    if (buffer_.size() >= kFlushAt) Flush();
}

namespace {

// Reading fails when the input is a folder, say: the command named the wrong thing.
bool NextRecord(CsvReader& reader, CsvRecord& record) {
    try {
        return reader.Next(record);
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
}

}  // namespace

BatchSummary RunBatch(std::FILE* in, std::FILE* out) {
    CsvReader reader(in);
    CsvRecord record;
    if (!NextRecord(reader, record)) throw UsageError("the batch input has no header line");
    if (!record.error.empty()) throw UsageError("the header line has an " + record.error);
    BatchWriter writer(record.fields, out);
    while (NextRecord(reader, record)) {
        if (record.error.empty()) {
            writer.WriteRow(record.fields, record.line);
        } else {
            writer.WriteUnreadable(record.error, record.line);
        }
    }
    writer.Flush();
    return writer.summary();
}

}  // namespace cli
