#!/usr/bin/env python3
"""The sixteen hot-air balloon pictures, written as SVG.

Every picture is drawn on a 1024 x 1536 canvas.  The basket is built round
the photo circle that the page lays over it: centre (512, 1167), diameter
307.  The two 3:4 pictures (1086 x 1448) use the same canvas through a
viewBox that cuts 85.3 units off the top and the bottom, which puts the
circle exactly where the page expects it in those pictures too; their
envelope starts lower to stay inside that window.

Usage: balloons.py OUTDIR   (writes OUTDIR/balonN.svg for every picture)
"""
import math
import os
import sys

from geom import (Envelope, Surface, f, heart_path, star_path, polyline_path,
                  darker, lighter, mix)

INK = "#2a1c4c"
PI = math.pi
HALF = PI / 2

SPOT = (512, 1167, 153.5)


def lons(n, offset=0.0, extra=2):
    """Gore edges: n gores over the visible half, plus spares at both sides
    (the outline clips them) so a shifted pattern still covers the edge."""
    step = PI / n
    return [-HALF + offset * step + i * step for i in range(-extra, n + extra + 1)]


class Pic:
    def __init__(self, name, tall=True, R=440, eq=None, taper=1.9, bow=26):
        self.name, self.tall = name, tall
        top = 40 if tall else 104
        if eq is None:
            eq = 432 if tall else 478
        if not tall:
            R = min(R, 420)
        self.env = Envelope(cx=512, top=top, eq=eq, neck=905, R=R, rn=92, taper=taper)
        self.S = Surface(self.env, bow)
        self.defs = []
        self.body = []   # inside the envelope clip
        self.ids = 0

    def uid(self, stem):
        self.ids += 1
        return f"{stem}{self.ids}"

    def add(self, s):
        self.body.append(s)

    # --- building blocks -------------------------------------------------
    def gores(self, colours, n, offset=0.0):
        e, S = self.env, self.S
        edges = lons(n, offset)
        for i in range(len(edges) - 1):
            c = colours[i % len(colours)]
            self.add(f'<path d="{S.cell(edges[i], edges[i + 1], e.top - 5, e.neck + 10, 70)}" fill="{c}"/>')

    def bands(self, stops):
        """stops: list of (v0, v1, colour)."""
        for v0, v1, c in stops:
            self.add(f'<path d="{self.S.cell(-HALF - 0.3, HALF + 0.3, v0, v1, 40)}" fill="{c}"/>')

    def seams(self, n, offset=0.0, opacity=0.22, width=3.2):
        e = self.env
        for l in lons(n, offset, 0):
            if abs(l) >= HALF - 1e-6:
                continue
            pts = [self.S.pt(l, v) for v in e.ys(80)]
            self.add(f'<path d="{polyline_path(pts)}" fill="none" stroke="{INK}" stroke-opacity="{opacity}" stroke-width="{width}"/>')

    def deco(self, lon, v, shape, fill, extra="", rot=0, min_sx=0.2):
        x, y, sx = self.S.place(lon, v)
        if sx < min_sx:
            return
        self.add(f'<g transform="translate({f(x)} {f(y)}) scale({f(sx)} 1) rotate({f(rot)})">'
                 f'<path d="{shape}" fill="{fill}" {extra}/></g>')

    def deco_raw(self, lon, v, inner, rot=0, min_sx=0.2):
        x, y, sx = self.S.place(lon, v)
        if sx < min_sx:
            return
        self.add(f'<g transform="translate({f(x)} {f(y)}) scale({f(sx)} 1) rotate({f(rot)})">{inner}</g>')

    # --- the whole picture ------------------------------------------------
    def svg(self, skirt, rope="#5b3818", basket=None):
        e = self.env
        out = []
        if self.tall:
            out.append('<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1536" viewBox="0 0 1024 1536">')
        else:
            out.append('<svg xmlns="http://www.w3.org/2000/svg" width="1086" height="1448" '
                       'viewBox="0 85.333 1024 1365.333">')
        outline = e.outline(220)
        H = e.neck - e.top
        out.append("<defs>")
        out.append(f'<clipPath id="env"><path d="{outline}"/></clipPath>')
        out.append(f'<radialGradient id="shade" gradientUnits="userSpaceOnUse" cx="{f(e.cx - 0.28 * e.R)}" '
                   f'cy="{f(e.top + 0.3 * H)}" r="{f(1.2 * e.R)}">'
                   '<stop offset="0" stop-color="#fff" stop-opacity="0.30"/>'
                   '<stop offset="0.38" stop-color="#fff" stop-opacity="0"/>'
                   f'<stop offset="0.72" stop-color="{INK}" stop-opacity="0.04"/>'
                   f'<stop offset="1" stop-color="{INK}" stop-opacity="0.36"/></radialGradient>')
        out.append(f'<linearGradient id="low" gradientUnits="userSpaceOnUse" x1="0" y1="{f(e.eq)}" x2="0" y2="{f(e.neck)}">'
                   f'<stop offset="0" stop-color="{INK}" stop-opacity="0"/>'
                   f'<stop offset="1" stop-color="{INK}" stop-opacity="0.24"/></linearGradient>')
        out.append('<radialGradient id="spec"><stop offset="0" stop-color="#fff" stop-opacity="0.85"/>'
                   '<stop offset="0.55" stop-color="#fff" stop-opacity="0.35"/>'
                   '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>')
        out.append('<linearGradient id="wick" x1="0" y1="0" x2="0" y2="1">'
                   '<stop offset="0" stop-color="#e9ad62"/><stop offset="1" stop-color="#b86d2b"/></linearGradient>')
        out.append('<linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">'
                   '<stop offset="0" stop-color="#a65a22"/><stop offset="1" stop-color="#6e3510"/></linearGradient>')
        out.append('<linearGradient id="steel" x1="0" y1="0" x2="1" y2="0">'
                   '<stop offset="0" stop-color="#7d8796"/><stop offset="0.4" stop-color="#e4e9f0"/>'
                   '<stop offset="1" stop-color="#6a7383"/></linearGradient>')
        out.append('<pattern id="weave" patternUnits="userSpaceOnUse" x="6" y="1084" width="64" height="44">'
                   '<path d="M0,11 C16,3 32,3 48,11 S64,19 80,11 M-16,11 C0,19 0,19 0,11" fill="none" '
                   'stroke="#f7c889" stroke-opacity="0.8" stroke-width="9" stroke-linecap="round"/>'
                   '<path d="M-16,33 C0,25 16,25 32,33 S48,41 64,33 S80,25 96,33" fill="none" '
                   'stroke="#f7c889" stroke-opacity="0.8" stroke-width="9" stroke-linecap="round"/>'
                   '<path d="M0,21.5 H64 M0,43.5 H64" stroke="#8a4d1b" stroke-opacity="0.5" stroke-width="3"/>'
                   '<path d="M24,2 V19 M56,24 V41" stroke="#8a4d1b" stroke-opacity="0.35" stroke-width="5" stroke-linecap="round"/>'
                   '</pattern>')
        out.extend(self.defs)
        out.append("</defs>")

        # ropes and burner (behind the envelope mouth and the basket rim)
        sk_top, sk_bot = e.neck - 6, e.neck + 52
        sk_w0, sk_w1 = e.rn + 4, e.rn - 10
        rim_y = 1046
        for xa, xb, wdt in ((e.cx - sk_w1 + 6, 300, 9), (e.cx + sk_w1 - 6, 724, 9),
                            (e.cx - 30, 430, 7), (e.cx + 30, 594, 7)):
            out.append(f'<path d="M{f(xa)},{f(sk_bot - 6)} L{f(xb)},{rim_y + 10}" stroke="{rope}" '
                       f'stroke-width="{wdt}" stroke-linecap="round"/>')
        out.append(f'<rect x="{e.cx - 46}" y="{sk_bot + 26}" width="92" height="40" rx="10" fill="url(#steel)" '
                   f'stroke="{INK}" stroke-width="6"/>')
        out.append(f'<path d="M{e.cx - 60},{sk_bot + 70} H{e.cx + 60}" stroke="{INK}" stroke-width="8" stroke-linecap="round"/>')

        # envelope
        out.append('<g clip-path="url(#env)">')
        out.extend(self.body)
        out.append(f'<rect x="0" y="0" width="1024" height="{e.neck + 20}" fill="url(#low)"/>')
        out.append(f'<rect x="0" y="0" width="1024" height="{e.neck + 20}" fill="url(#shade)"/>')
        hx, hy = e.cx - 0.5 * e.R, e.top + 0.27 * H
        out.append(f'<ellipse cx="{f(hx)}" cy="{f(hy)}" rx="{f(0.11 * e.R)}" ry="{f(0.25 * e.R)}" '
                   f'transform="rotate(28 {f(hx)} {f(hy)})" fill="url(#spec)"/>')
        out.append(f'<ellipse cx="{f(hx + 0.07 * e.R)}" cy="{f(hy + 0.32 * e.R)}" rx="{f(0.035 * e.R)}" ry="{f(0.05 * e.R)}" '
                   f'fill="#fff" fill-opacity="0.55"/>')
        out.append("</g>")
        out.append(f'<path d="{outline}" fill="none" stroke="{INK}" stroke-width="10" stroke-linejoin="round"/>')

        # skirt (the fabric scoop round the mouth)
        sk = f"M{f(e.cx - sk_w0)},{sk_top} L{f(e.cx + sk_w0)},{sk_top} L{f(e.cx + sk_w1)},{sk_bot} L{f(e.cx - sk_w1)},{sk_bot}Z"
        out.append(f'<path d="{sk}" fill="{skirt}" stroke="{INK}" stroke-width="9" stroke-linejoin="round"/>')
        out.append(f'<path d="M{f(e.cx - sk_w0 + 10)},{sk_top + 18} L{f(e.cx + sk_w0 - 10)},{sk_top + 18}" '
                   f'stroke="#fff" stroke-opacity="0.35" stroke-width="6" stroke-linecap="round"/>')

        out.append(self.basket_svg(rim_y, basket))
        out.append("</svg>")
        return "\n".join(out) + "\n"

    def basket_svg(self, rim_y, trim):
        trim = trim or "#d8413c"
        bx0, bx1, by1 = 292, 732, 1398
        body = (f"M{bx0},{rim_y + 30} L{bx1},{rim_y + 30} L{bx1 - 22},{by1 - 26} "
                f"Q{bx1 - 24},{by1} {bx1 - 50},{by1} L{bx0 + 50},{by1} Q{bx0 + 24},{by1} {bx0 + 22},{by1 - 26}Z")
        s = []
        s.append(f'<path d="{body}" fill="url(#wick)"/>')
        s.append(f'<path d="{body}" fill="url(#weave)"/>')
        # corner posts and a coloured band low on the basket
        s.append(f'<path d="M{bx0 + 14},{rim_y + 40} L{bx0 + 34},{by1 - 16} M{bx1 - 14},{rim_y + 40} L{bx1 - 34},{by1 - 16}" '
                 f'stroke="#7a3f14" stroke-width="14" stroke-linecap="round"/>')
        s.append(f'<path d="M{bx0 + 18},{by1 - 64} L{bx1 - 18},{by1 - 64}" stroke="{trim}" stroke-width="18"/>')
        s.append(f'<path d="{body}" fill="none" stroke="{INK}" stroke-width="9" stroke-linejoin="round"/>')
        # padded rim
        s.append(f'<rect x="{bx0 - 20}" y="{rim_y}" width="{bx1 - bx0 + 40}" height="50" rx="25" fill="url(#rim)" '
                 f'stroke="{INK}" stroke-width="9"/>')
        s.append(f'<path d="M{bx0 + 4},{rim_y + 14} H{bx1 - 4}" stroke="#e39a5a" stroke-opacity="0.7" '
                 f'stroke-width="7" stroke-linecap="round"/>')
        return "\n".join(s)


