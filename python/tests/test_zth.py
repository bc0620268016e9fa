# SPDX-License-Identifier: GPL-3.0-or-later
"""r2mel.zth and r2mel.array's pulse keywords against r2mel-cli, which share calc's code:
the same numbers through either front end, and the keywords checked as the options are."""
import json
import math
import os
import subprocess

import numpy as np
import pytest

import r2mel

CLI = os.environ["R2MEL_CLI"]


def test_zth_is_the_clis(tmp_path):
    csv = tmp_path / "zth.csv"
    subprocess.run([CLI, "--array", "1x4", "--pitch", "25x40", "--zth", str(csv)],
                   capture_output=True, text=True, check=True)
    # The columns of Z(t); the duty-cycle family after them is r2mel-cli's alone.
    table = np.loadtxt(csv, delimiter=",", skiprows=1, usecols=range(5))
    z = r2mel.zth(1, 4, pitch=(25, 40))
    assert z["names"] == ["r1c1-r1c1", "r1c1-r1c2", "r1c1-r1c3", "r1c1-r1c4"]
    np.testing.assert_array_equal(z["times_s"], table[:, 0])
    np.testing.assert_array_equal(z["K_per_W"], table[:, 1:].T)
    assert (np.diff(z["K_per_W"][0]) >= 0).all()  # settled by 10 ms: equal from there


def test_pulse_keywords_are_the_options():
    run = subprocess.run([CLI, "--array", "1x8", "--vce", "5", "--pulse", "10us", "--duty",
                          "0.1", "--json"], capture_output=True, text=True, check=True)
    cli = json.loads(run.stdout)["pulsed"]
    report = r2mel.array(1, 8, Vce=5, pulse=10e-6, duty=0.1)["pulsed"]
    assert report["limit_mA"] == cli["limit_mA"]
    np.testing.assert_array_equal(report["peak_matrix"], np.array(cli["peak_matrix"]))
    assert r2mel.array(1, 8, Vce=5)["pulsed"] is None
    assert math.copysign(1, r2mel.array(1, 8, Vce=5, pulse=-0.0)["inputs"]["pulse"]) == 1


@pytest.mark.parametrize("kwargs, says", [
    (dict(duty=0.1), "needs a pulse"),
    (dict(pulse=10e-6, duty=1.0), "below 1"),
    (dict(pulse=10e-6, bump_rth=100.0), "through-substrate vias only"),
    (dict(pulse=1e-320), "a time must be 0 or at least"),
], ids=["duty-alone", "duty-one", "bumps", "below-a-double"])
def test_pulse_refused(kwargs, says):
    with pytest.raises(ValueError, match=says):
        r2mel.array(1, 8, **kwargs)


@pytest.mark.parametrize("times, says", [
    ([1e-6, 1e-7], "ascending"), ([float("inf")], "finite"), ([1e-6, float("nan")], "finite"),
    ([0.0], "above zero"), ([], "at least one time"),
], ids=["out-of-order", "infinite", "nan", "zero", "empty"])
def test_zth_refuses_what_is_no_list_of_times(times, says):
    with pytest.raises(ValueError, match=says):
        r2mel.zth(1, 2, times=times)


def test_zth_long_past_settling_is_the_steady_matrix():
    """At 1000 s, whatever time precedes it, Z is R (it was nearly nought)."""
    steady = r2mel.array(1, 8)["matrix"][0]
    for times in ([1e3], [1e-5, 1e3], [1e6, 1e9]):
        z = r2mel.zth(1, 8, times=times)["K_per_W"]
        np.testing.assert_allclose(z[:, -1], steady, rtol=1e-9)
