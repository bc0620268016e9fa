#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds R2MEL with its tests and runs every test (window tests on the offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${TEST_PACKAGES[@]}"
cmake --preset test
cmake --build --preset test -j "$(nproc)"
ctest --preset test -j "$(nproc)"
