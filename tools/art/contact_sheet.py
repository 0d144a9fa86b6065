#!/usr/bin/env python3
"""Put every picture on one sheet, shown roughly as the game shows it.

Usage: contact_sheet.py ART_DIR OUT.png

Pieces are tinted and outlined the way the piece shading does it (owner colours and
the skin tints), card pictures sit on a mock card face with their category colours,
badges on a dark tile, then the card backs, the background thumbnails and the icon.
"""
import base64
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import svg  # noqa: E402
from svg import lighten, darken, hex_rgb  # noqa: E402
import render_pictures as rp  # noqa: E402

TACTICIANS = ["Assassino", "Cavaleiro", "Arqueiro", "Mago", "Curandeira", "Cavalo"]
ORDER = TACTICIANS + ["GraxaDeSapato", "PinFixe"] + rp.TOOLS + ["Mina", "MuroBaixo", "BombaRelogio",
                                                                 "PermissaoDoRei", "PocaoDaFuria", "Grilhoes",
                                                                 "Espelho", "MarteloDaJustica", "Previsao",
                                                                 "Invocacao", "CongelamentoTemporal", "Mealheiro",
                                                                 "VarnShield", "Valdrim", "Moravet", "Pendrel",
                                                                 "Ostrun", "Brisel", "XequeMate", "AtaqueDuplo"]
SKIN_TINTS = [("classic", None), ("jade", "#5FD49A"), ("obsidian", "#4A4458"), ("gold", "#F2C14E"),
              ("frost", "#A8E6FF")]


def data_uri(p):
    ext = "jpeg" if p.endswith(".jpg") else "png"
    with open(p, "rb") as f:
        return "data:image/%s;base64,%s" % (ext, base64.b64encode(f.read()).decode("ascii"))


def tint_filter(fid, color):
    r, g, b = (v / 255.0 for v in hex_rgb(color))
    return ('<filter id="%s" color-interpolation-filters="sRGB"><feColorMatrix type="matrix" '
            'values="%.3f 0 0 0 0  0 %.3f 0 0 0  0 0 %.3f 0 0  0 0 0 1 0"/></filter>' % (fid, r, g, b))


def outline_filter(fid, color, radius):
    return ('<filter id="%s" x="-10%%" y="-10%%" width="120%%" height="120%%" color-interpolation-filters="sRGB">'
            '<feMorphology in="SourceAlpha" operator="dilate" radius="%s" result="d"/>'
            '<feFlood flood-color="%s"/><feComposite in2="d" operator="in" result="o"/>'
            '<feMerge><feMergeNode in="o"/><feMergeNode in="SourceGraphic"/></feMerge></filter>' % (fid, radius, color))


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;")


def text(x, y, t, size, color="#F7EFD9", anchor="start", weight="bold"):
    return ('<text x="%s" y="%s" font-family="League Spartan" font-weight="%s" font-size="%s" fill="%s" '
            'text-anchor="%s">%s</text>' % (x, y, weight, size, color, anchor, esc(t)))


