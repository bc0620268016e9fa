// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/inputs.h"
#include "calc/solve.h"

namespace {

// Every layout r2mel-cli can write: each swept input, no series, another input or the
// mounting as the series, a plain sweep or a solve for each unknown, with and without --at.
std::vector<io::SweepLayout> EveryLayout() {
    std::vector<io::SweepLayout> layouts;
    for (calc::InputBox swept : calc::kInputBoxes) {
        std::vector<std::optional<calc::Unknown>> solves{std::nullopt};
        for (calc::Unknown unknown : calc::kUnknowns) {
            if (calc::BoxOf(unknown) != swept) solves.emplace_back(unknown);
        }
        for (const auto& solved : solves) {
            for (bool at : {false, true}) {
                if (at && !solved) continue;
                // No series, the mounting, then each other input.
                layouts.push_back({swept, std::nullopt, solved, at, false});
                layouts.push_back({swept, std::nullopt, solved, at, true});
                for (calc::InputBox series : calc::kInputBoxes) {
                    if (series == swept || (solved && series == calc::BoxOf(*solved))) continue;
                    layouts.push_back({swept, series, solved, at, false});
                }
            }
        }
    }
    return layouts;
}

// The layout read back from what `written` writes: the same, but that without a series the
// second column's input is read as one (whether it varies is for the rows to say).
bool SameAsRead(const io::SweepLayout& read, const io::SweepLayout& written) {
    std::optional<calc::InputBox> series = written.series;
    if (!series && !written.mounting_series) series = calc::InputNamed(written.Header()[1]);
    return read.swept == written.swept && read.series == series && read.solved == written.solved &&
           read.at == written.at && read.mounting_series == written.mounting_series;
}

// Every column a read header names is where it says: no value is taken for another's.
void ExpectColumnsWhereNamed(const std::vector<std::string_view>& header,
                             const io::SweepColumns& read) {
    EXPECT_EQ(read.count, header.size());
    EXPECT_EQ(header[0], calc::FieldName(read.layout.swept));
    EXPECT_EQ(header[read.mounting], io::kMountingColumn);
    EXPECT_EQ(read.layout.mounting_series, read.mounting == 1);
    for (calc::InputBox box : calc::kInputBoxes) {
        ASSERT_TRUE(read.inputs[box]);
        EXPECT_EQ(header[*read.inputs[box]], calc::FieldName(box));
    }
    if (read.layout.series) {
        EXPECT_EQ(header[1], calc::FieldName(*read.layout.series));
    }
    if (read.at) {
        EXPECT_EQ(header[*read.at], io::kAtColumn);
    }
    if (read.status) {
        EXPECT_EQ(header[*read.status], io::kStatusColumn);
    }
    if (read.imax) {
        EXPECT_EQ(header[*read.imax], io::kImaxColumn);
    }
    EXPECT_EQ(header[read.error], io::kErrorColumn);
}

std::string Joined(const std::vector<std::string_view>& header) {
    std::string line;
    for (std::string_view name : header) line += std::string(line.empty() ? "" : ",") += name;
    return line;
}

// A file says what it is: each header read back gives the layout that wrote it, every
// column where the writer put it.
TEST(SweepLayout, EveryHeaderReadsBackAsItsLayout) {
    for (const io::SweepLayout& layout : EveryLayout()) {
        const std::vector<std::string_view> header = layout.Header();
        std::string why;
        const auto read = io::ReadSweepHeader(header, why);
        ASSERT_TRUE(read) << Joined(header) << ": " << why;
        SCOPED_TRACE(Joined(header));
        EXPECT_TRUE(SameAsRead(read->layout, layout));
        EXPECT_EQ(read->mounting, layout.MountingColumn());
        EXPECT_EQ(read->layout.Header(), header);
        ExpectColumnsWhereNamed(header, *read);
    }
}

// A header changed (two columns swapped, one left out, one twice) is refused, or read
// with every column where it is named: the inputs held fixed may come in any order.
TEST(SweepLayout, AnyOtherHeaderIsRefusedOrIsItself) {
    std::size_t refused = 0;
    for (const io::SweepLayout& layout : EveryLayout()) {
        const std::vector<std::string_view> header = layout.Header();
        std::vector<std::vector<std::string_view>> changed;
        for (std::size_t i = 0; i + 1 < header.size(); ++i) {
            auto swapped = header;
            std::swap(swapped[i], swapped[i + 1]);
            changed.push_back(swapped);
        }
        for (std::size_t i = 0; i < header.size(); ++i) {
            auto dropped = header;
            dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(i));
            changed.push_back(dropped);
            auto twice = header;
            twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(i), header[i]);
            changed.push_back(twice);
        }
        for (const auto& other : changed) {
            std::string why;
            const auto read = io::ReadSweepHeader(other, why);
            if (!read) {
                EXPECT_FALSE(why.empty());
                ++refused;
                continue;
            }
            SCOPED_TRACE(Joined(header) + " -> " + Joined(other));
            ExpectColumnsWhereNamed(other, *read);
        }
    }
    EXPECT_GT(refused, 0u);
}

}  // namespace
