#!/usr/bin/env python3
"""Picture measurements for the lesson scenario, against a picture of the empty sky.

  lesson-image.py spots SHOT REF Y0 Y1
      A page point inside the band Y0..Y1 that is surely covered by a balloon: the centre of
      a 32 px cell whose pixels all differ from the empty sky, nearest the band's middle.
  lesson-image.py columns SHOT REF Y0 Y1
      The number of separate runs of columns in the band Y0..Y1 that hold pixels differing
      from the empty sky (cards standing side by side with gaps between them).
  lesson-image.py flat SHOT W H X Y [X Y ...]
      The points X Y whose W x H box (centred on the point) holds a single flat colour: a
      picture that is not drawn inside a plain card or button.
  lesson-image.py unchanged SHOT REF W H X Y [X Y ...]
      The points X Y whose W x H box differs from the reference in less than half of its
      pixels: a picture that is not drawn over the sky.
"""
import subprocess
import sys

CELL = 32


def diff_mask(shot, ref, y0, y1):
    """A 0/255 grey map of the pixels that differ from the reference, inside the band."""
    h = y1 - y0
    out = subprocess.run(
        ["convert", shot, ref, "-crop", f"1280x{h}+0+{y0}", "+repage", "-compose", "difference",
         "-composite", "-colorspace", "gray", "-threshold", "8%", "-depth", "8", "pgm:-"],
        check=True, capture_output=True).stdout
    # Binary PGM: "P5\n<w> <h>\n255\n" then the bytes.
    parts = out.split(b"\n", 3)
    w, hh = (int(v) for v in parts[1].split())
    return w, hh, parts[3]


def spots(shot, ref, y0, y1):
    w, h, px = diff_mask(shot, ref, y0, y1)
    found = []
    for cy in range(0, h - CELL + 1, CELL // 2):
        for cx in range(0, w - CELL + 1, CELL // 2):
            on = 0
            for y in range(cy, cy + CELL, 4):
                row = px[y * w + cx:y * w + cx + CELL:4]
                on += sum(1 for v in row if v)
            found.append((on, cx + CELL // 2, y0 + cy + CELL // 2))
    full = (CELL // 4) ** 2
    best = [f for f in found if f[0] >= full]
    # Points far from the band's edges first; the balloon's middle is the safest target.
    best.sort(key=lambda f: abs(f[2] - (y0 + y1) / 2))
    for _, x, y in best[:1]:
        print(x, y)


def columns(shot, ref, y0, y1):
    w, h, px = diff_mask(shot, ref, y0, y1)
    runs = 0
    inside = False
    for x in range(w):
        hit = sum(1 for y in range(h) if px[y * w + x]) >= 3
        if hit and not inside:
            runs += 1
        inside = hit
    print(runs)


def rgb(shot):
    """The whole picture as (width, height, bytes of R G B)."""
    out = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    parts = out.split(b"\n", 3)
    w, h = (int(v) for v in parts[1].split())
    return w, h, parts[3]


def boxes(w, h, points):
    """The pixel offsets of each W x H box centred on a point, with the point."""
    for x, y in points:
        yield (x, y), [(yy, xx) for yy in range(y - h // 2, y + h // 2)
                       for xx in range(x - w // 2, x + w // 2)]


def pairs(values):
    return [(int(values[i]), int(values[i + 1])) for i in range(0, len(values), 2)]


def flat(shot, bw, bh, *points):
    w, _, px = rgb(shot)
    for (x, y), box in boxes(int(bw), int(bh), pairs(points)):
        colours = {px[3 * (yy * w + xx):3 * (yy * w + xx) + 3] for yy, xx in box}
        if len(colours) == 1:
            print(x, y)


def unchanged(shot, ref, bw, bh, *points):
    w, _, a = rgb(shot)
    _, _, b = rgb(ref)
    for (x, y), box in boxes(int(bw), int(bh), pairs(points)):
        differing = 0
        for yy, xx in box:
            i = 3 * (yy * w + xx)
            if max(abs(a[i + c] - b[i + c]) for c in range(3)) > 20:
                differing += 1
        if differing * 2 < len(box):
            print(x, y)


if __name__ == "__main__":
    what = sys.argv[1]
    if what in ("spots", "columns"):
        shot, ref, y0, y1 = sys.argv[2:6]
        {"spots": spots, "columns": columns}[what](shot, ref, int(y0), int(y1))
    else:
        {"flat": flat, "unchanged": unchanged}[what](*sys.argv[2:])
