#!/usr/bin/env python3
"""Write the SVG sources of every picture and render them with rsvg-convert.

Usage: render_pictures.py ART_DIR SVG_DIR
"""
import math
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import svg  # noqa: E402
from svg import (doc, figure, circle, rect, path, poly, ellipse, line, g, star_pts, lighten, darken, mix,  # noqa: E402
                 INK, GOLD_BORDER, GOLD_BRIGHT, BACKGROUND, SURFACE, TILE_LIGHT)
import figures  # noqa: E402
import icons  # noqa: E402
import backgrounds  # noqa: E402

CATEGORY = {}
for _id in ("GraxaDeSapato", "PinFixe"):
    CATEGORY[_id] = svg.ITEM
for _id in ("LaminaLeve", "MacaDourada", "CapaDeCouro", "ElmoDeCouro", "BotasSagradas", "BotasDePena"):
    CATEGORY[_id] = svg.TOOL
for _id in ("Mina", "MuroBaixo", "BombaRelogio"):
    CATEGORY[_id] = svg.FIELDER
TOOLS = ["LaminaLeve", "MacaDourada", "CapaDeCouro", "ElmoDeCouro", "BotasSagradas", "BotasDePena"]
HAZARDS = ["Mina", "BombaRelogio"]

CARD_SKINS = [
    ("classic", "#E0A93B", "#F7DD8E"),
    ("ruby", "#D2384E", "#FF9AA8"),
    ("emerald", "#2FB36B", "#9CF2C0"),
    ("shadow", "#8C7BB8", "#D9CCFF"),
    ("diamond", "#6FD8F2", "#F0FDFF"),
]

jobs = []
_bbox = {}


def icon_bbox(cid, tmp_dir):
    """Bounding box of an icon's drawing (outline included) in its own units,
    measured by rendering it once with a wide margin."""
    if cid not in _bbox:
        svg.reset_ids()
        body = '<g transform="translate(128 128)">%s</g>' % figure(icons.ICONS[cid](), outline=6, shade=0, light=0,
                                                                   size=(512, 512))
        src = os.path.join(tmp_dir, "bbox_%s.svg" % cid)
        png = src[:-4] + ".png"
        with open(src, "w") as f:
            f.write(doc(512, 512, body))
        subprocess.run(["rsvg-convert", "-o", png, src], check=True)
        r = subprocess.run(["/usr/bin/convert", png, "-format", "%@", "info:"], capture_output=True, text=True,
                           check=True).stdout
        wh, x, y = r.strip().split("+")
        w, h = (int(v) for v in wh.split("x"))
        _bbox[cid] = (int(x) - 128, int(y) - 128, w, h)
        os.remove(src)
        os.remove(png)
    return _bbox[cid]


def fit(cid, tmp_dir, cx, cy, max_w, max_h, max_scale):
    """Transform that centres the icon's drawing on (cx, cy) within max_w x max_h."""
    x, y, w, h = icon_bbox(cid, tmp_dir)
    k = min(max_w / w, max_h / h, max_scale)
    return "translate(%s %s) scale(%s)" % (svg.fmt(cx - (x + w / 2) * k), svg.fmt(cy - (y + h / 2) * k), svg.fmt(k))


def emit(svg_dir, name, text, out_png, w=None, h=None):
    src = os.path.join(svg_dir, name + ".svg")
    os.makedirs(os.path.dirname(src), exist_ok=True)
    os.makedirs(os.path.dirname(out_png), exist_ok=True)
    with open(src, "w") as f:
        f.write(text)
    cmd = ["rsvg-convert", "-o", out_png]
    if w:
        cmd += ["-w", str(w), "-h", str(h)]
    jobs.append(cmd + [src])


# ------------------------------------------------------------------ pieces

def piece_svg(pid):
    svg.reset_ids()
    return doc(320, 480, figure(figures.FIGURES[pid](), outline=0, shade=0.13, light=0, shade_off=(16, 10),
                                size=(320, 480)))


# ------------------------------------------------------------------ card pictures

