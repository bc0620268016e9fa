#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds R2MEL and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${BUILD_PACKAGES[@]}"
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec build/release/app/r2mel