def mock_card(x, y, cid, art_uri, defs):
    cat = rp.CATEGORY.get(cid, svg.SUPPORTER)
    tact = cid in TACTICIANS
    accent = svg.TACTICIAN if tact else cat
    frame, light = "#E0A93B", "#F7DD8E"
    name = {"TACTICIAN": "TACTICIAN"}
    catname = ("TACTICIAN" if tact else {svg.ITEM: "ITEM", svg.TOOL: "TOOL", svg.FIELDER: "FIELDER"}.get(cat, "SUPPORTER"))
    parts = [
        '<g transform="translate(%s %s)">' % (x, y),
        '<rect x="3.5" y="3.5" width="293" height="413" rx="20" fill="%s" stroke="%s" stroke-width="7"/>' % (accent, frame),
        '<rect x="14" y="14" width="272" height="50" rx="10" fill="%s" stroke="%s" stroke-width="2"/>' % (svg.SURFACE, darken(frame, 0.2)),
        text(150, 48, cid.upper()[:16], 24, light, "middle"),
        '<rect x="20" y="72" width="260" height="168" rx="10" fill="%s" stroke="%s" stroke-width="3"/>' % (darken(svg.TILE_LIGHT, 0.08), frame),
        '<image x="30" y="80" width="240" height="152" href="%s" %s/>' % (art_uri, 'filter="url(#tintp1)"' if tact else ""),
        '<rect x="150" y="214" width="138" height="40" rx="12" fill="%s" stroke="%s" stroke-width="3"/>' % (lighten(accent, 0.3), light),
        text(219, 242, catname, 20, "#FFFFFF", "middle"),
        '<rect x="14" y="262" width="272" height="%d" rx="10" fill="%s" fill-opacity="0.92"/>' % (106 if tact else 144, svg.SURFACE),
        text(150, 300, "Texto da carta…", 19, svg.TEXT_PRIMARY, "middle", "normal"),
        '</g>',
    ]
    if tact:
        for bx, col, cap in ((16, darken(svg.DAMAGE, 0.25), "ATK"), (226, darken(svg.POSITIVE, 0.3), "HP")):
            parts.insert(-1, '<rect x="%d" y="362" width="58" height="48" rx="24" fill="%s" stroke="%s" stroke-width="3"/>'
                         % (bx, col, svg.GOLD_BRIGHT) + text(bx + 29, 392, "2", 28, "#FFFFFF", "middle")
                         + text(bx + 29, 406, cap, 11, "#FFFFFF", "middle"))
    return "".join(parts)


def menu_backdrop(x0, y0, w, h, uri, n):
    """The menu's animated backdrop at this panel's scale (canvas 1080 wide)."""
    k = w / 1080.0
    tw, th = 150 * k, 150 * 470 / 323.0 * k
    sx, sy = tw + 46 * k, th + 46 * k
    gid = "mbg%d" % n
    out = ['<svg x="%s" y="%s" width="%s" height="%s" viewBox="0 0 %s %s">' % (x0, y0, w, h, w, h),
           '<defs><linearGradient id="%s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1d447f"/>'
           '<stop offset="1" stop-color="#0b1a38"/></linearGradient>'
           '<radialGradient id="%sv" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#000" stop-opacity="0"/>'
           '<stop offset="1" stop-color="#000" stop-opacity="0.55"/></radialGradient></defs>' % (gid, gid),
           '<defs><image id="%si" width="355" height="522" href="%s"/></defs>' % (gid, uri),
           '<rect width="%s" height="%s" fill="url(#%s)"/>' % (w, h, gid),
           '<g transform="rotate(%s %s %s)" opacity="0.13">' % (-0.24 * 180 / 3.14159265, w / 2, h / 2)]
    reach = ((w * w + h * h) ** 0.5) / 2 + sx
    rows, cols = int(reach / sy) + 1, int(reach / sx) + 2
    for r in range(-rows, rows + 1):
        off = sx / 2 if r % 2 else 0
        for c in range(-cols, cols + 1):
            px, py = w / 2 + c * sx + off - tw / 2, h / 2 + r * sy - th / 2
            out.append('<svg x="%.1f" y="%.1f" width="%.1f" height="%.1f" viewBox="16 26 323 470" '
                       'preserveAspectRatio="none"><use href="#%si"/></svg>'
                       % (px, py, tw, th, gid))
    out.append('</g><rect width="%s" height="%s" fill="url(#%sv)"/></svg>' % (w, h, gid))
    return "".join(out)


