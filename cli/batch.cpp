#include "cli/batch.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "cli/usage_error.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"

namespace cli {

namespace {

constexpr int kMountingColumn = -1;
constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::size_t kMaxSweepValues = 10'000'000;
constexpr std::string_view kColumnList = "cell, N, Rb, beta, Re, Vce, mounting";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(std::string_view field) {
    if (field.empty()) return false;
    if (IsBlank(field.front()) || IsBlank(field.back())) return true;
    return std::ranges::any_of(
        field, [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

void AppendField(std::string& out, std::string_view field) {
    const bool quote = NeedsQuotes(field);
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The input box whose field is named `name`.
std::optional<calc::InputBox> BoxNamed(std::string_view name) {
    for (calc::InputBox box : calc::kInputBoxes) {
        if (name == calc::FieldName(box)) return box;
    }
    return std::nullopt;
}

int TargetOf(std::string_view column) {
    if (column == "mounting") return kMountingColumn;
    if (const auto box = BoxNamed(column)) return static_cast<int>(*box);
    throw UsageError("unknown column \"" + std::string(column) +
                     "\" (columns: " + std::string(kColumnList) + ")");
}

std::string ErrorText(const runtime::RuntimeError& error) {
    return std::to_string(error.number()) + " " + std::string(error.description());
}

}  // namespace

BatchWriter::BatchWriter(std::vector<std::string> columns, std::FILE* out) : out_(out) {
    for (const std::string& column : columns) {
        const int target = TargetOf(column);
        if (std::ranges::find(targets_, target) != targets_.end()) {
            throw UsageError("column \"" + column + "\" is named twice");
        }
        targets_.push_back(target);
    }
    for (const std::string& column : columns) {
        AppendField(buffer_, column);
        buffer_ += ',';
    }
    buffer_ += "Imax_mA,result,error\n";
    buffer_.reserve(kFlushAt + (kFlushAt >> 4));
}

BatchWriter::~BatchWriter() { Flush(); }

void BatchWriter::Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
}

bool BatchWriter::WriteRow(std::span<const std::string> fields, const TextForm& base) {
    TextForm form = base;
    std::string error;
    if (fields.size() != targets_.size()) {
        error = "row has " + std::to_string(fields.size()) + " fields, the header " +
                std::to_string(targets_.size());
    }
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const std::string_view field = i < fields.size() ? fields[i] : std::string_view{};
        AppendField(buffer_, field);
        buffer_ += ',';
        if (!error.empty()) continue;
        if (targets_[i] != kMountingColumn) {
            form.texts[targets_[i]] = field;
        } else if (!ParseMounting(field, form.svia)) {
            error = "mounting is neither svia nor flipchip";
        }
    }

    if (error.empty()) {
        try {
            const double imax = calc::EvaluateForm(form).trace.limit.imax;
            char number[32];
            buffer_.append(number, std::to_chars(number, number + sizeof number, imax).ptr);
            buffer_ += ',';
            AppendField(buffer_, calc::ResultText(imax));
            buffer_ += ",\n";
        } catch (const runtime::RuntimeError& e) {
            error = ErrorText(e);
        }
    }
    if (!error.empty()) {
        buffer_ += ",,";
        AppendField(buffer_, error);
        buffer_ += '\n';
        any_failed_ = true;
    }
    if (buffer_.size() >= kFlushAt) Flush();
    return error.empty();
}

namespace {

// libcsv calls back per field and per record; nothing may be thrown through its C code, so
// a failure (a bad header, say) is kept here and rethrown once parsing returns.
struct BatchReader {
    std::FILE* out = nullptr;
    std::vector<std::string> fields;
    std::size_t field_count = 0;
    std::unique_ptr<BatchWriter> writer;
    std::exception_ptr failure;

    static void OnField(void* data, std::size_t size, void* self) {
        auto* reader = static_cast<BatchReader*>(self);
        if (reader->failure) return;
        try {
            if (reader->field_count == reader->fields.size()) reader->fields.emplace_back();
            reader->fields[reader->field_count++].assign(static_cast<const char*>(data), size);
        } catch (...) {
            reader->failure = std::current_exception();
        }
    }

    static void OnRecordEnd(int, void* self) {
        auto* reader = static_cast<BatchReader*>(self);
        const std::span<const std::string> record(reader->fields.data(), reader->field_count);
        reader->field_count = 0;
        if (reader->failure) return;
        try {
            if (reader->writer) {
                reader->writer->WriteRow(record);
                return;
            }
            std::vector<std::string> header(record.begin(), record.end());
            // A spreadsheet may have saved the file with a byte order mark.
            if (!header.empty() && header[0].starts_with("\xEF\xBB\xBF")) header[0].erase(0, 3);
            reader->writer = std::make_unique<BatchWriter>(std::move(header), reader->out);
        } catch (...) {
            reader->failure = std::current_exception();
        }
    }
};

int NotBlank(unsigned char) { return 0; }  // keep fields exactly as given

}  // namespace

bool RunBatch(std::FILE* in, std::FILE* out) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) throw std::bad_alloc();
    const std::unique_ptr<csv_parser, decltype(&csv_free)> cleanup(&parser, &csv_free);
    csv_set_space_func(&parser, &NotBlank);

