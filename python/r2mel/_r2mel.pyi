# SPDX-License-Identifier: GPL-3.0-or-later
"""The compiled core of the r2mel package; use the functions of r2mel itself."""
from typing import Any, Hashable, Optional, Sequence

__version__: str


class CalculationError(ArithmeticError, ValueError):
    """A run-time error of the calculation, as the window reports it."""
    number: int
    description: str
    step: str
    input: Optional[str]
    field: Optional[str]
    box: Optional[str]
    text: Optional[str]
    position: Optional[tuple[int, ...]]
    index: Optional[Hashable]
    report: str


class R2melWarning(UserWarning):
    """What r2mel-cli warns of on stderr: an input no real design has."""


INPUTS: list[dict[str, str]]
NA: object


def imax(numbers: Sequence[Any], masks: Sequence[Any], mounting: Any, mounting_mask: Any,
         categories: Any, errors: str, limit: bool, labels: Any, stacklevel: int) -> Any: ...
def imax_of_scalars(cell: Any, N: Any, Rb: Any, beta: Any, Re: Any, Vce: Any, mounting: Any,
                    limit: bool) -> Any: ...
def numbers(value: Any, mask: Any, name: str) -> tuple[Any, Any, Any]: ...
def locate(error: CalculationError, position: tuple[int, ...],
           labels: Any) -> CalculationError: ...
def evaluate(texts: dict[str, object], mounting: Any, stacklevel: int) -> dict[str, Any]: ...
def result_text(imax: Any) -> str: ...
def array(rows: Any, columns: Any, inputs: dict[str, Any], at: Any) -> dict[str, Any]: ...
def array_solve(unknown: str, rows: Any, columns: Any, inputs: dict[str, Any],
                at: Any) -> dict[str, Any]: ...
def zth(rows: Any, columns: Any, inputs: dict[str, Any], times: Any) -> dict[str, Any]: ...
ARRAY_INPUTS: list[dict[str, Any]]
ARRAY_MAX_CELLS: int
def solve(unknown: str, given: dict[str, Any], mounting: Any, at: Any,
          stacklevel: int) -> dict[str, Any]: ...
