// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/layout.h"

#include <algorithm>

namespace io {

std::vector<calc::InputBox> SweepLayout::Inputs() const {
    std::vector<calc::InputBox> inputs{swept};
    if (series) inputs.push_back(*series);
    for (calc::InputBox box : calc::kDisplayOrder) {
        if (box == swept || box == series || (solved && box == calc::BoxOf(*solved))) continue;
        inputs.push_back(box);
    }
    return inputs;
}

std::size_t SweepLayout::MountingColumn() const { return mounting_series ? 1 : Inputs().size(); }

std::vector<std::string_view> SweepLayout::Header() const {
    std::vector<std::string_view> header;
    for (calc::InputBox box : Inputs()) header.push_back(calc::FieldName(box));
    header.insert(header.begin() + static_cast<std::ptrdiff_t>(MountingColumn()), kMountingColumn);
    if (solved) {
        if (at) header.push_back(kAtColumn);
        header.push_back(calc::FieldName(calc::BoxOf(*solved)));
        header.push_back(kStatusColumn);
        header.push_back(kErrorColumn);
    } else {
        header.insert(header.end(), kResultColumns.begin(), kResultColumns.end());
    }
    return header;
}

std::string SweepLayout::HeaderLine() const {
    std::string line;
    for (std::string_view name : Header()) {
        if (!line.empty()) line += ',';
        line += name;
    }
    return line + '\n';
}

std::optional<SweepColumns> ReadSweepHeader(std::span<const std::string_view> header,
                                            std::string& why) {
    why = "its header is neither a sweep's nor a solve sweep's";
    // Inputs (canonical names only, as written), then the mounting.
    SweepColumns columns;
    SweepLayout& layout = columns.layout;
    std::size_t i = 0;
    std::vector<calc::InputBox> inputs;
    const auto read_inputs = [&] {
        for (; i < header.size(); ++i) {
            const auto box = calc::InputNamed(header[i]);
            if (!box || header[i] != calc::FieldName(*box)) break;
            if (std::ranges::find(inputs, *box) != inputs.end()) return false;
            inputs.push_back(*box);
            columns.inputs[*box] = i;
        }
        return true;
    };
    if (!read_inputs()) return std::nullopt;
    if (inputs.empty() || i == header.size() || header[i] != kMountingColumn) return std::nullopt;
    columns.mounting = i++;
    // The mounting second, with inputs after it: the mounting is the series. A solve
    // sweep's answer is then read with them, and given back below.
    if (inputs.size() == 1) {
        if (!read_inputs()) return std::nullopt;
        layout.mounting_series = inputs.size() > 1;
        const std::string_view tail[] = {kStatusColumn, kErrorColumn};
        if (inputs.size() == calc::kInputCount &&
            std::ranges::equal(header.subspan(i), std::span(tail))) {
            columns.inputs[inputs.back()].reset();
            inputs.pop_back();
            --i;
        }
    }
    // A solve sweep for a limit names it next.
    if (i < header.size() && header[i] == kAtColumn) {
        layout.at = true;
        columns.at = i++;
    }
    const std::span rest = header.subspan(i);
    const auto matches = [&](std::span<const std::string_view> names) {
        return std::ranges::equal(rest, names);
    };
    if (inputs.size() == calc::kInputCount && matches(kResultColumns) && !layout.at) {
        columns.imax = i;
        columns.error = i + 2;
    } else if (inputs.size() == calc::kInputCount - 1 && rest.size() == 3) {
        const auto solved = calc::InputNamed(rest[0]);
        const auto unknown = calc::UnknownNamed(rest[0]);
        const std::string_view tail[] = {kStatusColumn, kErrorColumn};
        if (!solved || !unknown || rest[0] != calc::FieldName(*solved) || columns.inputs[*solved] ||
            !std::ranges::equal(rest.subspan(1), tail)) {
            return std::nullopt;
        }
        layout.solved = unknown;
        columns.inputs[*solved] = i;
        columns.status = i + 1;
        columns.error = i + 2;
    } else {
        return std::nullopt;
    }
    layout.swept = inputs[0];
    if (!layout.mounting_series && inputs.size() > 1 && columns.mounting > 1) {
        layout.series = inputs[1];
    }
    columns.count = header.size();
    why.clear();
    return columns;
}

}  // namespace io
