// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel._r2mel.imax: calc's evaluation of each design of broadcast arrays, without the GIL,
// a chunk at a time so that Ctrl+C is honoured and other threads run.
#include "imax.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "calc/evaluate.h"
#include "calc/inputs.h"
#include "errors.h"
#include "runtime/errors.h"

namespace r2mel_python {

namespace {

// Elements between two checks for signals: a few milliseconds of work.
constexpr py::ssize_t kChunk = 1 << 16;

// The arguments in the order the Python signature gives them.
constexpr calc::InputBox kArgumentOrder[] = {calc::InputBox::cell, calc::InputBox::N,
                                             calc::InputBox::Rb,   calc::InputBox::beta,
                                             calc::InputBox::Re,   calc::InputBox::Vce};

enum Flag : std::uint8_t { kFlipChip = 0, kSvia = 1, kBadMounting = 2 };

Flag FlagNamed(std::string_view name) {
    const auto mounting = calc::MountingNamed(name);
    if (!mounting) return kBadMounting;
    return *mounting == calc::Mounting::SVIA ? kSvia : kFlipChip;
}

// How a mounting element is read: a flag (bool: True for SVIA), a code (0 SVIA, 1
// FlipChip, or an index into a table of flags for a categorical), or a name in a
// fixed-width numpy string.
class MountingReader {
public:
    enum class Kind { kFlag, kCode, kUnicode, kBytes };

    MountingReader(Kind kind, Load load, py::ssize_t itemsize, std::vector<Flag> table)
        : kind_(kind), load_(load), itemsize_(itemsize), table_(std::move(table)) {
        if (kind_ == Kind::kUnicode || kind_ == Kind::kBytes) {
            // The names as numpy stores them, padded: most elements are one or the other.
            const std::size_t width = kind_ == Kind::kUnicode ? 4 : 1;
            for (const auto& [name, flag] :
                 {std::pair{calc::MountingName(calc::Mounting::SVIA), kSvia},
                  std::pair{calc::MountingName(calc::Mounting::FlipChip), kFlipChip}}) {
                std::string bytes(static_cast<std::size_t>(itemsize_), '\0');
                if (name.size() * width > bytes.size()) continue;
                for (std::size_t i = 0; i < name.size(); ++i) bytes[i * width] = name[i];
                stored_.push_back({std::move(bytes), flag});
            }
        }
    }

    Flag Read(const char* p) const {
        switch (kind_) {
            case Kind::kFlag:
                return *p != 0 ? kSvia : kFlipChip;
            case Kind::kCode: {
                const double code = r2mel_python::Read(load_, p);
                if (!(code >= 0 && code < static_cast<double>(table_.size()))) return kBadMounting;
                return table_[static_cast<std::size_t>(code)];
            }
            case Kind::kUnicode:
            case Kind::kBytes:
                for (const auto& [bytes, flag] : stored_) {
                    if (std::memcmp(p, bytes.data(), bytes.size()) == 0) return flag;
                }
                return Name(p);
        }
        return kBadMounting;
    }

private:
    // A fixed-width name, NUL-padded, as ASCII in any case.
    Flag Name(const char* p) const {
        char name[16];
        const py::ssize_t width = kind_ == Kind::kUnicode ? 4 : 1;
        const py::ssize_t length = itemsize_ / width;
        std::size_t used = 0;
        for (py::ssize_t i = 0; i < length; ++i) {
            std::uint32_t c = 0;
            std::memcpy(&c, p + i * width, static_cast<std::size_t>(width));
            if (c == 0) break;
            if (c > 0x7F || used == sizeof name) return kBadMounting;
            name[used++] = static_cast<char>(c);
        }
        return FlagNamed({name, used});
    }

