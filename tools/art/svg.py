"""Small SVG building kit for the game's pictures.

Shapes are plain dicts so that one drawing can be emitted several times: once as
itself and once as a dark silhouette grown by a round stroke (the clean outer
outline of the flat style), or as a white silhouette for masks.
"""
import math

# Theme palette.
BACKGROUND = "#1A3B3E"
SURFACE = "#182A38"
SURFACE_LIGHT = "#223B4C"
TILE_LIGHT = "#F0ECE2"
TILE_DARK = "#2B303A"
BOARD_FRAME = "#22252D"
GOLD_BORDER = "#E0A93B"
GOLD_BRIGHT = "#F7DD8E"
PLAYER1 = "#4A90E2"
PLAYER2 = "#F45B69"
MANA = "#EFC94C"
POSITIVE = "#4CD97B"
ITEM = "#4B1F6E"
TOOL = "#142A5C"
FIELDER = "#0D3D1F"
SUPPORTER = "#4A400A"
TACTICIAN = "#1F4F8A"
TEXT_PRIMARY = "#F7EFD9"
DAMAGE = "#FF6B6B"
HEAL = "#63E69A"
BUFF = "#7EC8FF"
GEM = "#B26BFF"
GEM_LIGHT = "#E2C2FF"
GEM_DARK = "#5B2A99"

INK = BOARD_FRAME  # outline colour of the flat style


def hex_rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def rgb_hex(r, g, b):
    return "#%02X%02X%02X" % tuple(max(0, min(255, int(round(v)))) for v in (r, g, b))


def lighten(c, k):
    r, g, b = hex_rgb(c)
    return rgb_hex(r + (255 - r) * k, g + (255 - g) * k, b + (255 - b) * k)


def darken(c, k):
    r, g, b = hex_rgb(c)
    return rgb_hex(r * (1 - k), g * (1 - k), b * (1 - k))


def mix(a, b, t):
    ra, ga, ba = hex_rgb(a)
    rb, gb, bb = hex_rgb(b)
    return rgb_hex(ra + (rb - ra) * t, ga + (gb - ga) * t, ba + (bb - ba) * t)


def fmt(v):
    if isinstance(v, float):
        s = "%.2f" % v
        s = s.rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


# ---------------------------------------------------------------- elements

def el(tag, children=None, **attrs):
    d = {"tag": tag, "attrs": {k.rstrip("_").replace("__", ":").replace("_", "-"): v for k, v in attrs.items()}}
    if children is not None:
        d["children"] = children
    return d


def g(children, transform=None, **attrs):
    if transform:
        attrs["transform"] = transform
    return el("g", children=children, **attrs)


def path(d, fill="none", stroke=None, sw=None, **kw):
    a = dict(d=d, fill=fill, **kw)
    if stroke:
        a["stroke"] = stroke
        a["stroke_width"] = sw if sw is not None else 4
        a.setdefault("stroke_linejoin", "round")
        a.setdefault("stroke_linecap", "round")
    return el("path", **a)


def poly(pts, fill="none", stroke=None, sw=None, closed=True, **kw):
    d = "M" + " L".join("%s %s" % (fmt(float(x)), fmt(float(y))) for x, y in pts) + (" Z" if closed else "")
    return path(d, fill, stroke, sw, **kw)


def circle(cx, cy, r, fill="none", stroke=None, sw=None, **kw):
    a = dict(cx=cx, cy=cy, r=r, fill=fill, **kw)
    if stroke:
        a["stroke"] = stroke
        a["stroke_width"] = sw if sw is not None else 4
    return el("circle", **a)


def ellipse(cx, cy, rx, ry, fill="none", stroke=None, sw=None, **kw):
    a = dict(cx=cx, cy=cy, rx=rx, ry=ry, fill=fill, **kw)
    if stroke:
        a["stroke"] = stroke
        a["stroke_width"] = sw if sw is not None else 4
    return el("ellipse", **a)


def rect(x, y, w, h, rx=0, fill="none", stroke=None, sw=None, **kw):
    a = dict(x=x, y=y, width=w, height=h, rx=rx, fill=fill, **kw)
    if stroke:
        a["stroke"] = stroke
        a["stroke_width"] = sw if sw is not None else 4
        a.setdefault("stroke_linejoin", "round")
    return el("rect", **a)


def line(x1, y1, x2, y2, stroke, sw=4, **kw):
    return el("line", x1=x1, y1=y1, x2=x2, y2=y2, stroke=stroke, stroke_width=sw, stroke_linecap="round", **kw)


