// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts of the CSV files R2MEL writes, described once: r2mel-cli writes them and
// reads its own output back, r2mel-plot reads them.
//
//   batch        the input columns as the header gives them (canonical names), then
//                Imax_mA, result, error
//   sweep        the swept input, the series input (when there is one), the other inputs
//                in display order, mounting, then Imax_mA, result, error
//   solve sweep  the swept input, the series input, the other inputs but the solved one,
//                mounting, at_mA (the limit solved for, with --at only), the solved input,
//                status, error
//
// Where the mounting is the series, its column comes second instead, before the other
// inputs. So the swept input of a sweep is always its first column, and a file says itself
// what it is drawn against and what its curves differ in.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/inputs.h"
#include "calc/solve.h"

namespace io {

inline constexpr std::string_view kMountingColumn = calc::kMountingField;
inline constexpr std::string_view kImaxColumn = "Imax_mA";   // the model's Imax
inline constexpr std::string_view kResultColumn = "result";  // the result box's text
inline constexpr std::string_view kErrorColumn = "error";    // empty, or what went wrong
inline constexpr std::string_view kStatusColumn = "status";  // a solve's calc::StatusName
inline constexpr std::string_view kAtColumn = "at_mA";       // the limit a solve was for
// What a batch or sweep adds after its inputs, in this order.
inline constexpr std::array kResultColumns{kImaxColumn, kResultColumn, kErrorColumn};

// A sweep's layout, and with `solved` a solve sweep's.
struct SweepLayout {
    calc::InputBox swept = calc::InputBox::Vce;
    std::optional<calc::InputBox> series;
    std::optional<calc::Unknown> solved;
    bool at = false;               // a solve sweep for a limit (--at), which its at_mA column gives
    bool mounting_series = false;  // the curves differ in the mounting (`series` is none)

    // The input columns in the order written: swept, series, then the rest in display
    // order, the solved input left out.
    std::vector<calc::InputBox> Inputs() const;
    // Where the mounting's column is among the inputs' (second or after them all).
    std::size_t MountingColumn() const;
    // Every column name in order.
    std::vector<std::string_view> Header() const;
    // The header as the file's first line, line break included.
    std::string HeaderLine() const;
};

// A file of either sweep layout as read back: where each column is.
struct SweepColumns {
    SweepLayout layout;
    calc::InputMap<std::optional<std::size_t>> inputs;  // the solved input's is its answer
    std::size_t mounting = 0;
    std::size_t error = 0;
    std::optional<std::size_t> imax;    // a sweep's
    std::optional<std::size_t> status;  // a solve sweep's
    std::optional<std::size_t> at;      // a solve sweep's for a limit
    std::size_t count = 0;              // columns in all

    bool solve() const { return layout.solved.has_value(); }
};

// The layout a header describes, with its series input when the second column is an input,
// or the mounting as the series when that is (whether it varies is for the rows to say);
// nullopt with `why` set for a header of neither layout.
std::optional<SweepColumns> ReadSweepHeader(std::span<const std::string_view> header,
                                            std::string& why);

}  // namespace io
