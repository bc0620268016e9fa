// SPDX-License-Identifier: GPL-3.0-or-later
// The numpy side of the module: arguments of any numeric dtype and any strides, broadcast
// against each other as views (nothing copied), walked element by element in C order
// without the GIL.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace r2mel_python {

namespace py = pybind11;

// How one element of an argument is read.
enum class Load : std::uint8_t {
    kFloat64,
    kFloat32,
    kInt64,
    kInt32,
    kInt16,
    kInt8,
    kUInt64,
    kUInt32,
    kUInt16,
    kUInt8,
    kBool,
};

// The load for a numpy dtype of numbers; false for any other.
bool LoadFor(const py::dtype& dtype, Load& load);

inline double Read(Load load, const char* p) {
    const auto as = [p](auto value) {
        std::memcpy(&value, p, sizeof value);
        return static_cast<double>(value);
    };
    switch (load) {
        case Load::kFloat64:
            return as(double{});
        case Load::kFloat32:
            return as(float{});
        case Load::kInt64:
            return as(std::int64_t{});
        case Load::kInt32:
            return as(std::int32_t{});
        case Load::kInt16:
            return as(std::int16_t{});
        case Load::kInt8:
            return as(std::int8_t{});
        case Load::kUInt64:
            return as(std::uint64_t{});
        case Load::kUInt32:
            return as(std::uint32_t{});
        case Load::kUInt16:
            return as(std::uint16_t{});
        case Load::kUInt8:
        case Load::kBool:
            return as(std::uint8_t{});
    }
    return 0;
}

// Views of the arrays broadcast to one shape (numpy's own broadcast_arrays: zero strides
// along broadcast axes), and a cursor over them in C order.
class Broadcast {
public:
    explicit Broadcast(const std::vector<py::array>& arrays);

    const std::vector<py::ssize_t>& shape() const { return shape_; }
    py::ssize_t size() const { return size_; }
    std::size_t count() const { return views_.size(); }
    const py::array& view(std::size_t i) const { return views_[i]; }
    // The index tuple of a flat position.
    py::tuple Unravel(py::ssize_t flat) const;

    static constexpr std::size_t kMaxArrays = 16;  // six inputs, the mounting, their masks

    // Walks the positions in C order a row of the last axis at a time: within a row each
    // array's element i is at(array) + i * step(array).
    class Cursor {
    public:
        explicit Cursor(const Broadcast& b);
        const char* at(std::size_t array) const { return pointers_[array]; }
        py::ssize_t step(std::size_t array) const { return steps_[array]; }
        // The positions left in this row.
        py::ssize_t left() const { return row_ - column_; }
        // Moves `count` positions on (at most to the end of the row, then to the next row).
        void Advance(py::ssize_t count);

    private:
        const Broadcast& b_;
        std::array<const char*, kMaxArrays> pointers_{};
        std::array<py::ssize_t, kMaxArrays> steps_{};
        std::vector<py::ssize_t> index_;  // of the outer axes
        py::ssize_t row_ = 1;
        py::ssize_t column_ = 0;
    };

private:
    std::vector<py::array> views_;
    std::vector<py::ssize_t> shape_;
    std::vector<std::vector<py::ssize_t>> strides_;  // by array, by axis
    py::ssize_t size_ = 0;
};

}  // namespace r2mel_python