def tactician_card_svg(pid):
    svg.reset_ids()
    body = [
        '<g opacity="0.9">',
        svg.render([circle(240, 160, 128, fill="#A9B0BA"),
                    circle(240, 160, 106, fill="none", stroke="#CDD2D9", sw=10)]),
        '</g>',
        svg.render(ellipse(240, 292, 130, 12, fill="#000000", opacity=0.18)),
        '<g transform="translate(148 4) scale(0.6)">',
        figure(figures.FIGURES[pid](), outline=10, shade=0.13, light=0, shade_off=(16, 10), size=(320, 480)),
        '</g>',
    ]
    return doc(480, 304, "".join(body))


def rays(cx, cy, r, n, color, opacity, rot=0):
    out = []
    for i in range(n):
        a0 = math.radians(rot + i * 360.0 / n)
        a1 = math.radians(rot + (i + 0.5) * 360.0 / n)
        out.append(poly([(cx, cy), (cx + r * math.cos(a0), cy + r * math.sin(a0)),
                         (cx + r * math.cos(a1), cy + r * math.sin(a1))], fill=color))
    return '<g opacity="%s">%s</g>' % (opacity, svg.render(out))


def icon_card_svg(cid, tmp_dir):
    svg.reset_ids()
    cat = CATEGORY.get(cid, svg.SUPPORTER)
    back = lighten(cat, 0.62)
    body = [
        rays(240, 152, 300, 16, lighten(cat, 0.78), 0.6),
        svg.render([circle(240, 152, 124, fill=back), circle(240, 152, 124, fill="none", stroke=lighten(cat, 0.85), sw=8)]),
        svg.render(ellipse(240, 290, 120, 10, fill="#000000", opacity=0.16)),
        '<g transform="%s">' % fit(cid, tmp_dir, 240, 150, 330, 284, 1.2),
        figure(icons.ICONS[cid](), outline=6, shade=0.18, light=0.16, shade_off=(10, 8), size=(256, 256)),
        '</g>',
    ]
    return doc(480, 304, "".join(body))


def badge_svg(cid, tmp_dir):
    svg.reset_ids()
    hazard = cid in HAZARDS
    ring = "#F45B69" if hazard else GOLD_BORDER
    fill = lighten(svg.FIELDER, 0.55) if hazard else lighten(svg.TOOL, 0.62)
    body = [
        svg.render([circle(80, 80, 74, fill=INK), circle(80, 80, 68, fill=ring),
                    circle(80, 80, 58, fill=fill), circle(80, 80, 58, fill="none", stroke=darken(ring, 0.3), sw=3)]),
        '<g transform="%s">' % fit(cid, tmp_dir, 80, 80, 104, 104, 1.0),
        figure(icons.ICONS[cid](), outline=9, shade=0.18, light=0.16, shade_off=(10, 8), size=(256, 256)),
        '</g>',
    ]
    return doc(160, 160, "".join(body))


# ------------------------------------------------------------------ card backs

BACK_W, BACK_H = 355, 522


def diamond_grid(w, step):
    pts = []
    for k in range(-10, 11):
        for m in range(0, 27):
            if (k + m) % 2 == 0:
                pts.append((w / 2 + k * step / 2, 44 + m * step / 2))
    return pts