# ---------------------------------------------------------------------------
# decorations in local coordinates (centred on 0,0)

def daisy(r, petal, centre, n=8):
    parts = []
    for i in range(n):
        a = 360 * i / n
        parts.append(f'<ellipse cx="0" cy="{f(-r * 0.55)}" rx="{f(r * 0.26)}" ry="{f(r * 0.48)}" '
                     f'transform="rotate({f(a)})" fill="{petal}" stroke="{INK}" stroke-opacity="0.25" stroke-width="3"/>')
    parts.append(f'<circle r="{f(r * 0.33)}" fill="{centre}" stroke="{INK}" stroke-opacity="0.3" stroke-width="3"/>')
    return "".join(parts)


def circle(r):
    return f"M{f(-r)},0 A{f(r)},{f(r)} 0 1,0 {f(r)},0 A{f(r)},{f(r)} 0 1,0 {f(-r)},0Z"


# ---------------------------------------------------------------------------
# the sixteen designs

def rainbow(name):
    p = Pic(name, tall=False)
    cols = ["#e8333d", "#ff8a1c", "#ffd21f", "#37c15a", "#2b8ff0", "#8a4fe3"]
    p.gores(cols, 12, 0.5)
    # a white crown cap and a thin band at the mouth tie the colours together
    e = p.env
    p.bands([(e.top - 10, e.top + 70, "#ffffff"), (e.neck - 70, e.neck + 20, "#2a2f8c")])
    p.seams(12, 0.5)
    return p.svg(skirt="#2a2f8c", basket="#2b8ff0")


