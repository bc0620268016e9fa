#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts R2MEL in a virtual X display and writes a picture of its window to docs/window.png.
# Usage: scripts/screenshot.sh [path/to/r2mel]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth x11-utils imagemagick fonts-liberation
program=${1:-build/release/app/r2mel}
[ -x "$program" ] || { echo "build the program first (scripts/run.sh), or name it" >&2; exit 2; }

mkdir -p docs
xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" bash -c '
    "$1" & pid=$!
    for _ in $(seq 50); do
        id=$(xwininfo -root -tree | awk "/\"R2MEL\"/ { print \$1; exit }")
        [ -n "$id" ] && break
        sleep 0.2
    done
    sleep 1
    import -window "$id" docs/window.png
    kill "$pid"
' _ "$program"
echo "wrote docs/window.png"
