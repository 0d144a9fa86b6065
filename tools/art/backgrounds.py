"""The five table backgrounds, portrait 1080 x 1920, drawn in flat layers.

The middle of the screen holds the board, so every scene keeps its busy parts
near the top and bottom edges and stays dark and calm in the middle.
"""
import math
import random

import svg
from svg import doc, circle, rect, path, poly, ellipse, line, g, star_pts, lighten, darken, mix

W, H = 1080, 1920


def grad(gid, stops, vertical=True):
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    s = "".join('<stop offset="%s" stop-color="%s"/>' % (o, c) for o, c in stops)
    return '<linearGradient id="%s" x1="0" y1="0" x2="%s" y2="%s">%s</linearGradient>' % (gid, x2, y2, s)


def rgrad(gid, stops, cx=0.5, cy=0.5, r=0.7):
    s = "".join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (o, c, a) for o, c, a in stops)
    return ('<radialGradient id="%s" cx="%s" cy="%s" r="%s" gradientUnits="objectBoundingBox">%s</radialGradient>'
            % (gid, cx, cy, r, s))


BLUR = ('<filter id="blur8" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="8"/></filter>'
        '<filter id="blur24" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="24"/></filter>'
        '<filter id="blur60" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="60"/></filter>')

GRAIN = ('<filter id="grain" x="0" y="0" width="100%" height="100%">'
         '<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="7" result="n"/>'
         '<feColorMatrix type="matrix" values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 0.09 0"/></filter>')

VIGNETTE = rgrad("vig", [(0, "#000000", 0), (0.62, "#000000", 0.0), (1, "#000000", 0.6)], r=0.75)


def finish():
    return ('<rect width="%d" height="%d" filter="url(#grain)"/>'
            '<rect width="%d" height="%d" fill="url(#vig)"/>' % (W, H, W, H))


# ------------------------------------------------------------------ classic table

def classic():
    defs = BLUR + GRAIN + VIGNETTE + rgrad("felt", [(0, "#2C6A68", 1), (0.7, "#1A3B3E", 1), (1, "#0E2224", 1)],
                                                cy=0.5, r=0.8)
    defs += ('<pattern id="weave" width="36" height="36" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">'
             '<rect width="36" height="36" fill="none"/><path d="M0 18 L36 18 M18 0 L18 36" stroke="#FFFFFF" '
             'stroke-width="2" opacity="0.05"/></pattern>')
    defs += grad("wood", [(0, "#6B4328"), (0.5, "#4A2D1A"), (1, "#2E1B0F")])
    out = [
        '<rect width="%d" height="%d" fill="url(#felt)"/>' % (W, H),
        '<rect width="%d" height="%d" fill="url(#weave)"/>' % (W, H),
    ]
    # wooden rails at the top and bottom with brass studs
    for y0, flip in ((0, False), (H - 150, True)):
        out.append('<rect x="0" y="%d" width="%d" height="150" fill="url(#wood)"/>' % (y0, W))
        for i in range(6):
            yy = y0 + 20 + i * 22
            out.append(svg.render(path("M0 %d Q270 %d 540 %d Q810 %d 1080 %d" % (yy, yy + 8, yy, yy - 8, yy),
                                       stroke="#000000", sw=3, opacity=0.12)))
        edge = y0 + (0 if flip else 150)
        out.append(svg.render(rect(0, edge - 8, W, 16, 0, fill=svg.GOLD_BORDER)))
        out.append(svg.render(rect(0, edge - 2, W, 4, 0, fill=svg.GOLD_BRIGHT, opacity=0.7)))
        for x in range(60, W, 160):
            cy = y0 + 75
            out.append(svg.render([circle(x, cy, 14, fill=darken(svg.GOLD_BORDER, 0.3)),
                                   circle(x, cy, 10, fill=svg.GOLD_BORDER), circle(x - 3, cy - 3, 4, fill=svg.GOLD_BRIGHT)]))
    # gold filigree: a ring of diamonds around the middle and corner flourishes
    ring = []
    for i in range(36):
        a = math.radians(i * 10)
        x, y = 540 + 470 * math.cos(a), 960 + 700 * math.sin(a)
        ring.append(poly([(x, y - 12), (x + 8, y), (x, y + 12), (x - 8, y)], fill=svg.GOLD_BRIGHT))
    out.append('<g opacity="0.18">%s</g>' % svg.render(ring))
    out.append(svg.render(ellipse(540, 960, 500, 730, fill="none", stroke=svg.GOLD_BORDER, sw=4, opacity=0.16)))
    for cx, cy, rot in ((60, 210, 0), (W - 60, 210, 90), (W - 60, H - 210, 180), (60, H - 210, 270)):
        out.append('<g opacity="0.35" transform="translate(%s %s) rotate(%s)">%s</g>' % (cx, cy, rot, svg.render([
            path("M0 0 L160 0 Q90 14 60 60 Q14 90 0 160 Z", fill="none", stroke=svg.GOLD_BORDER, sw=6),
            path("M24 24 Q70 30 100 10 M24 24 Q30 70 10 100", stroke=svg.GOLD_BRIGHT, sw=4),
            circle(24, 24, 10, fill=svg.GOLD_BRIGHT)])))
    out.append(finish())
    return doc(W, H, "".join(out), defs)