def raw(text):
    return {"raw": text}


def render(node, mode="normal", grow=0.0, color=INK):
    """Emit SVG text. mode 'normal' as drawn; 'silhouette' every shape in `color`,
    strokes widened by 2*grow (round joins) so the silhouette grows by `grow`."""
    if isinstance(node, list):
        return "".join(render(n, mode, grow, color) for n in node)
    if "raw" in node:
        return node["raw"] if mode == "normal" else ""
    attrs = dict(node["attrs"])
    if mode != "normal" and attrs.get("data-nosil"):
        return ""
    attrs.pop("data-nosil", None)
    if mode != "normal" and node["tag"] != "g":
        has_fill = attrs.get("fill", "black") != "none"
        has_stroke = "stroke" in attrs and attrs["stroke"] != "none"
        for k in ("opacity", "fill-opacity", "stroke-opacity", "filter", "mask"):
            attrs.pop(k, None)
        if has_fill:
            attrs["fill"] = color
        w = float(attrs.get("stroke-width", 0)) if has_stroke else 0.0
        if w + 2 * grow > 0:
            attrs["stroke"] = color
            attrs["stroke-width"] = fmt(w + 2 * grow)
            attrs["stroke-linejoin"] = "round"
            if not has_fill or node["tag"] in ("line", "polyline"):
                attrs["stroke-linecap"] = attrs.get("stroke-linecap", "round")
        elif not has_fill:
            return ""
    elif mode != "normal":
        for k in ("opacity", "filter", "mask"):
            attrs.pop(k, None)
    a = "".join(' %s="%s"' % (k, fmt(v)) for k, v in attrs.items())
    if "children" in node:
        return "<%s%s>%s</%s>" % (node["tag"], a, render(node["children"], mode, grow, color), node["tag"])
    return "<%s%s/>" % (node["tag"], a)


_uid = [0]


def uid(prefix):
    _uid[0] += 1
    return "%s%d" % (prefix, _uid[0])


def reset_ids():
    _uid[0] = 0


def figure(node, outline=0.0, shade=0.24, light=0.22, shade_off=(14, 12), size=(512, 512),
           outline_color=INK):
    """A flat-styled figure: optional outer outline, the drawing, then a flat
    shade crescent on its lower right and a light crescent on its upper left,
    both confined to the drawing's silhouette."""
    w, h = size
    out = []
    if outline > 0:
        out.append(render(node, "silhouette", outline, outline_color))
    out.append(render(node))
    dx, dy = shade_off
    if shade > 0:
        m = uid("sh")
        sil = render(node, "silhouette", 0, "#FFFFFF")
        cut = render(node, "silhouette", 0, "#000000")
        out.append('<mask id="%s" maskUnits="userSpaceOnUse" x="0" y="0" width="%d" height="%d">%s'
                   '<g transform="translate(%s %s)">%s</g></mask>' % (m, w, h, sil, fmt(-dx), fmt(-dy), cut))
        out.append('<rect x="0" y="0" width="%d" height="%d" fill="#000000" opacity="%s" mask="url(#%s)"/>'
                   % (w, h, fmt(shade), m))
    if light > 0:
        m = uid("li")
        sil = render(node, "silhouette", 0, "#FFFFFF")
        cut = render(node, "silhouette", 0, "#000000")
        lx, ly = dx * 0.55, dy * 0.55
        out.append('<mask id="%s" maskUnits="userSpaceOnUse" x="0" y="0" width="%d" height="%d">%s'
                   '<g transform="translate(%s %s)">%s</g></mask>' % (m, w, h, sil, fmt(lx), fmt(ly), cut))
        out.append('<rect x="0" y="0" width="%d" height="%d" fill="#FFFFFF" opacity="%s" mask="url(#%s)"/>'
                   % (w, h, fmt(light), m))
    return "".join(out)


def doc(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%d" height="%d" viewBox="0 0 %d %d"><defs>%s</defs>%s</svg>\n' % (w, h, w, h, defs, body))


# ---------------------------------------------------------------- geometry helpers

def star_pts(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def arc_pts(cx, cy, r, a0, a1, n=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def gear_pts(cx, cy, r_out, r_in, teeth, rot=0):
    pts = []
    for i in range(teeth):
        a = 360.0 / teeth
        base = rot + i * a
        for frac, r in ((0.0, r_in), (0.15, r_out), (0.5, r_out), (0.65, r_in)):
            ang = math.radians(base + frac * a)
            pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return pts
