#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Renders the window's 32 x 32 XPM icon (ui/r2mel.xpm) at the sizes desktop launchers use:
PNGs of 48, 64 and 128 pixels, each source pixel a square block, and a scalable SVG of the
same squares. The outputs are committed; run this again after changing the drawing.
Needs only Python's standard library."""
import re
import struct
import sys
import zlib
from pathlib import Path

root = Path(__file__).resolve().parent.parent
xpm = (root / "ui" / "r2mel.xpm").read_text()
rows = re.findall(r'"([^"]*)"', xpm)
width, height, ncolors, cpp = map(int, rows[0].split())
colors = {}
for line in rows[1:1 + ncolors]:
    key, _, value = line[:cpp], line[cpp:].split()[0], line[cpp:].split()[1]
    colors[key] = None if value.lower() == "none" else tuple(
        int(value[i:i + 2], 16) for i in (1, 3, 5))
pixels = [[colors[row[x * cpp:(x + 1) * cpp]] for x in range(width)]
          for row in rows[1 + ncolors:1 + ncolors + height]]


def png(grid):
    """A PNG of a grid of RGB tuples (None for transparent)."""
    raw = b"".join(
        b"\0" + b"".join(bytes(c + (255,)) if c else b"\0\0\0\0" for c in row) for row in grid)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", len(grid[0]), len(grid), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def scaled(size):
    """The drawing at size x size, each target pixel the nearest source pixel."""
    return [[pixels[y * height // size][x * width // size] for x in range(size)]
            for y in range(size)]


def svg():
    shapes = []
    for y, row in enumerate(pixels):
        x = 0
        while x < width:
            c = row[x]
            run = 1
            while x + run < width and row[x + run] == c:
                run += 1
            if c:
                shapes.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" '
                              f'fill="#{c[0]:02x}{c[1]:02x}{c[2]:02x}"/>')
            x += run
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">\n'
            + "\n".join(shapes) + "\n</svg>\n")


out = root / "packaging" / "icons"
out.mkdir(parents=True, exist_ok=True)
for size in (32, 48, 64, 128):
    (out / f"r2mel-{size}.png").write_bytes(png(scaled(size)))
(out / "r2mel.svg").write_text(svg())
print("wrote", *sorted(p.name for p in out.iterdir()), file=sys.stderr)
