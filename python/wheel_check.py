# SPDX-License-Identifier: GPL-3.0-or-later
"""pip installs the r2mel wheel from the source tree into a new virtual environment (with
the system's site packages, so numpy is there and nothing is fetched), and the installed
package is whole: its module, py.typed, its stub and its dist-info, at the project's version.
Usage: python3 wheel_check.py SOURCE_DIR VERSION (R2MEL_CMAKE_BUILD_DIR keeps the build)."""
import subprocess
import sys
import tempfile
from pathlib import Path

source, version = Path(sys.argv[1]), sys.argv[2]
with tempfile.TemporaryDirectory() as temp:
    venv = Path(temp) / "v"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation",
                    "--no-index", "--no-cache-dir", str(source)], check=True, cwd=temp)
    probe = ("import importlib.metadata as m, pathlib, r2mel\n"
             "print(pathlib.Path(r2mel.__file__).parent)\n"
             "print(r2mel.__version__, m.version('r2mel'))\n"
             "print('\\n'.join(m.files('r2mel') and [str(f) for f in m.files('r2mel')]))\n"
             "print(r2mel.imax(270, 24, 180, 70, 0.2, 5).hex())\n")
    lines = subprocess.run([str(python), "-c", probe], check=True, cwd=temp, capture_output=True,
                           text=True).stdout.splitlines()
    package = Path(lines[0])
    assert package.is_relative_to(venv), f"r2mel was imported from {package}, not the wheel"
    assert lines[1] == f"{version} {version}", lines[1]
    recorded = set(lines[2:-1])
    for name in ("r2mel/__init__.py", "r2mel/py.typed", "r2mel/_r2mel.pyi",
                 f"r2mel-{version}.dist-info/METADATA", f"r2mel-{version}.dist-info/RECORD"):
        assert name in recorded, f"{name} is not in the wheel's RECORD"
        assert (package.parent / name).is_file(), f"{name} is not installed"
    assert any(n.startswith("r2mel/_r2mel.") and n.endswith(".so") for n in recorded)
    assert lines[-1] == (1428.3343574531218).hex(), lines[-1]
    metadata = (package.parent / f"r2mel-{version}.dist-info" / "METADATA").read_text()
    assert "License: GPL-3.0-or-later" in metadata and "Requires-Dist: numpy" in metadata
print("1 passed, 0 failed")
