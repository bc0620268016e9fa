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
from typing import Any, Literal, Mapping, Optional, TypedDict, Union, cast, overload

import numpy as np
import numpy.typing as npt

from . import _r2mel

__version__: str = _r2mel.__version__
__license__ = "GPL-3.0-or-later"
__all__ = ["CalculationError", "INPUTS", "InputInfo", "Evaluation", "Solution", "imax", "limit",
           "evaluate", "result_text", "solve", "array", "array_solve", "ArrayWarning",
           "ARRAY_INPUTS"]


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


CalculationError: type[_r2mel.CalculationError] = _r2mel.CalculationError
# The old name, kept for code written against it; not exported by "import *", where it would
# hide Python's own RuntimeError.
RuntimeError = CalculationError

INPUTS: list[InputInfo] = cast("list[InputInfo]", _r2mel.INPUTS)

_FIELDS = ("cell", "N", "Rb", "beta", "Re", "Vce")  # the order of the arguments
_DEFAULT: dict[str, float] = {row["field"]: float(row["default"]) for row in INPUTS}
_BY_LOWER = {name.lower(): name for name in (*_FIELDS, "mounting")}

Numbers = npt.ArrayLike
Mounting = Any  # a name, or an array (or Series) of names, flags (True: SVIA) or codes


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
    if _is_pandas(value):
        array = getattr(value, "array", value)
        data, mask = getattr(array, "_data", None), getattr(array, "_mask", None)
        if isinstance(data, np.ndarray) and isinstance(mask, np.ndarray):
            return data, mask  # a nullable column: its values and where it is NA
        return value.to_numpy(copy=False), None
    return value, None


def _mounting(value: Any) -> tuple[Any, Any]:
    """The mounting argument, and for a categorical the categories its codes index."""
    if _is_pandas(value):
        if str(getattr(value, "dtype", "")) == "category":
            return value.cat.codes.to_numpy(copy=False), list(value.cat.categories)
        return value.to_numpy(copy=False), None
    return value, None


def _arrays(inputs: dict[str, Any], mounting: Any, errors: str, limit: bool) -> Any:
    series = [v for v in (*inputs.values(), mounting) if _is_pandas(v) and hasattr(v, "index")]
    index = None
    if series:
        index = series[0].index
        for other in series[1:]:
            if not other.index.equals(index):
                raise ValueError("the Series' indexes differ: align them first, as with "
                                 "a, b = a.align(b)")
    numbers, masks = zip(*(_numbers(inputs[name]) for name in _FIELDS))
    mounting_values, categories = _mounting(mounting)
    result = _r2mel.imax(numbers, masks, mounting_values, categories, errors, limit)
    if index is None:
        return result
    pandas = importlib.import_module("pandas")
    name = "limit" if limit else "Imax"
    if errors == "raise":
        return pandas.Series(result, index=index, name=name)
    values, error_numbers = result
    return (pandas.Series(values, index=index, name=name),
            pandas.Series(error_numbers, index=index, name="error"))


def _run(given: dict[str, Any], names: dict[str, Any], mounting: Any, errors: str,
         limit: bool) -> Any:
    for name, value in names.items():
        canonical = _canonical(name)
        if canonical == "mounting":
            mounting = value
        elif given[canonical] is not _DEFAULT[canonical]:
            raise TypeError(f"{canonical} is given twice, as {canonical} and {name}")
        else:
            given[canonical] = value
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    if (errors == "raise" and type(mounting) is str and
            all(type(given[name]) in _PLAIN for name in _FIELDS)):
        return _scalars(given["cell"], given["N"], given["Rb"], given["beta"], given["Re"],
                        given["Vce"], mounting, limit)
    return _arrays(given, mounting, errors, limit)


_PLAIN = frozenset((float, int))
_scalars: Any = _r2mel.imax_of_scalars  # called once the types are checked


@overload
def imax(cell: Numbers = ..., N: Numbers = ..., Rb: Numbers = ..., beta: Numbers = ...,
         Re: Numbers = ..., Vce: Numbers = ..., mounting: Mounting = ..., *,
         errors: Literal["raise"] = ..., **names: Any) -> Any: ...
@overload
def imax(cell: Numbers = ..., N: Numbers = ..., Rb: Numbers = ..., beta: Numbers = ...,
         Re: Numbers = ..., Vce: Numbers = ..., mounting: Mounting = ..., *,
         errors: Literal["nan"], **names: Any) -> tuple[Any, Any]: ...
