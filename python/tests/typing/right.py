# SPDX-License-Identifier: GPL-3.0-or-later
# A user's script that mypy --strict must pass, each call's type as the package gives it.
from typing import Any, assert_type

import numpy as np
import numpy.typing as npt

import r2mel


def handle(error: r2mel.CalculationError) -> tuple[int, str]:
    return error.number, error.step


class MyError(r2mel.CalculationError):
    pass


class MyWarning(r2mel.R2melWarning):
    pass


def index_of(error: r2mel.CalculationError) -> tuple[int, ...] | None:
    return error.position


vce = np.linspace(3, 8, 11)
assert_type(r2mel.imax(Vce=5.0), float)
assert_type(r2mel.imax(270, 24, 180, 70, 0.2, 5), float)
assert_type(r2mel.imax(Vce=np.float64(5.0), mounting="flipchip"), float)
assert_type(r2mel.imax(vce=5.0, n=8), float)
assert_type(r2mel.limit(Vce=5.0, errors="nan"), tuple[float, int])
assert_type(r2mel.imax(Vce=vce), npt.NDArray[np.float64])
assert_type(r2mel.imax(Vce=[4.0, 5.0], mounting=["svia", "flipchip"]), npt.NDArray[np.float64])
assert_type(r2mel.limit(vce=vce, n=np.array([[8], [16]])), npt.NDArray[np.float64])
assert_type(r2mel.imax(Vce=vce, errors="nan"),
            tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]])
assert_type(r2mel.imax(Vce=vce, mounting=np.array([True] * 11)), npt.NDArray[np.float64])
assert_type(r2mel.result_text(1428.3), str)
assert_type(r2mel.result_text(vce), npt.NDArray[np.object_])
assert_type(r2mel.solve("Re", Vce=5.0), r2mel.Solution)
assert_type(r2mel.solve("vce", at=500.0, mounting=True), r2mel.Solution)
assert_type(r2mel.solve("Re", Vce=vce), r2mel.Solutions)
assert_type(r2mel.evaluate({"Vce": "5"}), r2mel.Evaluation)
assert_type(r2mel.evaluate({"Vce": 5.0}, mounting="flipchip")["Imax"], float)
report: dict[str, Any] = r2mel.array(1, 8, Vce=5.0)
try:
    r2mel.imax(Vce=float("inf"))
except r2mel.CalculationError as error:
    handle(error)
