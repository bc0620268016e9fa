#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
source scripts/packages.sh
scripts/deps.sh "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

while read -r target; do
    corpus=build/fuzz/corpus/$target
    log=build/fuzz/$target.log
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s"
    status=0
    build/fuzz/fuzz/r2mel_$target "$corpus" "fuzz/seeds/$target" -max_total_time="$seconds" \
        -artifact_prefix=build/fuzz/ \
        -max_len=4096 -timeout=30 -print_final_stats=1 >"$log" 2>&1 || status=$?
    grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "$target found a fault (exit $status); the input is in build/fuzz/" >&2
        exit 1
    fi
done <build/fuzz/fuzz/fuzzers.txt