def card_back_svg(frame, light, body_a, body_b):
    """Card back: frame colour border, diagonal lattice, a medallion with the game's
    knight crest. The centre and the inner frame lie well inside the region that the
    menu backdrop crops out of it (x 16..339, y 26..496)."""
    svg.reset_ids()
    w, h = BACK_W, BACK_H
    pat = svg.uid("pat")
    lat = []
    step = 34
    for i in range(-20, 20):
        lat.append(line(i * step, 0, i * step + h, h, light, 3))
        lat.append(line(i * step + h, 0, i * step, h, light, 3))
    defs = ('<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s"/></linearGradient>'
            '<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="%s" stop-opacity="0.55"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>'
            '<clipPath id="inner"><rect x="34" y="44" width="287" height="434" rx="14"/></clipPath>'
            % (body_a, body_b, light, light))
    out = [
        svg.render(rect(0, 0, w, h, 26, fill=darken(frame, 0.45))),
        svg.render(rect(6, 6, w - 12, h - 12, 22, fill=frame)),
        svg.render(rect(22, 32, w - 44, h - 64, 16, fill=light)),
        svg.render(rect(28, 38, w - 56, h - 76, 14, fill=darken(frame, 0.35))),
        svg.render(rect(34, 44, w - 68, h - 88, 12, fill="url(#bg)")),
        '<g clip-path="url(#inner)" opacity="0.22">%s</g>' % svg.render(lat),
        '<g clip-path="url(#inner)" opacity="0.5">%s</g>' % svg.render(
            [poly([(x, y - 7), (x + 7, y), (x, y + 7), (x - 7, y)], fill=light)
             for (x, y) in diamond_grid(w, step)]),
        svg.render(ellipse(w / 2, h / 2, 150, 180, fill="url(#glow)")),
        svg.render(rect(44, 54, w - 88, h - 108, 10, fill="none", stroke=light, sw=3)),
    ]
    # corner ornaments inside the crop region
    for cx, cy, rot in ((56, 66, 0), (w - 56, 66, 90), (w - 56, h - 66, 180), (56, h - 66, 270)):
        out.append(svg.render(g([
            path("M-6 -6 L38 -6 Q18 0 12 12 Q0 18 -6 38 Z", fill=frame, stroke=darken(frame, 0.5), sw=3),
            circle(4, 4, 6, fill=light),
        ], transform="translate(%s %s) rotate(%s)" % (cx, cy, rot))))
    # medallion
    cx, cy = w / 2, h / 2
    out.append(svg.render([
        poly(star_pts(cx, cy, 112, 88, 16, -90), fill=darken(frame, 0.5)),
        poly(star_pts(cx, cy, 104, 84, 16, -90), fill=frame),
        circle(cx, cy, 82, fill=light),
        circle(cx, cy, 74, fill=darken(frame, 0.4)),
        circle(cx, cy, 66, fill=body_a),
        circle(cx, cy, 66, fill="none", stroke=light, sw=3),
    ]))
    # knight crest: the cavalry's horse head, clipped to the medallion like a coin
    horse = figures.cavalo()
    head, mane, eye = horse[2], horse[3], horse[7]
    out.append('<clipPath id="medal"><circle cx="%s" cy="%s" r="64"/></clipPath>' % (cx, cy))
    out.append('<g clip-path="url(#medal)"><g transform="translate(%s %s) scale(0.4)">%s%s%s</g></g>' % (
        cx - 164 * 0.4, cy - 226 * 0.4,
        svg.render(head, "silhouette", 0, light),
        svg.render(mane, "silhouette", 0, mix(light, frame, 0.45)),
        svg.render(eye, "silhouette", 0, body_a)))
    out.append(svg.render([
        poly(star_pts(cx, cy - 104, 14, 6), fill=light, stroke=darken(frame, 0.5), sw=2),
        poly(star_pts(cx, cy + 104, 14, 6), fill=light, stroke=darken(frame, 0.5), sw=2),
    ]))
    # the word mark
    out.append('<text x="%s" y="%s" text-anchor="middle" font-family="League Spartan" font-weight="bold" '
               'font-size="30" letter-spacing="6" fill="%s" stroke="%s" stroke-width="6" paint-order="stroke">ZATRA</text>'
               % (cx, h - 96, light, darken(frame, 0.55)))
    out.append('<text x="%s" y="%s" text-anchor="middle" font-family="League Spartan" font-weight="bold" '
               'font-size="30" letter-spacing="6" fill="%s" stroke="%s" stroke-width="6" paint-order="stroke" '
               'transform="rotate(180 %s %s)">ZATRA</text>'
               % (cx, 96 + 22, light, darken(frame, 0.55), cx, 96 + 11))
    return doc(w, h, "".join(out), defs)


BACK_BODIES = {
    "classic": ("#1d447f", "#0b1a38"),
    "ruby": ("#6E1423", "#2E0710"),
    "emerald": ("#0F5A36", "#05261A"),
    "shadow": ("#2F2647", "#120E1F"),
    "diamond": ("#1C5F7A", "#0A2433"),
}


