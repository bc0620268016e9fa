# SPDX-License-Identifier: GPL-3.0-or-later
"""r2mel.array: the same analysis as r2mel-cli --array, its matrix as numpy."""
import json
import os
import subprocess

import numpy as np
import pytest

import r2mel


def test_array_agrees_with_the_cli():
    result = r2mel.array(4, 6, Vce=5.0, at=50.0)
    run = subprocess.run([os.environ["R2MEL_CLI"], "--array", "4x6", "--vce", "5", "--at", "50",
                          "--json"], capture_output=True, text=True, check=True)
    cli = json.loads(run.stdout)
    assert isinstance(result["matrix"], np.ndarray) and result["matrix"].shape == (24, 24)
    assert np.array_equal(result["matrix"], np.array(cli["matrix"]))
    assert result["runaway"]["mA"] == cli["runaway"]["mA"]
    assert result["collapse"]["mA"] == cli["collapse"]["mA"]
    assert result["collapse"]["kind"] == cli["collapse"]["kind"] == "symmetry-breaking"
    assert result["runaway"]["kind"] == "fold"
    assert np.array_equal(result["at"]["rise_K"], np.array(cli["at"]["rise_K"]))
    # The centre runs hottest.
    assert int(np.argmax(result["at"]["rise_K"])) in (8, 9, 14, 15)


def test_the_further_physics_agrees_with_the_cli():
    kwargs = dict(Vce=5.0, alpha=1.3, bump_rth=2500.0, source_resistance=20.0,
                  spread={(1, 3): 0.001})
    result = r2mel.array(1, 6, **kwargs, at=10.0)
    run = subprocess.run([os.environ["R2MEL_CLI"], "--array", "1x6", "--vce", "5", "--alpha",
                          "1.3", "--bump-rth", "2500", "--source-r", "20", "--spread",
                          "r1c3=0.001", "--at", "10", "--json"],
                         capture_output=True, text=True, check=True)
    cli = json.loads(run.stdout)
    assert np.array_equal(result["matrix"], np.array(cli["matrix"]))
    assert result["runaway"]["mA"] == cli["runaway"]["mA"]
    assert result["collapse"]["mA"] == cli["collapse"]["mA"]
    assert np.array_equal(result["at"]["currents_mA"], np.array(cli["at"]["currents_mA"]))
    # The stronger cell takes the most.
    assert int(np.argmax(result["at"]["currents_mA"])) == 2


@pytest.mark.parametrize("kwargs", [dict(emitter=(40.0, 20.0)), dict(substrate=-1.0),
                                    dict(at=1e6), dict(Vce=float("inf")), dict(alpha=-1.0),
                                    dict(spread={(2, 1): 0.01}), dict(bump_rth=-1.0),
                                    dict(beta=-1.0)])
def test_what_no_array_has_is_refused(kwargs):
    with pytest.raises(ValueError):
        r2mel.array(1, 8, **kwargs)
