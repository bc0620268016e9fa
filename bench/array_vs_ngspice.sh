#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The array analysis against ngspice on the same circuit, side by side: r2mel-cli --array
# (the matrix and both limits to 1e-12, as a process from launch to exit) against ngspice
# running the netlist r2mel-cli writes, with its own .dc sweep of 200 points and with the
# 10,000 points the cross-check needs to place the runaway to 2e-7. Best of N runs each.
# Usage: bench/array_vs_ngspice.sh [build dir, default build/bench] [runs, default 5]
#        [layouts, default "1x8 4x6 10x10"]
set -euo pipefail
dir=${1:-build/bench}
runs=${2:-5}
layouts=${3:-1x8 4x6 10x10}
cli=$dir/cli/r2mel-cli
[ -x "$cli" ] || { echo "build first: cmake --preset bench && cmake --build --preset bench" >&2; exit 2; }
command -v ngspice >/dev/null || { echo "ngspice is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best wall time in ms of running "$@" $runs times
    local best_ns=
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        local ns=$((end - start))
        if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
    done
    echo "scale=2; $best_ns / 1000000" | bc
}

for layout in $layouts; do
    "$cli" --array "$layout" --vce 5 --spice "$work/a.cir" >/dev/null
    fine="$work/fine.cir"
    sed -E 's/^\.dc ib 0 ([^ ]+) .*/.dc ib 0 \1 {\1\/10000}/' "$work/a.cir" >"$fine"
    ours=$(best "$cli" --array "$layout" --vce 5)
    coarse=$(best ngspice -b "$work/a.cir")
    dense=$(best ngspice -b "$fine")
    printf '%-6s r2mel-cli --array %8s ms   ngspice 200 points %8s ms (%s x)   10,000 points %9s ms (%s x)\n' \
        "$layout" "$ours" "$coarse" "$(echo "scale=1; $coarse / $ours" | bc)" \
        "$dense" "$(echo "scale=1; $dense / $ours" | bc)"
done