def hearts(name):
    p = Pic(name, tall=False, R=415)
    e = p.env
    p.gores(["#ff7eb6", "#ff9cc8"], 10, 0)
    p.bands([(e.neck - 110, e.neck + 20, "#d81b60")])
    hp = heart_path(0, 0, 46)
    small = heart_path(0, 0, 28)
    rows = [(e.top + 150, 5, 0.0, hp), (e.top + 290, 7, 0.5, hp), (e.top + 430, 7, 0.0, hp),
            (e.top + 560, 6, 0.5, hp), (e.top + 660, 5, 0.0, small)]
    for v, n, off, shp in rows:
        for i in range(-n, n + 1):
            lon = (i + off) * PI / (n + 1)
            col = "#e6194b" if (i % 2 == 0) else "#ffffff"
            p.deco(lon, v, shp, col, f'stroke="{INK}" stroke-opacity="0.25" stroke-width="4"', rot=(i % 3 - 1) * 10)
    for i in range(-6, 7):
        p.deco(i * PI / 7, e.neck - 55, small, "#ffffff")
    p.seams(10, 0, opacity=0.15)
    return p.svg(skirt="#d81b60", basket="#ff7eb6")


def circus(name):
    p = Pic(name, R=445)
    e = p.env
    bands = []
    v = e.top - 10
    cols = ["#e53935", "#ffffff"]
    k = 0
    while v < e.neck + 20:
        h = 78
        bands.append((v, v + h, cols[k % 2]))
        v += h
        k += 1
    p.bands(bands)
    # gold belt with blue rim at the widest part
    p.bands([(e.eq - 36, e.eq + 36, "#ffc629"), (e.eq - 44, e.eq - 34, "#1e3a8a"), (e.eq + 34, e.eq + 44, "#1e3a8a")])
    for i in range(-7, 8):
        p.deco(i * PI / 8, e.eq, star_path(0, 0, 26), "#1e3a8a")
    p.seams(12, 0.5, opacity=0.16)
    return p.svg(skirt="#1e3a8a", basket="#ffc629")


