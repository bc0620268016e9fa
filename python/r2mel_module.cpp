// SPDX-License-Identifier: GPL-3.0-or-later
// The r2mel Python module: the calculation of the window and of r2mel-cli, checked, over
// numpy arrays. Every number comes from calc's one evaluation of a design.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calc/error_record.h"
#include "calc/evaluate.h"
#include "calc/solve.h"
#include "calc/solve_text.h"
#include "runtime/conversion.h"
#include "runtime/errors.h"

namespace py = pybind11;

namespace {

// r2mel.RuntimeError, a subclass of ArithmeticError, created when the module loads.
PyObject* g_runtime_error = nullptr;

// Raises r2mel.RuntimeError with the record's fields as attributes, under the names the
// JSON gives them; `field` stays as the old name of `input`.
[[noreturn]] void RaiseRuntimeError(const runtime::RuntimeError& error, std::string_view step,
                                    py::object index, bool isolate) {
    // Builds the exception instance by hand rather than raising the type with a message, because
    // the attributes have to be set on the object before Python sees it. The instance is called
    // with the report text as its one argument, so str() of the exception gives that text.
    const calc::ErrorRecord record = calc::RecordOf(error, step);
    py::object instance =
        py::reinterpret_borrow<py::object>(g_runtime_error)(runtime::ReportText(error, isolate));
    // Fields that describe a source text become None when the record has no source, so Python code
    // can tell "no text involved" from an empty text.
    const auto text_or_none = [&](const std::string& text) -> py::object {
        return record.has_source() ? py::object(py::str(text)) : py::none();
    };
    instance.attr("number") = record.number;
    instance.attr("description") = record.description;
    instance.attr("step") = record.step;
    instance.attr("index") = std::move(index);
    instance.attr("input") = text_or_none(record.input);
    instance.attr("field") = text_or_none(record.input);
    instance.attr("box") = text_or_none(record.box);
    instance.attr("text") = text_or_none(record.text);
    // The order matters: the error indicator is set first, then the constructor of
    // error_already_set picks up that pending error and carries it through the C++ frames to
    // pybind11, which restores it for the caller.
    PyErr_SetObject(g_runtime_error, instance.ptr());
    throw py::error_already_set();
}

// Only for an evaluation that failed: it dereferences e.error without a test, so callers check
// e.ok() first. The step reported is the last one the evaluation reached.
[[noreturn]] void RaiseRuntimeError(const calc::Evaluation& e, py::object index, bool isolate) {
    RaiseRuntimeError(*e.error, calc::StepName(e.reached), std::move(index), isolate);
}

// A wrong type gives TypeError and an unknown name ValueError. Imax calls it once for a string or
// once per array element; Evaluate and Solve call it for their single mounting.
calc::Mounting MountingFrom(const py::handle& value) {
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error("mounting must be a string, \"svia\" or \"flipchip\"");
    }
    const auto name = value.cast<std::string>();
    const auto mounting = calc::MountingNamed(name);
    if (!mounting) {
        throw py::value_error("unknown mounting " + runtime::QuotedText(name, false) +
                              ": \"svia\" or \"flipchip\"");
    }
    return *mounting;
}

// One argument of imax as a float64 array view; a clear TypeError for what is not numeric.
py::array_t<double> NumericArgument(const py::handle& value, const char* name) {
    // Texts are refused before the conversion, since numpy would accept them and build an array of
    // characters from them.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) {
        throw py::type_error(std::string(name) + " must be a number or an array of numbers");
    }
    // ensure gives an empty handle and clears the Python error when the conversion fails, so the
    // test below must look at the handle before asking for its dtype.
    const py::array array = py::array::ensure(value);
    // The kinds let through are floating, signed, unsigned and bool. A list holding None becomes
    // an object array and is refused here, as are complex numbers and dates.
    if (!array || !(array.dtype().kind() == 'f' || array.dtype().kind() == 'i' ||
                    array.dtype().kind() == 'u' || array.dtype().kind() == 'b')) {
        throw py::type_error(std::string(name) + " must be a number or an array of numbers");
    }
    // forcecast lets integers become doubles even where that rounds: 2^53 + 1 arrives as
    // 9007199254740992. The result has to be float64, since Imax reads the elements as raw
    // doubles.
    return py::array_t<double, py::array::forcecast>::ensure(array);
}

