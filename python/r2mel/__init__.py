# SPDX-License-Identifier: GPL-3.0-or-later
"""R2MEL: the total collector current (mA) above which an array of ballasted HBT cells runs
away thermally, with the checked arithmetic, the strict conversion and the solver of the
R2MEL window and r2mel-cli, over numpy arrays and pandas columns.

imax() is the model's own result (negative: stable at any current); limit() is the same
with +inf where the array never runs away, for comparing and sorting. A value no box could
hold (an infinity, NaN, a missing value) is a CalculationError, never a result.

Reading r2mel-cli's CSV output back bit for bit with pandas takes
pd.read_csv(path, float_precision="round_trip").
"""
from __future__ import annotations

import importlib
import warnings
from decimal import Decimal
from fractions import Fraction
from typing import (TYPE_CHECKING, Any, Literal, Mapping, Optional, Protocol, Sequence,
                    TypedDict, Union, cast, overload)

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    # pandas has no types of its own here (pandas-stubs gives them): a Series is then Any.
    from pandas import Series  # type: ignore[import]

from . import _r2mel

__version__: str = _r2mel.__version__
__license__ = "GPL-3.0-or-later"
__all__ = ["CalculationError", "R2melWarning", "INPUTS", "InputInfo", "Evaluation", "Solution",
           "Solutions", "imax", "limit", "evaluate", "result_text", "solve", "array", "array_solve",
           "ArrayWarning", "ARRAY_INPUTS", "ARRAY_MAX_CELLS", "Real", "Reals", "Numbers",
           "MountingValue", "Mounting", "SeriesLike"]


class InputInfo(TypedDict):
    field: str  # the model's name, and the CSV column's ("cell")
    label: str  # the label of its box in the window ("Cell Size")
    unit: str  # "µm²"; empty for a count or a ratio
    default: str  # the text its box starts with ("270")


class Evaluation(TypedDict):
    result: str  # the result box's text
    Imax: float
    inputs: dict[str, Union[float, str]]
    steps: dict[str, float]


class Solution(TypedDict):
    unknown: str
    status: str  # "holds", "stable_without_ballast", "negative_limit_above_target", ...
    holds: bool
    value: Optional[float]
    sentence: str


class Solutions(TypedDict):
    """solve() over arrays: each field an array of the broadcast shape (NaN for no value)."""
    unknown: str
    status: npt.NDArray[np.object_]
    holds: npt.NDArray[np.bool_]
    value: npt.NDArray[np.float64]
    sentence: npt.NDArray[np.object_]


# What the functions take as a number: a real number of any kind (mypy cannot tell a bool
# from an int; the functions refuse it), or arrays of them.
Real = Union[float, np.floating[Any], np.integer[Any], Fraction, Decimal]
Reals = Union[npt.NDArray[np.floating[Any]], npt.NDArray[np.integer[Any]], Sequence[Real],
              Sequence[Sequence[Real]]]


class SeriesLike(Protocol):
    """A pandas Series, as the types see it."""
    @property
    def index(self) -> Any: ...
    @property
    def iloc(self) -> Any: ...


Numbers = Union[Real, Reals, SeriesLike, None]
# With a Series, its numbers and lists beside it (not numpy arrays, which the types could
# then not tell from a Series while pandas has no types of its own).
_WithSeries = Union[Real, Sequence[Real], SeriesLike, None]
# A mounting: a name ("svia", "flipchip", any case), a flag (True: SVIA) or a code (0 SVIA,
# 1 FlipChip); or an array, a list or a Series of them.
MountingValue = Union[str, bytes, int, np.bool_, np.integer[Any]]
Mounting = Union[MountingValue, npt.NDArray[Any], Sequence[Optional[MountingValue]], SeriesLike,
                 None]
_MountingWithSeries = Union[MountingValue, Sequence[Optional[MountingValue]], SeriesLike, None]
_Floats = npt.NDArray[np.float64]
_Codes = npt.NDArray[np.int32]