def zigzag(name):
    p = Pic(name, R=440)
    e = p.env
    p.gores(["#ff8a1c", "#ff9d3d"], 12, 0.5)

    def zz(vc, amp, thick, n, col):
        pts_top, pts_bot = [], []
        for i in range(n * 2 + 1):
            lon = -HALF - 0.2 + (PI + 0.4) * i / (n * 2)
            dv = -amp if i % 2 == 0 else amp
            pts_top.append((lon, vc + dv - thick / 2))
            pts_bot.append((lon, vc + dv + thick / 2))
        p.add(f'<path d="{p.S.path(pts_top + list(reversed(pts_bot)), 6)}" fill="{col}" '
              f'stroke="{INK}" stroke-opacity="0.2" stroke-width="4"/>')

    zz(e.top + 190, 40, 60, 9, "#7b2cbf")
    zz(e.top + 330, 40, 44, 9, "#ffe14d")
    zz(e.top + 470, 40, 60, 9, "#7b2cbf")
    zz(e.top + 610, 36, 40, 9, "#2ec4b6")
    p.bands([(e.top - 10, e.top + 80, "#7b2cbf")])
    p.seams(12, 0.5, opacity=0.15)
    return p.svg(skirt="#7b2cbf", basket="#2ec4b6")


def stars(name):
    p = Pic(name, R=438)
    e = p.env
    p.gores(["#1f3f9e", "#2a55c4"], 10, 0)
    import random
    rnd = random.Random(12)
    placed = []
    for row, (v, n) in enumerate([(e.top + 110, 3), (e.top + 220, 6), (e.top + 340, 7), (e.top + 460, 7),
                                  (e.top + 580, 6), (e.top + 690, 5), (e.top + 780, 3)]):
        for i in range(n):
            lon = -HALF + PI * (i + 0.5 + (0.5 if row % 2 else 0) * 0.6) / n
            lon += rnd.uniform(-0.08, 0.08)
            r = rnd.choice([30, 38, 48, 56]) * (0.8 if row == 0 else 1)
            col = rnd.choice(["#ffd21f", "#ffd21f", "#ffffff", "#ffb3de"])
            p.deco(lon, v + rnd.uniform(-18, 18), star_path(0, 0, r), col,
                   f'stroke="#ff9d00" stroke-opacity="0.5" stroke-width="4" stroke-linejoin="round"',
                   rot=rnd.uniform(-15, 15))
    # a crescent moon
    moon = '<circle r="78" fill="#fff3b0"/><circle cx="34" cy="-22" r="70" fill="#2a55c4"/>'
    p.deco_raw(0.45, e.top + 300, moon, rot=-10)
    p.seams(10, 0, opacity=0.25)
    return p.svg(skirt="#ffd21f", basket="#1f3f9e")