    Kind kind_;
    Load load_;
    py::ssize_t itemsize_;
    std::vector<Flag> table_;
    std::vector<std::pair<std::string, Flag>> stored_;
};

// The mounting argument as an array and its reader: a name, an array of names, flags or
// codes, or (from the wrapper) a categorical's codes with the flag of each category.
struct MountingArgument {
    py::array array;
    std::optional<MountingReader> reader;
};

MountingArgument ReadMounting(const py::object& mounting, const py::object& categories) {
    using K = MountingReader::Kind;
    if (!categories.is_none()) {
        std::vector<Flag> table;
        for (py::handle category : categories) {
            table.push_back(py::isinstance<py::str>(category)
                                ? FlagNamed(category.cast<std::string>())
                                : kBadMounting);
        }
        const py::array codes = py::array::ensure(mounting);
        Load load;
        if (!codes || !LoadFor(codes.dtype(), load)) throw py::type_error("bad categorical codes");
        return {codes, MountingReader(K::kCode, load, 0, std::move(table))};
    }
    if (py::isinstance<py::str>(mounting)) {
        const Flag flag = FlagNamed(mounting.cast<std::string>());
        if (flag == kBadMounting) {
            throw py::value_error("unknown mounting " +
                                  runtime::QuotedText(mounting.cast<std::string>(), false) +
                                  ": \"svia\" or \"flipchip\"");
        }
        py::array_t<std::uint8_t> scalar(std::vector<py::ssize_t>{});
        *scalar.mutable_data() = flag;
        return {scalar, MountingReader(K::kFlag, Load::kUInt8, 1, {})};
    }
    py::array array = py::array::ensure(mounting);
    if (!array)
        throw py::type_error("mounting must be a name, or an array of names, flags or codes");
    const char kind = array.dtype().kind();
    Load load = Load::kUInt8;
    if (kind == 'b') return {array, MountingReader(K::kFlag, Load::kBool, 1, {})};
    if ((kind == 'i' || kind == 'u') && LoadFor(array.dtype(), load)) {
        return {array, MountingReader(K::kCode, load, 0, {kSvia, kFlipChip})};
    }
    if (kind == 'U') return {array, MountingReader(K::kUnicode, load, array.itemsize(), {})};
    if (kind == 'S') return {array, MountingReader(K::kBytes, load, array.itemsize(), {})};
    if (kind == 'O') {
        // Python objects need the GIL: read each once into a flag, a byte an element.
        const py::array objects = py::array::ensure(array, py::array::c_style);
        py::array_t<std::uint8_t> flags(
            std::vector<py::ssize_t>(objects.shape(), objects.shape() + objects.ndim()));
        auto* out = flags.mutable_data();
        const auto* in = static_cast<PyObject* const*>(objects.data());
        PyObject* last = nullptr;
        Flag last_flag = kBadMounting;
        for (py::ssize_t i = 0; i < objects.size(); ++i) {
            if (in[i] != last) {
                last = in[i];
                last_flag = kBadMounting;
                if (PyUnicode_Check(last)) {
                    Py_ssize_t size = 0;
                    if (const char* utf8 = PyUnicode_AsUTF8AndSize(last, &size)) {
                        last_flag = FlagNamed({utf8, static_cast<std::size_t>(size)});
                    } else {
                        PyErr_Clear();
                    }
                } else if (PyBool_Check(last)) {
                    last_flag = last == Py_True ? kSvia : kFlipChip;
                }
            }
            out[i] = last_flag;
        }
        return {flags, MountingReader(K::kCode, Load::kUInt8, 0, {kFlipChip, kSvia, kBadMounting})};
    }
    throw py::type_error("mounting must be a name, or an array of names, flags or codes");
}

// One numeric argument and what it may hide: its own dtype read as it stands, and the
// mask of missing elements (a masked array's, a pandas nullable column's), if any.
struct NumericArgument {
    py::array array;
    Load load;
};

NumericArgument ReadNumber(const py::object& value, const char* name) {
    const auto refuse = [&] {
        return py::type_error(std::string(name) + " must be a number or an array of numbers");
    };
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) throw refuse();
    py::array array = py::array::ensure(value);
    Load load;
    if (!array || !LoadFor(array.dtype(), load)) {
        // Another byte order, say: numpy makes the copy.
        array = py::array_t<double, py::array::forcecast>::ensure(value);
        if (!array) throw refuse();
        load = Load::kFloat64;
    }
    return {array, load};
}

// The element's text for a mounting that is not one, for the error.
std::string MountingText(const py::object& mounting, const Broadcast& all, std::size_t operand,
                         py::ssize_t flat) {
    if (py::isinstance<py::str>(mounting)) return mounting.cast<std::string>();
    py::object element = all.view(operand)[all.Unravel(flat)];
    if (py::isinstance<py::bytes>(element)) return element.cast<std::string>();
    return py::str(element).cast<std::string>();
}

}  // namespace

