#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package as the ecosystem's tools do, then installs it, runs what it
# holds from the PATH and purges it again. Needs root or sudo (apt-get).
# Usage: scripts/check-package.sh [path/to/r2mel_VERSION_amd64.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/package/r2mel_*_amd64.deb)}
scripts/deps.sh lintian desktop-file-utils appstream man-db

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"

echo "== desktop-file-validate"
# Each program's entry and component, by name: a glob would pass with one of them missing.
for entry in org.r2mel.R2MEL org.r2mel.R2MEL.Array; do
    desktop-file-validate "$work/usr/share/applications/$entry.desktop"
done
echo "== appstreamcli validate --no-net"
for entry in org.r2mel.R2MEL org.r2mel.R2MEL.Array; do
    appstreamcli validate --no-net "$work/usr/share/metainfo/$entry.metainfo.xml"
done
echo "== lintian"
# Errors fail the check; warnings are shown. lintian warns that it runs as root.
lintian --fail-on error --allow-root "$deb"

echo "== install"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$(readlink -f "$deb")" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq r2mel >/dev/null || true; rm -rf "$work"' EXIT
[ "$(command -v r2mel-cli)" = /usr/bin/r2mel-cli ]
[ "$(r2mel-cli --vce 5)" = "  1428.3" ]
r2mel-cli --sweep Vce=3:8:0.5 | QT_QPA_PLATFORM=offscreen r2mel-plot -o "$work/chart.svg"
[ -s "$work/chart.svg" ]
# grep reads to the end (no -q): quitting at the first match would end r2mel-cli by
# SIGPIPE while it still writes, and fail the pipeline.
r2mel-cli --help | grep -- --solve >/dev/null
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    # A minimal image whose dpkg leaves man pages out: check the package has them.
    for page in r2mel r2mel-cli r2mel-plot r2mel-array; do
        dpkg-deb -c "$deb" | grep "usr/share/man/man1/$page.1.gz" >/dev/null
    done
else
    man -w r2mel-cli
    man -w r2mel
    man -w r2mel-plot
    man -w r2mel-array
fi
/usr/bin/python3 -c 'import r2mel; assert r2mel.imax(270, 24, 180, 70, 0.2, 5) == 1428.3343574531218'

# The layout window's charts, loaded when it first draws one: where the program looks for
# them (its path to them from /usr/bin), and loadable with everything they link.
charts=$(dpkg -L r2mel | grep '/r2mel-array-charts\.so$')
from_program=$(strings -e l /usr/bin/r2mel-array | grep '^/\.\./.*/r2mel-array-charts\.so$')
[ "$(readlink -f "/usr/bin$from_program")" = "$charts" ]
/usr/bin/python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1]).r2mel_chart_parts' "$charts"

# The windows start and keep running until they are closed.
for window in r2mel r2mel-array; do
    QT_QPA_PLATFORM=offscreen "$window" & pid=$!
    sleep 2
    kill -0 "$pid"
    kill "$pid"
    wait "$pid" || true
done
r2mel-array --version | grep -- "^r2mel-array " >/dev/null

echo "== purge"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq r2mel >/dev/null
trap 'rm -rf "$work"' EXIT
if command -v r2mel-cli || command -v r2mel-array ||
    [ -e /usr/share/metainfo/org.r2mel.R2MEL.metainfo.xml ] ||
    [ -e /usr/share/metainfo/org.r2mel.R2MEL.Array.metainfo.xml ]; then
    echo "files of the package are left after the purge" >&2
    exit 1
fi
echo "the package checks out: $deb"
