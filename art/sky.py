#!/usr/bin/env python3
"""The landscape behind the balloons: sky, clouds, mountains, lake, meadow.

1672 x 941.  The page covers the window with it, anchored at the bottom
centre.  Balloons fly over the upper 60 %, so the sky there stays light
and calm; the waiting cards stand on the lake shore and the meadow.

Usage: sky.py OUT.svg
"""
import math
import random
import sys

from geom import f, polyline_path

W, H = 1672, 941


def ridge(rnd, y_base, peaks, x0=-40, x1=W + 40, rough=14, n=220):
    """A mountain ridge: a sum of smooth peaks plus a little roughness."""
    pts = []
    noise = [rnd.uniform(-1, 1) for _ in range(n + 1)]
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n
        y = y_base
        for px, ph, pw in peaks:
            d = (x - px) / pw
            y -= ph * math.exp(-d * d * 1.6) * (1 - 0.18 * abs(d))
        nz = (noise[i] + noise[max(0, i - 1)] + noise[min(n, i + 1)]) / 3
        y += nz * rough
        pts.append((x, y))
    return pts


def snow(pts, peaks, depth, rnd):
    """Snow caps on the named peaks: the ridge above the peak's top plus
    `depth`, with a zigzag lower edge."""
    out = []
    for px, _, _ in peaks:
        near = [(x, y) for x, y in pts if abs(x - px) < 160]
        if not near:
            continue
        top_y = min(y for _, y in near)
        line = top_y + depth
        ix = min(range(len(pts)), key=lambda i: abs(pts[i][0] - px) + (pts[i][1] - top_y) * 4)
        i0 = ix
        while i0 > 0 and pts[i0 - 1][1] < line:
            i0 -= 1
        i1 = ix
        while i1 < len(pts) - 1 and pts[i1 + 1][1] < line:
            i1 += 1
        if i1 - i0 < 3:
            continue
        cap = pts[i0:i1 + 1]
        xa, xb = cap[0][0], cap[-1][0]
        teeth = max(3, int((xb - xa) / 34))
        bottom = []
        for k in range(teeth, -1, -1):
            x = xa + (xb - xa) * k / teeth
            dy = (rnd.uniform(10, 26) if k % 2 else rnd.uniform(-6, 4)) if 0 < k < teeth else 0
            bottom.append((x, line + dy))
        out.append(polyline_path(cap + bottom, close=True))
    return out


def cloud(cx, cy, s, rnd, opacity=0.95):
    puffs = [(-1.3, 0.15, 0.55), (-0.7, -0.25, 0.75), (0.0, -0.45, 0.95), (0.75, -0.2, 0.72), (1.35, 0.15, 0.5),
             (-0.2, 0.1, 0.7), (0.5, 0.12, 0.6)]
    shade = []
    body = []
    for dx, dy, r in puffs:
        r2 = r * rnd.uniform(0.92, 1.08)
        body.append(f'<circle cx="{f(cx + dx * s)}" cy="{f(cy + dy * s)}" r="{f(r2 * s)}"/>')
        shade.append(f'<circle cx="{f(cx + dx * s + 0.06 * s)}" cy="{f(cy + dy * s + 0.12 * s)}" r="{f(r2 * s)}"/>')
    base = f'<rect x="{f(cx - 1.5 * s)}" y="{f(cy - 0.1 * s)}" width="{f(3 * s)}" height="{f(0.55 * s)}" rx="{f(0.27 * s)}"/>'
    return (f'<g opacity="{opacity}" filter="url(#soft)">'
            f'<g fill="#c9def2">{"".join(shade)}{base}</g>'
            f'<g fill="#ffffff">{"".join(body)}</g></g>')


