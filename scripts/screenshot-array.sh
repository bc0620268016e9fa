#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts r2mel-array in a virtual X display, presses Enter to analyse the design it opens
# on (the README's 4 x 6 array), and writes a picture of its window to docs/array-window.png.
# Usage: scripts/screenshot-array.sh [path/to/r2mel-array] [picture, default docs/array-window.png]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth x11-utils xdotool imagemagick fonts-liberation
program=${1:-build/release/app_array/r2mel-array}
picture=${2:-docs/array-window.png}
[ -x "$program" ] || { echo "build the program first (scripts/run.sh), or name it" >&2; exit 2; }

mkdir -p "$(dirname "$picture")"
# No settings of the user's: a fresh configuration folder for the run.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config xvfb-run -a -s "-screen 0 1480x900x24 -dpi 96" bash -c '
    "$1" & pid=$!
    for _ in $(seq 50); do
        id=$(xwininfo -root -tree | awk "/\"R2MEL array\"/ { print \$1; exit }")
        [ -n "$id" ] && break
        sleep 0.2
    done
    sleep 1
    # Without a window manager nothing gives the window the keyboard: give it.
    xdotool windowfocus --sync "$id"
    xdotool key --window "$id" Return
    sleep 2
    import -window "$id" "$2"
    kill "$pid"
' _ "$program" "$picture"
echo "wrote $picture"
