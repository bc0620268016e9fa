# SPDX-License-Identifier: GPL-3.0-or-later
# The README's example, as the README shows it; the tests run it and type-check it.
import numpy as np
import r2mel

vce = np.linspace(3, 8, 101)
cells = np.array([[8], [16], [24]])
limit = r2mel.limit(vce=vce, n=cells)  # mA, shape (3, 101); inf where it never runs away
for n, row in zip((8, 16, 24), limit):
    first = vce[np.isfinite(row)].min()
    print(f"{n} cells run away from {first:.2f} V on;",
          "at 5 V above", r2mel.result_text(r2mel.imax(N=n, Vce=5.0)).strip(), "mA")
