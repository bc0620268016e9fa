// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "calc/error_record.h"
#include "cli/jobs.h"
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
// What the result columns of a good row take at most: the shortest Imax with its scratch
// room, the result text, quotes and separators.
constexpr std::size_t kResultRoom =
    runtime::kShortestRoom + sizeof(calc::ResultTextBuffer::text) + 8;
// Input cut for the threads of --jobs: enough rows (about 2,000) that handing one over
// costs little, few enough that the threads share the work evenly and that a thread held
// back holds the writing up briefly.
constexpr std::size_t kRunBytes = 64 << 10;

calc::StabilityInputs Inputs(const calc::InputMap<double>& values, calc::Mounting mounting) {
    using calc::InputBox;
    return {.N = values[InputBox::N],
            .cell = values[InputBox::cell],
            .svia = mounting == calc::Mounting::SVIA,
            .Rb = values[InputBox::Rb],
            .beta = values[InputBox::beta],
            .Re = values[InputBox::Re],
            .Vce = values[InputBox::Vce]};
}

// Whether a model step runs before `box` is converted, so that it might fail first.
bool ModelStepBefore(calc::InputBox box) {
    for (const calc::StepInfo& step : calc::Steps()) {
        if (step.step >= calc::ConversionStep(box)) return false;
        if (!step.converts) return true;
    }
    return false;
}

std::string BadMounting(std::string_view text) {
    return "mounting " + runtime::QuotedText(text, false) + " is neither svia nor flipchip";
}

// Which inputs a fast path has converted, by bit.
using Converted = unsigned;
constexpr Converted kAllConverted = (1u << calc::kInputCount) - 1;
constexpr Converted Bit(calc::InputBox box) { return 1u << static_cast<unsigned>(box); }

// A conversion error's row: calc::ErrorSummary of its record ("13 Type mismatch: beta
// \"7O\"") in the error column, without making the error or its record. The summary holds
// quotes, so the field is quoted and each quote doubled.
void WriteConversionFailure(runtime::ErrorKind kind, calc::InputBox box, std::string_view text,
                            std::size_t line, io::OutputBuffer& out, BatchSummary& summary) {
    const runtime::ErrorKindInfo info = runtime::Describe(kind);
    const std::string_view name = calc::FieldName(box);
    // runtime::QuotedText leaves a short text of printable ASCII as it is.
    if (text.size() > 60 ||
        !std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F; })) {
        WriteFailure(std::to_string(info.number) + " " + std::string(info.description) + ": " +
                         std::string(name) + " " + runtime::QuotedText(text, false),
                     line, out, summary);
        return;
    }
    out.Reserve(2 * text.size() + info.description.size() + name.size() + 24);
    out.Put(",,\"");
    char number[8];
    out.Put(std::string_view(
        number, static_cast<std::size_t>(
                    std::to_chars(number, number + sizeof number, info.number).ptr - number)));
    out.Put(' ');
    out.Put(info.description);
    out.Put(": ");
    out.Put(name);
    out.Put(" \"\"");
    for (const char c : text) {
        out.Put(c);
        if (c == '"') out.Put('"');
    }
    out.Put("\"\"\"\n");
    if (summary.failed++ == 0) summary.first_failed_line = line;
}

// The row of an error a model step raised: its number and description.
void WriteStepFailure(runtime::ErrorKind kind, std::size_t line, io::OutputBuffer& out,
                      BatchSummary& summary) {
    const runtime::ErrorKindInfo info = runtime::Describe(kind);
    char text[64];
    char* end = std::to_chars(text, text + 8, info.number).ptr;
    *end++ = ' ';
    end = std::copy(info.description.begin(), info.description.end(), end);
    WriteFailure(std::string_view(text, static_cast<std::size_t>(end - text)), line, out, summary);
}

