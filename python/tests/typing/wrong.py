# SPDX-License-Identifier: GPL-3.0-or-later
# A user's script in which mypy --strict must find an error on each line marked "wrong", and
# on no other.
import datetime

import numpy as np

import r2mel

r2mel.imax(Ic=5.0)  # wrong: no such input
r2mel.limit(Vcc=5.0)  # wrong: no such input
r2mel.solve("Re", Ic=5.0)  # wrong: no such input
r2mel.imax(Vce="5")  # wrong: text is no number
r2mel.imax(Vce=5 + 3j)  # wrong: a complex number
r2mel.imax(Vce=np.datetime64("2020-01-01"))  # wrong: a date
r2mel.imax(Vce=datetime.timedelta(seconds=5))  # wrong: a duration
r2mel.imax(Vce=np.complex64(5 + 1j))  # wrong: a complex number
r2mel.imax(mounting=1.5)  # wrong: no mounting
r2mel.imax(errors="ignore")  # wrong: no such mode
r2mel.solve("Ic")  # wrong: no such unknown
r2mel.result_text("5")  # wrong: text is no number
r2mel.evaluate({"Vce": "5"}, mounting=1.5)  # wrong: no mounting
x: str = r2mel.imax(Vce=5.0)  # wrong: a float
y: float = r2mel.imax(Vce=np.linspace(3, 8, 11))  # wrong: an array
z: float = r2mel.solve("Re", Vce=5.0)["value"]  # wrong: may be None