def sky_svg():
    rnd = random.Random(2024)
    o = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">']
    o.append("""<defs>
<linearGradient id="air" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#86c9f2"/><stop offset="0.35" stop-color="#aedcf8"/>
 <stop offset="0.55" stop-color="#d4eefc"/><stop offset="0.66" stop-color="#f3f8f4"/>
</linearGradient>
<radialGradient id="glow" cx="0.82" cy="0.1" r="0.45">
 <stop offset="0" stop-color="#fffbe0" stop-opacity="0.95"/><stop offset="0.25" stop-color="#fff6cf" stop-opacity="0.45"/>
 <stop offset="1" stop-color="#fff6cf" stop-opacity="0"/>
</radialGradient>
<linearGradient id="far" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#a9b9e6"/><stop offset="1" stop-color="#c9d6ef"/>
</linearGradient>
<linearGradient id="mid" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#6f9fc4"/><stop offset="1" stop-color="#8dbcc9"/>
</linearGradient>
<linearGradient id="near" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#5aa56a"/><stop offset="1" stop-color="#7cbf6d"/>
</linearGradient>
<linearGradient id="lake" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#9fd6ef"/><stop offset="1" stop-color="#6fc0e6"/>
</linearGradient>
<linearGradient id="hill" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#a6dc6e"/><stop offset="1" stop-color="#86cc57"/>
</linearGradient>
<linearGradient id="meadow" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#8fd45c"/><stop offset="1" stop-color="#5fb543"/>
</linearGradient>
<filter id="soft" x="-10%" y="-20%" width="120%" height="140%"><feGaussianBlur stdDeviation="2.2"/></filter>
<filter id="haze" x="-5%" y="-5%" width="110%" height="110%"><feGaussianBlur stdDeviation="1.2"/></filter>
</defs>""")
    o.append(f'<rect width="{W}" height="{H}" fill="url(#air)"/>')
    o.append(f'<rect width="{W}" height="{H}" fill="url(#glow)"/>')
    # clouds, upper part only, light and few
    for cx, cy, s, op in ((210, 120, 62, 0.95), (640, 70, 44, 0.85), (1010, 185, 56, 0.9),
                          (1420, 95, 70, 0.95), (420, 300, 40, 0.8), (1290, 330, 36, 0.75)):
        o.append(cloud(cx, cy, s, rnd, op))
    # birds
    for bx, by, bs in ((760, 230, 1.0), (790, 248, 0.8), (740, 256, 0.7)):
        o.append(f'<path d="M{f(bx - 12 * bs)},{f(by)} q{f(6 * bs)},{f(-7 * bs)} {f(12 * bs)},0 '
                 f'q{f(6 * bs)},{f(-7 * bs)} {f(12 * bs)},0" fill="none" stroke="#5b6f8c" stroke-width="2.4" '
                 f'stroke-linecap="round" opacity="0.7"/>')
    # far mountains with snow
    horizon = 585
    far_peaks = [(120, 120, 190), (430, 175, 200), (700, 110, 150), (980, 190, 210),
                 (1260, 130, 170), (1540, 165, 200)]
    far = ridge(rnd, horizon + 10, far_peaks, rough=6)
    o.append(f'<path d="{polyline_path(far + [(W + 40, H), (-40, H)], True)}" fill="url(#far)"/>')
    for d in snow(far, [pk for pk in far_peaks if pk[1] > 150], 46, rnd):
        o.append(f'<path d="{d}" fill="#f7faff"/>')
    # middle range
    mid = ridge(rnd, horizon + 20, [(0, 90, 160), (300, 110, 170), (620, 70, 150), (860, 95, 140),
                                    (1150, 80, 170), (1450, 115, 180), (1700, 80, 140)], rough=5)
    o.append(f'<path d="{polyline_path(mid + [(W + 40, H), (-40, H)], True)}" fill="url(#mid)" opacity="0.92"/>')
    # near forested hills by the shore
    near = ridge(rnd, horizon + 28, [(80, 55, 170), (430, 38, 160), (760, 20, 140), (1080, 40, 150),
                                     (1400, 50, 150), (1660, 45, 140)], rough=3)
    o.append(f'<path d="{polyline_path(near + [(W + 40, H), (-40, H)], True)}" fill="url(#near)"/>')
    for i in range(70):
        x = rnd.uniform(0, W)
        yb = min(y for xx, y in near if abs(xx - x) < 12) + rnd.uniform(4, 18)
        h = rnd.uniform(16, 30)
        o.append(f'<path d="M{f(x)},{f(yb - h)} L{f(x + h * 0.32)},{f(yb)} L{f(x - h * 0.32)},{f(yb)}Z" '
                 f'fill="{rnd.choice(["#3f8a58", "#4a9a5f", "#377e50"])}" opacity="0.9"/>')
    # the lake
    lake_top, lake_bot = horizon + 22, 690
    o.append(f'<rect x="0" y="{lake_top}" width="{W}" height="{lake_bot - lake_top + 30}" fill="url(#lake)"/>')
    # mirrored mountains, faint
    refl = [(x, 2 * lake_top - y + 8) for x, y in mid]
    o.append(f'<path d="{polyline_path([(-40, lake_top)] + refl + [(W + 40, lake_top)], True)}" fill="#7fb0cf" opacity="0.25"/>')
    for i in range(26):
        x = rnd.uniform(0, W)
        y = rnd.uniform(lake_top + 10, lake_bot - 10)
        ln = rnd.uniform(30, 110)
        o.append(f'<path d="M{f(x)},{f(y)} h{f(ln)}" stroke="#ffffff" stroke-opacity="{f(rnd.uniform(0.35, 0.7))}" '
                 f'stroke-width="{f(rnd.uniform(2, 3.5))}" stroke-linecap="round"/>')
    # back hill of the meadow, then the meadow itself
    hill = []
    for i in range(121):
        x = -20 + (W + 40) * i / 120
        y = 676 - 26 * math.sin(x / 260 + 0.6) - 14 * math.sin(x / 97 + 2.0)
        hill.append((x, y))
    o.append(f'<path d="{polyline_path(hill + [(W + 20, H), (-20, H)], True)}" fill="url(#hill)"/>')
    front = []
    for i in range(121):
        x = -20 + (W + 40) * i / 120
        y = 738 - 22 * math.sin(x / 310 + 2.4) - 10 * math.sin(x / 120)
        front.append((x, y))
    o.append(f'<path d="{polyline_path(front + [(W + 20, H), (-20, H)], True)}" fill="url(#meadow)"/>')
    # trees on the back hill, kept to the sides
    for tx in (70, 170, 1490, 1580, 1640):
        ty = 676 - 26 * math.sin(tx / 260 + 0.6) - 14 * math.sin(tx / 97 + 2.0) + 6
        s = rnd.uniform(0.8, 1.1)
        o.append(f'<rect x="{f(tx - 5 * s)}" y="{f(ty - 30 * s)}" width="{f(10 * s)}" height="{f(32 * s)}" fill="#8a5a2b"/>')
        o.append(f'<circle cx="{f(tx)}" cy="{f(ty - 52 * s)}" r="{f(30 * s)}" fill="#3f9a4a"/>')
        o.append(f'<circle cx="{f(tx - 10 * s)}" cy="{f(ty - 60 * s)}" r="{f(16 * s)}" fill="#5cb85c"/>')
    # grass tufts and flowers, denser towards the front
    for i in range(420):
        x = rnd.uniform(0, W)
        y = rnd.uniform(0, 1) ** 0.7 * (H - 700) + 700
        if y < 676:
            continue
        s = 0.5 + (y - 680) / 260
        if rnd.random() < 0.55:
            o.append(f'<path d="M{f(x - 5 * s)},{f(y)} q{f(2 * s)},{f(-10 * s)} {f(-3 * s)},{f(-16 * s)} '
                     f'M{f(x)},{f(y)} q0,{f(-12 * s)} {f(2 * s)},{f(-19 * s)} M{f(x + 5 * s)},{f(y)} '
                     f'q{f(1 * s)},{f(-9 * s)} {f(6 * s)},{f(-14 * s)}" fill="none" stroke="#4f9d36" '
                     f'stroke-width="{f(2 * s)}" stroke-linecap="round" opacity="0.8"/>')
        else:
            c = rnd.choice(["#ffffff", "#ffe14d", "#ff8fb1", "#ffffff", "#c9a2ff", "#ff6b6b"])
            o.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(3.2 * s)}" fill="{c}"/>'
                     f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(1.2 * s)}" fill="#f7b500"/>')
    o.append("</svg>")
    return "\n".join(o) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w") as fh:
        fh.write(sky_svg())
