#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""r2mel.imax on 10,000,000 designs from arrays, against the same formula as plain numpy
expressions (no checks) in the same run. Prints evaluations per second for each and the ratio.
Usage: PYTHONPATH=build/bench/python taskset -c 2 python3 bench/python_imax.py [count]"""
import sys
import time

import numpy as np
import r2mel


def numpy_model(cell, N, Rb, beta, Re, Vce, svia):
    rth = 107460 / cell
    k = np.where(N == 2, 1.1, np.where(N == 3, 1.2, np.where(N > 3, 1.25, 1.0)))
    rth = rth * k
    rth = np.where(svia, rth, rth * 0.6)
    reff = Re + Rb / (beta + 1)
    num = (N * 1.15) * 25.8
    den = ((rth * 0.0013) * Vce) - reff
    return num / den


def best_of(runs, f):
    best = float("inf")
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


count = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
rng = np.random.default_rng(2026)
cell = rng.uniform(50, 500, count)
N = rng.integers(1, 41, count).astype(np.float64)
Rb = rng.uniform(0, 300, count)
beta = rng.uniform(20, 200, count)
Re = rng.uniform(0, 1, count)
Vce = rng.uniform(2, 10, count)
mounting = "svia"

t_r2mel, ours = best_of(3, lambda: r2mel.imax(cell, N, Rb, beta, Re, Vce, mounting))
t_numpy, theirs = best_of(3, lambda: numpy_model(cell, N, Rb, beta, Re, Vce, True))
assert np.array_equal(ours, theirs), "the numpy formula and r2mel differ"
print(f"r2mel.imax: {count:,} designs in {t_r2mel:.3f} s: {count / t_r2mel / 1e6:.1f} million per second")
print(f"numpy:      {count:,} designs in {t_numpy:.3f} s: {count / t_numpy / 1e6:.1f} million per second")
print(f"r2mel.imax takes {t_r2mel / t_numpy:.2f} times the time of plain numpy")