class _Model(Protocol):
    """imax() and limit() as the types see them: scalars give a float, arrays a float64 array,
    a Series a Series; errors="nan" the values and the error numbers. Each input by its own
    name or all in lower case (at run time, in any case)."""
    @overload
    def __call__(self, cell: Optional[Real] = ..., N: Optional[Real] = ...,  # type: ignore[misc]
                 Rb: Optional[Real] = ..., beta: Optional[Real] = ..., Re: Optional[Real] = ...,
                 Vce: Optional[Real] = ..., mounting: Optional[MountingValue] = ..., *,
                 errors: Literal["raise"] = ..., n: Optional[Real] = ...,
                 rb: Optional[Real] = ..., re: Optional[Real] = ...,
                 vce: Optional[Real] = ...) -> float: ...
    @overload
    def __call__(self, cell: Optional[Real] = ..., N: Optional[Real] = ...,  # type: ignore[misc]
                 Rb: Optional[Real] = ..., beta: Optional[Real] = ..., Re: Optional[Real] = ...,
                 Vce: Optional[Real] = ..., mounting: Optional[MountingValue] = ..., *,
                 errors: Literal["nan"], n: Optional[Real] = ..., rb: Optional[Real] = ...,
                 re: Optional[Real] = ..., vce: Optional[Real] = ...) -> tuple[float, int]: ...
    @overload
    def __call__(self, cell: Union[Real, Reals, None] = ..., N: Union[Real, Reals, None] = ...,
                 Rb: Union[Real, Reals, None] = ..., beta: Union[Real, Reals, None] = ...,
                 Re: Union[Real, Reals, None] = ..., Vce: Union[Real, Reals, None] = ...,
                 mounting: Union[MountingValue, npt.NDArray[Any],
                                 Sequence[Optional[MountingValue]], None] = ..., *,
                 errors: Literal["raise"] = ..., n: Union[Real, Reals, None] = ...,
                 rb: Union[Real, Reals, None] = ..., re: Union[Real, Reals, None] = ...,
                 vce: Union[Real, Reals, None] = ...) -> _Floats: ...
    @overload
    def __call__(self, cell: Union[Real, Reals, None] = ..., N: Union[Real, Reals, None] = ...,
                 Rb: Union[Real, Reals, None] = ..., beta: Union[Real, Reals, None] = ...,
                 Re: Union[Real, Reals, None] = ..., Vce: Union[Real, Reals, None] = ...,
                 mounting: Union[MountingValue, npt.NDArray[Any],
                                 Sequence[Optional[MountingValue]], None] = ..., *,
                 errors: Literal["nan"], n: Union[Real, Reals, None] = ...,
                 rb: Union[Real, Reals, None] = ..., re: Union[Real, Reals, None] = ...,
                 vce: Union[Real, Reals, None] = ...) -> tuple[_Floats, _Codes]: ...
    @overload
    def __call__(self, cell: _WithSeries = ..., N: _WithSeries = ..., Rb: _WithSeries = ...,
                 beta: _WithSeries = ..., Re: _WithSeries = ..., Vce: _WithSeries = ...,
                 mounting: _MountingWithSeries = ..., *, errors: Literal["raise"] = ...,
                 n: _WithSeries = ..., rb: _WithSeries = ..., re: _WithSeries = ...,
                 vce: _WithSeries = ...) -> Series: ...
    @overload
    def __call__(self, cell: _WithSeries = ..., N: _WithSeries = ..., Rb: _WithSeries = ...,
                 beta: _WithSeries = ..., Re: _WithSeries = ..., Vce: _WithSeries = ...,
                 mounting: _MountingWithSeries = ..., *, errors: Literal["nan"],
                 n: _WithSeries = ..., rb: _WithSeries = ..., re: _WithSeries = ...,
                 vce: _WithSeries = ...) -> tuple[Series, Series]: ...


from ._r2mel import CalculationError as CalculationError
from ._r2mel import R2melWarning as R2melWarning

# The old name, kept for code written against it; not exported by "import *", where it would
# hide Python's own RuntimeError.
RuntimeError = CalculationError

INPUTS: list[InputInfo] = cast("list[InputInfo]", _r2mel.INPUTS)

_FIELDS = ("cell", "N", "Rb", "beta", "Re", "Vce")  # the order of the arguments
_DEFAULT: dict[str, float] = {row["field"]: float(row["default"]) for row in INPUTS}
_BY_LOWER = {name.lower(): name for name in (*_FIELDS, "mounting")}
# The default mounting, a str of its own, so that a mounting given twice is seen.
_SVIA = "".join(("s", "via"))