// What calc::Evaluate(design) gives, Imax or its error as calc::ErrorSummary(calc::RecordOf())
// writes it, by the cheapest way sure to give the same: rows with a bad text are common in
// a batch, and the error and its record are costly to make. For a design whose texts a
// fast path did not all take: `values` holds those it did, as `converted` says.
void WriteSlowOutcome(const calc::DesignTexts& design, calc::InputMap<double> values,
                      Converted converted, std::size_t line, io::OutputBuffer& out,
                      BatchSummary& summary) {
    for (calc::InputBox box : calc::kInputBoxes) {  // in the order the evaluation converts
        runtime::ErrorKind kind{};
        if ((converted & Bit(box)) != 0 ||
            runtime::TryTextToDouble(design[box], values[box], &kind)) {
            continue;
        }
        // The conversion fails unless a model step before it does. Such a step sees only
        // the inputs converted before, so a run with neutral values for the rest tells;
        // where that run fails anywhere, the evaluation itself says.
        if (ModelStepBefore(box)) {
            calc::InputMap<double> probe = values;
            for (calc::InputBox later : calc::kInputBoxes) {
                if (later >= box) {
                    probe[later] =
                        later == calc::InputBox::Rb || later == calc::InputBox::Re ? 0 : 1;
                }
            }
            double probe_imax = 0;
            if (!calc::TryComputeImax(Inputs(probe, design.mounting), probe_imax)) {
                WriteFailure(calc::ErrorSummary(calc::RecordOf(calc::Evaluate(design))), line, out,
                             summary);
                return;
            }
        }
        WriteConversionFailure(kind, box, design[box], line, out, summary);
        return;
    }
    // Every text converts: what fails, if anything, is a model step, whose error names no
    // input.
    double imax = 0;
    if (calc::TryComputeImax(Inputs(values, design.mounting), imax)) {
        WriteImax(imax, out);
        return;
    }
    WriteStepFailure(calc::EvaluateNumbers(Inputs(values, design.mounting)).error->kind(), line,
                     out, summary);
}

}  // namespace

void BatchSummary::Add(const BatchSummary& later) {
    if (failed == 0 && later.failed > 0) first_failed_line = later.first_failed_line;
    rows += later.rows;
    failed += later.failed;
}

std::string SummaryText(const BatchSummary& s) {
    if (s.failed == 0) return {};
    return std::to_string(s.failed) + " of " + std::to_string(s.rows) +
           (s.rows == 1 ? " row" : " rows") + " failed; the first on line " +
           std::to_string(s.first_failed_line);
}

void WriteImax(double imax, io::OutputBuffer& out) {
    out.Reserve(kResultRoom);
    char* const at = out.End();
    out.Advance(static_cast<std::size_t>(runtime::WriteShortestText(imax, at) - at));
    // A result text starts with blanks and holds no quote: always quoted, as is.
    out.Put(",\"");
    calc::ResultTextBuffer text;
    const std::string_view result = calc::ResultText(imax, text);
    out.Reserve(result.size() + 4);
    out.Put(result);
    out.Put("\",\n");
}

void WriteFailure(std::string_view error, std::size_t line, io::OutputBuffer& out,
                  BatchSummary& summary) {
    out.Reserve(2 * error.size() + 8);
    out.Put(",,");
    out.PutField(error);
    out.Put('\n');
    if (summary.failed++ == 0) summary.first_failed_line = line;
}

bool WriteIfThrough(const calc::InputMap<double>& values, calc::Mounting mounting,
                    io::OutputBuffer& out) {
    double imax = 0;
    if (!calc::TryComputeImax(Inputs(values, mounting), imax)) return false;
    WriteImax(imax, out);
    return true;
}

void WriteOutcome(const calc::DesignTexts& design, std::size_t line, io::OutputBuffer& out,
                  BatchSummary& summary) {
    // Most designs: every text a short number, and the model through.
    calc::InputMap<double> values;
    Converted converted = 0;
    for (calc::InputBox box : calc::kInputBoxes) {
        if (TryPlainNumber(design[box], values[box])) converted |= Bit(box);
    }
    if (converted != kAllConverted || !WriteIfThrough(values, design.mounting, out)) {
        WriteSlowOutcome(design, values, converted, line, out, summary);
    }
}