def dots(name):
    p = Pic(name, R=440, eq=440)
    e = p.env
    p.gores(["#10b3a3", "#19c6b5"], 12, 0.5)
    cols = ["#ffffff", "#ffd21f", "#ff5d73", "#ffffff", "#7b61ff"]
    k = 0
    for row, v in enumerate(range(e.top + 90, e.neck - 40, 96)):
        n = 9
        for i in range(-n, n + 1):
            lon = (i + (0.5 if row % 2 else 0)) * PI / (n + 1) * 1.0
            if abs(lon) > HALF:
                continue
            rr = 34 if v < e.neck - 150 else 24
            p.deco(lon, v, circle(rr), cols[k % len(cols)], f'stroke="{INK}" stroke-opacity="0.18" stroke-width="3"')
            k += 1
    p.seams(12, 0.5, opacity=0.12)
    return p.svg(skirt="#ff5d73", basket="#ffd21f")


def chevrons(name):
    p = Pic(name, R=440)
    e = p.env
    n = 8
    edges = lons(n, 0.5)
    p.gores(["#1f8a4c", "#7ccf3a"], n, 0.5)
    for i in range(len(edges) - 1):
        l0, l1 = edges[i], edges[i + 1]
        lm = (l0 + l1) / 2
        col = "#ffffff" if i % 2 == 0 else "#fff06a"
        for k, v in enumerate(range(e.top + 40, e.neck, 120)):
            d = 44
            t = 44
            pts = [(l0, v), (lm, v + d), (l1, v), (l1, v + t), (lm, v + d + t), (l0, v + t)]
            p.add(f'<path d="{p.S.path(pts, 8)}" fill="{col}"/>')
    p.seams(n, 0.5, opacity=0.3, width=4)
    return p.svg(skirt="#fff06a", basket="#1f8a4c")