def _canonical(name: str, error: type[Exception] = TypeError) -> str:
    found = _BY_LOWER.get(name.lower())
    if found is None:
        raise error(f"unknown input {name!r}: one of {', '.join(_FIELDS)} or mounting, "
                    "in any case")
    return found


def _is_pandas(value: object) -> bool:
    return type(value).__module__.partition(".")[0] == "pandas"


def _numbers(value: Any) -> tuple[Any, Any]:
    """The array and its mask of missing elements (or None), without copying either."""
    if isinstance(value, np.ma.MaskedArray):
        mask: Any = getattr(value, "mask")
        return value.data, None if mask is np.ma.nomask else mask
    if _is_pandas(value) and hasattr(value, "dtype"):
        array = getattr(value, "array", value)
        data, mask = getattr(array, "_data", None), getattr(array, "_mask", None)
        if isinstance(data, np.ndarray) and isinstance(mask, np.ndarray):
            return data, mask  # a nullable column: its values and where it is NA
        if str(getattr(value, "dtype", "")) == "category":
            return np.asarray(value), None
        return value.to_numpy(copy=False), None
    return value, None


def _mounting(value: Any) -> tuple[Any, Any, Any]:
    """The mounting argument, its missing elements, and for a categorical the categories its
    codes index."""
    if _is_pandas(value) and str(getattr(value, "dtype", "")) == "category":
        return value.cat.codes.to_numpy(copy=False), None, list(value.cat.categories)
    data, mask = _numbers(value)
    return data, mask, None


def _labels(values: tuple[Any, ...]) -> Any:
    """The index of the Series among the arguments (all must have the same), or None."""
    series = [v for v in values if _is_pandas(v) and hasattr(v, "index") and np.ndim(v) == 1]
    if not series:
        return None
    index = series[0].index
    for other in series[1:]:
        if not other.index.equals(index):
            raise ValueError("the Series' indexes differ: align them first, as with "
                             "a, b = a.align(b)")
    return index


def _series(values: Any, index: Any, name: str) -> Any:
    pandas = importlib.import_module("pandas")
    return pandas.Series(values, index=index, name=name)


def _arrays(inputs: dict[str, Any], mounting: Any, errors: str, limit: bool) -> Any:
    index = _labels((*inputs.values(), mounting))
    numbers, masks = zip(*(_numbers(inputs[name]) for name in _FIELDS))
    mounting_values, mounting_mask, categories = _mounting(mounting)
    # Warnings name the line that called imax or limit: three frames up from here.
    result = _r2mel.imax(numbers, masks, mounting_values, mounting_mask, categories, errors,
                         limit, index, 4)
    if index is None:
        return result
    name = "limit" if limit else "Imax"
    if errors == "raise":
        return _series(result, index, name)
    values, error_numbers = result
    return _series(values, index, name), _series(error_numbers, index, "error")


def _given(given: dict[str, Any], names: dict[str, Any], mounting: Any,
           unset: dict[str, Any]) -> Any:
    """The inputs with those named in any case put in their places (each once), None as not
    given; the mounting returned."""
    mounting_by = "mounting" if mounting is not _SVIA else None
    for name, value in names.items():
        canonical = _canonical(name)
        if canonical == "mounting":
            if mounting_by is not None:
                raise TypeError(f"mounting is given twice, as {mounting_by} and {name}")
            mounting, mounting_by = value, name
        elif given[canonical] is not unset[canonical]:
            raise TypeError(f"{canonical} is given twice, as {canonical} and {name}")
        else:
            given[canonical] = value
    return _SVIA if mounting is None else mounting


def _run(given: dict[str, Any], names: dict[str, Any], mounting: Any, errors: str,
         limit: bool) -> Any:
    mounting = _given(given, names, mounting, _DEFAULT)
    for name in _FIELDS:
        if given[name] is None:
            given[name] = _DEFAULT[name]
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    if errors == "raise":
        one = _scalars(given["cell"], given["N"], given["Rb"], given["beta"], given["Re"],
                       given["Vce"], mounting, limit)
        if one is not NotImplemented:
            return one
    return _arrays(given, mounting, errors, limit)


_scalars: Any = _r2mel.imax_of_scalars  # one design of plain numbers, or NotImplemented