# ------------------------------------------------------------------ enchanted forest

def tree(x, base, h, color, kind):
    if kind == 0:  # pine
        pts = []
        tiers = 4
        for t in range(tiers):
            y = base - h * (t / tiers)
            wdt = h * 0.36 * (1 - t / (tiers + 1))
            pts.append([(x - wdt, y), (x, y - h * 0.42), (x + wdt, y)])
        return [rect(x - h * 0.03, base - h * 0.1, h * 0.06, h * 0.14, 0, fill=color)] + [poly(p, fill=color) for p in pts]
    # round canopy tree
    return [rect(x - h * 0.04, base - h * 0.55, h * 0.08, h * 0.58, 0, fill=color),
            circle(x, base - h * 0.7, h * 0.26, fill=color),
            circle(x - h * 0.18, base - h * 0.56, h * 0.18, fill=color),
            circle(x + h * 0.18, base - h * 0.58, h * 0.19, fill=color)]


def forest():
    rnd = random.Random(11)
    defs = BLUR + GRAIN + VIGNETTE + grad("sky", [(0, "#0E3B2E"), (0.45, "#15473B"), (0.7, "#0F3A33"), (1, "#081F1C")])
    defs += ('<linearGradient id="ray" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#E9FFB8" stop-opacity="0.22"/>'
             '<stop offset="1" stop-color="#E9FFB8" stop-opacity="0"/></linearGradient>')
    out = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H)]
    for x0, wdt in ((180, 120), (470, 70), (720, 150), (930, 60)):
        out.append(svg.render(poly([(x0, -20), (x0 + wdt, -20), (x0 + wdt * 2.6 - 300, 1500), (x0 - 300, 1500)],
                                   fill="url(#ray)")))
    layers = [("#1F5A45", 1350, 520, 0.55), ("#174A39", 1560, 620, 0.8), ("#0F3829", 1780, 700, 1.0)]
    # top canopy silhouettes
    for i, (col, _, _, _) in enumerate(layers):
        cs = []
        for k in range(9):
            cs.append(circle(k * 140 + rnd.randint(-30, 30), -60 + i * 60 + rnd.randint(-20, 20), 150 - i * 20,
                             fill=darken(col, 0.15 * i)))
        out.append(svg.render(cs))
    for col, base, hmax, _ in layers:
        ts = []
        for k in range(-1, 9):
            x = k * 140 + rnd.randint(-40, 40)
            ts += tree(x, base + rnd.randint(-30, 30), hmax * rnd.uniform(0.65, 1.0), col, rnd.randint(0, 1))
        ts.append(rect(0, base, W, H - base, 0, fill=col))
        out.append(svg.render(ts))
    # mushrooms and grass at the bottom
    for x, s in ((140, 1.0), (230, 0.7), (880, 1.2), (960, 0.8)):
        out.append(svg.render(g([rect(-10, -40, 20, 40, 6, fill="#F4E9D4"),
                                 path("M-44 -36 Q-40 -80 0 -82 Q40 -80 44 -36 Z", fill="#D2384E"),
                                 circle(-16, -58, 7, fill="#FFFFFF"), circle(14, -66, 6, fill="#FFFFFF"),
                                 circle(22, -46, 5, fill="#FFFFFF")],
                                transform="translate(%s 1850) scale(%s)" % (x, s))))
    # fireflies
    flies = []
    for _ in range(46):
        x, y = rnd.uniform(20, W - 20), rnd.choice([rnd.uniform(180, 620), rnd.uniform(1300, 1880)])
        r = rnd.uniform(3, 7)
        flies.append((x, y, r))
    out.append('<g filter="url(#blur8)">%s</g>' % svg.render([circle(x, y, r * 3, fill="#E9FF7A", opacity=0.5) for x, y, r in flies]))
    out.append(svg.render([circle(x, y, r, fill="#FAFFD0") for x, y, r in flies]))
    out.append(finish())
    return doc(W, H, "".join(out), defs)


