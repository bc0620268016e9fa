#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times r2mel-cli --batch on a generated file of designs, and in the same run the same model
# as a plain awk script (bench/batch_model.awk) on the same file, and prints both rates.
# Usage: bench/batch_throughput.sh [path/to/r2mel-cli] [rows]
# Pin it to one core for stable figures: taskset -c 2 bench/batch_throughput.sh
set -euo pipefail
here=$(dirname "$0")
cli=${1:-build/release/cli/r2mel-cli}
rows=${2:-1000000}
[ -x "$cli" ] || { echo "build first (cmake --build build/release), or name r2mel-cli" >&2; exit 2; }

file=$(mktemp --suffix=.csv)
trap 'rm -f "$file"' EXIT
# Realistic variety: every input changes from row to row, about a tenth of rows stable.
awk -v rows="$rows" 'BEGIN {
    print "cell,N,Rb,beta,Re,Vce,mounting"
    for (i = 0; i < rows; i++)
        printf "%d,%d,%g,%d,%.3f,%.2f,%s\n", 100 + i % 300, 1 + i % 40, (i % 50) * 4,
               40 + i % 80, (i % 7) * 0.05, 3 + (i % 300) / 100, (i % 3 ? "svia" : "flipchip")
}' >"$file"

# Best of three runs of a command, output discarded; prints seconds.
best_of_three() {
    local best="" start end t
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null || true
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

cli_time=$(best_of_three "$cli" --batch "$file")
awk_time=$(best_of_three awk -f "$here/batch_model.awk" "$file")
printf 'r2mel-cli --batch: %d rows in %.3f s: %.2f million rows per second\n' "$rows" "$cli_time" \
    "$(echo "$rows / $cli_time / 1000000" | bc -l)"
printf 'awk (%s):   %d rows in %.3f s: %.2f million rows per second\n' \
    "$(basename "$(readlink -f "$(command -v awk)")")" "$rows" "$awk_time" \
    "$(echo "$rows / $awk_time / 1000000" | bc -l)"
printf 'r2mel-cli is %.1f times as fast\n' "$(echo "$awk_time / $cli_time" | bc -l)"