def _imax(cell: Any = _DEFAULT["cell"], N: Any = _DEFAULT["N"],
         Rb: Any = _DEFAULT["Rb"], beta: Any = _DEFAULT["beta"],
         Re: Any = _DEFAULT["Re"], Vce: Any = _DEFAULT["Vce"],
         mounting: Any = _SVIA, *, errors: Literal["raise", "nan"] = "raise",
         **names: Any) -> Any:
    """The current limit Imax in mA (negative: stable at any current) for each design.

    cell (µm²), N (cells), Rb (Ω per cell), beta, Re (Ω per cell) and Vce (V) are real
    numbers (int, float, numpy's, Fraction, Decimal), numpy arrays of integers or floats,
    masked arrays, lists or pandas Series, broadcast as numpy does; one left out (or None)
    takes the window's default, and each may be named in any case (n=8, vce=5). Never a
    bool, a text (r2mel.evaluate reads a box's text), a complex number, a date or a
    duration: TypeError. mounting is "svia" or "flipchip" in any case, a flag (True: SVIA),
    a code (0 SVIA, 1 FlipChip), or an array or Series of them or a categorical. Each
    element is the model's result to the last bit; Series in give a Series out, with their
    (equal) index.

    errors="raise" raises CalculationError at the first element that fails, naming it (a
    Series' element by its label); errors="nan" gives NaN there and returns (values, error
    numbers), 0 where none. An infinity fails as a box that cannot hold it would (6), NaN or
    a missing value (None in a list, NA, a masked element) as 13, and so does a mounting
    that is none. An input no real design has (a cell size not above zero, a cell count that
    is not whole) is computed all the same, with the R2melWarning r2mel-cli prints.
    """
    if not names and errors == "raise":
        one = _scalars(cell, N, Rb, beta, Re, Vce, mounting, False)  # one design: no numpy
        if one is not NotImplemented:
            return one
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    return _run(given, names, mounting, errors, False)


def _limit(cell: Any = _DEFAULT["cell"], N: Any = _DEFAULT["N"],
          Rb: Any = _DEFAULT["Rb"], beta: Any = _DEFAULT["beta"],
          Re: Any = _DEFAULT["Re"], Vce: Any = _DEFAULT["Vce"],
          mounting: Any = _SVIA, *, errors: Literal["raise", "nan"] = "raise",
          **names: Any) -> Any:
    """The limit a designer compares: imax() where the array has one (a zero limit is +0.0),
    +inf where it never runs away (" SAFE"). So min(), sorting and "limit > operating
    current" are right without knowing the model's sign. Arguments as for imax()."""
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    return _run(given, names, mounting, errors, True)


def _public(function: Any, name: str) -> _Model:
    function.__name__ = function.__qualname__ = name
    return cast(_Model, function)


imax = _public(_imax, "imax")
limit = _public(_limit, "limit")


def evaluate(texts: Mapping[str, object],
             mounting: Optional[MountingValue] = None) -> Evaluation:
    """The window's Calculate action on a design: a mapping (a dict, a pandas row) from the
    inputs' names in any case to the texts of their boxes, converted as the box converts
    them, or to real numbers (each the text that gives it back exactly; an infinity fails
    as 6, NaN, None or NA as 13). A missing input takes the window's default text; a
    "mounting" key may give the mounting (not as well as the argument). The returned
    "inputs" can be passed back in. Raises the CalculationError the window reports, naming
    the box, and warns as r2mel-cli does."""
    boxes: dict[str, object] = {}
    given: Any = mounting
    mounting_by = None if mounting is None else "the mounting argument"
    for key, value in texts.items():
        name = _canonical(str(key), KeyError)
        if name == "mounting":
            if mounting_by is not None:
                raise TypeError(f"the mounting is given twice, as {mounting_by} and {key!r}")
            given, mounting_by = value, repr(key)
        elif name in boxes:
            raise TypeError(f"{name} is given twice")
        else:
            boxes[name] = value
    return cast(Evaluation, _r2mel.evaluate(boxes, "svia" if given is None else given, 2))


@overload
def result_text(imax: Optional[Real]) -> str: ...
@overload
def result_text(imax: Reals) -> npt.NDArray[np.object_]: ...
@overload
def result_text(imax: SeriesLike) -> Series: ...
def result_text(imax: Any) -> Any:
    """The result box's text for Imax: "  ####.0", or " SAFE" when negative or +inf (as
    limit() gives it); "" for NaN or a missing value, as r2mel-cli's batch leaves a failed
    row's result. For an array or Series, one text each."""
    if not _is_pandas(imax) and np.ndim(imax) == 0 and not isinstance(imax, np.ndarray):
        return _r2mel.result_text(imax)
    values, mask, _ = _r2mel.numbers(*_numbers(imax), "imax")
    texts = np.frompyfunc(_r2mel.result_text, 1, 1)(values)
    if mask is not None:
        texts[np.asarray(mask, dtype=bool)] = ""
    if _is_pandas(imax):
        return _series(texts, imax.index, "result")
    return texts


