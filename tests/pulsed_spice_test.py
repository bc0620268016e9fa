# SPDX-License-Identifier: GPL-3.0-or-later
"""The pulsed analysis against ngspice on the netlist r2mel-cli --spice --pulse writes.

ngspice runs the pulse train through each cell pair's Foster network in time, by its own
integration; the analysis sums Z(t) over the train into the peak matrix. With phi at 0 the
cells' powers hold through each pulse, so the rise at the end of the last pulse is the
peak matrix times the powers, to the Foster fit's bound (1e-3 of a cell's own R per pair).
"""
import json
import os
import re
import subprocess

import numpy as np
import pytest

CLI = os.environ["R2MEL_CLI"]
# At a constant conductivity: the Foster networks are linear, the rise the peak matrix's.
ROW = ["--array", "1x8", "--vce", "5", "--beta", "100", "--re", "2", "--rb", "50", "--alpha", "0"]


@pytest.mark.parametrize("pulse", [["--pulse", "100us", "--duty", "0.1"],
                                   ["--pulse", "30us"]], ids=["100us-10%", "30us-single"])
def test_rise_at_the_end_of_the_last_pulse(pulse, tmp_path):
    netlist = tmp_path / "array.cir"
    out = subprocess.run([CLI, *ROW, *pulse, "--at", "20", "--json", "--spice", str(netlist)],
                         capture_output=True, text=True, check=True).stdout
    result = json.loads(out)
    peak = np.array(result["pulsed"]["peak_matrix"])
    deck = netlist.read_text()
    tran = re.search(r"^\.tran (\S+) (\S+) 0 (\S+)\n", deck, flags=re.M)
    assert tran, "the netlist runs a .tran"
    step, stop = float(tran.group(1)), float(tran.group(2))
    deck = re.sub(r"^\.(tran|print) .*\n", "", deck, flags=re.M)
    deck, replaced = re.subn(r"phi=\S+", "phi=0", deck, count=1)
    assert replaced == 1 and deck.endswith(".end\n")
    data = tmp_path / "train.dat"
    cells = result["cells"]
    vectors = " ".join([f"i(vs{k})" for k in range(1, cells + 1)] +
                       [f"v(t{k})" for k in range(1, cells + 1)])
    deck = deck[: -len(".end\n")] + (
        ".control\nset wr_vecnames\nset wr_singlescale\noption numdgt=15\n"
        f"tran {step!r} {stop!r} 0 {step!r}\nwrdata {data} {vectors}\n.endc\n.end\n")
    (tmp_path / "run.cir").write_text(deck)
    run = subprocess.run(["ngspice", "-b", str(tmp_path / "run.cir")], capture_output=True,
                         text=True, timeout=120)
    assert data.exists() and "rror" not in run.stdout + run.stderr, run.stdout + run.stderr
    table = np.loadtxt(data, skiprows=1, ndmin=2)
    assert table[-1, 0] == pytest.approx(stop, rel=1e-9)
    currents = table[-1, 1:1 + cells]
    rise = table[-1, 1 + cells:1 + 2 * cells]
    assert currents.sum() == pytest.approx(0.020, rel=1e-6)
    expected = peak @ (5 * currents)
    # Each of the cells' eight pairs within 1e-3 of the cell's own R, at the powers' share.
    np.testing.assert_allclose(rise, expected, rtol=2e-3)


@pytest.mark.parametrize("pulse, settled", [(["--pulse", "10us", "--duty", "0.1"], True),
                                            (["--pulse", "100ns", "--duty", "0.5"], False)],
                         ids=["10us-10%", "100ns-50%"])
def test_a_train_cut_short_of_settling_is_said(pulse, settled, tmp_path):
    """A train of periods far shorter than the slab's time needs more pulses than a netlist
    holds: the netlist and the run say its last pulse is short of the periodic steady state."""
    netlist = tmp_path / "array.cir"
    done = subprocess.run([CLI, *ROW, *pulse, "--spice", str(netlist)],
                          capture_output=True, text=True)
    assert done.returncode == 0
    deck = netlist.read_text()
    warned = "pulses ends before the substrate settles" in done.stderr
    assert warned == (not settled)
    assert ("of them to settle" in deck) == settled
    assert ("short of the train's peak" in deck) == (not settled)