# ------------------------------------------------------------------ application icon

def app_icon_svg():
    svg.reset_ids()
    s = 512
    defs = ('<linearGradient id="ibg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#24606A"/>'
            '<stop offset="1" stop-color="%s"/></linearGradient>' % darken(BACKGROUND, 0.35))
    out = [
        svg.render(rect(0, 0, s, s, 110, fill="url(#ibg)")),
        '<clipPath id="iclip"><rect x="0" y="0" width="%d" height="%d" rx="110"/></clipPath>' % (s, s),
        '<g clip-path="url(#iclip)">%s</g>' % rays(256, 236, 420, 18, "#FFFFFF", 0.06, -90),
        svg.render(rect(14, 14, s - 28, s - 28, 98, fill="none", stroke=GOLD_BORDER, sw=14)),
        # two cards fanned behind
        svg.render(g([rect(-95, -135, 190, 270, 22, fill=svg.PLAYER2, stroke=INK, sw=10),
                      rect(-75, -115, 150, 230, 14, fill="none", stroke=lighten(svg.PLAYER2, 0.5), sw=6)],
                     transform="translate(196 258) rotate(-16)")),
        svg.render(g([rect(-95, -135, 190, 270, 22, fill=svg.PLAYER1, stroke=INK, sw=10),
                      rect(-75, -115, 150, 230, 14, fill="none", stroke=lighten(svg.PLAYER1, 0.5), sw=6)],
                     transform="translate(316 258) rotate(16)")),
        '<g transform="translate(136 60) scale(0.78)">',
        figure(figures.cavalo(), outline=14, shade=0.16, light=0, shade_off=(16, 10), size=(320, 480)),
        '</g>',
        '<text x="256" y="478" text-anchor="middle" font-family="League Spartan" font-weight="bold" '
        'font-size="92" letter-spacing="4" fill="%s" stroke="%s" stroke-width="14" paint-order="stroke">ZATRA</text>'
        % (GOLD_BRIGHT, INK),
    ]
    return doc(s, s, "".join(out), defs)


def main():
    art, svg_dir = sys.argv[1], sys.argv[2]
    os.makedirs(svg_dir, exist_ok=True)
    for pid in figures.FIGURES:
        emit(svg_dir, "pieces/" + pid, piece_svg(pid), os.path.join(art, "pieces", pid + ".png"))
        emit(svg_dir, "cards/" + pid, tactician_card_svg(pid), os.path.join(art, "cards", pid + ".png"))
    for cid in icons.ICONS:
        emit(svg_dir, "cards/" + cid, icon_card_svg(cid, svg_dir), os.path.join(art, "cards", cid + ".png"))
    for cid in TOOLS + HAZARDS:
        emit(svg_dir, "tool_badges/" + cid, badge_svg(cid, svg_dir), os.path.join(art, "tool_badges", cid + ".png"))
    for sid, frame, light in CARD_SKINS:
        a, b = BACK_BODIES[sid]
        text = card_back_svg(frame, light, a, b)
        emit(svg_dir, "card_backs/back_" + sid, text, os.path.join(art, "card_backs", "back_%s.png" % sid))
        if sid == "classic":
            emit(svg_dir, "ui/card_back", text, os.path.join(art, "ui", "card_back.png"))
    emit(svg_dir, "ui/app_icon", app_icon_svg(), os.path.join(art, "ui", "app_icon.png"))
    for bid, text in backgrounds.ALL():
        emit(svg_dir, "backgrounds/bg_" + bid, text, os.path.join(svg_dir, "png", "bg_%s.png" % bid))
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as ex:
        for r in ex.map(lambda c: subprocess.run(c, capture_output=True, text=True), jobs):
            if r.returncode != 0:
                sys.stderr.write(" ".join(r.args) + "\n" + r.stderr)
                sys.exit(1)
    print("rendered %d pictures" % len(jobs))


if __name__ == "__main__":
    main()
