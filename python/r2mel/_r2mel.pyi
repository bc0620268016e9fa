# SPDX-License-Identifier: GPL-3.0-or-later
"""The compiled core of the r2mel package; use the functions of r2mel itself."""
from typing import Any, Optional, Sequence

__version__: str


class CalculationError(ArithmeticError):
    number: int
    description: str
    step: str
    input: Optional[str]
    field: Optional[str]
    box: Optional[str]
    text: Optional[str]
    index: Optional[tuple[int, ...]]
    report: str


INPUTS: list[dict[str, str]]


def imax(numbers: Sequence[Any], masks: Sequence[Any], mounting: Any, categories: Any,
         errors: str, limit: bool) -> Any: ...
def imax_of_scalars(cell: float, N: float, Rb: float, beta: float, Re: float, Vce: float,
                    mounting: str, limit: bool) -> float: ...
def evaluate(texts: dict[str, str], mounting: str) -> dict[str, Any]: ...
def result_text(imax: float) -> str: ...
def array(rows: int, columns: int, inputs: dict[str, Any],
          at: Optional[float]) -> dict[str, Any]: ...
def array_solve(unknown: str, rows: int, columns: int, inputs: dict[str, Any],
                at: float) -> dict[str, Any]: ...
def zth(rows: int, columns: int, inputs: dict[str, Any],
        times: list[float]) -> dict[str, Any]: ...
ARRAY_INPUTS: list[dict[str, Any]]
def solve(unknown: str, given: dict[str, float], mounting: str,
          at: Optional[float]) -> dict[str, Any]: ...