// The arrays of an element-wise call, broadcast to one shape, walked in C order with their
// own strides (zero along broadcast axes), so that nothing is copied.
class Broadcast {
public:
    // numpy itself does the broadcasting. Assigning the result to a py::list accepts a list or a
    // tuple, whichever numpy returns.
    Broadcast(std::vector<py::array> arrays) : arrays_(std::move(arrays)) {
        py::module_ numpy = py::module_::import("numpy");
        py::list views;
        try {
            views = numpy.attr("broadcast_arrays")(*py::tuple(py::cast(arrays_)));
        } catch (py::error_already_set& e) {
            // Only a ValueError is taken to mean a shape mismatch and reworded; any other Python
            // error, such as a MemoryError, goes on unchanged.
            if (!e.matches(PyExc_ValueError)) throw;
            throw py::value_error("the arguments' shapes do not broadcast together: " +
                                  std::string(py::str(e.value())));
        }
        for (py::handle view : views) views_.push_back(py::reinterpret_borrow<py::array>(view));
        // After broadcasting all views share one shape, so the first stands for the rest. At least
        // one array is required, because front() is taken without a test.
        const py::array& first = views_.front();
        shape_.assign(first.shape(), first.shape() + first.ndim());
        // Starting from one makes the empty product right: a zero-dimensional call has one
        // element, shape (2, 3) has six, and any zero extent gives none.
        size_ = 1;
        for (py::ssize_t extent : shape_) size_ *= extent;
    }

    const std::vector<py::ssize_t>& shape() const { return shape_; }
    py::ssize_t size() const { return size_; }
    const py::array& view(std::size_t i) const { return views_[i]; }

    // Calls f(flat index, pointers to each array's element) for every element, N arrays.
    template <std::size_t N, typename F>
    void ForEach(F&& f) const {
        // N is fixed at compile time and must not exceed the number of arrays given to the
        // constructor, as views_ is indexed up to N - 1 unchecked.
        std::array<const char*, N> base{};
        for (std::size_t a = 0; a < N; ++a) base[a] = static_cast<const char*>(views_[a].data());
        const auto ndim = static_cast<py::ssize_t>(shape_.size());
        // An empty result must leave here: with a last axis of extent zero the row loop below
        // would advance by zero and never end.
        if (size_ == 0) return;
        // With no axes there is no last axis to step along, so the single element is handled on
        // its own.
        if (ndim == 0) {
            f(0, base);
            return;
        }
        // The last axis in a tight loop, each array stepping by its own stride (zero along
        // a broadcast axis); the outer axes counted as an index.
        const py::ssize_t inner = shape_[ndim - 1];
        std::array<py::ssize_t, N> step{};
        for (std::size_t a = 0; a < N; ++a) step[a] = views_[a].strides(ndim - 1);
        std::vector<py::ssize_t> index(ndim, 0);
        // One pass per row. For shape (2, 3) flat takes the values 0 and 3, and f sees 0 to 5 in C
        // order, the order in which the caller's result arrays are laid out.
        for (py::ssize_t flat = 0; flat < size_; flat += inner) {
            // Each row's start is worked out afresh from the base pointers and the outer index, so
            // the steps made inside the previous row need no undoing.
            std::array<const char*, N> row = base;
            for (std::size_t a = 0; a < N; ++a) {
                for (py::ssize_t d = 0; d < ndim - 1; ++d)
                    row[a] += index[d] * views_[a].strides(d);
            }
            for (py::ssize_t i = 0; i < inner; ++i) {
                f(flat + i, row);
                for (std::size_t a = 0; a < N; ++a) row[a] += step[a];
            }
            // Counts the outer axes like an odometer, the last of them fastest. For shape (2, 3,
            // 4) the index (0, 2) becomes (0, 3), which overflows to (0, 0) and carries to (1, 0).
            // With one axis the loop does not run, as there is a single row.
            for (py::ssize_t d = ndim - 2; d >= 0; --d) {
                if (++index[d] < shape_[d]) break;
                index[d] = 0;
            }
        }
    }

    // The index tuple of a flat position.
    py::tuple Unravel(py::ssize_t flat) const {
        py::tuple index(shape_.size());
        // The inverse of the flat numbering in ForEach, peeling off the last axis first. For shape
        // (2, 3), flat 4 gives 4 % 3 = 1, then 4 / 3 = 1 and 1 % 2 = 1, so the index is (1, 1).
        // Called only for a position that exists, so no extent is zero.
        for (auto d = static_cast<py::ssize_t>(shape_.size()); d-- > 0;) {
            index[d] = flat % shape_[d];
            flat /= shape_[d];
        }
        return index;
    }

private:
    std::vector<py::array> arrays_;
    // The broadcast views own references to their numpy arrays, which keeps the pointers used in
    // ForEach valid for as long as this object lives.
    std::vector<py::array> views_;
    std::vector<py::ssize_t> shape_;
    py::ssize_t size_ = 0;
};

