#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts or stops a headless Weston for the window's Wayland test.
# Usage: weston_fixture.sh start|stop RUNTIME_DIR
set -euo pipefail
dir=$2
case $1 in
    start)
        mkdir -p "$dir" && chmod 700 "$dir"
        XDG_RUNTIME_DIR=$dir weston --backend=headless-backend.so --socket=wayland-r2mel \
            --idle-time=0 --width=1024 --height=768 >"$dir/weston.log" 2>&1 &
        echo $! >"$dir/weston.pid"
        for _ in $(seq 100); do
            [ -S "$dir/wayland-r2mel" ] && exit 0
            sleep 0.1
        done
        cat "$dir/weston.log" >&2
        exit 1 ;;
    stop)
        [ -f "$dir/weston.pid" ] && kill "$(cat "$dir/weston.pid")" 2>/dev/null || true
        rm -f "$dir/weston.pid" ;;
esac
