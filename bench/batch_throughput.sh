#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times r2mel-cli --batch and --sweep in one run beside the same model as a plain awk script
# (bench/batch_model.awk, bench/sweep_model.awk) and in pandas (bench/batch_pandas.py), on
# the same generated designs and points: one core pinned, then N cores with --jobs N, best
# of five rounds each, and checks that --jobs N writes what one thread writes. Beside them,
# N one-core runs at once on the N cores: what the machine itself gives. With CALLGRIND=1
# also the instructions per good row, failing row and sweep point (valgrind).
# Usage: bench/batch_throughput.sh [path/to/r2mel-cli] [rows] [jobs]
# CORE (default 2) is the core of the one-core runs, CORES (default the JOBS cores from 2)
# those of --jobs; PYTHON (default /usr/bin/python3) runs pandas.
set -euo pipefail
here=$(dirname "$0")
cli=${1:-build/release/cli/r2mel-cli}
rows=${2:-1000000}
jobs=${3:-8}
core=${CORE:-2}
cores=${CORES:-2-$((1 + jobs))}
python=${PYTHON:-/usr/bin/python3}
[ -x "$cli" ] || { echo "build first (cmake --build build/release), or name r2mel-cli" >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Realistic variety: every input changes from row to row, about a tenth of rows stable.
designs() {  # rows, the text of beta for every row or "" for the varied one
    awk -v rows="$1" -v beta="$2" 'BEGIN {
        print "cell,N,Rb,beta,Re,Vce,mounting"
        for (i = 0; i < rows; i++)
            printf "%d,%d,%g,%s,%.3f,%.2f,%s\n", 100 + i % 300, 1 + i % 40, (i % 50) * 4,
                   beta == "" ? 40 + i % 80 : beta, (i % 7) * 0.05, 3 + (i % 300) / 100,
                   (i % 3 ? "svia" : "flipchip")
    }'
}
designs "$rows" "" >"$dir/good.csv"
designs "$rows" 7O >"$dir/failing.csv"  # every row fails converting beta
to=$(awk -v rows="$rows" 'BEGIN { printf "%.5f", 3 + (rows - 1) * 0.00001 }')
sweep="Vce=3:$to:0.00001"  # $rows points

# Five rounds, each command once a round, so that each meets the machine as the others do
# (it is shared, and its load moves); prints each one's best time in seconds, one a line.
rounds() {  # functions, each running one command
    local -A best=()
    local f start end t
    for _ in 1 2 3 4 5; do
        for f in "$@"; do
            start=$(date +%s.%N)
            "$f" >/dev/null 2>&1 || true
            end=$(date +%s.%N)
            t=$(echo "$end - $start" | bc -l)
            if [ -z "${best[$f]:-}" ] || [ "$(echo "$t < ${best[$f]}" | bc -l)" = 1 ]; then
                best[$f]=$t
            fi
        done
    done
    for f in "$@"; do echo "${best[$f]}"; done
}
one() { taskset -c "$core" "$@"; }
many() { taskset -c "$cores" "$@"; }

# The output of --jobs N is that of one thread, byte for byte.
for what in "--batch $dir/good.csv" "--batch $dir/failing.csv" "--sweep $sweep"; do
    # shellcheck disable=SC2086
    if ! cmp -s <("$cli" $what 2>&1) <("$cli" $what --jobs "$jobs" 2>&1); then
        echo "--jobs $jobs wrote other output for $what" >&2
        exit 1
    fi
done

batch_good() { one "$cli" --batch "$dir/good.csv"; }
batch_failing() { one "$cli" --batch "$dir/failing.csv"; }
batch_jobs() { many "$cli" --batch "$dir/good.csv" --jobs "$jobs"; }
batch_awk() { one awk -f "$here/batch_model.awk" "$dir/good.csv"; }
batch_pandas() { one "$python" "$here/batch_pandas.py" "$dir/good.csv"; }
sweep_one() { one "$cli" --sweep "$sweep"; }
sweep_jobs() { many "$cli" --sweep "$sweep" --jobs "$jobs"; }
sweep_awk() { one awk -v from=3 -v to="$to" -v step=0.00001 -f "$here/sweep_model.awk"; }
# The machine's own ceiling for the threads: JOBS one-core batches at once on those cores.
machine() {
    local c
    for c in $(seq "${cores%-*}" "${cores#*-}"); do
        taskset -c "$c" "$cli" --batch "$dir/good.csv" >/dev/null &
    done
    wait
}
# Start-up and exit alone, the same for every run: a batch of the header only.
head -n 1 "$dir/good.csv" >"$dir/empty.csv"
empty_one() { one "$cli" --batch "$dir/empty.csv"; }
empty_jobs() { many "$cli" --batch "$dir/empty.csv" --jobs "$jobs"; }
commands=(batch_good batch_failing batch_jobs batch_awk sweep_one sweep_jobs sweep_awk machine
    empty_one empty_jobs)
