# SPDX-License-Identifier: GPL-3.0-or-later
"""The r2mel module: the window's numbers and errors, over numpy arrays."""
import csv
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import r2mel

# Designs no real array has are cases here; their warnings are tested in test_inputs.py.
pytestmark = pytest.mark.filterwarnings("ignore::r2mel.R2melWarning")

# The model's reference table, shared with the C++ tests: N, cell, svia, Rb, beta, Re, Vce
# and the model's Imax, to the last bit.
REFERENCE = Path(__file__).resolve().parents[2] / "tests" / "data" / "model_reference.csv"


def load_reference():
    with REFERENCE.open(newline="") as file:
        rows = list(csv.DictReader(file))
    return [
        (
            row["name"],
            (float(row["N"]), float(row["cell"]), row["mounting"] == "svia", float(row["Rb"]),
             float(row["beta"]), float(row["Re"]), float(row["Vce"])),
            float.fromhex(row["Imax"]),
        )
        for row in rows
    ]


MODEL = load_reference()


def call(design, **kwargs):
    N, cell, svia, Rb, beta, Re, Vce = design
    return r2mel.imax(cell, N, Rb, beta, Re, Vce, "svia" if svia else "flipchip", **kwargs)


@pytest.mark.parametrize("name, design, expected", MODEL, ids=[m[0] for m in MODEL])
def test_scalar_is_the_model_bit_for_bit(name, design, expected):
    result = call(design)
    assert isinstance(result, float)
    assert result.hex() == expected.hex()


def test_arrays_give_every_design_bit_for_bit():
    columns = list(zip(*(m[1] for m in MODEL)))
    N, cell, svia, Rb, beta, Re, Vce = (np.array(c) for c in columns)
    mounting = np.where(svia, "SVIA", "FlipChip")
    result = r2mel.imax(cell, N, Rb, beta, Re, Vce, mounting)
    assert result.dtype == np.float64
    assert [v.hex() for v in result] == [m[2].hex() for m in MODEL]


def test_scalars_broadcast_against_arrays():
    vce = np.linspace(3, 8, 11)
    n = np.array([[8.0], [16.0], [24.0]])
    result = r2mel.imax(270, n, 180, 70, 0.2, vce)
    assert result.shape == (3, 11)
    for i, cells in enumerate((8, 16, 24)):
        for j, v in enumerate(vce):
            assert result[i, j] == r2mel.imax(270, cells, 180, 70, 0.2, float(v))
    # A strided view and a list work the same.
    assert np.array_equal(r2mel.imax(270, 24, 180, 70, 0.2, vce[::2]), result[2, ::2])
    assert np.array_equal(r2mel.imax(270, 24, 180, 70, 0.2, list(vce)), result[2])


def window_result(design, mounting):
    """The window's own path for one design: its Imax, or NaN and the error's number."""
    try:
        return r2mel.evaluate(design, mounting=mounting)["Imax"], 0
    except r2mel.CalculationError as error:
        return float("nan"), error.number


def test_arrays_agree_with_the_window_design_by_design():
    # Values at every edge of the model's steps beside ordinary ones, so that each fault
    # and each coupling factor is met in the vector path and in the designs after one.
    rng = np.random.default_rng(29)
    specials = [0.0, -0.0, 1.0, 2.0, 3.0, 3.5, -1.0, 1e308, -1e308, 1e-308, 5e-324, np.inf,
                np.nan]
    size = 1500
    columns = {}
    for field, low, high in [("cell", 50, 500), ("N", 1, 40), ("Rb", 0, 300), ("beta", 20, 200),
                             ("Re", 0, 1), ("Vce", 2, 10)]:
        values = rng.uniform(low, high, size)
        if field == "N":
            values = np.round(values)
        special = rng.random(size) < 0.08
        values[special] = rng.choice(specials, special.sum())
        columns[field] = values
    svia = rng.random(size) < 0.5
    forms = [np.where(svia, "svia", "flipchip"), svia, np.where(svia, 0, 1).astype(np.int16)]
    expected = [window_result({k: float(v[i]) for k, v in columns.items()},
                              "svia" if svia[i] else "flipchip") for i in range(size)]
    values = np.array([e[0] for e in expected])
    numbers = np.array([e[1] for e in expected])
    for mounting in forms:
        got, got_numbers = r2mel.imax(**columns, mounting=mounting, errors="nan")
        assert got_numbers.tolist() == numbers.tolist()
        assert [v.hex() for v in got] == [v.hex() for v in values]
        limits, _ = r2mel.limit(**columns, mounting=mounting, errors="nan")
        comparable = np.where(numbers != 0, np.nan, np.where(values >= 0, values + 0.0, np.inf))
        assert [v.hex() for v in limits] == [v.hex() for v in comparable]
    for one in ("svia", "flipchip"):
        chosen = svia if one == "svia" else ~svia
        got, got_numbers = r2mel.imax(**{k: v[chosen] for k, v in columns.items()}, mounting=one,
                                      errors="nan")
        assert got_numbers.tolist() == numbers[chosen].tolist()
        assert [v.hex() for v in got] == [v.hex() for v in values[chosen]]