def imax(cell: Numbers = _DEFAULT["cell"], N: Numbers = _DEFAULT["N"],
         Rb: Numbers = _DEFAULT["Rb"], beta: Numbers = _DEFAULT["beta"],
         Re: Numbers = _DEFAULT["Re"], Vce: Numbers = _DEFAULT["Vce"],
         mounting: Mounting = "svia", *, errors: Literal["raise", "nan"] = "raise",
         **names: Any) -> Any:
    """The current limit Imax in mA (negative: stable at any current) for each design.

    cell (µm²), N (cells), Rb (Ω per cell), beta, Re (Ω per cell) and Vce (V) are numbers,
    numpy arrays of any numeric dtype, masked arrays or pandas Series, broadcast as numpy
    does; a missing one takes the window's default, and each may be named in any case
    (n=8, vce=5). mounting is "svia" or "flipchip" in any case, or an array or Series of
    names, flags (True: SVIA), codes (0 SVIA, 1 FlipChip) or a categorical of names. Each
    element is the model's result to the last bit; Series in give a Series out, with their
    (equal) index.

    errors="raise" raises CalculationError at the first element that fails, naming it;
    errors="nan" gives NaN there and returns (values, error numbers), 0 where none. An
    infinity, NaN or a missing value fails as a box that cannot hold it would (6 or 13), and
    so does a mounting that is none (13).
    """
    if (not names and errors == "raise" and type(mounting) is str and type(cell) in _PLAIN and
            type(N) in _PLAIN and type(Rb) in _PLAIN and type(beta) in _PLAIN and
            type(Re) in _PLAIN and type(Vce) in _PLAIN):
        return _scalars(cell, N, Rb, beta, Re, Vce, mounting, False)  # one design: no numpy
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    return _run(given, names, mounting, errors, False)


@overload
def limit(cell: Numbers = ..., N: Numbers = ..., Rb: Numbers = ..., beta: Numbers = ...,
          Re: Numbers = ..., Vce: Numbers = ..., mounting: Mounting = ..., *,
          errors: Literal["raise"] = ..., **names: Any) -> Any: ...
@overload
def limit(cell: Numbers = ..., N: Numbers = ..., Rb: Numbers = ..., beta: Numbers = ...,
          Re: Numbers = ..., Vce: Numbers = ..., mounting: Mounting = ..., *,
          errors: Literal["nan"], **names: Any) -> tuple[Any, Any]: ...
def limit(cell: Numbers = _DEFAULT["cell"], N: Numbers = _DEFAULT["N"],
          Rb: Numbers = _DEFAULT["Rb"], beta: Numbers = _DEFAULT["beta"],
          Re: Numbers = _DEFAULT["Re"], Vce: Numbers = _DEFAULT["Vce"],
          mounting: Mounting = "svia", *, errors: Literal["raise", "nan"] = "raise",
          **names: Any) -> Any:
    """The limit a designer compares: imax() where the array has one (a zero limit is +0.0),
    +inf where it never runs away (" SAFE"). So min(), sorting and "limit > operating
    current" are right without knowing the model's sign. Arguments as for imax()."""
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    return _run(given, names, mounting, errors, True)


def _text(value: object) -> str:
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("a box holds a text or a number, not a truth value")
    if isinstance(value, (float, np.floating)):
        return repr(float(value))  # the shortest text that gives the same double back
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    return "" if value is None else str(value)


def evaluate(texts: Mapping[str, object], mounting: Optional[str] = None) -> Evaluation:
    """The window's Calculate action on a design: a mapping (a dict, a pandas row) from the
    inputs' names in any case to the texts of their boxes, or to numbers (written as their
    shortest exact text). A missing input takes the window's default text; a "mounting" key
    may give the mounting. The returned "inputs" can be passed back in. Raises the
    CalculationError the window reports, naming the box."""
    boxes: dict[str, str] = {}
    for key, value in texts.items():
        name = _canonical(str(key), KeyError)
        if name == "mounting":
            if mounting is not None and mounting.lower() != str(value).lower():
                raise TypeError("the mounting is given twice, differently")
            mounting = str(value)
        elif name in boxes:
            raise TypeError(f"{name} is given twice")
        else:
            boxes[name] = _text(value)
    return cast(Evaluation, _r2mel.evaluate(boxes, "svia" if mounting is None else mounting))


def result_text(imax: Any) -> Any:
    """The result box's text for Imax: "  ####.0", or " SAFE" when negative; for an array
    or Series, one text each."""
    if np.ndim(imax) == 0 and not _is_pandas(imax):
        return _r2mel.result_text(float(imax))
    texts = np.frompyfunc(lambda v: _r2mel.result_text(float(v)), 1, 1)(np.asarray(imax))
    if _is_pandas(imax):
        pandas = importlib.import_module("pandas")
        return pandas.Series(texts, index=imax.index, name="result")
    return texts


