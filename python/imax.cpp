// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel._r2mel.imax: calc's evaluation of each design of broadcast arrays, without the GIL,
// a chunk at a time so that Ctrl+C is honoured and other threads run.
#include "imax.h"

#include <algorithm>
#include <array>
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
#include "calc/stability.h"
#include "errors.h"
#include "numbers.h"
#include "runtime/errors.h"
#include "runtime/format.h"

namespace r2mel_python {

namespace {

// Elements between two checks for signals: a few milliseconds of work.
constexpr py::ssize_t kChunk = 1 << 16;
// Elements evaluated together: each input's block stays in the first-level cache.
constexpr py::ssize_t kBlock = 512;

// The arguments in the order the Python signature gives them.
constexpr calc::InputBox kArgumentOrder[] = {calc::InputBox::cell, calc::InputBox::N,
                                             calc::InputBox::Rb,   calc::InputBox::beta,
                                             calc::InputBox::Re,   calc::InputBox::Vce};
constexpr std::size_t kInputs = 6;

inline bool Finite(double x) { return std::fabs(x) <= std::numeric_limits<double>::max(); }

// calc's checked operations without a branch: a fault marks the design, which
// calc::EvaluateNumbers then evaluates again for its error. (A zero divisor of a finite
// dividend gives an infinity or NaN, so the quotient's check covers it.)
struct MarkingOps {
    bool bad = false;
    double Multiply(double a, double b) {
        const double r = a * b;
        bad |= !Finite(r);
        return r;
    }
    double Divide(double a, double b) {
        const double r = a / b;
        bad |= !Finite(r);
        return r;
    }
    double Subtract(double a, double b) {
        const double r = a - b;
        bad |= !Finite(r);
        return r;
    }
    double CheckFloatingPointFault(double result, double) {
        bad |= !Finite(result);
        return result;
    }
};

enum class Mountings { kFlipChip, kSvia, kEach };

// Each element's mounting for Mountings::kEach, as a double so that the whole block is of
// one width and is evaluated a vector at a time: 1 SVIA, 0 FlipChip, 2 none.
constexpr double kSviaFlag = 1;
constexpr double kNoFlag = 2;

// The model's steps (calc/stability.h, in calc::Evaluate's order) on a block of designs, each
// the same IEEE operations as calc::TryComputeImax's; ok[i] is 0 where that would fail.
template <Mountings kMountings, bool kLimit>
void EvaluateBlock(const std::array<const double*, kInputs>& in, const double* __restrict flags,
                   py::ssize_t count, double* __restrict out, double* __restrict ok) {
    const double* __restrict cell = in[0];
    const double* __restrict N = in[1];
    const double* __restrict Rb = in[2];
    const double* __restrict beta = in[3];
    const double* __restrict Re = in[4];
    const double* __restrict Vce = in[5];
    for (py::ssize_t i = 0; i < count; ++i) {
        MarkingOps ops;
        const bool finite = Finite(cell[i]) & Finite(N[i]) & Finite(Rb[i]) & Finite(beta[i]) &
                            Finite(Re[i]) & Finite(Vce[i]);
        double rth = calc::ThermalResistance(cell[i], N[i], ops);
        bool known = true;
        if constexpr (kMountings == Mountings::kEach) {
            // calc::ApplyMounting as a select: the product is finite where rth is.
            const double flipchip = ops.Multiply(rth, calc::detail::kFlipChipFactor);
            rth = flags[i] == kSviaFlag ? rth : flipchip;
            known = flags[i] != kNoFlag;
        } else {
            rth = calc::ApplyMounting(rth, kMountings == Mountings::kSvia, ops);
        }
        const double reff = calc::EffectiveEmitterResistance(Rb[i], beta[i], Re[i], ops);
        const double num = calc::Numerator(N[i], ops);
        const double den = calc::Denominator(Vce[i], rth, reff, ops);
        const double imax = ops.Divide(num, den);
        // calc::ComparableLimit's rule, inline here.
        out[i] = kLimit
                     ? (runtime::GreaterOrEqual(imax, 0) ? imax + 0.0
                                                         : std::numeric_limits<double>::infinity())
                     : imax;
        ok[i] = finite & known & !ops.bad ? 1.0 : 0.0;
    }
}

using BlockFunction = void (*)(const std::array<const double*, kInputs>&, const double*,
                               py::ssize_t, double*, double*);

BlockFunction BlockFor(Mountings mountings, bool limit) {
    switch (mountings) {
        case Mountings::kFlipChip:
            return limit ? EvaluateBlock<Mountings::kFlipChip, true>
                         : EvaluateBlock<Mountings::kFlipChip, false>;
        case Mountings::kSvia:
            return limit ? EvaluateBlock<Mountings::kSvia, true>
                         : EvaluateBlock<Mountings::kSvia, false>;
        case Mountings::kEach:
            break;
    }
    return limit ? EvaluateBlock<Mountings::kEach, true> : EvaluateBlock<Mountings::kEach, false>;
}

// A cheap test that is true wherever calc::Implausibility gives a reason (exactly so: a
// finite N above zero is whole when adding and taking away 2^52 gives it back, or when it is
// at least 2^52, where every double is).
inline bool MaybeImplausible(calc::InputBox box, double v) {
    constexpr double kTwo52 = 4503599627370496.0;
    switch (box) {
        case calc::InputBox::N:
            return !(v > 0 && (v >= kTwo52 || (v + kTwo52) - kTwo52 == v));
        case calc::InputBox::cell:
            return !(v > 0);
        default:
            return !(v >= 0);
    }
}

// How many of a block's designs with a result have a value of `box` that MaybeImplausible
// flags: one loop for each rule, so that each is a vector loop.
py::ssize_t CountFlagged(calc::InputBox box, const double* v, const double* ok, py::ssize_t count) {
    py::ssize_t flagged = 0;
    switch (box) {
        case calc::InputBox::N:
            for (py::ssize_t i = 0; i < count; ++i) {
                flagged += ok[i] != 0 && MaybeImplausible(calc::InputBox::N, v[i]);
            }
            break;
        case calc::InputBox::cell:
            for (py::ssize_t i = 0; i < count; ++i) {
                flagged += ok[i] != 0 && MaybeImplausible(calc::InputBox::cell, v[i]);
            }
            break;
        default:
            for (py::ssize_t i = 0; i < count; ++i) {
                flagged += ok[i] != 0 && MaybeImplausible(calc::InputBox::Vce, v[i]);
            }
            break;
    }
    return flagged;
}

// The designs of one input that no real design has, for its warning.
struct Implausible {
    py::ssize_t count = 0;
    py::ssize_t first = -1;
    double value = 0;

