#!/usr/bin/awk -f
# SPDX-License-Identifier: GPL-3.0-or-later
# The current limit model as a plain awk script over the points of a sweep of Vce, writing
# the rows of r2mel-cli --sweep Vce=FROM:TO:STEP: the peer that bench/batch_throughput.sh
# times beside it. No checks, no strict conversion, no exact decimal steps: only the
# arithmetic and the output row.
# Usage: awk -v from=3 -v to=13 -v step=0.00001 -f bench/sweep_model.awk
BEGIN {
    OFS = ","
    N = 24; cell = 270; Rb = 180; beta = 70; Re = 0.2; svia = 1
    print "Vce", "cell", "N", "Rb", "beta", "Re", "mounting", "Imax_mA", "result", "error"
    n = int((to - from) / step + 0.5)
    for (i = 0; i <= n; i++) {
        Vce = from + i * step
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
        printf "%.10g,%s,%s,%s,%s,%s,%s,%.17g,%s,\n", Vce, cell, N, Rb, beta, Re, "svia", imax,
               (imax >= 0 ? sprintf("\"  %.1f\"", imax) : "\" SAFE\"")
    }
}
