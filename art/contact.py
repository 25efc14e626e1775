#!/usr/bin/env python3
"""Contact sheet for checking the artwork the way the classroom sees it.

Top: the sky at its own size with all sixteen balloons as waiting cards
(104 px wide, 2:3 picture box, a sample photo in the basket spot, a name
tag) and the window icon at 32 px.  Below: the balloons again at twice the
card size for a closer look.

Usage: contact.py SKY.png ICON32.png ICON128.png BALLOON_DIR OUT.svg
(BALLOON_DIR holds balonN.png decoded from the shipped WebP files)
"""
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from balloons import DESIGNS  # noqa: E402

NAMES = ["Ayşe", "Mehmet", "Zeynep", "Can", "Elif", "Emir", "Defne", "Yusuf",
         "Ecrin", "Ali", "Nehir", "Ömer", "Duru", "Kerem", "Asel", "Mert"]
SKINS = ["#f5c7a1", "#e0a57a", "#c98b5e", "#f7d3b5"]
HAIRS = ["#3b2414", "#7a4a1f", "#1e1a18", "#c78a2c"]


def uri(path):
    with open(path, "rb") as fh:
        return "data:image/png;base64," + base64.b64encode(fh.read()).decode()


def face(cx, cy, r, k):
    """A simple drawn 'photo' of a child, filling a circle of radius r."""
    skin, hair = SKINS[k % 4], HAIRS[(k // 2) % 4]
    s = r / 50.0
    return (f'<g transform="translate({cx} {cy}) scale({s})">'
            f'<circle r="50" fill="#bfe3ff"/>'
            f'<ellipse cx="0" cy="62" rx="44" ry="30" fill="{["#ff6b6b", "#4dabf7", "#51cf66", "#ffd43b"][k % 4]}"/>'
            f'<circle cx="0" cy="-4" r="27" fill="{skin}"/>'
            f'<path d="M-28,-6 C-30,-36 30,-36 28,-6 C20,-20 -20,-20 -28,-6Z" fill="{hair}"/>'
            f'<circle cx="-10" cy="-4" r="3.4" fill="#222"/><circle cx="10" cy="-4" r="3.4" fill="#222"/>'
            f'<path d="M-10,8 Q0,16 10,8" fill="none" stroke="#8a2c2c" stroke-width="3" stroke-linecap="round"/>'
            f'</g>')


def card(x, y, bw, png, k, name):
    h = bw * 1.5
    sx, sy, sr = x + bw * 0.5, y + h * 0.76, bw * 0.15
    out = [f'<image x="{x}" y="{y}" width="{bw}" height="{h}" preserveAspectRatio="xMidYMid meet" '
           f'href="{uri(png)}" filter="url(#drop)"/>']
    out.append(f'<clipPath id="c{k}_{bw}"><circle cx="{sx}" cy="{sy}" r="{sr}"/></clipPath>')
    out.append(f'<g clip-path="url(#c{k}_{bw})">{face(sx, sy, sr, k)}</g>')
    out.append(f'<circle cx="{sx}" cy="{sy}" r="{sr - 1}" fill="none" stroke="#fff" stroke-width="2"/>')
    fs = 9 + bw / 26
    tw = min(bw + 14, len(name) * fs * 0.62 + bw / 9 + 4)
    ty = y + h + 4
    out.append(f'<rect x="{x + bw / 2 - tw / 2}" y="{ty}" width="{tw}" height="{fs + 10}" rx="8" fill="#fff5dc" '
               f'stroke="#8d5b25" stroke-width="2"/>')
    out.append(f'<text x="{x + bw / 2}" y="{ty + fs + 3}" font-family="Arial,Helvetica,sans-serif" font-weight="700" '
               f'font-size="{fs}" text-anchor="middle" fill="#17315f">{name}</text>')
    return "\n".join(out)


def main():
    sky, icon32, icon128, bdir, out_svg = sys.argv[1:6]
    W, SKY_H = 1672, 941
    big = 208
    cols = 8
    lower_h = 2 * (big * 1.5 + 50) + 40
    H = SKY_H + lower_h
    o = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">']
    o.append('<defs><filter id="drop" x="-20%" y="-20%" width="140%" height="150%">'
             '<feGaussianBlur in="SourceAlpha" stdDeviation="7"/><feOffset dy="8"/>'
             '<feComponentTransfer><feFuncA type="linear" slope="0.22"/></feComponentTransfer>'
             '<feFlood flood-color="#143c64"/><feComposite in2="SourceAlpha" operator="in" result="sh"/>'
             '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
             '<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#cdeeff"/>'
             '<stop offset="1" stop-color="#eaf7ff"/></linearGradient></defs>')
    o.append(f'<image x="0" y="0" width="{W}" height="{SKY_H}" href="{uri(sky)}"/>')
    # icon at its real size on a light and on a dark panel
    o.append('<rect x="16" y="16" width="150" height="60" rx="10" fill="#ffffff" fill-opacity="0.85"/>')
    o.append('<rect x="96" y="22" width="48" height="48" rx="6" fill="#2d2d38"/>')
    o.append(f'<image x="36" y="30" width="32" height="32" href="{uri(icon32)}"/>')
    o.append(f'<image x="104" y="30" width="32" height="32" href="{uri(icon32)}"/>')
    o.append(f'<image x="180" y="16" width="64" height="64" href="{uri(icon128)}"/>')
    # waiting cards: two rows of eight, standing on the bottom of the sky
    bw = 104
    gap = 17
    row_w = cols * bw + (cols - 1) * gap
    for k, (name, _) in enumerate(DESIGNS):
        r, c = divmod(k, cols)
        x = (W - row_w) / 2 + c * (bw + gap)
        y = SKY_H - 18 - (2 - r) * (bw * 1.5 + 36) + 6
        o.append(card(x, y, bw, os.path.join(bdir, name + ".png"), k, NAMES[k]))
    # closer look
    o.append(f'<rect x="0" y="{SKY_H}" width="{W}" height="{lower_h}" fill="url(#bg)"/>')
    gapb = (W - cols * big) / (cols + 1)
    for k, (name, _) in enumerate(DESIGNS):
        r, c = divmod(k, cols)
        x = gapb + c * (big + gapb)
        y = SKY_H + 20 + r * (big * 1.5 + 50)
        o.append(card(x, y, big, os.path.join(bdir, name + ".png"), k + 100, name))
    o.append("</svg>")
    with open(out_svg, "w") as fh:
        fh.write("\n".join(o) + "\n")


if __name__ == "__main__":
    main()