# ------------------------------------------------------------------ starry night

def night():
    rnd = random.Random(23)
    defs = BLUR + GRAIN + VIGNETTE + grad("sky", [(0, "#070F2B"), (0.5, "#142455"), (0.8, "#2B2466"), (1, "#3B2A6E")])
    out = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H)]
    # milky way band
    out.append('<g filter="url(#blur60)" opacity="0.35">%s</g>' % svg.render(
        path("M-100 1300 Q400 900 1200 300 L1200 520 Q500 1000 -100 1500 Z", fill="#8FA8FF")))
    stars = []
    for _ in range(260):
        x, y = rnd.uniform(0, W), rnd.uniform(0, H * 0.82)
        r = rnd.choice([1.4, 1.8, 2.2, 2.8, 3.4])
        stars.append(circle(x, y, r, fill="#FFFFFF", opacity=rnd.uniform(0.45, 1.0)))
    out.append(svg.render(stars))
    big = []
    for _ in range(14):
        x, y = rnd.uniform(40, W - 40), rnd.uniform(40, H * 0.75)
        big.append(poly(svg.star_pts(x, y, rnd.uniform(12, 20), 3.5, 4), fill="#FFF6D8"))
    out.append(svg.render(big))
    # moon
    out.append('<g filter="url(#blur60)">%s</g>' % svg.render(circle(800, 330, 200, fill="#FFF1C2", opacity=0.35)))
    out.append(svg.render([circle(800, 330, 130, fill="#FFF3CF"),
                           circle(760, 300, 22, fill="#EADBAE"), circle(840, 380, 30, fill="#EADBAE"),
                           circle(850, 270, 14, fill="#EADBAE"),
                           path("M700 250 Q730 210 780 200", stroke="#FFFFFF", sw=10, opacity=0.6)]))
    # hills and a castle on the horizon
    out.append(svg.render(path("M0 1560 Q260 1440 520 1520 Q800 1400 1080 1500 L1080 1920 L0 1920 Z", fill="#1B1845")))
    castle = [rect(620, 1380, 60, 140, 0, fill="#120F33"), rect(700, 1420, 120, 100, 0, fill="#120F33"),
              rect(840, 1360, 50, 160, 0, fill="#120F33"),
              poly([(612, 1380), (650, 1320), (688, 1380)], fill="#120F33"),
              poly([(832, 1360), (865, 1300), (898, 1360)], fill="#120F33")]
    for x in range(700, 820, 24):
        castle.append(rect(x, 1404, 14, 18, 0, fill="#120F33"))
    castle += [rect(644, 1420, 12, 20, 4, fill="#FFD36B"), rect(860, 1400, 12, 20, 4, fill="#FFD36B"),
               rect(750, 1450, 14, 20, 4, fill="#FFD36B")]
    out.append(svg.render(castle))
    out.append(svg.render(path("M0 1680 Q300 1600 600 1680 Q860 1740 1080 1640 L1080 1920 L0 1920 Z", fill="#100E2E")))
    out.append(finish())
    return doc(W, H, "".join(out), defs)