def solve(unknown: str, cell: Optional[Numbers] = None, N: Optional[Numbers] = None,
          Rb: Optional[Numbers] = None, beta: Optional[Numbers] = None,
          Re: Optional[Numbers] = None, Vce: Optional[Numbers] = None, mounting: str = "svia",
          at: Optional[Numbers] = None, **names: Any) -> Any:
    """The value of unknown ("Re", "Rb" or "Vce", any case) at the edge of stability, or with
    at (mA) the value that puts the limit there; the other inputs default to the window's
    and may be named in any case. Every answer is put back into the model first. Returns a
    Solution: status, holds, value (None when there is none) and r2mel-cli's sentence; with
    arrays, a dict of arrays of them, broadcast."""
    given = {"cell": cell, "N": N, "Rb": Rb, "beta": beta, "Re": Re, "Vce": Vce}
    for name, value in names.items():
        canonical = _canonical(name)
        if canonical == "mounting":
            mounting = value
        elif given[canonical] is not None:
            raise TypeError(f"{canonical} is given twice, as {canonical} and {name}")
        else:
            given[canonical] = value
    present = {k: v for k, v in given.items() if v is not None}
    if all(np.ndim(v) == 0 for v in present.values()) and (at is None or np.ndim(at) == 0):
        return _r2mel.solve(unknown, {k: float(np.asarray(v)) for k, v in present.items()},
                            mounting, None if at is None else float(np.asarray(at)))
    keys = list(present)
    shaped = np.broadcast_arrays(*(np.asarray(present[k], dtype=float) for k in keys),
                                 np.asarray(np.nan if at is None else at, dtype=float))
    shape = shaped[0].shape
    status = np.empty(shape, dtype=object)
    holds = np.empty(shape, dtype=bool)
    value = np.empty(shape)
    sentence = np.empty(shape, dtype=object)
    for index in np.ndindex(shape):
        point = {k: float(a[index]) for k, a in zip(keys, shaped)}
        target = None if at is None else float(shaped[-1][index])
        one = _r2mel.solve(unknown, point, mounting, target)
        status[index], holds[index], sentence[index] = one["status"], one["holds"], one["sentence"]
        value[index] = np.nan if one["value"] is None else one["value"]
    canonical = {"re": "Re", "rb": "Rb", "vce": "Vce"}.get(unknown.lower(), unknown)
    return {"unknown": canonical, "status": status, "holds": holds, "value": value,
            "sentence": sentence}


class ArrayWarning(UserWarning):
    """A state the array analysis reports that no device may be in: a junction hotter than
    any III-V transistor survives, or a current past the drive's runaway limit."""


def array(rows: int, columns: int, *, pitch: Optional[tuple[float, float]] = None,
          emitter: Optional[tuple[float, float]] = None, stripes: Optional[int] = None,
          substrate: Optional[float] = None, conductivity: Optional[float] = None,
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
                 conductivity=conductivity, extra_rth=extra_rth, bump_rth=bump_rth, alpha=alpha,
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
                substrate: Optional[float] = None, conductivity: Optional[float] = None,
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
                 substrate=substrate, conductivity=conductivity, extra_rth=extra_rth,
                 bump_rth=bump_rth, alpha=alpha, base_temperature=base_temperature,
                 source_resistance=source_resistance, spread=spread, Vce=Vce, beta=beta, Re=Re,
                 Rb=Rb)
    return _r2mel.array_solve(unknown, rows, columns, given, at)


def zth(rows: int, columns: int, *, times: Optional[npt.ArrayLike] = None,
        pitch: Optional[tuple[float, float]] = None,
        emitter: Optional[tuple[float, float]] = None, stripes: Optional[int] = None,
        substrate: Optional[float] = None, conductivity: Optional[float] = None,
        extra_rth: Optional[float] = None, density: Optional[float] = None,
        specific_heat: Optional[float] = None) -> dict[str, Any]:
    """The layout's thermal impedance Z(t), as r2mel-cli --array ... --zth writes it: the
    mean rise over cell r1c1 per watt switched on at time 0 over itself and over each cell
    at another offset (K/W), at `times` (seconds, ascending; default 100 log-spaced from
    1 ns to 10 s). The layout's keywords are r2mel.array's.

    Returns {"times_s": numpy array, "names": ["r1c1-r1c1", "r1c1-r1c2", ...],
    "K_per_W": numpy array, one row per name}."""
    given = dict(pitch=pitch, emitter=emitter, stripes=stripes, substrate=substrate,
                 conductivity=conductivity, extra_rth=extra_rth, density=density,
                 specific_heat=specific_heat)
    # None: the C++ side's own times, those of --zth to the last bit.
    listed = [] if times is None else [float(t) for t in np.ravel(np.asarray(times))]
    out = _r2mel.zth(rows, columns, given, listed)
    out["times_s"] = np.array(out["times_s"], dtype=float)
    out["K_per_W"] = np.array(out["K_per_W"], dtype=float).reshape(len(out["names"]), -1)
    return out


# Each input of the array's table, for the docstring: its keyword, meaning, unit and default.
ARRAY_INPUTS: list[dict[str, Any]] = _r2mel.ARRAY_INPUTS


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
        "the search did not find, or at past the collapse, is a ValueError too.")


array.__doc__ = _array_doc()