def _elements(value: Any, name: str) -> Any:
    """The user's elements of an argument by the rule, an object array: numbers, their own
    objects where they were objects, and NA where missing."""
    values, mask, original = _r2mel.numbers(*_numbers(value), name)
    elements = np.asarray(values if original is None else original, dtype=object)
    if mask is not None:
        elements = np.where(np.asarray(mask, dtype=bool), cast(Any, _r2mel.NA), elements)
    return elements


_Unknown = Literal["Re", "Rb", "Vce", "re", "rb", "vce", "RE", "RB", "VCE"]


@overload
def solve(unknown: _Unknown, cell: Optional[Real] = ..., N: Optional[Real] = ...,  # type: ignore[misc]
          Rb: Optional[Real] = ..., beta: Optional[Real] = ..., Re: Optional[Real] = ...,
          Vce: Optional[Real] = ..., mounting: Optional[MountingValue] = ...,
          at: Optional[Real] = ..., *, n: Optional[Real] = ..., rb: Optional[Real] = ...,
          re: Optional[Real] = ..., vce: Optional[Real] = ...) -> Solution: ...
@overload
def solve(unknown: _Unknown, cell: Numbers = ..., N: Numbers = ..., Rb: Numbers = ...,
          beta: Numbers = ..., Re: Numbers = ..., Vce: Numbers = ..., mounting: Mounting = ...,
          at: Numbers = ..., *, n: Numbers = ..., rb: Numbers = ..., re: Numbers = ...,
          vce: Numbers = ...) -> Solutions: ...
def solve(unknown: str, cell: Any = None, N: Any = None, Rb: Any = None, beta: Any = None,
          Re: Any = None, Vce: Any = None, mounting: Any = None, at: Any = None,
          **names: Any) -> Any:
    """The value of unknown ("Re", "Rb" or "Vce", any case) at the edge of stability, or with
    at (mA) the value that puts the limit there; the other inputs default to the window's
    and may be named in any case, each taken as imax takes it. Every answer is put back into
    the model first. Returns a Solution: status, holds, value (None when there is none) and
    r2mel-cli's sentence; with arrays, a dict of arrays of them, broadcast, and an error
    names its element."""
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    unset = dict.fromkeys(_FIELDS)
    mounting = _given(given, names, _SVIA if mounting is None else mounting, unset)
    present = {k: v for k, v in given.items() if v is not None}
    arguments = (*present.values(), mounting, at)
    if all(np.ndim(v) == 0 and not _is_pandas(v) and not isinstance(v, np.ndarray)
           for v in arguments):
        return _r2mel.solve(unknown, present, mounting, at, 2)
    labels = _labels(arguments)
    keys = list(present)
    mountings = np.asarray(mounting, dtype=object)  # the user's names, flags or codes
    if _is_pandas(mounting) and hasattr(mounting, "isna"):
        mountings[np.asarray(mounting.isna(), dtype=bool)] = _r2mel.NA
    shaped = np.broadcast_arrays(*(_elements(present[k], k) for k in keys), mountings,
                                 _elements(np.nan if at is None else at, "at"))
    shape = shaped[0].shape
    status = np.empty(shape, dtype=object)
    holds = np.empty(shape, dtype=bool)
    value = np.empty(shape)
    sentence = np.empty(shape, dtype=object)
    for index in np.ndindex(shape):
        point = {k: a[index] for k, a in zip(keys, shaped)}
        target = None if at is None else shaped[-1][index]
        try:
            one = _r2mel.solve(unknown, point, shaped[-2][index], target, 2)
        except CalculationError as error:
            raise _r2mel.locate(error, index, labels) from None
        status[index], holds[index], sentence[index] = one["status"], one["holds"], one["sentence"]
        value[index] = np.nan if one["value"] is None else one["value"]
    canonical = {"re": "Re", "rb": "Rb", "vce": "Vce"}.get(unknown.lower(), unknown)
    return {"unknown": canonical, "status": status, "holds": holds, "value": value,
            "sentence": sentence}


