// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrays.h"

#include <string>

namespace r2mel_python {

bool LoadFor(const py::dtype& dtype, Load& load) {
    const char kind = dtype.kind();
    const auto size = dtype.itemsize();
    // Only the machine's own byte order is read directly.
    if (!dtype.attr("isnative").cast<bool>()) return false;
    if (kind == 'f' && size == 8) return load = Load::kFloat64, true;
    if (kind == 'f' && size == 4) return load = Load::kFloat32, true;
    if (kind == 'b') return load = Load::kBool, true;
    if (kind == 'i') {
        switch (size) {
            case 8:
                return load = Load::kInt64, true;
            case 4:
                return load = Load::kInt32, true;
            case 2:
                return load = Load::kInt16, true;
            case 1:
                return load = Load::kInt8, true;
        }
    }
    if (kind == 'u') {
        switch (size) {
            case 8:
                return load = Load::kUInt64, true;
            case 4:
                return load = Load::kUInt32, true;
            case 2:
                return load = Load::kUInt16, true;
            case 1:
                return load = Load::kUInt8, true;
        }
    }
    return false;
}

Broadcast::Broadcast(const std::vector<py::array>& arrays) {
    py::module_ numpy = py::module_::import("numpy");
    py::list views;
    try {
        py::tuple args(arrays.size());
        for (std::size_t i = 0; i < arrays.size(); ++i) args[i] = arrays[i];
        views = numpy.attr("broadcast_arrays")(*args);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::value_error("the arguments' shapes do not broadcast together: " +
                              std::string(py::str(e.value())));
    }
    for (py::handle view : views) views_.push_back(py::reinterpret_borrow<py::array>(view));
    const py::array& first = views_.front();
    shape_.assign(first.shape(), first.shape() + first.ndim());
    size_ = 1;
    for (py::ssize_t extent : shape_) size_ *= extent;
    for (const py::array& view : views_) {
        strides_.emplace_back(view.strides(), view.strides() + view.ndim());
    }
}

py::tuple Broadcast::Unravel(py::ssize_t flat) const {
    py::tuple index(shape_.size());
    for (auto d = static_cast<py::ssize_t>(shape_.size()); d-- > 0;) {
        index[d] = flat % shape_[d];
        flat /= shape_[d];
    }
    return index;
}

Broadcast::Cursor::Cursor(const Broadcast& b) : b_(b) {
    if (b.views_.size() > kMaxArrays) throw py::value_error("too many arguments");
    const std::size_t ndim = b.shape_.size();
    if (ndim > 0) {
        row_ = b.shape_.back();
        index_.assign(ndim - 1, 0);
    }
    for (std::size_t a = 0; a < b.views_.size(); ++a) {
        pointers_[a] = static_cast<const char*>(b.views_[a].data());
        steps_[a] = ndim > 0 ? b.strides_[a].back() : 0;
    }
}

void Broadcast::Cursor::Advance(py::ssize_t count) {
    const std::size_t arrays = b_.views_.size();
    if (column_ + count < row_) {
        for (std::size_t a = 0; a < arrays; ++a) pointers_[a] += count * steps_[a];
        column_ += count;
        return;
    }
    // To the start of the next row: back along the last axis, then carry the outer ones.
    for (std::size_t a = 0; a < arrays; ++a) pointers_[a] -= column_ * steps_[a];
    column_ = 0;
    for (auto d = index_.size(); d-- > 0;) {
        for (std::size_t a = 0; a < arrays; ++a) pointers_[a] += b_.strides_[a][d];
        if (++index_[d] < b_.shape_[d]) return;
        for (std::size_t a = 0; a < arrays; ++a) {
            pointers_[a] -= b_.strides_[a][d] * b_.shape_[d];
        }
        index_[d] = 0;
    }
}

}  // namespace r2mel_python