# Inputs that fail, the error number and the step.
FAULTS = [
    ("zero cell size", dict(cell=0), 11, "thermal resistance"),
    ("gain minus one", dict(beta=-1), 11, "effective emitter resistance"),
    ("gain minus one without Rb", dict(beta=-1, Rb=0), 5, "effective emitter resistance"),
    ("zero denominator", dict(Rb=0, Re=0, Vce=0), 11, "current limit"),
    ("no cells, zero denominator", dict(N=0, Rb=0, Re=0, Vce=0), 5, "current limit"),
    ("overflow", dict(cell=1, Vce=1e308), 6, "denominator"),
]


def design_with(**changes):
    design = dict(cell=270.0, N=24.0, Rb=180.0, beta=70.0, Re=0.2, Vce=4.2)
    design.update(changes)
    return design


@pytest.mark.filterwarnings("ignore::r2mel.R2melWarning")
@pytest.mark.parametrize("name, changes, number, step", FAULTS, ids=[f[0] for f in FAULTS])
def test_each_error_is_raised(name, changes, number, step):
    with pytest.raises(r2mel.RuntimeError) as raised:
        r2mel.imax(**design_with(**changes))
    assert isinstance(raised.value, ArithmeticError)
    assert raised.value.number == number
    assert raised.value.step == step
    assert raised.value.index == ()


@pytest.mark.filterwarnings("ignore::r2mel.R2melWarning")
@pytest.mark.parametrize("name, changes, number, step", FAULTS, ids=[f[0] for f in FAULTS])
def test_each_error_is_nan_with_its_number(name, changes, number, step):
    design = design_with(**changes)
    arrays = {k: np.array([270.0 if k == "cell" else design_with()[k], v]) for k, v in design.items()}
    values, numbers = r2mel.imax(**arrays, errors="nan")
    assert not np.isnan(values[0]) and numbers[0] == 0
    assert np.isnan(values[1]) and numbers[1] == number


def test_raise_names_the_failing_element():
    cell = np.array([[270.0, 270.0], [270.0, 0.0]])
    with pytest.raises(r2mel.RuntimeError) as raised:
        r2mel.imax(cell, 24, 180, 70, 0.2, 5)
    assert raised.value.index == (1, 1)


BAD_ARGUMENTS = [
    ("text for a number", dict(cell="270"), TypeError),
    ("object for a number", dict(cell=object()), TypeError),
    ("unknown mounting", dict(mounting="ceramic"), ValueError),
    ("mounting neither a name nor a flag nor a code", dict(mounting=1.5), TypeError),
    ("unknown errors mode", dict(errors="ignore"), ValueError),
    ("shapes that do not broadcast", dict(cell=np.ones(3), N=np.ones(4)), ValueError),
]


@pytest.mark.parametrize("name, changes, error", BAD_ARGUMENTS, ids=[b[0] for b in BAD_ARGUMENTS])
def test_bad_arguments_raise_clear_errors(name, changes, error):
    arguments = dict(cell=270, N=24, Rb=180, beta=70, Re=0.2, Vce=5)
    arguments.update(changes)
    with pytest.raises(error):
        r2mel.imax(**arguments)


def cli(*args):
    return subprocess.run([os.environ["R2MEL_CLI"], *args], capture_output=True, text=True)


