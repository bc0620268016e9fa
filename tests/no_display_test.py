# SPDX-License-Identifier: GPL-3.0-or-later
"""A window program, or scripts/run.sh, started where there is no display says so in one
line and exits 1 within seconds, instead of building for minutes or Qt's abort."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
PROGRAMS = {"r2mel": os.environ.get("R2MEL_WINDOW"), "r2mel-array": os.environ.get("R2MEL_ARRAY")}
DISPLAYS = {"none named": {}, "an X server that is not there": {"DISPLAY": ":97"}}


def environment(extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


@pytest.mark.parametrize("display", DISPLAYS, ids=list(DISPLAYS))
@pytest.mark.parametrize("program", PROGRAMS, ids=list(PROGRAMS))
def test_window_without_display_says_so(program, display):
    if not PROGRAMS[program]:
        pytest.skip("not built")
    done = subprocess.run([PROGRAMS[program]], env=environment(DISPLAYS[display]),
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 1
    lines = done.stderr.splitlines()
    assert lines == [f"{program}: no display to open a window on (set DISPLAY or "
                     "WAYLAND_DISPLAY, or run it under xvfb-run; r2mel-cli needs none)"]


@pytest.mark.parametrize("options", [["-style", "fusion"], ["--style=fusion", "-reverse"],
                                     ["-platform", "offscreen"]], ids=" ".join)
def test_layout_window_takes_qts_own_options(options):
    """As every Qt program does: the window starts and runs until it is closed."""
    if not PROGRAMS["r2mel-array"]:
        pytest.skip("not built")
    with pytest.raises(subprocess.TimeoutExpired):
        subprocess.run([PROGRAMS["r2mel-array"], *options],
                       env=environment({"QT_QPA_PLATFORM": "offscreen"}),
                       capture_output=True, text=True, timeout=3)


@pytest.mark.parametrize("options", [["--bogus"], ["-x"], ["-style", "fusion", "a.json", "b.json"]],
                         ids=" ".join)
def test_layout_window_refuses_what_is_not_an_option(options):
    if not PROGRAMS["r2mel-array"]:
        pytest.skip("not built")
    # Without a display too, where the options are wrong in themselves.
    env = environment({"QT_QPA_PLATFORM": "offscreen"} if "a.json" in options else {})
    done = subprocess.run([PROGRAMS["r2mel-array"], *options], env=env,
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 2
    assert done.stderr.splitlines()[-1].startswith("r2mel-array: ")


def test_run_script_without_display_stops_before_building():
    done = subprocess.run([str(ROOT / "scripts" / "run.sh")], env=environment({}),
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 1
    assert done.stdout == ""
    assert done.stderr.startswith("scripts/run.sh: no display to open the window on")
