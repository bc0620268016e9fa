#!/usr/bin/awk -f
# SPDX-License-Identifier: GPL-3.0-or-later
# The current limit model as a plain awk script over the same CSV as r2mel-cli --batch:
# the peer that bench/batch_throughput.sh times beside it. No checks, no strict conversion,
# no quoting: only the arithmetic and the output row.
BEGIN { FS = ","; OFS = "," }
NR == 1 {
    for (i = 1; i <= NF; i++) col[$i] = i
    print $0, "Imax_mA", "result", "error"
    next
}
{
    N = $col["N"]; cell = $col["cell"]; Rb = $col["Rb"]; beta = $col["beta"]
    Re = $col["Re"]; Vce = $col["Vce"]; svia = tolower($col["mounting"]) == "svia"
    rth = 107460 / cell
    k = 1
    if (N == 2) k = 1.1
    if (N == 3) k = 1.2
    if (N > 3) k = 1.25
    rth = rth * k
    if (!svia) rth = rth * 0.6
    reff = Re + Rb / (beta + 1)
    num = (N * 1.15) * 25.8
    den = ((rth * 0.0013) * Vce) - reff
    imax = num / den
    print $0, sprintf("%.17g", imax), (imax >= 0 ? sprintf("\"  %.1f\"", imax) : "\" SAFE\""), ""
}