class ArrayWarning(R2melWarning):
    """A state the array analysis reports that no device may be in: a junction hotter than
    any III-V transistor survives, or a current past the drive's runaway limit."""


def array(rows: int, columns: int, *, pitch: Optional[tuple[float, float]] = None,
          emitter: Optional[tuple[float, float]] = None, stripes: Optional[int] = None,
          substrate: Optional[float] = None, material: Optional[str] = None,
          conductivity: Optional[float] = None,
          extra_rth: Optional[float] = None, bump_rth: Optional[float] = None,
          alpha: Optional[float] = None, base_temperature: Optional[float] = None,
          source_resistance: Optional[float] = None,
          spread: Optional[dict[tuple[int, int], float]] = None, Vce: Optional[float] = None,
          beta: Optional[float] = None, Re: Optional[float] = None, Rb: Optional[float] = None,
          drive: Optional[str] = None, tj_max: Optional[float] = None,
          density: Optional[float] = None, specific_heat: Optional[float] = None,
          pulse: Optional[float] = None, duty: Optional[float] = None,
          at: Optional[float] = None) -> dict[str, Any]:
    given = dict(drive=drive, tj_max=tj_max, pitch=pitch, emitter=emitter, stripes=stripes, substrate=substrate,
                 material=material, conductivity=conductivity, extra_rth=extra_rth, bump_rth=bump_rth, alpha=alpha,
                 base_temperature=base_temperature, source_resistance=source_resistance,
                 spread=spread, Vce=Vce, beta=beta, Re=Re, Rb=Rb, density=density,
                 specific_heat=specific_heat, pulse=pulse, duty=duty)
    report = _r2mel.array(rows, columns, given, at)
    for key in ("matrix",):
        report[key] = np.array(report[key], dtype=float)
    for name in ("runaway", "collapse"):
        report[name]["pattern"] = np.array(report[name]["pattern"], dtype=float)
    if "at" in report:
        for key in ("currents_mA", "rise_K"):
            report["at"][key] = np.array(report["at"][key], dtype=float)
    pulsed = report.get("pulsed")
    if pulsed is not None:
        pulsed["peak_matrix"] = np.array(pulsed["peak_matrix"], dtype=float)
        for name in ("runaway", "collapse"):
            pulsed[name]["pattern"] = np.array(pulsed[name]["pattern"], dtype=float)
        if pulsed["at"] is not None:
            for key in ("currents_mA", "rise_K"):
                pulsed["at"][key] = np.array(pulsed["at"][key], dtype=float)
    for text in report["warnings"]:
        warnings.warn(text, ArrayWarning, stacklevel=2)
    return report


def array_solve(unknown: str, rows: int, columns: int, *, at: float,
                pitch: Optional[tuple[float, float]] = None,
                emitter: Optional[tuple[float, float]] = None, stripes: Optional[int] = None,
                substrate: Optional[float] = None, material: Optional[str] = None,
                conductivity: Optional[float] = None,
                extra_rth: Optional[float] = None, bump_rth: Optional[float] = None,
                alpha: Optional[float] = None, base_temperature: Optional[float] = None,
                source_resistance: Optional[float] = None,
                spread: Optional[dict[tuple[int, int], float]] = None,
                Vce: Optional[float] = None, beta: Optional[float] = None,
                Re: Optional[float] = None, Rb: Optional[float] = None,
                drive: Optional[str] = None, tj_max: Optional[float] = None) -> dict[str, Any]:
    """The value of unknown ("Re", "Rb", "Vce", "pitch-x" or "pitch-y") that puts the
    layout's limit (the lowest of its drive's limits and, with tj_max, the junction's) at
    `at` mA, as r2mel-cli --array ... --solve prints it: "value" (None when no value holds),
    "status" (holds, already_holds, unreachable, failed), "holds", "sentence", and "report",
    the analysis at the value as r2mel.array returns it. The other keywords are r2mel.array's."""
    given = dict(drive=drive, tj_max=tj_max, pitch=pitch, emitter=emitter, stripes=stripes,
                 substrate=substrate, material=material, conductivity=conductivity,
                 extra_rth=extra_rth, bump_rth=bump_rth, alpha=alpha, base_temperature=base_temperature,
                 source_resistance=source_resistance, spread=spread, Vce=Vce, beta=beta, Re=Re,
                 Rb=Rb)
    return _r2mel.array_solve(unknown, rows, columns, given, at)