// Turns the mounting into flags, broadcasts them with the six numbers and evaluates design by
// design. The shape of the answer depends on two things: errors chooses between values alone and a
// pair with error numbers, and all-scalar arguments give plain Python numbers in place of arrays.
py::object Imax(const py::object& cell, const py::object& N, const py::object& Rb,
                const py::object& beta, const py::object& Re, const py::object& Vce,
                const py::object& mounting, const std::string& errors) {
    // Checked before any argument is converted, so a misspelt mode is reported even when the data
    // are bad as well.
    if (errors != "raise" && errors != "nan") {
        throw py::value_error("errors must be \"raise\" or \"nan\", not " +
                              runtime::QuotedText(errors, false));
    }
    const bool raise = errors == "raise";
    // The mounting as one flag per element: 1 for SVIA.
    py::array_t<std::uint8_t> svia;
    if (py::isinstance<py::str>(mounting)) {
        // An empty shape makes a zero-dimensional array with one element, which broadcasts against
        // any other shape.
        svia = py::array_t<std::uint8_t>(std::vector<py::ssize_t>{});
        *svia.mutable_data() = MountingFrom(mounting) == calc::Mounting::SVIA;
    } else {
        const py::array names = py::array::ensure(mounting);
        if (!names) throw py::type_error("mounting must be a string or an array of strings");
        py::array_t<std::uint8_t> flags(
            std::vector<py::ssize_t>(names.shape(), names.shape() + names.ndim()));
        // ravel walks in C order, matching the freshly made flags array that is filled straight
        // through, and makes a zero-dimensional array one-dimensional so that tolist gives a list.
        // A bad name raises here whatever errors says: 'nan' covers failures of the calculation
        // only.
        const py::list flat = names.attr("ravel")().attr("tolist")();
        std::uint8_t* out = flags.mutable_data();
        for (py::handle name : flat) *out++ = MountingFrom(name) == calc::Mounting::SVIA;
        svia = flags;
    }

    // The positions here are the indices used in the lambda below: cell is 0, N is 1, and so on to
    // svia at 6. Changing the order means changing the lambda too.
    const Broadcast all({NumericArgument(cell, "cell"), NumericArgument(N, "N"),
                         NumericArgument(Rb, "Rb"), NumericArgument(beta, "beta"),
                         NumericArgument(Re, "Re"), NumericArgument(Vce, "Vce"), svia});
    // Both results are new C-ordered arrays of the broadcast shape, so the flat index from ForEach
    // addresses them directly, whatever the strides of the inputs.
    py::array_t<double> result(all.shape());
    py::array_t<int> numbers(all.shape());
    double* out = result.mutable_data();
    int* number_out = numbers.mutable_data();
    const bool scalar = all.shape().empty();

    all.ForEach<7>([&](py::ssize_t flat, const std::array<const char*, 7>& p) {
        const auto value = [&](int i) {
            double v;
            // memcpy makes no demand on alignment, which a view into a user's array need not meet,
            // for instance a field of a packed record.
            std::memcpy(&v, p[static_cast<std::size_t>(i)], sizeof v);
            return v;
        };
        // StabilityInputs takes N before cell, the reverse of the Python argument order, hence
        // value(1) ahead of value(0). The mounting flag is a single byte and is read directly.
        const calc::StabilityInputs in{value(1), value(0), *p[6] != 0, value(2),
                                       value(3), value(4), value(5)};
        const calc::Evaluation e = calc::EvaluateNumbers(in);
        if (e.ok()) {
            out[flat] = e.imax();
            number_out[flat] = 0;
            return;
        }
        // The throw leaves ForEach at once, so the element reported is the first failing one in C
        // order and the values computed so far are dropped. The index is a tuple, empty for a
        // scalar call.
        if (raise) RaiseRuntimeError(e, scalar ? py::tuple() : all.Unravel(flat), false);
        out[flat] = std::numeric_limits<double>::quiet_NaN();
        number_out[flat] = e.error->number();
    });
    // The result arrays of a scalar call have one element, which is unpacked so that the caller
    // gets a float and not a zero-dimensional array.
    if (scalar) {
        if (raise) return py::float_(*out);
        return py::make_tuple(py::float_(*out), py::int_(*number_out));
    }
    if (raise) return result;
    return py::make_tuple(result, numbers);
}