def checks(name):
    p = Pic(name, R=445)
    e = p.env
    n = 10
    edges = lons(n, 0.0)
    rows = list(range(e.top - 10, e.neck + 120, 92))
    for i in range(len(edges) - 1):
        for j in range(len(rows) - 1):
            col = "#e53935" if (i + j) % 2 == 0 else "#ffd21f"
            p.add(f'<path d="{p.S.cell(edges[i], edges[i + 1], rows[j], rows[j + 1], 10)}" fill="{col}"/>')
    p.seams(n, 0.0, opacity=0.18)
    return p.svg(skirt="#1e3a8a", basket="#e53935")


def waves(name):
    p = Pic(name, R=440)
    e = p.env
    cols = ["#0b5fa5", "#1d8fe0", "#38c8e6", "#ffffff", "#0b5fa5", "#1d8fe0", "#38c8e6", "#ffffff", "#0b5fa5"]
    p.bands([(e.top - 10, e.neck + 20, cols[0])])
    v = e.top + 60
    for k, c in enumerate(cols[1:] + cols[1:3]):
        top_pts = []
        for i in range(49):
            lon = -HALF - 0.3 + (PI + 0.6) * i / 48
            top_pts.append((lon, v + 20 * math.sin(lon * 7 + k * 1.3)))
        bot = [(HALF + 0.3, e.neck + 40), (-HALF - 0.3, e.neck + 40)]
        p.add(f'<path d="{p.S.path(top_pts + bot, 3)}" fill="{c}"/>')
        v += 92
    p.seams(12, 0.5, opacity=0.15)
    return p.svg(skirt="#ffb703", basket="#38c8e6")


def flowers(name):
    p = Pic(name, R=440)
    e = p.env
    p.gores(["#ff7a59", "#ff916f"], 12, 0.5)
    import random
    rnd = random.Random(7)
    for row, v in enumerate(range(e.top + 120, e.neck - 60, 165)):
        n = 6
        for i in range(-n, n + 1):
            lon = (i + (0.5 if row % 2 else 0)) * PI / (n + 1)
            if abs(lon) > HALF:
                continue
            kind = (i + row) % 3
            petal, ctr = [("#ffffff", "#ffd21f"), ("#ffe14d", "#e65100"), ("#c77dff", "#ffffff")][kind]
            r = rnd.choice([66, 74, 82]) if v < e.neck - 200 else 48
            p.deco_raw(lon, v + rnd.uniform(-14, 14), daisy(r, petal, ctr, 8 if kind != 2 else 6), rot=rnd.uniform(0, 40))
    p.bands([(e.top - 10, e.top + 60, "#2fa84f"), (e.neck - 70, e.neck + 20, "#2fa84f")])
    p.seams(12, 0.5, opacity=0.13)
    return p.svg(skirt="#2fa84f", basket="#ff8f6b")


def diamonds(name):
    """Harlequin: two interleaved grids of diamonds that tile the envelope."""
    p = Pic(name, R=440)
    e = p.env
    n = 7
    edges = lons(n, 0.5, extra=3)
    step = 128
    rows = list(range(e.top - 2 * step, e.neck + 2 * step, step))
    strong = ["#e0157a", "#00a6d6", "#ffc400", "#6a2cff"]
    pale = ["#ffd3e8", "#c9f1ff", "#fff1b3", "#e2d6ff"]
    for i in range(len(edges) - 1):
        l0, l1 = edges[i], edges[i + 1]
        hl = (l1 - l0) / 2
        for j in range(len(rows) - 1):
            v0, v1 = rows[j], rows[j + 1]
            hv = (v1 - v0) / 2
            for (lc, vc, col) in ((l0 + hl, v0 + hv, strong[(i + j) % 4]),
                                  (l1, v1, pale[(i + j + 2) % 4])):
                pts = [(lc, vc - hv), (lc + hl, vc), (lc, vc + hv), (lc - hl, vc)]
                p.add(f'<path d="{p.S.path(pts, 10)}" fill="{col}"/>')
    p.seams(n, 0.5, opacity=0.12)
    return p.svg(skirt="#6a2cff", basket="#e0157a")


