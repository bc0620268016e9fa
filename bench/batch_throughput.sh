#!/usr/bin/env bash
# Times r2mel-cli --batch on a generated file of designs and prints rows per second.
# Usage: bench/batch_throughput.sh [path/to/r2mel-cli] [rows]
set -euo pipefail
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

# Best of three runs, output discarded.
best=""
for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$cli" --batch "$file" >/dev/null || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
printf '%d rows in %.3f s: %.2f million rows per second\n' "$rows" "$best" \
    "$(echo "$rows / $best / 1000000" | bc -l)"
