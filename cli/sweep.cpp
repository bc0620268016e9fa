#include "cli/sweep.h"

#include <cmath>
#include <string>

#include "cli/usage_error.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace cli {

namespace {

constexpr std::size_t kMaxSweepValues = 10'000'000;

}  // namespace

Sweep ParseSweep(std::string_view text) {
    const auto bad = [&](std::string_view why) {
        return UsageError("--sweep " + runtime::QuotedText(text, false) + ": " + std::string(why));
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw bad("expected NAME=FROM:TO:STEP");
    const std::string_view name = text.substr(0, equals);
    const std::string_view range = text.substr(equals + 1);

    Sweep sweep{};
    const auto box = calc::InputNamed(name);
    if (!box) throw bad("NAME is one of " + calc::FieldList(", "));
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
            throw bad(runtime::QuotedText(parts[i], false) + " is not a number");
        }
    }
    const auto [from, to, step] = bounds;
    if (step == 0) throw bad("STEP must not be zero");
    const double steps = (to - from) / step;
    if (!(steps >= 0)) throw bad("STEP must lead from FROM towards TO");
    // A range that ends within rounding of a whole number of steps includes TO.
    const double last = std::floor(steps + 1e-9);
    if (!(last < static_cast<double>(kMaxSweepValues))) throw bad("too many values");

    const auto count = static_cast<std::size_t>(last) + 1;
    sweep.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        sweep.values.push_back(from + static_cast<double>(i) * step);
    }
    if (std::fabs(sweep.values.back() - to) <= 1e-9 * std::fabs(step)) sweep.values.back() = to;
    return sweep;
}

BatchSummary RunSweep(const Sweep& sweep, const calc::DesignTexts& base, std::FILE* out) {
    std::vector<std::string_view> columns;
    std::vector<std::string_view> fields;
    std::size_t swept_column = 0;
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == sweep.box) swept_column = columns.size();
        columns.push_back(calc::FieldName(box));
        fields.push_back(base[box]);
    }
    columns.push_back(calc::kMountingField);
    fields.push_back(calc::MountingName(base.mounting));

    BatchWriter writer(columns, out);
    std::string swept;
    for (std::size_t i = 0; i < sweep.values.size(); ++i) {
        swept.clear();
        runtime::AppendShortestText(swept, sweep.values[i]);
        fields[swept_column] = swept;
        writer.WriteRow(fields, i + 2);  // the output's line: the header is line 1
    }
    writer.Flush();
    return writer.summary();
}

}  // namespace cli