# evaluate() is the window's own path: the same text, or the same report, as the CLI gives
# for the same texts (which the window tests hold to the window's).
@pytest.mark.parametrize("texts", [
    {}, {"Vce": "5"}, {"N": "8", "cell": "200", "Rb": "50", "beta": "60", "Re": " 0.5", "Vce": "6"},
    {"N": "0"}, {"cell": "0", "beta": "x"}, {"beta": "7O"}, {"Vce": "4,2"}, {"Rb": "1e400"},
])
def test_evaluate_agrees_with_the_calculate_action(texts):
    args = [a for field, text in texts.items() for a in (f"--{field.lower()}", text)]
    expected = cli(*args)
    if expected.returncode == 0:
        assert r2mel.evaluate(texts)["result"] + "\n" == expected.stdout
    else:
        with pytest.raises(r2mel.RuntimeError) as raised:
            r2mel.evaluate(texts)
        report = expected.stderr[expected.stderr.index("Run-time error"):]
        assert raised.value.report + "\n" == report


def test_evaluate_gives_the_intermediates_and_names_the_box():
    result = r2mel.evaluate({"Vce": "5"}, mounting="SVIA")
    assert result["result"] == "  1428.3"
    assert result["Imax"] == MODEL[2][2]
    assert result["steps"]["Rth"] == 497.5
    with pytest.raises(r2mel.RuntimeError) as raised:
        r2mel.evaluate({"beta": "7O"})
    assert (raised.value.number, raised.value.box, raised.value.text) == (13, "\u03b2", "7O")
    with pytest.raises(KeyError):
        r2mel.evaluate({"Ic": "5"})
    with pytest.raises(TypeError):
        r2mel.evaluate({"Vce": True})


def test_result_text():
    assert r2mel.result_text(MODEL[2][2]) == "  1428.3"
    assert r2mel.result_text(-1) == " SAFE"
    assert r2mel.result_text(-0.0) == "  .0"
    # As r2mel-cli's batch writes a failed row, and limit()'s "never runs away".
    assert r2mel.result_text(float("nan")) == ""
    assert r2mel.result_text(float("inf")) == " SAFE"
    assert r2mel.result_text(np.array([np.nan, np.inf, 500.0])).tolist() == ["", " SAFE", "  500.0"]


@pytest.mark.parametrize("unknown, inputs, at", [
    ("Re", dict(Vce=5), None), ("Rb", dict(Vce=5), None), ("Vce", dict(), None),
    ("re", dict(Vce=5), 3000), ("Rb", dict(Vce=5), 500), ("vce", dict(mounting="flipchip"), 500),
])
def test_solve_answers_hold_when_fed_back(unknown, inputs, at):
    solution = r2mel.solve(unknown, **inputs, at=at)
    assert solution["holds"], solution
    design = design_with(**{k: v for k, v in inputs.items() if k != "mounting"})
    design[solution["unknown"]] = solution["value"]
    mounting = inputs.get("mounting", "svia")
    value = r2mel.imax(**design, mounting=mounting)
    if at is None:
        assert value < 0
        short = np.nextafter(solution["value"], np.inf if unknown.lower() == "vce" else -np.inf)
        design[solution["unknown"]] = float(short)
        assert r2mel.imax(**design, mounting=mounting, errors="nan")[0] >= 0 or \
            r2mel.imax(**design, mounting=mounting, errors="nan")[1] != 0
    else:
        assert abs(value - at) <= at * 1e-9


def test_solve_reasons_match_the_cli():
    for args, kwargs in [(["--mounting", "flipchip"], dict(mounting="flipchip")),
                         (["--at", "1000"], dict(at=1000)), (["--at", "1e19"], dict(at=1e19))]:
        solution = r2mel.solve("Re", **kwargs)
        expected = cli("--solve", "Re", *args)
        assert solution["sentence"] in expected.stdout + expected.stderr
        assert solution["holds"] == (expected.returncode == 0)
    assert r2mel.solve("Re", at=1e19)["value"] is None
    with pytest.raises(ValueError):
        r2mel.solve("Ic")
    with pytest.raises(ValueError):
        r2mel.solve("Re", Re=0.2)
    with pytest.raises(r2mel.RuntimeError):
        r2mel.solve("Re", cell=0)


def test_inputs_table():
    fields = [row["field"] for row in r2mel.INPUTS]
    assert fields == ["cell", "N", "Rb", "beta", "Re", "Vce"]
    assert {row["field"]: row["default"] for row in r2mel.INPUTS}["Re"] == "0.2"
    assert r2mel.INPUTS[0]["label"] == "Cell Size"