py::dict Evaluate(const py::dict& texts, const py::object& mounting) {
    // Declared before design so that it outlives it: the converted strings stay in place until the
    // function returns, even if design only refers to them.
    calc::InputMap<std::string> storage;
    calc::DesignTexts design;
    for (auto [key, value] : texts) {
        if (!py::isinstance<py::str>(key)) throw py::type_error("texts' keys must be field names");
        const auto name = key.cast<std::string>();
        const auto box = calc::InputNamed(name);
        // The name must also match the field's own spelling exactly, so a variant that InputNamed
        // might accept is refused and two different keys cannot fill the same box.
        if (!box || name != calc::FieldName(*box)) {
            throw py::key_error("unknown field " + runtime::QuotedText(name, false) +
                                " (fields: " + calc::FieldList(", ") + ")");
        }
        // Numbers are refused on purpose, since this function starts from text: {"Rb": "5"} is
        // accepted and {"Rb": 5} is a TypeError.
        if (!py::isinstance<py::str>(value)) {
            throw py::type_error("the text of " + name + " must be a str, as in the window's box");
        }
        storage[*box] = value.cast<std::string>();
        design[*box] = storage[*box];
    }
    design.mounting = MountingFrom(mounting);
    const calc::Evaluation e = calc::Evaluate(design);
    // A single design has no element index, so index is None here, unlike the empty tuple of a
    // scalar imax call.
    if (!e.ok()) RaiseRuntimeError(e, py::none(), true);
    py::dict inputs;
    // Reports the numbers the texts were converted to, taken from the evaluation, so a box left
    // out of texts shows up as well.
    for (calc::InputBox box : calc::kDisplayOrder) {
        inputs[py::str(std::string(calc::FieldName(box)))] = calc::InputValue(e.inputs, box);
    }
    inputs["mounting"] = std::string(calc::MountingName(design.mounting));
    py::dict steps;
    for (const calc::Quantity& q : calc::Quantities()) {
        if (q.kind == calc::QuantityKind::kIntermediate)
            steps[py::str(std::string(q.name))] = q.value(e);
    }
    // The key dT is present only when CellRise gives a result that holds a value; a caller has to
    // allow for its absence.
    if (const auto rise = calc::CellRise(e); rise && rise->value) steps["dT"] = *rise->value;
    py::dict out;
    out["result"] = calc::ResultText(e.imax());
    out["Imax"] = e.imax();
    out["inputs"] = inputs;
    out["steps"] = steps;
    return out;
}

std::string ResultText(double imax) {
    if (!std::isfinite(imax)) throw py::value_error("the result text needs a finite Imax");
    return calc::ResultText(imax);
}

// Defaults go through the text conversion, so they are kept in one form, the text, and no second
// numeric table has to agree with it.
double DefaultValue(calc::InputBox box) { return runtime::TextToDouble(calc::DefaultText(box)); }

py::dict Solve(const std::string& unknown_name, std::optional<double> cell, std::optional<double> N,
               std::optional<double> Rb, std::optional<double> beta, std::optional<double> Re,
               std::optional<double> Vce, const py::object& mounting, std::optional<double> at) {
    const auto unknown = calc::UnknownNamed(unknown_name);
    if (!unknown) {
        throw py::value_error("unknown must be " + calc::UnknownList() + ", not " +
                              runtime::QuotedText(unknown_name, false));
    }
    if (at && !calc::IsTargetCurrent(*at)) {
        throw py::value_error("at must be " + std::string(calc::kTargetCurrentRule));
    }
    // Picks the argument that belongs to the unknown, so that one test below serves all three
    // cases.
    const std::optional<double>& given = *unknown == calc::Unknown::Re   ? Re
                                         : *unknown == calc::Unknown::Rb ? Rb
                                                                         : Vce;
    // A value for the quantity being solved for would contradict the question, so it is refused
    // and not silently ignored.
    if (given) {
        throw py::value_error(
            calc::GivenAsWellMessage("solve", calc::FieldName(calc::BoxOf(*unknown))));
    }
    using calc::InputBox;
    // The unknown's own slot gets its default too, because the check above guarantees it was not
    // given: solving for Re passes the default Re to SolveInputs.
    calc::StabilityInputs in{
        N.value_or(DefaultValue(InputBox::N)),          cell.value_or(DefaultValue(InputBox::cell)),
        MountingFrom(mounting) == calc::Mounting::SVIA, Rb.value_or(DefaultValue(InputBox::Rb)),
        beta.value_or(DefaultValue(InputBox::beta)),    Re.value_or(DefaultValue(InputBox::Re)),
        Vce.value_or(DefaultValue(InputBox::Vce))};
    // NaN and infinities can arrive as ordinary Python floats; they are stopped here as a
    // ValueError before the solver runs.
    for (double value : {in.N, in.cell, in.Rb, in.beta, in.Re, in.Vce}) {
        if (!std::isfinite(value)) throw py::value_error("every input must be a finite number");
    }
    const calc::Solution solution = calc::SolveInputs(in, *unknown, at);
    // An error in solution.known is raised as a run-time error, whereas a solve that merely finds
    // no value returns normally, with value None and the status to tell why.
    if (!solution.known.ok()) RaiseRuntimeError(solution.known, py::none(), false);
    py::dict out;
    out["unknown"] = std::string(calc::FieldName(calc::BoxOf(*unknown)));
    out["status"] = std::string(calc::StatusName(solution.status));
    out["holds"] = solution.holds();
    out["value"] = solution.has_value() ? py::object(py::float_(solution.value)) : py::none();
    out["sentence"] = calc::SolutionSentence(solution, *unknown, at);
    return out;
}

}  // namespace