BatchRows::BatchRows(std::span<const std::string_view> names) {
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
            header_ += canonical;
            header_ += ',';
        }
    }
    for (std::string_view result : io::kResultColumns) {
        header_ += result;
        header_ += result == io::kResultColumns.back() ? '\n' : ',';
    }
    for (calc::InputBox box : calc::kInputBoxes) {
        defaults_[box] = runtime::TextToDouble(calc::DefaultText(box));
    }
}

void BatchRows::WriteHeader(io::OutputBuffer& out) const {
    out.Reserve(header_.size());
    out.Put(header_);
}

bool BatchRows::WriteInputs(std::span<const std::string_view> fields, std::size_t line,
                            std::string_view plain_line, bool blanks, io::OutputBuffer& out,
                            BatchSummary& summary) const {
    ++summary.rows;
    // A plain line as it stands when no field needs quotes: none has a blank at either end,
    // as a line with no blank at all shows at once.
    if (!plain_line.empty() && !has_result_columns_ && fields.size() == columns_.size() &&
        (!blanks || std::ranges::none_of(fields, [](std::string_view field) {
            return !field.empty() &&
                   (runtime::IsBlank(field.front()) || runtime::IsBlank(field.back()));
        }))) {
        out.Reserve(plain_line.size() + kResultRoom);
        out.Put(plain_line);
        out.Put(',');
        return true;
    }
    // The echoed fields quoted at worst, then the results.
    std::size_t room = kResultRoom;
    for (const std::string_view field : fields) room += 2 * field.size() + 3;
    out.Reserve(room);
    if (fields.size() != columns_.size()) {
        // Every field it had, so that the row read back is still this error.
        for (const std::string_view field : fields) {
            out.PutField(field);
            out.Put(',');
        }
        WriteFailure("row has " + std::to_string(fields.size()) + " fields, the header " +
                         std::to_string(columns_.size()),
                     line, out, summary);
        return false;
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].target == Target::kResult) continue;
        out.PutField(fields[i]);
        out.Put(',');
    }
    return true;
}

void BatchRows::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                         std::string_view plain_line, bool blanks, io::OutputBuffer& out,
                         BatchSummary& summary) const {
    if (!WriteInputs(fields, line, plain_line, blanks, out, summary)) return;
    // Each text converted on the short path, the defaults for the columns not given; the
    // mounting as named.
    calc::InputMap<double> values = defaults_;
    Converted converted = kAllConverted;
    calc::Mounting mounting = calc::Mounting::SVIA;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.target == Target::kInput) {
            if (!TryPlainNumber(fields[i], values[column.box])) {
                converted &= ~Bit(column.box);
            }
        } else if (column.target == Target::kMounting) {
            const auto named = calc::MountingNamed(fields[i]);
            if (!named) {
                WriteFailure(BadMounting(fields[i]), line, out, summary);
                return;
            }
            mounting = *named;
        }
    }
    if (converted == kAllConverted && WriteIfThrough(values, mounting, out)) return;
    calc::DesignTexts design;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].target == Target::kInput) design[columns_[i].box] = fields[i];
    }
    design.mounting = mounting;
    WriteSlowOutcome(design, values, converted, line, out, summary);
}

void BatchRows::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                         const calc::DesignTexts& base, io::OutputBuffer& out,
                         BatchSummary& summary) const {
    if (!WriteInputs(fields, line, {}, true, out, summary)) return;
    calc::DesignTexts design = base;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.target == Target::kInput) {
            design[column.box] = fields[i];
        } else if (column.target == Target::kMounting) {
            const auto mounting = calc::MountingNamed(fields[i]);
            if (!mounting) {
                WriteFailure(BadMounting(fields[i]), line, out, summary);
                return;
            }
            design.mounting = *mounting;
        }
    }
    WriteOutcome(design, line, out, summary);
}