def sun(name):
    p = Pic(name, R=445)
    e = p.env
    p.gores(["#ffcd1f", "#ff9a1f"], 14, 0.5)
    cx, cy = e.cx, e.top + 370
    # rays
    for i in range(16):
        a = 360 * i / 16
        p.add(f'<path d="M-26,-150 L0,-235 L26,-150Z" transform="translate({cx} {cy}) rotate({a})" fill="#ff6b1a" '
              f'stroke="{INK}" stroke-opacity="0.25" stroke-width="4"/>')
    face = (f'<circle cx="{cx}" cy="{cy}" r="158" fill="#ffe45c" stroke="#ff6b1a" stroke-width="14"/>'
            f'<ellipse cx="{cx - 54}" cy="{cy - 30}" rx="18" ry="26" fill="{INK}"/>'
            f'<ellipse cx="{cx + 54}" cy="{cy - 30}" rx="18" ry="26" fill="{INK}"/>'
            f'<circle cx="{cx - 48}" cy="{cy - 38}" r="6" fill="#fff"/><circle cx="{cx + 60}" cy="{cy - 38}" r="6" fill="#fff"/>'
            f'<circle cx="{cx - 96}" cy="{cy + 30}" r="26" fill="#ff7a7a" fill-opacity="0.6"/>'
            f'<circle cx="{cx + 96}" cy="{cy + 30}" r="26" fill="#ff7a7a" fill-opacity="0.6"/>'
            f'<path d="M{cx - 62},{cy + 32} Q{cx},{cy + 98} {cx + 62},{cy + 32}" fill="none" stroke="{INK}" '
            f'stroke-width="13" stroke-linecap="round"/>')
    p.add(face)
    p.bands([(e.neck - 90, e.neck + 20, "#e8572a")])
    p.seams(14, 0.5, opacity=0.14)
    return p.svg(skirt="#e8572a", basket="#ffcd1f")


def swirl(name):
    p = Pic(name, R=440)
    e = p.env
    cols = ["#2ec4b6", "#ffbf1f", "#ff5d73"]
    p.bands([(e.top - 10, e.neck + 20, "#ffffff")])
    k = 0
    slope = 260  # rise over one half turn
    for start in range(e.top - 600, e.neck + 300, 60):
        col = cols[k % 3]
        k += 1
        if k % 2 == 0:
            continue
        pts = []
        for i in range(41):
            lon = -HALF - 0.3 + (PI + 0.6) * i / 40
            pts.append((lon, start + slope * lon / HALF))
        back = [(l, v + 60) for l, v in reversed(pts)]
        p.add(f'<path d="{p.S.path(pts + back, 2)}" fill="{col}"/>')
    p.bands([(e.top - 10, e.top + 60, "#ff5d73")])
    p.seams(12, 0.5, opacity=0.13)
    return p.svg(skirt="#2ec4b6", basket="#ff5d73")


def strawberry(name):
    p = Pic(name, R=450, eq=450, taper=1.6)
    e = p.env
    p.gores(["#ea1d3b", "#f2354f"], 10, 0)
    # seeds
    for row, v in enumerate(range(e.top + 200, e.neck - 20, 74)):
        n = 9
        for i in range(-n, n + 1):
            lon = (i + (0.5 if row % 2 else 0)) * PI / (n + 1)
            if abs(lon) > HALF:
                continue
            p.deco(lon, v, "M0,-16 C9,-8 9,8 0,16 C-9,8 -9,-8 0,-16Z", "#ffe36b", rot=((i % 3) - 1) * 14)
    # leafy crown
    leaf = []
    for i in range(-6, 7):
        lon = i * PI / 7
        leaf.append((lon, e.top + 150 + (40 if i % 2 else 0)))
        leaf.append((lon + PI / 14, e.top + 110))
    pts = [(-HALF - 0.3, e.top - 20)] + [(-HALF - 0.3, e.top + 150)] + leaf + [(HALF + 0.3, e.top + 150), (HALF + 0.3, e.top - 20)]
    p.add(f'<path d="{p.S.path(pts, 6)}" fill="#2fa84f" stroke="#1b6e34" stroke-width="5" stroke-linejoin="round"/>')
    p.seams(10, 0, opacity=0.14)
    return p.svg(skirt="#2fa84f", basket="#ea1d3b")