PYBIND11_MODULE(r2mel, m) {
    m.doc() =
        "R2MEL: the total collector current (mA) above which an array of ballasted HBT cells "
        "runs away thermally, with the checked arithmetic, the strict conversion and the "
        "solver of the R2MEL window and r2mel-cli.";

    // Created before the functions are registered, because they raise through this pointer. The
    // reference returned here is held for the life of the process; the module attribute takes one
    // of its own.
    g_runtime_error = PyErr_NewExceptionWithDoc(
        "r2mel.RuntimeError",
        "A run-time error of the calculation, as the window reports it. Attributes: number "
        "(5, 6, 11 or 13), description, step (the model step that failed), index (the "
        "element's index for imax), input, box and text (for a text that is not a number; "
        "field is the old name of input).",
        PyExc_ArithmeticError, nullptr);
    m.attr("RuntimeError") = py::handle(g_runtime_error);

    m.def("imax", &Imax, py::arg("cell"), py::arg("N"), py::arg("Rb"), py::arg("beta"),
          py::arg("Re"), py::arg("Vce"), py::arg("mounting") = "svia", py::arg("errors") = "raise",
          "The current limit Imax in mA (negative: stable at any current) for each design.\n\n"
          "cell (um^2), N (cells), Rb (ohm per cell), beta, Re (ohm per cell) and Vce (V) are "
          "numbers or arrays, broadcast as numpy does; mounting is 'svia' or 'flipchip' (any "
          "case) or an array of them. Each element is the model's result to the last bit.\n"
          "errors='raise' raises r2mel.RuntimeError at the first element that fails; "
          "errors='nan' gives NaN there and returns (values, error numbers), 0 where none.");
    m.def("evaluate", &Evaluate, py::arg("texts"), py::arg("mounting") = "svia",
          "The window's Calculate action on six texts: a dict keyed by field name (cell, N, "
          "Rb, beta, Re, Vce), the window's default text for a missing one. Returns a dict with "
          "'result' (the result box's text), 'Imax', 'inputs' and 'steps', or raises the "
          "r2mel.RuntimeError the window reports, naming the box.");
    m.def("result_text", &ResultText, py::arg("imax"),
          "The result box's text for Imax: '  ####.0', or ' SAFE' when negative.");
    // The None defaults reach Solve as empty optionals, which is how it tells an input left out
    // from one that was given.
    m.def("solve", &Solve, py::arg("unknown"), py::arg("cell") = py::none(),
          py::arg("N") = py::none(), py::arg("Rb") = py::none(), py::arg("beta") = py::none(),
          py::arg("Re") = py::none(), py::arg("Vce") = py::none(), py::arg("mounting") = "svia",
          py::arg("at") = py::none(),
          "The value of unknown ('Re', 'Rb' or 'Vce') at the edge of stability, or with at "
          "(mA) the value that puts the limit there; the other inputs default to the "
          "window's. Every answer is put back into the model first. Returns a dict: status, "
          "holds, value (None when there is none) and r2mel-cli's sentence.");

    // INPUTS is built from the same table calc uses and in display order, so Python code can list
    // the fields and their default texts without a copy of its own.
    py::list inputs;
    for (calc::InputBox box : calc::kDisplayOrder) {
        const calc::InputInfo& info = calc::Info(box);
        py::dict row;
        row["field"] = std::string(info.field);
        row["label"] = std::string(info.label);
        row["unit"] = std::string(info.unit);
        row["default"] = std::string(info.default_text);
        inputs.append(row);
    }
    m.attr("INPUTS") = inputs;
    m.attr("__version__") = R2MEL_VERSION;
    m.attr("__license__") = "GPL-3.0-or-later";
}