    BatchReader reader;
    reader.out = out;
    std::vector<char> chunk(1 << 20);
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        if (csv_parse(&parser, chunk.data(), read, &BatchReader::OnField, &BatchReader::OnRecordEnd,
                      &reader) != read) {
            throw std::bad_alloc();  // lenient parsing fails only when out of memory
        }
        if (reader.failure) std::rethrow_exception(reader.failure);
    }
    if (std::ferror(in)) throw UsageError("the batch input cannot be read");
    csv_fini(&parser, &BatchReader::OnField, &BatchReader::OnRecordEnd, &reader);
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (!reader.writer) throw UsageError("the batch input has no header line");
    reader.writer->Flush();
    return !reader.writer->any_failed();
}

Sweep ParseSweep(std::string_view text) {
    const auto bad = [&](std::string_view why) {
        return UsageError("--sweep " + std::string(text) + ": " + std::string(why));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw bad("expected NAME=FROM:TO:STEP");
    const std::string_view name = text.substr(0, equals);
    const std::string_view range = text.substr(equals + 1);

    Sweep sweep{};
    const auto box = BoxNamed(name);
    if (!box) throw bad("NAME is one of cell, N, Rb, beta, Re, Vce");
    sweep.box = *box;

    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = range.find(':', start);
        parts.push_back(range.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3) throw bad("expected NAME=FROM:TO:STEP");
    double bounds[3];
    for (std::size_t i = 0; i < 3; ++i) {
        try {
            bounds[i] = runtime::TextToDouble(parts[i]);
        } catch (const runtime::RuntimeError&) {
            throw bad("\"" + std::string(parts[i]) + "\" is not a number");
        }
    }
    const auto [from, to, step] = bounds;
    if (step == 0) throw bad("STEP must not be zero");
    const double steps = (to - from) / step;
    if (steps < 0) throw bad("STEP must lead from FROM towards TO");
    // A range that ends within rounding of a whole number of steps includes TO.
    const double last = std::floor(steps + 1e-9);
    if (!(last < static_cast<double>(kMaxSweepValues))) throw bad("too many values");

    const auto count = static_cast<std::size_t>(last) + 1;
    sweep.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        sweep.values.push_back(from + static_cast<double>(i) * step);
    if (std::fabs(sweep.values.back() - to) <= 1e-9 * std::fabs(step)) sweep.values.back() = to;
    return sweep;
}

bool RunSweep(const Sweep& sweep, const TextForm& base, std::FILE* out) {
    std::vector<std::string> columns;
    std::vector<std::string> fields;
    std::size_t swept_column = 0;
    for (calc::InputBox box : kColumnOrder) {
        if (box == sweep.box) swept_column = columns.size();
        columns.emplace_back(calc::FieldName(box));
        fields.emplace_back(base.texts[static_cast<int>(box)]);
    }
    columns.emplace_back("mounting");
    fields.emplace_back(MountingName(base.svia));

    BatchWriter writer(columns, out);
    std::string& swept = fields[swept_column];
    for (double value : sweep.values) {
        swept = ShortestText(value);
        writer.WriteRow(fields);
    }
    writer.Flush();
    return !writer.any_failed();
}

}  // namespace cli
