# SPDX-License-Identifier: GPL-3.0-or-later
"""R2MEL: the current limit of ballasted HBT arrays, checked, over numpy arrays."""
from typing import Literal, Mapping, Optional, Sequence, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

ArrayLike = Union[float, int, Sequence[float], npt.NDArray[np.floating], npt.NDArray[np.integer]]
Mounting = Union[str, Sequence[str], npt.NDArray[np.str_]]


class RuntimeError(ArithmeticError):
    """A run-time error of the calculation, as the window reports it."""
    number: int  # 5 invalid operation, 6 overflow, 11 division by zero, 13 type mismatch
    description: str
    step: str  # the model step that failed ("thermal resistance", "converting beta", ...)
    index: Optional[tuple[int, ...]]  # the failing element's index, for imax
    field: Optional[str]  # for a text that is not a number: its input ("beta")
    box: Optional[str]  # ... the label of its box ("β")
    text: Optional[str]  # ... and the text


class InputInfo(TypedDict):
    field: str
    label: str
    unit: str
    default: str


INPUTS: list[InputInfo]


@overload
def imax(cell: float, N: float, Rb: float, beta: float, Re: float, Vce: float,
         mounting: str = "svia", errors: Literal["raise"] = "raise") -> float: ...
@overload
def imax(cell: ArrayLike, N: ArrayLike, Rb: ArrayLike, beta: ArrayLike, Re: ArrayLike,
         Vce: ArrayLike, mounting: Mounting = "svia",
         errors: Literal["raise"] = "raise") -> npt.NDArray[np.float64]: ...
@overload
def imax(cell: ArrayLike, N: ArrayLike, Rb: ArrayLike, beta: ArrayLike, Re: ArrayLike,
         Vce: ArrayLike, mounting: Mounting = "svia", *,
         errors: Literal["nan"]) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]]: ...
def imax(cell, N, Rb, beta, Re, Vce, mounting="svia", errors="raise"):
    """The current limit Imax in mA (negative: stable at any current) for each design.

    cell (um^2), N (cells), Rb (ohm per cell), beta, Re (ohm per cell), Vce (V): numbers or
    arrays, broadcast as numpy does. mounting: "svia" or "flipchip" (any case), or an array
    of them. Each element is the model's result to the last bit. errors="raise" raises
    r2mel.RuntimeError at the first failing element; errors="nan" puts NaN there and returns
    (values, error numbers), 0 where there is none.
    """


class Evaluation(TypedDict):
    result: str
    Imax: float
    inputs: dict[str, Union[float, str]]
    steps: dict[str, float]


def evaluate(texts: Mapping[str, str], mounting: str = "svia") -> Evaluation:
    """The window's Calculate action on the six box texts (keyed by field name; a missing one
    takes the window's default). Raises the r2mel.RuntimeError the window reports."""


def result_text(imax: float) -> str:
    """The result box's text: "  ####.0", or " SAFE" when imax is negative."""


class Solution(TypedDict):
    unknown: str
    status: str  # "holds", "stable_without_ballast", "negative_limit_above_target", ...
    holds: bool
    value: Optional[float]
    sentence: str


def solve(unknown: Literal["Re", "Rb", "Vce", "re", "rb", "vce"], cell: Optional[float] = None,
          N: Optional[float] = None, Rb: Optional[float] = None, beta: Optional[float] = None,
          Re: Optional[float] = None, Vce: Optional[float] = None, mounting: str = "svia",
          at: Optional[float] = None) -> Solution:
    """The value of unknown at the edge of stability, or with at (mA) the value that puts the
    limit there, checked in the model; the other inputs default to the window's."""