def zth(rows: int, columns: int, *, times: Optional[npt.ArrayLike] = None,
        pitch: Optional[tuple[float, float]] = None,
        emitter: Optional[tuple[float, float]] = None, stripes: Optional[int] = None,
        substrate: Optional[float] = None, material: Optional[str] = None,
        conductivity: Optional[float] = None,
        extra_rth: Optional[float] = None, density: Optional[float] = None,
        specific_heat: Optional[float] = None) -> dict[str, Any]:
    """The layout's thermal impedance Z(t), as r2mel-cli --array ... --zth writes it: the
    mean rise over cell r1c1 per watt switched on at time 0 over itself and over each cell
    at another offset (K/W), at `times` (seconds, ascending; default 100 log-spaced from
    1 ns to 10 s). The layout's keywords are r2mel.array's.

    Returns {"times_s": numpy array, "names": ["r1c1-r1c1", "r1c1-r1c2", ...],
    "K_per_W": numpy array, one row per name}."""
    given = dict(pitch=pitch, emitter=emitter, stripes=stripes, substrate=substrate,
                 material=material, conductivity=conductivity, extra_rth=extra_rth, density=density,
                 specific_heat=specific_heat)
    # None: the C++ side's own times, those of --zth to the last bit.
    listed = [] if times is None else [float(t) for t in np.ravel(np.asarray(times))]
    if times is not None and not listed:
        raise ValueError("times must hold at least one time (None: those of --zth)")
    out = _r2mel.zth(rows, columns, given, listed)
    out["times_s"] = np.array(out["times_s"], dtype=float)
    out["K_per_W"] = np.array(out["K_per_W"], dtype=float).reshape(len(out["names"]), -1)
    return out


# Each input of the array's table, for the docstring: its keyword, meaning, unit and default.
ARRAY_INPUTS: list[dict[str, Any]] = _r2mel.ARRAY_INPUTS
# The most cells array() analyses: the work grows as the cube of the cells.
ARRAY_MAX_CELLS: int = _r2mel.ARRAY_MAX_CELLS


def _array_doc() -> str:
    lines = []
    for row in ARRAY_INPUTS:
        if row["keyword"] in ("rows, columns", "at"):
            continue
        unit = f", {row['unit']}" if row["unit"] else ""
        default = f" (default {row['default_text']})" if row["default_text"] else ""
        lines.append(f"    {row['keyword']}: {row['meaning']}{unit}{default}")
    return (
        "The analysis of an array's layout, as r2mel-cli --array gives it: rows x columns of\n"
        "cells; every other input left out (or None) takes its default:\n"
        + "\n".join(lines) + "\n"
        "spread is {(row, column): relative I_S}, rows and columns from 1; pitch and emitter\n"
        "are (x, y) and (width, length) pairs.\n"
        "at (mA): the total current at which to give every cell's current and rise.\n\n"
        "Returns the report r2mel-cli --array --json prints, as a dict: \"inputs\", \"cells\",\n"
        "\"names\", \"matrix\" (K/W, a numpy array), \"runaway\" and \"collapse\" (each\n"
        "\"status\" found, none or failed, \"mA\" or None with \"why\", \"kind\" fold or\n"
        "symmetry-breaking, \"cells\" the current goes to, \"mirror_cells\", \"pattern\" the\n"
        "unstable mode as numpy, \"hottest\" just below the limit), with at \"at\" (\"currents_mA\",\n"
        "\"rise_K\" as numpy, \"hottest\", \"past_runaway\"), and \"warnings\", each also issued\n"
        "as an ArrayWarning. A design no array has is a ValueError naming its keyword; a limit\n"
        "the search did not find, or at past the collapse, is a ValueError too. Numbers are\n"
        "taken as imax takes them (never a bool, a text, a complex number or a date).\n\n"
        f"At most {ARRAY_MAX_CELLS} cells (20 x 20 takes about half a minute; the work grows as\n"
        "the cube of the cells): more is a ValueError naming the size. The analysis runs\n"
        "without the GIL, and Ctrl+C stops the call within milliseconds.")


array.__doc__ = _array_doc()
