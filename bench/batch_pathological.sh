#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of r2mel-cli --batch on inputs made to hurt a CSV reader, each beside
# a plain input of the same size in the same run: failing rows, a quote opened on every
# line, and one quote left open near the top of a large file. Targets: each within 2 times
# its plain peer.
# Usage: bench/batch_pathological.sh [path/to/r2mel-cli]
set -euo pipefail
cli=${1:-build/release/cli/r2mel-cli}
[ -x "$cli" ] || { echo "build first (scripts/run.sh builds build/release), or name r2mel-cli" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
header='cell,N,Rb,beta,Re,Vce,mounting'

awk -v h="$header" 'BEGIN { print h; for (i = 0; i < 1000000; i++) printf "270,24,180,70,0.2,%d.%d,svia\n", 3 + i % 5, i % 10 }' >"$dir/plain"
awk -v h="$header" 'BEGIN { print h; for (i = 0; i < 1000000; i++) printf "270,24,180,7O,0.2,%d.%d,svia\n", 3 + i % 5, i % 10 }' >"$dir/failing"
awk -v h="$header" 'BEGIN { print h; for (i = 0; i < 64000; i++) print "\"270,24" }' >"$dir/quotes"
awk -v h="$header" 'BEGIN { print h; for (i = 0; i < 64000; i++) print "270,24" }' >"$dir/quotes-peer"
awk -v h="$header" 'BEGIN { print h; for (i = 0; i < 1260000; i++) printf "270,24,180,70,0.2,%d.%d,svia\n", 3 + i % 5, i % 10 }' >"$dir/large"
{ echo "$header"; echo '"270,24,180,70,0.2,5,svia'; tail -n +3 "$dir/large"; } >"$dir/large-open"

measure() {  # name file
    local best=
    local memory=
    for _ in 1 2 3; do
        /usr/bin/time -o "$dir/time" -f '%e %M' "$cli" --batch "$2" >/dev/null 2>&1 || true
        read -r seconds kilobytes < <(tail -n 1 "$dir/time")
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
        memory=$kilobytes
    done
    printf '%-40s %8s s %8s KB  (%s bytes)\n' "$1" "$best" "$memory" "$(stat -c %s "$2")"
}
measure "1,000,000 plain rows" "$dir/plain"
measure "1,000,000 failing rows" "$dir/failing"
measure "64,000 plain short lines" "$dir/quotes-peer"
measure "64,000 lines each opening a quote" "$dir/quotes"
measure "a large plain file" "$dir/large"
measure "the same with a quote open on line 2" "$dir/large-open"
