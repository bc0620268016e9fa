# SPDX-License-Identifier: GPL-3.0-or-later
"""The compiled part of the r2mel wheel, r2mel._r2mel, built by the project's CMake build of
the module alone (-DR2MEL_BUILD_GUI=OFF -DR2MEL_BUILD_PLOT=OFF -DR2MEL_BUILD_PYTHON=ON) for
the Python that runs pip. R2MEL_CMAKE_BUILD_DIR names a build folder to keep between builds
(the tests' own); CMAKE_BUILD_PARALLEL_LEVEL the jobs (6 unless given); R2MEL_PREBUILT_MODULE a
module already built from this tree by the same Python's build, packaged as it is (the test
command's own, so that its wheel test does not build the module a second time)."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(R2MEL\s+VERSION\s+([0-9.]+)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        prebuilt = os.environ.get("R2MEL_PREBUILT_MODULE")
        if prebuilt:
            shutil.copyfile(prebuilt, target)
            return
        build = Path(os.environ.get("R2MEL_CMAKE_BUILD_DIR") or Path(self.build_temp) / "cmake")
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DR2MEL_BUILD_GUI=OFF", "-DR2MEL_BUILD_PLOT=OFF",
                        "-DR2MEL_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "6")
        subprocess.run(["cmake", "--build", str(build), "--target", "r2mel_python", "-j", jobs],
                       check=True)
        built = [p for p in (build / "python" / "r2mel").glob("_r2mel*.so")]
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} modules, not one")
        shutil.copyfile(built[0], target)


setup(version=project_version(), ext_modules=[Extension("r2mel._r2mel", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      # The egg-info beside the other build products, not in the source tree.
      options={"egg_info": {"egg_base": str(Path("build"))}})
