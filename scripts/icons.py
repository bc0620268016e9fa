#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Renders the icons from their vector drawings: packaging/icons/r2mel.svg and
r2mel-array.svg to PNGs of 32, 48, 64 and 128 pixels, and r2mel.svg to the window's own
32 x 32 icon of at most 16 colours (ui/r2mel.xpm). The outputs are committed; run this
again after changing a drawing. Needs rsvg-convert (librsvg2-bin)."""
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

root = Path(__file__).resolve().parent.parent
icons = root / "packaging" / "icons"
SIZES = (32, 48, 64, 128)
PROGRAMS = ("r2mel", "r2mel-array")

if not shutil.which("rsvg-convert"):
    subprocess.run([root / "scripts" / "deps.sh", "librsvg2-bin"], check=True)


def render(svg, size):
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(svg)],
                          check=True, capture_output=True).stdout


def rgba_pixels(png):
    """The rows of (r, g, b, a) of an 8-bit RGBA, non-interlaced PNG (rsvg-convert's)."""
    pos, chunks = 8, {}
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        chunks.setdefault(kind, []).append(png[pos + 8:pos + 8 + length])
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = struct.unpack(
        ">IIBBBBB", chunks[b"IHDR"][0])
    if (depth, colour_type, interlace) != (8, 6, 0):
        sys.exit("expected an 8-bit RGBA PNG")
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return rows


def median_cut(colours, count):
    """At most `count` colours standing for `colours`: the box of widest channel range split
    at its median until there are enough, each box its mean."""
    boxes = [sorted(colours)]
    while len(boxes) < count:
        spans = [(max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3)), i)
                 for i, box in enumerate(boxes) if len(box) > 1]
        if not spans:
            break
        _, i = max(spans)
        box = boxes.pop(i)
        channel = max(range(3), key=lambda k: max(c[k] for c in box) - min(c[k] for c in box))
        box.sort(key=lambda c: c[channel])
        boxes[i:i] = [box[:len(box) // 2], box[len(box) // 2:]]
    return [tuple(round(sum(c[k] for c in box) / len(box)) for k in range(3)) for box in boxes]


def xpm(rows, name):
    """An XPM of at most 16 colours, one of them transparent: pixels under half opacity are
    left out, the others take the nearest of 15 colours."""
    opaque = [p[:3] for row in rows for p in row if p[3] >= 128]
    palette = sorted(set(median_cut(opaque, 15)))
    keys = "abcdefghijklmnop"

    def nearest(c):
        return min(range(len(palette)),
                   key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
    lines = [f"{len(rows[0])} {len(rows)} {len(palette) + 1} 1", ". c None"]
    lines += [f"{keys[i]} c #{r:02X}{g:02X}{b:02X}" for i, (r, g, b) in enumerate(palette)]
    lines += ["".join("." if p[3] < 128 else keys[nearest(p[:3])] for p in row) for row in rows]
    return ("/* XPM */\n"
            f"static const char *{name}[] = {{\n"
            + ",\n".join(f'"{line}"' for line in lines) + "\n};\n")


written = []
for program in PROGRAMS:
    for size in SIZES:
        out = icons / f"{program}-{size}.png"
        out.write_bytes(render(icons / f"{program}.svg", size))
        written.append(out)
window_icon = root / "ui" / "r2mel.xpm"
window_icon.write_text(xpm(rgba_pixels(render(icons / "r2mel.svg", 32)), "r2mel"))
written.append(window_icon)
print("wrote", *(str(p.relative_to(root)) for p in written), file=sys.stderr)
