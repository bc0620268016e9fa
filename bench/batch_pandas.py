#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The current limit model in pandas over the same CSV as r2mel-cli --batch, written as
the same columns: the peer that bench/batch_throughput.sh times beside it. Vectorised with
numpy, no checks, no strict conversion: only the arithmetic, the result text and the output.

Usage: python3 bench/batch_pandas.py designs.csv > results.csv
"""
import sys

import numpy as np
import pandas as pd

frame = pd.read_csv(sys.argv[1], dtype={"mounting": str})
N = frame["N"].to_numpy(float)
cell = frame["cell"].to_numpy(float)
Rb = frame["Rb"].to_numpy(float)
beta = frame["beta"].to_numpy(float)
Re = frame["Re"].to_numpy(float)
Vce = frame["Vce"].to_numpy(float)
svia = frame["mounting"].str.lower().to_numpy() == "svia"

k = np.where(N == 2, 1.1, np.where(N == 3, 1.2, np.where(N > 3, 1.25, 1.0)))
rth = 107460 / cell * k
rth = np.where(svia, rth, rth * 0.6)
reff = Re + Rb / (beta + 1)
num = (N * 1.15) * 25.8
den = ((rth * 0.0013) * Vce) - reff
imax = num / den

frame["Imax_mA"] = imax
text = pd.Series(imax).map("  {:.1f}".format)
frame["result"] = np.where(imax >= 0, text, " SAFE")
frame["error"] = ""
frame.to_csv(sys.stdout, index=False)