py::object Imax(const py::sequence& numbers, const py::sequence& masks, const py::object& mounting,
                const py::object& categories, const std::string& errors, bool limit) {
    if (errors != "raise" && errors != "nan") {
        throw py::value_error("errors must be \"raise\" or \"nan\", not " +
                              runtime::QuotedText(errors, false));
    }
    const bool raise = errors == "raise";
    std::vector<NumericArgument> arguments;
    std::vector<py::array> arrays;
    for (std::size_t i = 0; i < 6; ++i) {
        const calc::InputBox box = kArgumentOrder[i];
        arguments.push_back(ReadNumber(numbers[i], calc::FieldName(box).data()));
        arrays.push_back(arguments.back().array);
    }
    MountingArgument mount = ReadMounting(mounting, categories);
    arrays.push_back(mount.array);
    // Masks follow, one for each argument that has one.
    std::vector<std::size_t> masked;  // argument -> operand, or npos
    for (std::size_t i = 0; i < 6; ++i) {
        if (masks[i].is_none()) {
            masked.push_back(std::string::npos);
            continue;
        }
        masked.push_back(arrays.size());
        arrays.push_back(py::array_t<bool, py::array::forcecast>::ensure(masks[i]));
    }
    const Broadcast all(arrays);
    const bool scalar = all.shape().empty();
    py::array_t<double> result(all.shape());
    double* out = result.mutable_data();
    std::optional<py::array_t<std::int32_t>> error_numbers;
    std::int32_t* numbers_out = nullptr;
    if (!raise) {
        error_numbers.emplace(all.shape());
        numbers_out = error_numbers->mutable_data();
    }

    // The first failure, for raise mode.
    py::ssize_t failed_at = -1;
    calc::Evaluation failure;
    bool mounting_failure = false;
    std::size_t masked_failure = std::string::npos;

    Broadcast::Cursor cursor(all);
    const bool plain =
        std::ranges::all_of(arguments, [](const auto& a) { return a.load == Load::kFloat64; }) &&
        std::ranges::all_of(masked, [](std::size_t m) { return m == std::string::npos; }) &&
        mount.array.ndim() == 0 &&
        mount.reader->Read(static_cast<const char*>(mount.array.data())) != kBadMounting &&
        mount.array.dtype().kind() == 'u';
    const py::ssize_t size = all.size();
    const std::size_t operands = all.count();
    for (py::ssize_t start = 0; start < size && failed_at < 0;) {
        {
            py::gil_scoped_release release;
            const py::ssize_t chunk_end = std::min(size, start + kChunk);
            while (start < chunk_end && failed_at < 0) {
                // Along one row (or the chunk's part of it), each array by its own stride.
                const py::ssize_t count = std::min(cursor.left(), chunk_end - start);
                std::array<const char*, Broadcast::kMaxArrays> p{};
                std::array<py::ssize_t, Broadcast::kMaxArrays> step{};
                for (std::size_t a = 0; a < operands; ++a) {
                    p[a] = cursor.at(a);
                    step[a] = cursor.step(a);
                }
                // The common case, float64 throughout with one mounting, in a loop of its own.
                if (plain) {
                    const bool svia = *p[6] != 0;
                    py::ssize_t i = 0;
                    for (; i < count; ++i) {
                        double v[6];
                        for (std::size_t k = 0; k < 6; ++k) {
                            std::memcpy(&v[k], p[k] + i * step[k], sizeof(double));
                        }
                        double imax;
                        if (!calc::TryComputeImax({v[1], v[0], svia, v[2], v[3], v[4], v[5]}, imax))
                            [[unlikely]] {
                            break;
                        }
                        out[start + i] = limit ? calc::ComparableLimit(imax) : imax;
                        if (numbers_out) numbers_out[start + i] = 0;
                    }
                    if (i == count) {
                        cursor.Advance(count);
                        start += count;
                        continue;
                    }
                }
                for (py::ssize_t i = 0; i < count; ++i) {
                    const py::ssize_t flat = start + i;
                    double value[6];
                    std::size_t missing = std::string::npos;
                    for (std::size_t k = 0; k < 6; ++k) {
                        value[k] = Read(arguments[k].load, p[k] + i * step[k]);
                        if (masked[k] != std::string::npos &&
                            *(p[masked[k]] + i * step[masked[k]]) != 0) [[unlikely]] {
                            if (missing == std::string::npos) missing = k;
                            value[k] = std::numeric_limits<double>::quiet_NaN();
                        }
                    }
                    const Flag flag = mount.reader->Read(p[6] + i * step[6]);
                    const calc::StabilityInputs in{value[1], value[0], flag != kFlipChip, value[2],
                                                   value[3], value[4], value[5]};
                    if (double imax; flag != kBadMounting && calc::TryComputeImax(in, imax))
                        [[likely]] {
                        out[flat] = limit ? calc::ComparableLimit(imax) : imax;
                        if (numbers_out) numbers_out[flat] = 0;
                        continue;
                    }
                    // The same steps again, for the error and the step that raised it.
                    calc::Evaluation e = calc::EvaluateNumbers(in);
                    // The mounting is read at its step: an earlier step's error comes first.
                    const bool bad_mounting =
                        flag == kBadMounting && (e.ok() || e.reached > calc::Step::kMounting);

                    out[flat] = std::numeric_limits<double>::quiet_NaN();
                    if (numbers_out) {
                        numbers_out[flat] =
                            bad_mounting
                                ? runtime::Describe(runtime::ErrorKind::kTypeMismatch).number
                                : e.error->number();
                        continue;
                    }
                    failed_at = flat;
                    mounting_failure = bad_mounting;
                    if (!bad_mounting) {
                        failure = std::move(e);
                        const auto& source = failure.error->source();
                        if (missing != std::string::npos && source &&
                            source->name == calc::FieldName(kArgumentOrder[missing])) {
                            masked_failure = missing;
                        }
                    }
                    break;
                }
                cursor.Advance(count);
                start += count;
            }
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }

    if (failed_at >= 0) {
        py::object index = scalar ? py::object(py::tuple()) : py::object(all.Unravel(failed_at));
        if (mounting_failure) {
            runtime::RuntimeError error(runtime::ErrorKind::kTypeMismatch);
            error.set_source({std::string(calc::kMountingField), "SVIA / FlipChip",
                              MountingText(mounting, all, 6, failed_at)});
            RaiseCalculationError(calc::RecordOf(error, calc::Step::kMounting), index, error);
        }
        if (masked_failure != std::string::npos) {
            // A missing value is an empty box, not a number.
            runtime::RuntimeError error(runtime::ErrorKind::kTypeMismatch);
            const calc::InputBox box = kArgumentOrder[masked_failure];
            error.set_source(
                {std::string(calc::FieldName(box)), std::string(calc::BoxLabel(box)), "NA"});
            RaiseCalculationError(calc::RecordOf(error, failure.reached), index, error);
        }
        RaiseCalculationError(failure, index);
    }
    py::object values = scalar ? py::object(result[py::tuple()]) : py::object(result);
    if (raise) return values;
    py::object codes = scalar ? py::object((*error_numbers)[py::tuple()]) : *error_numbers;
    return py::make_tuple(values, codes);
}

py::object ImaxOfScalars(double cell, double N, double Rb, double beta, double Re, double Vce,
                         const std::string& mounting, bool limit) {
    const Flag flag = FlagNamed(mounting);
    if (flag == kBadMounting) {
        throw py::value_error("unknown mounting " + runtime::QuotedText(mounting, false) +
                              ": \"svia\" or \"flipchip\"");
    }
    const calc::Evaluation e = calc::EvaluateNumbers({N, cell, flag == kSvia, Rb, beta, Re, Vce});
    if (!e.ok()) RaiseCalculationError(e, py::tuple());
    return py::float_(limit ? calc::ComparableLimit(e.imax()) : e.imax());
}

}  // namespace r2mel_python
