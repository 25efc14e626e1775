#!/usr/bin/env python3
"""Window icon: a many-coloured hot-air balloon with its basket.

Drawn on a 32-unit grid so that the 32 px rendering lands outlines and the
basket on whole pixels; the larger sizes are the same vector scaled up.
Usage: icon.py OUT.svg
"""
import math
import sys

from geom import Envelope, f, darker

INK = "#2a1c4c"
GORES = ["#ec3b45", "#ff8c1a", "#ffd21e", "#36c257", "#2f8ef2", "#8b52e6"]


def icon_svg():
    env = Envelope(cx=16, top=1.0, eq=10.6, neck=20.6, R=13.0, rn=3.4, taper=2.1)
    n = len(GORES)
    # gore edges: half way between evenly spaced and true meridians, so the
    # outer gores stay wide enough to show their colour at 32 px
    us = []
    for i in range(n + 1):
        lin = -1 + 2 * i / n
        sph = math.sin(math.radians(-90 + 180 * i / n))
        us.append(0.55 * lin + 0.45 * sph)
    us[0], us[-1] = -1.08, 1.08
    out = []
    out.append('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">')
    out.append("<defs>")
    out.append(f'<clipPath id="env"><path d="{env.outline()}"/></clipPath>')
    out.append('<radialGradient id="shade" cx="0.36" cy="0.3" r="0.78">'
               '<stop offset="0" stop-color="#fff" stop-opacity="0.38"/>'
               '<stop offset="0.45" stop-color="#fff" stop-opacity="0"/>'
               '<stop offset="0.8" stop-color="#1b1040" stop-opacity="0.08"/>'
               '<stop offset="1" stop-color="#1b1040" stop-opacity="0.35"/></radialGradient>')
    out.append('<linearGradient id="wick" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#d98c3f"/><stop offset="1" stop-color="#a85f22"/></linearGradient>')
    out.append("</defs>")
    # ropes first, so the envelope mouth and the basket rim cover their ends
    for x0, x1 in ((13.2, 11.6), (18.8, 20.4)):
        out.append(f'<line x1="{f(x0)}" y1="21.5" x2="{f(x1)}" y2="25.5" stroke="#4a2e16" stroke-width="0.95" stroke-linecap="round"/>')
    out.append(f'<line x1="16" y1="21.5" x2="16" y2="25.5" stroke="#4a2e16" stroke-width="0.7"/>')
    # envelope
    out.append('<g clip-path="url(#env)">')
    for i, c in enumerate(GORES):
        out.append(f'<path d="{env.gore(us[i], us[i + 1])}" fill="{c}"/>')
    out.append(f'<rect x="0" y="0" width="32" height="24" fill="url(#shade)"/>')
    out.append(f'<ellipse cx="10.6" cy="6.6" rx="2.1" ry="3.4" transform="rotate(28 10.6 6.6)" fill="#fff" fill-opacity="0.55"/>')
    out.append("</g>")
    out.append(f'<path d="{env.outline()}" fill="none" stroke="{INK}" stroke-width="1.1" stroke-linejoin="round"/>')
    # mouth skirt
    out.append(f'<path d="M12.4,20.2 L19.6,20.2 L18.8,22.4 L13.2,22.4Z" fill="#ec3b45" stroke="{INK}" stroke-width="0.9" stroke-linejoin="round"/>')
    # basket
    out.append(f'<path d="M10.5,25 L21.5,25 L20.6,31 L11.4,31Z" fill="url(#wick)" stroke="#4a2a10" stroke-width="1" stroke-linejoin="round"/>')
    out.append('<path d="M11.2,28 L20.8,28" stroke="#7d4516" stroke-width="0.6" opacity="0.8"/>')
    out.append('<path d="M14.2,25.5 L14.4,30.6 M17.8,25.5 L17.6,30.6" stroke="#7d4516" stroke-width="0.6" opacity="0.8"/>')
    out.append(f'<rect x="9.8" y="24" width="12.4" height="2.2" rx="1.1" fill="#7a3f14" stroke="#3e220c" stroke-width="0.8"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w") as fh:
        fh.write(icon_svg())