    void Add(py::ssize_t flat, double v) {
        ++count;
        if (first < 0 || flat < first) {
            first = flat;
            value = v;
        }
    }
};

// r2mel-cli's warning words for an input ("N is 2.5; a real array has ..."), with where the
// first such element is and how many more there are.
void WarnOf(const std::array<Implausible, kInputs>& found, bool scalar, const Broadcast& all,
            const py::object& labels, int stacklevel) {
    for (calc::InputBox box : calc::kDisplayOrder) {
        const auto k = static_cast<std::size_t>(
            std::find(std::begin(kArgumentOrder), std::end(kArgumentOrder), box) -
            std::begin(kArgumentOrder));
        const Implausible& f = found[k];
        if (f.count == 0) continue;
        const std::string_view why = calc::Implausibility(box, f.value);
        if (why.empty()) continue;
        std::string message = std::string(calc::FieldName(box)) + " is ";
        runtime::AppendShortestText(message, f.value);
        if (!scalar) {
            message += " at element " + ElementName(all.Unravel(f.first), labels);
            if (f.count > 1) {
                message += " and " + std::to_string(f.count - 1) + " more element" +
                           (f.count > 2 ? "s" : "");
            }
        }
        message += "; " + std::string(why);
        Warn(message, stacklevel);
    }
}

}  // namespace

py::object Imax(const py::sequence& numbers, const py::sequence& masks, const py::object& mounting,
                const py::object& mounting_mask, const py::object& categories,
                const std::string& errors, bool limit, const py::object& labels, int stacklevel) {
    if (errors != "raise" && errors != "nan") {
        throw py::value_error("errors must be \"raise\" or \"nan\", not " +
                              runtime::QuotedText(errors, false));
    }
    const bool raise = errors == "raise";
    std::vector<NumberArgument> arguments;
    std::vector<py::array> arrays;
    for (std::size_t k = 0; k < kInputs; ++k) {
        arguments.push_back(ReadNumbers(numbers[k], masks[k], calc::FieldName(kArgumentOrder[k])));
        arrays.push_back(arguments.back().values);
    }
    const MountingArgument mount = ReadMounting(mounting, mounting_mask, categories);
    arrays.push_back(mount.array);
    constexpr std::size_t kMountingOperand = kInputs;
    // Masks follow, one for each argument that has one.
    std::array<std::size_t, kInputs + 1> masked{};  // argument -> operand, or npos
    for (std::size_t k = 0; k <= kInputs; ++k) {
        const py::object& mask = k < kInputs ? arguments[k].mask : mount.mask;
        masked[k] = std::string::npos;
        if (mask.is_none()) continue;
        masked[k] = arrays.size();
        arrays.push_back(py::reinterpret_borrow<py::array>(mask));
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
    std::size_t failed_input = std::string::npos;  // whose conversion failed
    std::array<Implausible, kInputs> implausible{};

    const bool one_mounting = mount.scalar && *mount.scalar != kBadMounting &&
                              masked[kMountingOperand] == std::string::npos;
    const Mountings mountings = !one_mounting            ? Mountings::kEach
                                : *mount.scalar == kSvia ? Mountings::kSvia
                                                         : Mountings::kFlipChip;
    const BlockFunction evaluate_block = BlockFor(mountings, limit);

    Broadcast::Cursor cursor(all);
    const py::ssize_t size = all.size();
    const std::size_t operands = all.count();
    // Each input's block where it is not already float64 side by side.
    std::vector<double> buffers(kInputs * kBlock);
    std::array<std::uint8_t, kBlock> read{};  // each element's Flag
    std::array<double, kBlock> flags{};
    std::array<double, kBlock> ok{};
    for (py::ssize_t start = 0; start < size && failed_at < 0;) {
        {
            py::gil_scoped_release release;
            const py::ssize_t chunk_end = std::min(size, start + kChunk);
            while (start < chunk_end && failed_at < 0) {
                // Along one row (or the chunk's part of it), each array by its own stride.
                const py::ssize_t count = std::min({cursor.left(), chunk_end - start, kBlock});
                std::array<const char*, Broadcast::kMaxArrays> p{};
                std::array<py::ssize_t, Broadcast::kMaxArrays> step{};
                for (std::size_t a = 0; a < operands; ++a) {
                    p[a] = cursor.at(a);
                    step[a] = cursor.step(a);
                }
                std::array<const double*, kInputs> in{};
                for (std::size_t k = 0; k < kInputs; ++k) {
                    if (arguments[k].load == Load::kFloat64 &&
                        step[k] == static_cast<py::ssize_t>(sizeof(double))) {
                        in[k] = reinterpret_cast<const double*>(p[k]);
                        continue;
                    }
                    double* buffer = buffers.data() + k * kBlock;
                    if (step[k] == 0) {
                        std::fill_n(buffer, count, Read(arguments[k].load, p[k]));
                    } else {
                        for (py::ssize_t i = 0; i < count; ++i) {
                            buffer[i] = Read(arguments[k].load, p[k] + i * step[k]);
                        }
                    }
                    in[k] = buffer;
                }
                if (mountings == Mountings::kEach) {
                    mount.reader->ReadRow(p[kMountingOperand], step[kMountingOperand], count,
                                          read.data());
                    if (const std::size_t m = masked[kMountingOperand]; m != std::string::npos) {
                        for (py::ssize_t i = 0; i < count; ++i) {
                            if (p[m][i * step[m]] != 0) read[i] = kBadMounting;
                        }
                    }
                    for (py::ssize_t i = 0; i < count; ++i) {
                        flags[i] = read[i] == kSvia       ? kSviaFlag
                                   : read[i] == kFlipChip ? 0
                                                          : kNoFlag;
                    }
                }
                evaluate_block(in, flags.data(), count, out + start, ok.data());
                for (std::size_t k = 0; k < kInputs; ++k) {
                    if (const std::size_t m = masked[k]; m != std::string::npos) {
                        for (py::ssize_t i = 0; i < count; ++i) {
                            if (p[m][i * step[m]] != 0) ok[i] = 0;
                        }
                    }
                }
                if (numbers_out) std::fill_n(numbers_out + start, count, 0);
                // What r2mel-cli would warn of, in the designs that have a result.
                for (std::size_t k = 0; k < kInputs; ++k) {
                    const calc::InputBox box = kArgumentOrder[k];
                    if (CountFlagged(box, in[k], ok.data(), count) == 0) [[likely]]
                        continue;
                    for (py::ssize_t i = 0; i < count; ++i) {
                        if (ok[i] != 0 && !calc::Implausibility(box, in[k][i]).empty()) {
                            implausible[k].Add(start + i, in[k][i]);
                        }
                    }
                }
                // The designs that fail, or may: the evaluation's own steps again, for the error.
                for (py::ssize_t i = 0; i < count; ++i) {
                    if (ok[i] != 0) [[likely]]
                        continue;
                    const py::ssize_t flat = start + i;
                    double value[kInputs];
                    for (std::size_t k = 0; k < kInputs; ++k) {
                        value[k] = in[k][i];
                        if (masked[k] != std::string::npos &&
                            *(p[masked[k]] + i * step[masked[k]]) != 0) {
                            value[k] = std::numeric_limits<double>::quiet_NaN();
                        }
                    }
                    const Flag flag = mountings == Mountings::kEach   ? Flag(read[i])
                                      : mountings == Mountings::kSvia ? kSvia
                                                                      : kFlipChip;
                    const calc::StabilityInputs inputs{value[1], value[0], flag != kFlipChip,
                                                       value[2], value[3], value[4],
                                                       value[5]};
                    calc::Evaluation e = calc::EvaluateNumbers(inputs);
                    for (std::size_t k = 0; k < kInputs; ++k) {
                        const calc::InputBox box = kArgumentOrder[k];
                        if (e.reached > calc::ConversionStep(box) &&
                            !calc::Implausibility(box, value[k]).empty()) {
                            implausible[k].Add(flat, value[k]);
                        }
                    }
                    // The mounting is read at its step: an earlier step's error comes first.
                    const bool bad_mounting =
                        flag == kBadMounting && (e.ok() || e.reached > calc::Step::kMounting);
                    if (e.ok() && !bad_mounting) {  // cannot be: the block found a fault
                        out[flat] = limit ? calc::ComparableLimit(e.imax()) : e.imax();
                        continue;
                    }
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
                        if (const auto& source = failure.error->source()) {
                            for (std::size_t k = 0; k < kInputs; ++k) {
                                if (source->name == calc::FieldName(kArgumentOrder[k])) {
                                    failed_input = k;
                                }
                            }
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

    WarnOf(implausible, scalar, all, labels, stacklevel);
    if (failed_at >= 0) {
        const py::tuple position = all.Unravel(failed_at);
        const py::object index = scalar ? py::object(py::tuple()) : py::object(position);
        if (mounting_failure) {
            runtime::RuntimeError error(runtime::ErrorKind::kTypeMismatch);
            error.set_source({std::string(calc::kMountingField), "SVIA / FlipChip",
                              MountingText(mount, position)});
            RaiseCalculationError(calc::RecordOf(error, calc::Step::kMounting), index, error,
                                  labels);
        }
        if (failed_input != std::string::npos) {
            // The user's own value where the number says less: "NA" for a missing one, an
            // int's digits.
            const NumberArgument& argument = arguments[failed_input];
            std::optional<std::string> text;
            if (!argument.original.is_none()) {
                const auto original = py::reinterpret_borrow<py::array>(argument.original);
                text = ElementText(original[ArgumentIndex(position, original)]);
            } else if (!argument.mask.is_none()) {
                const auto mask = py::reinterpret_borrow<py::array>(argument.mask);
                if (py::cast<bool>(mask[ArgumentIndex(position, mask)])) text = "NA";
            }
            if (text) {
                const runtime::RuntimeError error = WithText(*failure.error, *text);
                RaiseCalculationError(calc::RecordOf(error, failure.reached), index, error, labels);
            }
        }
        RaiseCalculationError(failure, index, labels);
    }
    py::object values = scalar ? py::object(result[py::tuple()]) : py::object(result);
    if (raise) return values;
    py::object codes = scalar ? py::object((*error_numbers)[py::tuple()]) : *error_numbers;
    return py::make_tuple(values, codes);
}

py::object ImaxOfScalars(py::handle cell, py::handle N, py::handle Rb, py::handle beta,
                         py::handle Re, py::handle Vce, py::handle mounting, bool limit) {
    double v[kInputs];
    const py::handle given[kInputs] = {cell, N, Rb, beta, Re, Vce};
    for (std::size_t k = 0; k < kInputs; ++k) {
        if (!PlainNumber(given[k].ptr(), v[k])) {
            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        }
    }
    Flag flag;
    if (!PlainMounting(mounting.ptr(), flag)) {
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    const calc::StabilityInputs inputs{v[1], v[0], flag != kFlipChip, v[2], v[3], v[4], v[5]};
    double imax = 0;
    const bool computed = flag != kBadMounting && calc::TryComputeImax(inputs, imax);
    bool plausible = true;
    for (std::size_t k = 0; k < kInputs; ++k) {
        plausible = plausible && !MaybeImplausible(kArgumentOrder[k], v[k]);
    }
    if (computed && plausible) [[likely]]
        return py::float_(limit ? calc::ComparableLimit(imax) : imax);
    // A warning or an error: the general path says it as for an array.
    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
}

}  // namespace r2mel_python