def bunting(name):
    p = Pic(name, R=440)
    e = p.env
    p.gores(["#fff7e6", "#1d3b8f"], 12, 0.5)
    flag_cols = ["#ff4d4d", "#ffc629", "#2fb24c", "#00a6d6", "#c74dff", "#ff8a1c"]
    for row, v in enumerate([e.top + 200, e.top + 420, e.top + 630]):
        n = 11
        # the garland line
        line = [(-HALF - 0.2 + (PI + 0.4) * i / 60, v + 30 * math.sin(math.pi * ((i / 60) * 11 % 1)))
                for i in range(61)]
        p.add(f'<path d="{p.S.path(line, 3, close=False)}" fill="none" stroke="{INK}" stroke-width="6"/>')
        for i in range(n):
            l0 = -HALF - 0.2 + (PI + 0.4) * i / n
            l1 = -HALF - 0.2 + (PI + 0.4) * (i + 1) / n
            lm = (l0 + l1) / 2
            col = flag_cols[(i + row * 2) % len(flag_cols)]
            p.add(f'<path d="{p.S.path([(l0 + 0.02, v), (l1 - 0.02, v), (lm, v + 95)], 8)}" fill="{col}" '
                  f'stroke="{INK}" stroke-opacity="0.35" stroke-width="4" stroke-linejoin="round"/>')
    p.bands([(e.neck - 70, e.neck + 20, "#1d3b8f")])
    p.seams(12, 0.5, opacity=0.14)
    return p.svg(skirt="#ff4d4d", basket="#1d3b8f")


def scales(name):
    """Mermaid scales, violet at the crown fading to sea green at the mouth.
    Lower rows are drawn first so every scale shows its rounded lower edge."""
    p = Pic(name, R=440)
    e = p.env
    p.bands([(e.top - 10, e.neck + 20, "#3b1f7a")])
    step = 96
    rows = list(range(e.top + 10, e.neck + 140, step))
    top_c, bot_c = "#9b35e0", "#0fbf9f"
    n = 8
    for j in reversed(range(len(rows))):
        v = rows[j]
        t = j / max(1, len(rows) - 2)
        col = mix(top_c, bot_c, min(1.0, t))
        off = 0.5 if j % 2 else 0.0
        edges = lons(n, off)
        for i in range(len(edges) - 1):
            l0, l1 = edges[i], edges[i + 1]
            lm, hl = (l0 + l1) / 2, (l1 - l0) / 2
            arc = [(lm - hl * math.cos(PI * k / 16), v + step * 0.95 * math.sin(PI * k / 16)) for k in range(17)]
            pts = [(l0, v - step * 2.2)] + arc + [(l1, v - step * 2.2)]
            p.add(f'<path d="{p.S.path(pts, 3)}" fill="{col}" stroke="#ffffff" stroke-opacity="0.8" stroke-width="6"/>')
            inner = [(lm - hl * 0.62 * math.cos(PI * k / 12), v + step * 0.62 * math.sin(PI * k / 12)) for k in range(13)]
            p.add(f'<path d="{p.S.path(inner, 3, close=False)}" fill="none" stroke="#ffffff" stroke-opacity="0.35" '
                  f'stroke-width="6" stroke-linecap="round"/>')
    return p.svg(skirt="#ffd21f", basket="#8e3bd9")


DESIGNS = [
    ("balon1", rainbow), ("balon2", hearts), ("balon10", circus), ("balon11", zigzag),
    ("balon12", stars), ("balon13", dots), ("balon14", chevrons), ("balon15", checks),
    ("balon16", waves), ("balon17", flowers), ("balon18", diamonds), ("balon19", sun),
    ("balon20", swirl), ("balon22", strawberry), ("balon23", bunting), ("balon24", scales),
]


if __name__ == "__main__":
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    only = set(sys.argv[2:])
    for name, fn in DESIGNS:
        if only and name not in only:
            continue
        with open(os.path.join(outdir, name + ".svg"), "w") as fh:
            fh.write(fn(name))