# ------------------------------------------------------------------ dragon fire

def dragon_shape():
    """Flying dragon silhouette, wings spread, about 900 wide, centred on 0,0."""
    return [
        path("M-60 0 Q-200 -180 -460 -220 Q-380 -160 -400 -100 Q-330 -130 -300 -60 Q-240 -100 -200 -20 "
             "Q-150 -60 -110 20 Z"),
        path("M60 0 Q200 -180 460 -220 Q380 -160 400 -100 Q330 -130 300 -60 Q240 -100 200 -20 "
             "Q150 -60 110 20 Z"),
        path("M-40 -20 Q0 -60 40 -20 Q60 60 20 140 Q40 220 120 260 Q30 250 0 160 Q-30 80 -40 -20 Z"),
        path("M-20 -40 Q-10 -120 0 -150 Q30 -170 60 -150 L30 -130 Q20 -90 20 -40 Z"),
        poly([(0, -150), (-14, -190), (14, -160)]),
        poly([(40, -160), (44, -196), (60, -156)]),
    ]


def dragon():
    rnd = random.Random(37)
    defs = BLUR + GRAIN + VIGNETTE + grad("sky", [(0, "#1A0608"), (0.45, "#3D0C0E"), (0.78, "#7A1E0E"), (1, "#C2410C")])
    out = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H)]
    out.append('<g filter="url(#blur60)">%s</g>' % svg.render([
        ellipse(540, 1900, 800, 320, fill="#FF7A1A", opacity=0.55),
        ellipse(540, 120, 600, 200, fill="#8A1A12", opacity=0.5)]))
    # dragon over the top
    out.append('<g transform="translate(560 330) rotate(-8) scale(0.95)" fill="#120405">%s</g>' % "".join(
        svg.render(dict(p, attrs=dict(p["attrs"], fill="#120405"))) for p in dragon_shape()))
    out.append(svg.render([circle(573, 190, 6, fill="#FFB020")]))
    # volcanic crags and lava
    out.append(svg.render(path("M0 1540 L120 1450 L230 1520 L340 1400 L470 1500 L600 1420 L720 1520 L860 1380 "
                               "L980 1480 L1080 1430 L1080 1920 L0 1920 Z", fill="#2A0A08")))
    out.append(svg.render(path("M0 1700 L160 1640 L300 1700 L480 1620 L640 1710 L820 1640 L1080 1720 L1080 1920 L0 1920 Z",
                               fill="#170504")))
    lava = [path("M0 1790 Q270 1750 540 1792 Q810 1834 1080 1780 L1080 1836 Q810 1890 540 1848 Q270 1806 0 1846 Z",
                 fill="#FF7A1A"),
            path("M0 1808 Q270 1774 540 1812 Q810 1852 1080 1800 L1080 1816 Q810 1868 540 1828 Q270 1790 0 1824 Z",
                 fill="#FFD27A")]
    out.append('<g filter="url(#blur24)">%s</g>' % svg.render(lava[0]))
    out.append(svg.render(lava))
    cracks = [poly([(120, 1920), (150, 1880), (140, 1860), (170, 1846)], closed=False, stroke="#FF9A2A", sw=5),
              poly([(700, 1920), (690, 1890), (720, 1870), (716, 1850)], closed=False, stroke="#FF9A2A", sw=5),
              poly([(930, 1920), (960, 1884), (950, 1860)], closed=False, stroke="#FF9A2A", sw=4)]
    out.append(svg.render(cracks))
    embers = []
    for _ in range(90):
        x = rnd.uniform(0, W)
        y = rnd.choice([rnd.uniform(900, 1850), rnd.uniform(500, 1850), rnd.uniform(60, 700)])
        r = rnd.uniform(2, 6)
        embers.append((x, y, r))
    out.append('<g filter="url(#blur8)">%s</g>' % svg.render([circle(x, y, r * 3, fill="#FF8A1A", opacity=0.55) for x, y, r in embers]))
    out.append(svg.render([circle(x, y, r, fill="#FFD27A") for x, y, r in embers]))
    out.append(finish())
    return doc(W, H, "".join(out), defs)