"$python" -c 'import pandas' 2>/dev/null && commands+=(batch_pandas)
mapfile -t times < <(rounds "${commands[@]}")
good=${times[0]} failing=${times[1]} good_jobs=${times[2]} awk_batch=${times[3]}
points=${times[4]} points_jobs=${times[5]} awk_sweep=${times[6]} parallel=${times[7]}
empty_one=${times[8]} empty_jobs=${times[9]} pandas=${times[10]:-}

awk_name=$(basename "$(readlink -f "$(command -v awk)")")
line() {  # label, seconds, peer seconds or "", peer name
    printf '%-44s %8.3f s  %6.2f million/s' "$1" "$2" "$(echo "$rows / $2 / 1000000" | bc -l)"
    if [ -n "$3" ]; then printf '  %6.1f x %s' "$(echo "$3 / $2" | bc -l)" "$4"; fi
    printf '\n'
}
echo "$rows rows or points; one core: $core, $jobs jobs: cores $cores"
line "r2mel-cli --batch, one core" "$good" "$awk_batch" "$awk_name"
line "r2mel-cli --batch, failing rows, one core" "$failing" "" ""
line "r2mel-cli --batch --jobs $jobs" "$good_jobs" "$good" "one core"
line "awk ($awk_name), one core" "$awk_batch" "" ""
[ -n "$pandas" ] && line "pandas, one core" "$pandas" "" ""
line "r2mel-cli --sweep, one core" "$points" "$awk_sweep" "$awk_name"
line "r2mel-cli --sweep --jobs $jobs" "$points_jobs" "$points" "one core"
line "awk ($awk_name) sweep, one core" "$awk_sweep" "" ""
printf 'failing rows take %.2f times as long as good ones\n' "$(echo "$failing / $good" | bc -l)"
printf '%s one-core batches at once on cores %s: %.3f s, the machine %.1f times one core\n' \
    "$jobs" "$cores" "$parallel" "$(echo "$jobs * $good / $parallel" | bc -l)"
# The rates with start-up and exit taken off (each the time of an empty batch run the same way):
# at a million rows they are a fair part of what --jobs takes.
printf 'start-up and exit: %.1f ms on one core, %.1f ms with --jobs %s\n' \
    "$(echo "$empty_one * 1000" | bc -l)" "$(echo "$empty_jobs * 1000" | bc -l)" "$jobs"
printf 'rate of --jobs %s without them: %.1f times one core; the machine %.1f times\n' "$jobs" \
    "$(echo "($good - $empty_one) / ($good_jobs - $empty_jobs)" | bc -l)" \
    "$(echo "$jobs * ($good - $empty_one) / ($parallel - $empty_one)" | bc -l)"
[ -n "$pandas" ] && printf 'r2mel-cli is %.0f times as fast as pandas\n' "$(echo "$pandas / $good" | bc -l)"

if [ "${CALLGRIND:-0}" = 1 ]; then
    # Instructions per row: the difference of two runs, so that start-up cancels.
    per_row() {  # r2mel-cli arguments for 100,000 rows, then for 200,000
        local a b
        # shellcheck disable=SC2086
        a=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cli" $1 2>&1 >/dev/null |
            sed -n 's/.*Collected : //p')
        # shellcheck disable=SC2086
        b=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cli" $2 2>&1 >/dev/null |
            sed -n 's/.*Collected : //p')
        echo $(((b - a) / 100000))
    }
    head -n 100001 "$dir/good.csv" >"$dir/good1"
    head -n 200001 "$dir/good.csv" >"$dir/good2"
    head -n 100001 "$dir/failing.csv" >"$dir/failing1"
    head -n 200001 "$dir/failing.csv" >"$dir/failing2"
    echo "instructions per good row: $(per_row "--batch $dir/good1" "--batch $dir/good2")"
    echo "instructions per failing row: $(per_row "--batch $dir/failing1" "--batch $dir/failing2")"
    echo "instructions per sweep point: $(per_row "--sweep Vce=3:3.99999:0.00001" \
        "--sweep Vce=3:4.99999:0.00001")"
fi