def main():
    art, out = sys.argv[1], sys.argv[2]
    W = 2400
    defs = [tint_filter("tintp1", lighten(svg.PLAYER1, 0.35))]
    body = []
    y = 20
    body.append(text(30, y + 50, "ZATRA — pictures", 48, svg.GOLD_BRIGHT))
    y += 80
    # pieces: owner-tinted classic skin for both players, then the other skins
    body.append(text(30, y + 36, "Pieces (classic skin, player 1 and 2; jade, obsidian, gold, frost)", 32))
    y += 50
    tints = [("p1", lighten(svg.PLAYER1, 0.28), darken(svg.PLAYER1, 0.35)),
             ("p2", lighten(svg.PLAYER2, 0.28), darken(svg.PLAYER2, 0.35))]
    tints += [(sid, col, svg.PLAYER1) for sid, col in SKIN_TINTS[1:]]
    for tid, col, outc in tints:
        defs.append(tint_filter("t_" + tid, col))
        defs.append(outline_filter("o_" + tid, outc, 6))
    body.append('<rect x="20" y="%d" width="%d" height="%d" rx="16" fill="%s"/>' % (y, W - 40, 2 * 250 + 20, svg.TILE_DARK))
    for row, tl in enumerate((tints[:2], tints[2:])):
        x = 40
        for tid, col, outc in tl:
            for pid in rp.figures.FIGURES:
                uri = data_uri(os.path.join(art, "pieces", pid + ".png"))
                body.append('<g filter="url(#o_%s)"><image x="%d" y="%d" width="150" height="225" href="%s" '
                            'filter="url(#t_%s)"/></g>' % (tid, x, y + 10 + row * 250, uri, tid))
                x += 118 if len(tl) > 2 else 190
            x += 20
    y += 2 * 250 + 40
    # cards
    body.append(text(30, y + 36, "Card pictures on the card face (tactician pictures tinted as the card view does)", 32))
    y += 50
    per_row = 9
    for i, cid in enumerate(ORDER):
        cx = 30 + (i % per_row) * 262
        cy = y + (i // per_row) * 370
        body.append('<g transform="translate(%d %d) scale(0.82)">%s</g>' % (
            cx, cy, mock_card(0, 0, cid, data_uri(os.path.join(art, "cards", cid + ".png")), defs)))
    y += ((len(ORDER) + per_row - 1) // per_row) * 370 + 20
    # badges
    body.append(text(30, y + 36, "Tool badges and board hazards", 32))
    y += 50
    body.append('<rect x="20" y="%d" width="%d" height="200" rx="16" fill="%s"/>' % (y, W - 40, svg.TILE_DARK))
    for i, cid in enumerate(rp.TOOLS + rp.HAZARDS):
        body.append('<image x="%d" y="%d" width="160" height="160" href="%s"/>' % (
            50 + i * 190, y + 20, data_uri(os.path.join(art, "tool_badges", cid + ".png"))))
        body.append('<image x="%d" y="%d" width="64" height="64" href="%s"/>' % (
            1600 + i * 90, y + 68, data_uri(os.path.join(art, "tool_badges", cid + ".png"))))
    y += 220
    # card backs and the icon
    body.append(text(30, y + 36, "Card backs (common, classic, ruby, emerald, shadow, diamond) and the app icon", 32))
    y += 50
    backs = [os.path.join(art, "ui", "card_back.png")] + [
        os.path.join(art, "card_backs", "back_%s.png" % s) for s, _, _ in rp.CARD_SKINS]
    for i, p in enumerate(backs):
        body.append('<image x="%d" y="%d" width="300" height="420" preserveAspectRatio="none" href="%s"/>' % (
            30 + i * 320, y, data_uri(p)))
    body.append('<image x="1960" y="%d" width="400" height="400" href="%s"/>' % (
        y + 10, data_uri(os.path.join(art, "ui", "app_icon.png"))))
    y += 440
    body.append(text(30, y + 36, "Backgrounds (thumbnails): default, forest, night, dragon, arcane", 32))
    y += 50
    for i, bid in enumerate(["default", "forest", "night", "dragon", "arcane"]):
        body.append('<image x="%d" y="%d" width="405" height="720" href="%s"/>' % (
            30 + i * 470, y, data_uri(os.path.join(art, "backgrounds", "bg_%s_thumb.jpg" % bid))))
    y += 740
    # the menu backdrop: rotated lattice of each card back (cropped as the menu crops it) at 13 %
    body.append(text(30, y + 36, "Menu backdrop with each card back (cropped region, 13 % opacity, drifting lattice)", 32))
    y += 50
    for i, p in enumerate(backs[1:]):
        body.append(menu_backdrop(30 + i * 470, y, 405, 720, data_uri(p), i))
    y += 740
    H = y + 20
    doc = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="%d" height="%d">'
           '<defs>%s</defs><rect width="%d" height="%d" fill="%s"/>%s</svg>'
           % (W, H, "".join(defs), W, H, svg.BACKGROUND, "".join(body)))
    tmp = out + ".svg"
    with open(tmp, "w") as f:
        f.write(doc)
    subprocess.run(["rsvg-convert", "-o", out, tmp], check=True)
    os.remove(tmp)


if __name__ == "__main__":
    main()
