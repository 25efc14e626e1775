"""Shared drawing helpers for the hot-air balloon pictures.

Everything here produces plain SVG text.  The envelope is described by a
profile: half-width as a function of height, a slightly flattened dome on
top of a smooth taper that ends at the mouth.  Gores are meridians of that
shape (equal steps of longitude, so they narrow towards the edges the way
a real envelope does), and decorations are placed on the surface with
their width foreshortened by the cosine of the longitude.
"""
import math


def f(v):
    """Compact number formatting for SVG coordinates."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Envelope:
    def __init__(self, cx, top, eq, neck, R, rn, taper=1.7):
        self.cx, self.top, self.eq, self.neck = cx, top, eq, neck
        self.R, self.rn, self.taper = R, rn, taper

    def w(self, y):
        """Half-width of the envelope at height y."""
        if y <= self.top:
            return 0.0
        if y <= self.eq:
            t = (self.eq - y) / (self.eq - self.top)
            return self.R * math.sqrt(max(0.0, 1 - t * t))
        if y >= self.neck:
            return self.rn
        s = (y - self.eq) / (self.neck - self.eq)
        # smooth shoulder, then an almost straight cone into the mouth
        g = 1 - s ** self.taper
        return self.rn + (self.R - self.rn) * g

    def ys(self, n=120, y0=None, y1=None):
        y0 = self.top if y0 is None else y0
        y1 = self.neck if y1 is None else y1
        # denser sampling near the top where the dome turns quickly
        return [y0 + (y1 - y0) * (1 - math.cos(math.pi * i / n)) / 2 for i in range(n + 1)]

    def outline(self, n=160):
        ys = self.ys(n)
        right = [(self.cx + self.w(y), y) for y in ys]
        left = [(self.cx - self.w(y), y) for y in reversed(ys)]
        return polyline_path(right + left, close=True)

    def meridian(self, u, n=120):
        """Points of the meridian whose horizontal fraction is u (-1..1)."""
        return [(self.cx + u * self.w(y), y) for y in self.ys(n)]

    def gore(self, u0, u1, n=120):
        a = self.meridian(u0, n)
        b = self.meridian(u1, n)
        return polyline_path(a + list(reversed(b)), close=True)

    def at(self, lon, y):
        """Surface point at longitude lon (radians, 0 = facing us)."""
        return self.cx + math.sin(lon) * self.w(y), y, math.cos(lon)


def polyline_path(pts, close=False):
    d = "M" + " L".join(f"{f(x)},{f(y)}" for x, y in pts)
    return d + ("Z" if close else "")


def band(cx, R, y0, y1, bow, x0=None, x1=None, n=48):
    """A horizontal band between two arches (seen slightly from below the
    middle of each ring rises by `bow`)."""
    x0 = cx - R * 1.1 if x0 is None else x0
    x1 = cx + R * 1.1 if x1 is None else x1

    def arch(y, rev=False):
        pts = []
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            t = (x - cx) / R
            pts.append((x, y - bow * math.sqrt(max(0.0, 1 - t * t))))
        return list(reversed(pts)) if rev else pts

    return polyline_path(arch(y0) + arch(y1, True), close=True)


def arch_y(cx, R, y, bow, x):
    t = (x - cx) / R
    return y - bow * math.sqrt(max(0.0, 1 - t * t))


def star_path(cx, cy, r, sx=1.0, points=5, inner=0.45, rot=-90):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180 / points)
        pts.append((cx + rr * math.cos(a) * sx, cy + rr * math.sin(a)))
    return polyline_path(pts, close=True)


def heart_path(cx, cy, r, sx=1.0):
    # a rounded heart built from cubic curves, r ~ half its width
    def P(x, y):
        return f"{f(cx + x * r * sx)},{f(cy + y * r)}"
    return (f"M{P(0, 0.95)} C{P(-0.35, 0.65)} {P(-1.05, 0.2)} {P(-1.0, -0.3)} "
            f"C{P(-0.95, -0.85)} {P(-0.25, -1.0)} {P(0, -0.5)} "
            f"C{P(0.25, -1.0)} {P(0.95, -0.85)} {P(1.0, -0.3)} "
            f"C{P(1.05, 0.2)} {P(0.35, 0.65)} {P(0, 0.95)}Z")


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    ra, rb = hexrgb(a), hexrgb(b)
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ra, rb))


def darker(c, t=0.3):
    return mix(c, "#1b1030", t)


def lighter(c, t=0.3):
    return mix(c, "#ffffff", t)


class Surface:
    """Maps (longitude, v) on the envelope to picture coordinates.

    Rings of constant v are seen slightly from below: their front rises by
    `bow` (scaled by the cosine of the longitude), which makes stripes and
    rows of decoration wrap round the envelope instead of lying flat on it.
    """

    def __init__(self, env, bow):
        self.env, self.bow = env, bow

    def pt(self, lon, v):
        e = self.env
        # the arch flattens out towards the crown and the mouth
        k = min(1.0, e.w(v) / e.R) if v > e.top else 0.0
        y = v - self.bow * k * math.cos(lon)
        return e.cx + math.sin(lon) * e.w(y), y

    def path(self, pts, steps=10, close=True):
        """Polygon given in (lon, v); every edge is subdivided and mapped."""
        out = []
        m = len(pts)
        for i in range(m if close else m - 1):
            (l0, v0), (l1, v1) = pts[i], pts[(i + 1) % m]
            for s in range(steps):
                t = s / steps
                out.append(self.pt(l0 + (l1 - l0) * t, v0 + (v1 - v0) * t))
        if not close:
            out.append(self.pt(*pts[-1]))
        return polyline_path(out, close)

    def cell(self, l0, l1, v0, v1, steps=14):
        return self.path([(l0, v0), (l1, v0), (l1, v1), (l0, v1)], steps)

    def place(self, lon, v):
        """Position and horizontal squash for a decoration at (lon, v)."""
        x, y = self.pt(lon, v)
        return x, y, math.cos(lon)