void BatchRows::WriteUnreadable(std::string_view why, std::size_t line, io::OutputBuffer& out,
                                BatchSummary& summary) const {
    ++summary.rows;
    out.Reserve(columns_.size());
    for (const Column& column : columns_) {
        if (column.target != Target::kResult) out.Put(',');
    }
    WriteFailure(why, line, out, summary);
}

BatchWriter::BatchWriter(std::span<const std::string_view> columns, std::FILE* out)
    : rows_(columns), out_(out) {
    rows_.WriteHeader(buffer_);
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

void BatchWriter::FlushIfFull() {
    if (buffer_.size() >= kFlushAt) Flush();
}

void BatchWriter::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                           std::string_view plain_line, bool blanks) {
    rows_.WriteRow(fields, line, plain_line, blanks, buffer_, summary_);
    FlushIfFull();
}

void BatchWriter::WriteRow(std::span<const std::string_view> fields, std::size_t line,
                           const calc::DesignTexts& base) {
    rows_.WriteRow(fields, line, base, buffer_, summary_);
    FlushIfFull();
}

void BatchWriter::WriteUnreadable(std::string_view why, std::size_t line) {
    rows_.WriteUnreadable(why, line, buffer_, summary_);
    FlushIfFull();
}

namespace {

// One run of records and what it gave.
struct BatchPiece {
    io::CsvRun run;
    io::OutputBuffer out;
    BatchSummary summary;
    bool cut_short = false;  // at a whole row, by a signal
};

BatchSummary RunInParallel(io::CsvReader& reader, const BatchRows& rows, std::FILE* out,
                           unsigned jobs) {
    BatchSummary total;
    OrderedJobs<BatchPiece> pool(jobs);
    pool.Run(
        [&](BatchPiece& piece) {
            piece.out.clear();
            piece.summary = {};
            piece.cut_short = false;
            // A run read when the signal came may be cut short: it is not written.
            return io::Interrupted() == 0 && reader.NextRun(kRunBytes, piece.run) &&
                   io::Interrupted() == 0;
        },
        [&](BatchPiece& piece) {
            // Room for what the rows mostly make at once: a buffer grown by doubling touches
            // twice the memory, and each page's first touch is a fault.
            piece.out.Reserve(3 * piece.run.text().size() + (4 << 10));
            io::CsvReader records(piece.run);
            io::CsvRecord record;
            while (records.Next(record)) {
                if (pool.stopping()) {
                    piece.cut_short = true;
                    break;
                }
                if (record.error.empty()) {
                    rows.WriteRow(record.fields, record.line, record.plain_line,
                                  record.plain_blanks, piece.out, piece.summary);
                } else {
                    rows.WriteUnreadable(record.error, record.line, piece.out, piece.summary);
                }
            }
        },
        [&](BatchPiece& piece) {
            WriteAll(out, piece.out.view());
            total.Add(piece.summary);
            return !piece.cut_short;
        },
        [] { return io::Interrupted() != 0; });
    return total;
}

}  // namespace

BatchSummary RunBatch(std::FILE* in, std::FILE* out, unsigned jobs,
                      std::unique_ptr<io::MappedFile> mapped) {
    io::CsvReader reader(in, std::move(mapped));
    io::CsvRecord record;
    if (!reader.Next(record)) throw UsageError("the batch input has no header line");
    if (!record.error.empty()) throw UsageError("the header line has an " + record.error);
    BatchSummary summary;
    if (jobs > 1) {
        const BatchRows rows(record.fields);
        io::OutputBuffer header;
        rows.WriteHeader(header);
        WriteAll(out, header.view());
        summary = RunInParallel(reader, rows, out, jobs);
    } else {
        BatchWriter writer(record.fields, out);
        // A record read when the signal came may be cut short: it is not written.
        while (reader.Next(record) && io::Interrupted() == 0) {
            if (record.error.empty()) {
                writer.WriteRow(record.fields, record.line, record.plain_line, record.plain_blanks);
            } else {
                writer.WriteUnreadable(record.error, record.line);
            }
        }
        writer.Flush();
        summary = writer.summary();
    }
    summary.interrupted_by = io::Interrupted();
    return summary;
}

}  // namespace cli