# ------------------------------------------------------------------ arcane storm

def bolt(rnd, x, y, length, segs):
    pts = [(x, y)]
    for i in range(segs):
        x += rnd.uniform(-70, 70)
        y += length / segs
        pts.append((x, y))
    return pts


def arcane():
    rnd = random.Random(41)
    defs = BLUR + GRAIN + VIGNETTE + grad("sky", [(0, "#12072B"), (0.4, "#2A0F55"), (0.75, "#1A0B3D"), (1, "#0A0420")])
    out = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H)]
    # swirling storm clouds
    clouds = []
    for k in range(7):
        for side in (0, 1):
            cy = (120 + k * 60) if side == 0 else (H - 120 - k * 60)
            for j in range(7):
                clouds.append(ellipse(j * 180 + rnd.uniform(-40, 40), cy + rnd.uniform(-30, 30), rnd.uniform(120, 200),
                                      rnd.uniform(50, 80), fill=mix("#3B1F7A", "#7A4FD0", rnd.uniform(0, 0.6)),
                                      opacity=0.55))
    out.append('<g filter="url(#blur24)">%s</g>' % svg.render(clouds))
    # rune circle, faint, behind the board
    ring = [circle(540, 960, 420, fill="none", stroke="#B26BFF", sw=6),
            circle(540, 960, 370, fill="none", stroke="#B26BFF", sw=3),
            poly(star_pts(540, 960, 370, 150, 6, -90), fill="none", stroke="#B26BFF", sw=3)]
    for i in range(24):
        a = math.radians(i * 15)
        x, y = 540 + 395 * math.cos(a), 960 + 395 * math.sin(a)
        ring.append(poly([(x, y - 10), (x + 8, y), (x, y + 10), (x - 8, y)], fill="#E2C2FF"))
    out.append('<g opacity="0.16">%s</g>' % svg.render(ring))
    # lightning bolts with glow
    bolts = [bolt(rnd, 180, -20, 520, 9), bolt(rnd, 860, -20, 420, 7), bolt(rnd, 700, H - 520, 540, 9),
             bolt(rnd, 240, H - 460, 480, 8)]
    lines = [poly(b, closed=False, stroke="#7EE8FF", sw=16) for b in bolts]
    out.append('<g filter="url(#blur24)">%s</g>' % svg.render(lines))
    out.append(svg.render([poly(b, closed=False, stroke="#CFF6FF", sw=7) for b in bolts]))
    out.append(svg.render([poly(b, closed=False, stroke="#FFFFFF", sw=3) for b in bolts]))
    sparks = []
    for _ in range(70):
        x, y = rnd.uniform(0, W), rnd.uniform(0, H)
        sparks.append(poly(star_pts(x, y, rnd.uniform(6, 14), 2.5, 4), fill=rnd.choice(["#E2C2FF", "#A8E6FF", "#FFFFFF"]),
                           opacity=rnd.uniform(0.4, 0.9)))
    out.append(svg.render(sparks))
    out.append(finish())
    return doc(W, H, "".join(out), defs)


def ALL():
    return [("default", classic()), ("forest", forest()), ("night", night()), ("dragon", dragon()),
            ("arcane", arcane())]
