"""Pictures of the item, tool, fielder and supporter cards, each on a 256 x 256 canvas.

Each function returns a list of shapes (svg.py dicts). Shapes carry their own
inner ink lines; the outer outline and the flat shading are added by svg.figure.
"""
import math

from svg import (path, poly, circle, ellipse, rect, line, g, star_pts, gear_pts, arc_pts,
                 INK, GOLD_BORDER, GOLD_BRIGHT, MANA, PLAYER1, PLAYER2, GEM, GEM_LIGHT, HEAL, BUFF,
                 DAMAGE, lighten, darken)

S = 5  # ink width of inner lines

STEEL = "#DDE4EC"
STEEL_D = "#A9B4C2"
IRON = "#6E7786"
IRON_D = "#4B5361"
LEATHER = "#A8683A"
LEATHER_D = "#7A4526"
LEATHER_L = "#C98B55"
WOOD = "#8A5A36"
GOLD = "#F2C14E"
GOLD_D = "#C98F22"
ICE = "#BFEFFF"
ICE_D = "#7CCBEA"
ROCK = "#9A9486"
ROCK_D = "#6F6A5F"
MOSS = "#6FBF5A"
RED = "#E2474F"
PINK = "#F7A1B5"
SKIN = "#F3C9A0"
PAPER = "#F6E7C1"


def sparkle(cx, cy, r, fill=GOLD_BRIGHT):
    return path("M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        cx, cy - r, cx + r * 0.18, cy - r * 0.18, cx + r, cy, cx + r * 0.18, cy + r * 0.18, cx, cy + r,
        cx - r * 0.18, cy + r * 0.18, cx - r, cy, cx - r * 0.18, cy - r * 0.18, cx, cy - r),
        fill=fill, stroke=INK, sw=3)


def boot(x, y, color, dark, cuff=None, scale=1.0):
    """A boot with its heel's bottom at (x, y), toe to the right."""
    parts = [
        path("M4 -150 L62 -150 L64 -60 Q108 -54 124 -32 Q134 -12 122 0 L10 0 Q0 0 0 -12 Z",
             fill=color, stroke=INK, sw=S),
        path("M64 -60 Q70 -40 92 -36", stroke=dark, sw=5),
        rect(-2, -14, 128, 14, 6, fill=dark, stroke=INK, sw=4),
        rect(-8, -168, 80, 28, 9, fill=cuff or dark, stroke=INK, sw=S),
        line(14, -128, 50, -128, dark, 5), line(14, -104, 50, -104, dark, 5),
    ]
    return g(parts, transform="translate(%s %s) scale(%s)" % (x, y, scale))


# ------------------------------------------------------------------ items

def graxa():
    return [
        # open lid leaning behind
        ellipse(150, 78, 70, 26, fill=GOLD_D, stroke=INK, sw=S, transform="rotate(-18 150 78)"),
        ellipse(150, 78, 52, 16, fill=GOLD, stroke=INK, sw=3, transform="rotate(-18 150 78)"),
        # tin
        path("M40 130 L40 196 Q40 222 128 222 Q216 222 216 196 L216 130 Z", fill="#3A2A22", stroke=INK, sw=S),
        rect(40, 150, 176, 40, 0, fill=GOLD, stroke=INK, sw=S),
        path("M96 182 L96 162 L112 162 L114 174 L140 176 Q150 178 150 182 Z", fill="#3A2A22"),
        ellipse(128, 130, 88, 26, fill="#5A4032", stroke=INK, sw=S),
        ellipse(128, 130, 72, 18, fill="#1E1510", stroke=INK, sw=3),
        path("M84 126 Q108 116 140 118", stroke="#8C7466", sw=6),
        sparkle(206, 44, 22, "#FFFFFF"),
        sparkle(40, 92, 14, "#FFFFFF"),
    ]


def pinfixe():
    return [
        # ribbon tails
        poly([(92, 150), (70, 236), (98, 222), (112, 244), (128, 160)], fill=PLAYER1, stroke=INK, sw=S),
        poly([(164, 150), (186, 236), (158, 222), (144, 244), (128, 160)], fill=PLAYER1, stroke=INK, sw=S),
        # pin needle behind
        line(60, 40, 200, 180, IRON_D, 8),
        circle(60, 40, 10, fill=PLAYER2, stroke=INK, sw=4),
        # badge
        poly(gear_pts(128, 114, 92, 80, 18, 5), fill=GOLD, stroke=INK, sw=S),
        circle(128, 114, 68, fill=PLAYER2, stroke=INK, sw=S),
        circle(128, 114, 56, fill="none", stroke=lighten(PLAYER2, 0.4), sw=4),
        poly(star_pts(128, 116, 44, 19), fill="#FFFFFF", stroke=INK, sw=4),
    ]


# ------------------------------------------------------------------ tools

def lamina():
    return [
        line(30, 70, 100, 70, BUFF, 8), line(16, 104, 76, 104, BUFF, 8), line(40, 138, 90, 138, BUFF, 8),
        g([
            path("M0 -14 L150 -12 Q190 -8 214 0 Q190 8 150 12 L0 14 Z", fill=STEEL, stroke=INK, sw=S),
            path("M10 0 L190 0", stroke=STEEL_D, sw=4),
            rect(-16, -34, 16, 68, 6, fill=GOLD, stroke=INK, sw=S),
            rect(-62, -9, 46, 18, 6, fill=LEATHER, stroke=INK, sw=S),
            circle(-70, 0, 12, fill=GOLD, stroke=INK, sw=S),
        ], transform="translate(112 150) rotate(-38)"),
        sparkle(212, 52, 18, "#FFFFFF"),
    ]


def maca():
    head = gear_pts(0, 0, 62, 44, 8, 22)
    return [
        g([
            rect(-11, 40, 22, 140, 8, fill=WOOD, stroke=INK, sw=S),
            rect(-15, 120, 30, 14, 5, fill=GOLD_D, stroke=INK, sw=4),
            rect(-15, 150, 30, 14, 5, fill=GOLD_D, stroke=INK, sw=4),
            circle(0, 190, 13, fill=GOLD, stroke=INK, sw=S),
            poly(head, fill=GOLD, stroke=INK, sw=S),
            circle(0, 0, 32, fill=GOLD_BRIGHT, stroke=INK, sw=S),
            circle(-8, -8, 9, fill="#FFFFFF"),
        ], transform="translate(150 88) rotate(32)"),
        sparkle(44, 56, 18), sparkle(222, 196, 14),
    ]


def capa():
    return [
        path("M92 52 Q40 120 34 226 Q84 210 128 232 Q172 210 222 226 Q216 120 164 52 Z",
             fill=LEATHER, stroke=INK, sw=S),
        path("M100 90 Q80 160 84 216", stroke=LEATHER_D, sw=6),
        path("M156 90 Q176 160 172 216", stroke=LEATHER_D, sw=6),
        path("M128 70 L128 226", stroke=LEATHER_D, sw=6),
        path("M70 44 Q128 74 186 44 L176 76 Q128 98 80 76 Z", fill=LEATHER_L, stroke=INK, sw=S),
        circle(128, 80, 15, fill=GOLD, stroke=INK, sw=S),
        circle(128, 80, 6, fill=GOLD_D),
        path("M46 190 Q60 200 74 198", stroke=LEATHER_L, sw=5),
    ]


def elmo():
    return [
        path("M40 150 Q40 46 128 42 Q216 46 216 150 L216 176 L186 176 L182 150 L74 150 L70 176 L40 176 Z",
             fill=LEATHER, stroke=INK, sw=S),
        path("M128 44 L128 150", stroke=LEATHER_D, sw=7),
        path("M44 124 Q128 100 212 124", stroke=LEATHER_D, sw=7),
        path("M40 150 L40 210 Q54 224 72 212 L74 150 Z", fill=LEATHER_L, stroke=INK, sw=S),
        path("M216 150 L216 210 Q202 224 184 212 L182 150 Z", fill=LEATHER_L, stroke=INK, sw=S),
        rect(116, 120, 24, 74, 8, fill=IRON, stroke=INK, sw=S),
        circle(70, 96, 6, fill=GOLD), circle(186, 96, 6, fill=GOLD),
        circle(96, 134, 6, fill=GOLD), circle(160, 134, 6, fill=GOLD),
        path("M78 72 Q100 58 122 56", stroke=LEATHER_L, sw=6),
    ]


def botas_sagradas():
    white = "#F4F1E6"
    return [
        ellipse(128, 34, 70, 17, fill="none", stroke=GOLD_BRIGHT, sw=13),
        line(24, 70, 6, 52, GOLD_BRIGHT, 7), line(232, 70, 250, 52, GOLD_BRIGHT, 7),
        line(14, 126, -4, 126, GOLD_BRIGHT, 7), line(242, 126, 260, 126, GOLD_BRIGHT, 7),
        boot(112, 222, darken(white, 0.1), GOLD_D, cuff=GOLD, scale=0.92),
        boot(50, 244, white, GOLD_D, cuff=GOLD),
        poly(star_pts(82, 152, 16, 7), fill=GOLD, stroke=INK, sw=3),
    ]


def feather(x, y, ang, color, length=90):
    return g([
        path("M0 0 Q%s -26 %s 0 Q%s 26 0 0 Z" % (length * 0.5, length, length * 0.5), fill=color, stroke=INK, sw=4),
        line(0, 0, length * 0.9, 0, darken(color, 0.3), 3),
    ], transform="translate(%s %s) rotate(%s)" % (x, y, ang))


def botas_pena():
    teal = "#2FB3A0"
    return [
        feather(116, 96, -150, "#FFFFFF", 80), feather(114, 110, -178, lighten(teal, 0.55), 76),
        boot(112, 222, darken(teal, 0.12), darken(teal, 0.4), scale=0.92),
        feather(54, 104, -145, "#FFFFFF", 92), feather(52, 120, -175, lighten(teal, 0.55), 88),
        feather(54, 136, 160, "#FFFFFF", 70),
        boot(50, 244, teal, darken(teal, 0.35)),
    ]


# ------------------------------------------------------------------ fielders

def mina():
    return [
        path("M10 210 Q128 150 246 210 Z", fill="#8C6A48", stroke=INK, sw=S),
        path("M38 176 L38 150 Q38 120 128 120 Q218 120 218 150 L218 176 Q218 206 128 206 Q38 206 38 176 Z",
             fill=IRON, stroke=INK, sw=S),
        ellipse(128, 150, 90, 30, fill="#8A93A2", stroke=INK, sw=S),
        ellipse(128, 150, 56, 18, fill=IRON_D, stroke=INK, sw=4),
        rect(114, 112, 28, 34, 8, fill=IRON_D, stroke=INK, sw=S),
        circle(128, 110, 16, fill=RED, stroke=INK, sw=S),
        circle(123, 105, 5, fill="#FFD0D0"),
        line(94, 70, 104, 86, GOLD_BRIGHT, 6), line(128, 60, 128, 80, GOLD_BRIGHT, 6), line(162, 70, 152, 86, GOLD_BRIGHT, 6),
        circle(70, 176, 6, fill=IRON_D), circle(186, 176, 6, fill=IRON_D), circle(128, 190, 6, fill=IRON_D),
    ]


def muro():
    return [
        path("M28 214 Q18 160 50 120 Q70 66 130 58 Q196 56 220 108 Q246 150 232 214 Z",
             fill=ROCK, stroke=INK, sw=S),
        path("M70 120 L98 146 L90 184", stroke=ROCK_D, sw=6),
        path("M162 94 L150 128 L176 152", stroke=ROCK_D, sw=6),
        path("M52 130 Q66 92 96 78", stroke=lighten(ROCK, 0.45), sw=7),
        path("M60 100 Q90 56 140 58 Q178 56 196 80 Q160 72 140 84 Q110 70 60 100 Z", fill=MOSS, stroke=INK, sw=4),
        path("M0 222 L256 222 L244 236 L12 236 Z", fill="#7A6A52", stroke=INK, sw=4),
        path("M200 232 Q198 198 222 192 Q246 196 248 232 Z", fill=ROCK, stroke=INK, sw=S),
        path("M8 232 Q12 206 34 204 Q52 208 54 232 Z", fill=ROCK, stroke=INK, sw=S),
    ]


def bomba():
    return [
        path("M150 64 Q168 30 200 34", stroke=WOOD, sw=9),
        poly(star_pts(206, 32, 24, 10, 8), fill=GOLD_BRIGHT, stroke=INK, sw=3),
        poly(star_pts(206, 32, 12, 5, 8), fill=DAMAGE),
        rect(120, 56, 44, 30, 6, fill=IRON, stroke=INK, sw=S, transform="rotate(20 142 71)"),
        circle(122, 150, 88, fill="#3A3F4B", stroke=INK, sw=S),
        path("M64 118 Q80 84 114 74", stroke="#6B7282", sw=9),
        circle(122, 154, 52, fill="#F7EFD9", stroke=INK, sw=S),
        line(122, 154, 122, 118, INK, 7), line(122, 154, 148, 168, INK, 7),
        circle(122, 154, 7, fill=DAMAGE),
        circle(122, 108, 4, fill=INK), circle(168, 154, 4, fill=INK), circle(122, 200, 4, fill=INK),
        circle(76, 154, 4, fill=INK),
    ]


# ------------------------------------------------------------------ supporters

def permissao():
    return [
        rect(40, 78, 176, 146, 6, fill=PAPER, stroke=INK, sw=S),
        path("M28 70 Q28 58 40 58 L216 58 Q228 58 228 70 Q228 84 216 84 L40 84 Q28 84 28 70 Z",
             fill=lighten(PAPER, 0.2), stroke=INK, sw=S),
        path("M28 214 Q28 202 40 202 L216 202 Q228 202 228 214 Q228 228 216 228 L40 228 Q28 228 28 214 Z",
             fill=lighten(PAPER, 0.2), stroke=INK, sw=S),
        line(62, 104, 194, 104, "#B79E70", 6), line(62, 124, 194, 124, "#B79E70", 6), line(62, 144, 150, 144, "#B79E70", 6),
        poly([(176, 170), (162, 230), (178, 220), (188, 236), (192, 176)], fill=PLAYER1, stroke=INK, sw=4),
        circle(176, 170, 26, fill="#C8323F", stroke=INK, sw=S),
        poly([(164, 176), (164, 160), (170, 168), (176, 156), (182, 168), (188, 160), (188, 176)], fill=GOLD_BRIGHT),
        poly([(82, 44), (82, 6), (104, 24), (128, 0), (152, 24), (174, 6), (174, 44)], fill=GOLD, stroke=INK, sw=S),
        circle(128, 26, 7, fill=PLAYER2, stroke=INK, sw=3),
    ]


def pocao():
    return [
        path("M128 18 Q144 40 138 54 Q150 40 150 24 Q170 48 154 74 L102 74 Q88 50 108 30 Q112 46 120 50 Q114 34 128 18 Z",
             fill="#FF8A3D", stroke=INK, sw=4),
        rect(104, 62, 48, 30, 6, fill=WOOD, stroke=INK, sw=S),
        path("M108 92 L108 118 Q46 138 46 184 Q46 238 128 238 Q210 238 210 184 Q210 138 148 118 L148 92 Z",
             fill="#E9F3F7", stroke=INK, sw=S),
        path("M56 170 Q128 150 200 170 Q206 226 128 228 Q50 226 56 170 Z", fill="#E2303E"),
        path("M96 194 Q108 172 128 196 Q148 172 160 194 L150 210 L106 210 Z", fill="#FFB36B"),
        circle(90, 178, 8, fill="#FF7A84"), circle(160, 206, 6, fill="#FF7A84"),
        path("M70 150 Q84 134 104 128", stroke="#FFFFFF", sw=7),
    ]


def grilhoes():
    links = []
    for i, (x, y) in enumerate([(94, 86), (116, 74), (140, 74), (162, 86)]):
        if i % 2 == 0:
            links.append(ellipse(x, y, 16, 10, fill="none", stroke=IRON_D, sw=8))
        else:
            links.append(ellipse(x, y, 9, 14, fill="none", stroke=IRON_D, sw=8))
    return links + [
        circle(70, 150, 50, fill=IRON, stroke=INK, sw=S),
        circle(70, 150, 26, fill="#C9CED6", stroke=INK, sw=S),
        circle(186, 150, 50, fill=IRON, stroke=INK, sw=S),
        circle(186, 150, 26, fill="#C9CED6", stroke=INK, sw=S),
        rect(60, 92, 20, 18, 4, fill=IRON_D, stroke=INK, sw=4),
        rect(176, 92, 20, 18, 4, fill=IRON_D, stroke=INK, sw=4),
        path("M36 126 Q48 108 66 102", stroke="#A4ACB8", sw=6),
        path("M152 126 Q164 108 182 102", stroke="#A4ACB8", sw=6),
    ]


def espelho():
    return [
        rect(114, 164, 28, 80, 10, fill=GOLD_D, stroke=INK, sw=S),
        circle(128, 244, 10, fill=GOLD, stroke=INK, sw=4),
        ellipse(128, 98, 78, 92, fill=GOLD, stroke=INK, sw=S),
        ellipse(128, 98, 62, 76, fill="#9FD8F2", stroke=INK, sw=S),
        path("M90 70 L126 36", stroke="#FFFFFF", sw=9), path("M92 104 L146 52", stroke="#FFFFFF", sw=6),
        path("M120 150 L160 112", stroke="#E6F7FF", sw=5),
        circle(128, 8, 8, fill=PLAYER2, stroke=INK, sw=3),
        circle(50, 98, 7, fill=PLAYER2, stroke=INK, sw=3), circle(206, 98, 7, fill=PLAYER2, stroke=INK, sw=3),
    ]


def martelo():
    return [
        poly(star_pts(86, 176, 70, 34, 8, -90), fill=GOLD_BRIGHT, stroke=INK, sw=4),
        g([
            rect(-12, -10, 24, 170, 8, fill=WOOD, stroke=INK, sw=S),
            rect(-16, 130, 32, 16, 5, fill=GOLD_D, stroke=INK, sw=4),
            rect(-78, -64, 156, 70, 14, fill=STEEL, stroke=INK, sw=S),
            rect(-78, -64, 26, 70, 8, fill=GOLD, stroke=INK, sw=S),
            rect(52, -64, 26, 70, 8, fill=GOLD, stroke=INK, sw=S),
            path("M-40 -46 L36 -46", stroke="#FFFFFF", sw=6),
        ], transform="translate(150 98) rotate(-30)"),
    ]


def previsao():
    return [
        path("M70 214 L84 184 L172 184 L186 214 Z", fill=GOLD_D, stroke=INK, sw=S),
        rect(52, 210, 152, 28, 10, fill=WOOD, stroke=INK, sw=S),
        circle(128, 112, 82, fill="#8E6BDB", stroke=INK, sw=S),
        circle(128, 112, 82, fill="none", stroke=lighten("#8E6BDB", 0.3), sw=8, data_nosil="1"),
        path("M72 112 Q128 64 184 112 Q128 160 72 112 Z", fill="#F7EFD9", stroke=INK, sw=S),
        circle(128, 112, 22, fill=PLAYER1, stroke=INK, sw=4),
        circle(128, 112, 10, fill=INK),
        circle(120, 104, 5, fill="#FFFFFF"),
        path("M76 66 Q92 46 116 40", stroke="#FFFFFF", sw=8),
        sparkle(206, 40, 16, "#FFFFFF"), sparkle(42, 180, 12, "#FFFFFF"),
    ]


def invocacao():
    runes = []
    for i in range(8):
        a = math.radians(i * 45 + 22.5)
        runes.append(circle(128 + 88 * math.cos(a), 196 + 30 * math.sin(a), 6, fill=GEM_LIGHT))
    return [
        ellipse(128, 196, 114, 42, fill="#5B2A99", stroke=INK, sw=S),
        ellipse(128, 196, 96, 32, fill="none", stroke=GEM_LIGHT, sw=5),
        g([poly(star_pts(0, 0, 84, 34, 5, -90), fill="none", stroke=GEM_LIGHT, sw=5, data_nosil="1")],
          transform="translate(128 196) scale(1 0.34)"),
        path("M70 196 L90 30 L166 30 L186 196 Z", fill=GEM_LIGHT, opacity=0.55, data_nosil="1"),
        g([
            rect(-34, -48, 68, 96, 8, fill=GOLD, stroke=INK, sw=S),
            rect(-24, -38, 48, 76, 5, fill=PLAYER1, stroke=INK, sw=4),
            poly(star_pts(0, 0, 18, 8), fill=GOLD_BRIGHT, stroke=INK, sw=3),
        ], transform="translate(128 96) rotate(-8)"),
        sparkle(62, 80, 14, "#FFFFFF"), sparkle(200, 60, 18, "#FFFFFF"), sparkle(196, 140, 10, "#FFFFFF"),
    ] + runes


def snowflake(cx, cy, r, color="#FFFFFF"):
    out = []
    for i in range(6):
        a = math.radians(i * 60)
        x2, y2 = cx + r * math.cos(a), cy + r * math.sin(a)
        out.append(line(cx, cy, x2, y2, color, 6))
        for s in (-1, 1):
            b = a + s * math.radians(40)
            mx, my = cx + r * 0.6 * math.cos(a), cy + r * 0.6 * math.sin(a)
            out.append(line(mx, my, mx + r * 0.3 * math.cos(b), my + r * 0.3 * math.sin(b), color, 5))
    return out


def congelamento():
    return [
        poly([(40, 120), (64, 40), (96, 96), (128, 20), (164, 90), (196, 36), (222, 120), (210, 230), (46, 230)],
             fill=ICE, stroke=INK, sw=S, opacity=0.95),
        rect(72, 46, 112, 20, 6, fill=WOOD, stroke=INK, sw=S),
        rect(72, 206, 112, 20, 6, fill=WOOD, stroke=INK, sw=S),
        path("M86 66 Q86 116 122 136 Q86 156 86 206 L170 206 Q170 156 134 136 Q170 116 170 66 Z",
             fill="#F0FBFF", stroke=INK, sw=S),
        path("M100 84 Q104 110 128 126 Q152 110 156 84 Z", fill=MANA),
        path("M96 204 Q104 170 128 166 Q152 170 160 204 Z", fill=MANA),
        line(128, 126, 128, 166, GOLD_D, 3),
        path("M56 112 L70 74", stroke="#FFFFFF", sw=6), path("M200 120 L190 80", stroke="#FFFFFF", sw=6),
    ] + snowflake(204, 190, 26) + snowflake(50, 196, 18)


def mealheiro():
    pink = PINK
    return [
        rect(114, 18, 28, 50, 6, fill=MANA, stroke=INK, sw=S, transform="rotate(90 128 43)"),
        path("M118 32 L138 32", stroke=GOLD_D, sw=4),
        ellipse(126, 150, 96, 70, fill=pink, stroke=INK, sw=S),
        rect(62, 196, 28, 40, 8, fill=darken(pink, 0.12), stroke=INK, sw=S),
        rect(158, 196, 28, 40, 8, fill=darken(pink, 0.12), stroke=INK, sw=S),
        poly([(60, 104), (66, 64), (96, 92)], fill=darken(pink, 0.1), stroke=INK, sw=S),
        ellipse(34, 148, 22, 26, fill=darken(pink, 0.1), stroke=INK, sw=S),
        ellipse(28, 140, 4, 7, fill=INK), ellipse(40, 140, 4, 7, fill=INK),
        circle(66, 122, 7, fill=INK),
        rect(104, 80, 48, 10, 5, fill=INK),
        path("M222 150 Q246 140 236 126 Q226 118 230 108", stroke=INK, sw=5),
        path("M84 112 Q110 92 140 90", stroke=lighten(pink, 0.5), sw=8),
    ]


def varnshield():
    blue = "#2F6DB5"
    return [
        circle(128, 128, 110, fill=WOOD, stroke=INK, sw=S),
        circle(128, 128, 96, fill=blue, stroke=INK, sw=S),
        path("M128 32 L128 224 M32 128 L224 128", stroke=GOLD, sw=18),
        circle(128, 128, 38, fill=STEEL, stroke=INK, sw=S),
        circle(118, 118, 12, fill="#FFFFFF"),
        circle(128, 26, 6, fill=STEEL), circle(128, 230, 6, fill=STEEL),
        circle(26, 128, 6, fill=STEEL), circle(230, 128, 6, fill=STEEL),
        path("M60 70 Q86 40 122 34", stroke=lighten(blue, 0.45), sw=8),
    ]


def bust(skin, robe, trim, extras_back=(), extras_front=(), hair=None, beard=None, eyes="#22252D"):
    """Head and shoulders of a named ally."""
    out = list(extras_back)
    out += [
        path("M28 256 Q30 178 128 172 Q226 178 228 256 Z", fill=robe, stroke=INK, sw=S),
        path("M96 176 L128 226 L160 176", fill="none", stroke=trim, sw=10),
    ]
    if hair:
        out.append(hair)
    out += [
        ellipse(128, 118, 52, 60, fill=skin, stroke=INK, sw=S),
        circle(108, 116, 6, fill=eyes), circle(148, 116, 6, fill=eyes),
        path("M96 98 L118 104 M160 98 L138 104", stroke=INK, sw=5),
    ]
    if beard:
        out.append(beard)
    else:
        out.append(path("M112 148 Q128 158 144 148", stroke=INK, sw=5))
    out += list(extras_front)
    return out


def valdrim():
    # dwarf smith: horned helmet and a great braided beard
    return bust(SKIN, "#7A4526", GOLD,
                beard=path("M72 124 Q76 200 128 236 Q180 200 184 124 Q160 150 128 146 Q96 150 72 124 Z",
                           fill="#D9782F", stroke=INK, sw=S),
                extras_front=[
                    path("M74 100 Q74 44 128 40 Q182 44 182 100 Z", fill=STEEL, stroke=INK, sw=S),
                    rect(70, 92, 116, 18, 6, fill=GOLD, stroke=INK, sw=S),
                    path("M76 80 Q40 70 34 30 Q58 52 82 56 Z", fill="#F4EBD0", stroke=INK, sw=S),
                    path("M180 80 Q216 70 222 30 Q198 52 174 56 Z", fill="#F4EBD0", stroke=INK, sw=S),
                    path("M116 172 L140 172 L136 206 L120 206 Z", fill=GOLD, stroke=INK, sw=4),
                    path("M104 156 Q128 166 152 156", stroke=darken("#D9782F", 0.35), sw=5),
                ])


def moravet():
    purple = "#6B3FA0"
    return bust("#F0D2C0", purple, GEM_LIGHT, eyes=GEM,
                hair=path("M62 130 Q56 50 128 44 Q200 50 194 130 L200 200 L56 200 Z", fill="#2B2540", stroke=INK, sw=S),
                extras_back=[path("M40 256 Q40 120 128 20 Q216 120 216 256 Z", fill=darken(purple, 0.2), stroke=INK, sw=S)],
                extras_front=[
                    path("M76 90 Q104 56 150 60 Q120 70 100 100 Z", fill="#2B2540"),
                    poly([(128, 64), (138, 80), (128, 96), (118, 80)], fill=GEM, stroke=INK, sw=4),
                    circle(202, 196, 20, fill=GEM_LIGHT, stroke=INK, sw=S),
                    sparkle(202, 196, 12, "#FFFFFF"),
                ])


def pendrel():
    # the scholar: spectacles, cap and a quill
    return bust("#EFC7A6", "#2F6DB5", GOLD_BRIGHT,
                beard=path("M96 142 Q128 186 160 142 Q146 156 128 156 Q110 156 96 142 Z", fill="#E8E8E8", stroke=INK, sw=4),
                extras_front=[
                    circle(108, 116, 15, fill="none", stroke=INK, sw=5), circle(148, 116, 15, fill="none", stroke=INK, sw=5),
                    line(123, 116, 133, 116, INK, 5),
                    path("M72 84 Q72 40 128 38 Q184 40 184 84 Z", fill="#2F6DB5", stroke=INK, sw=S),
                    rect(64, 78, 128, 16, 6, fill=GOLD, stroke=INK, sw=S),
                    rect(150, 186, 70, 56, 6, fill="#C8323F", stroke=INK, sw=S, transform="rotate(-10 185 214)"),
                    path("M200 100 Q240 60 246 20 Q210 50 196 96 Z", fill="#FFFFFF", stroke=INK, sw=4),
                    line(196, 96, 186, 130, INK, 4),
                ])


def ostrun():
    # the giant: bear-fur hood and broad shoulders
    fur = "#7A5A3A"
    return bust("#D9A77F", "#5E6B3A", "#C9A46A",
                extras_back=[path("M20 256 Q10 150 60 120 L196 120 Q246 150 236 256 Z", fill=fur, stroke=INK, sw=S)],
                beard=path("M84 140 Q88 176 128 184 Q168 176 172 140 Q150 160 128 158 Q106 160 84 140 Z",
                           fill="#4A3526", stroke=INK, sw=S),
                extras_front=[
                    path("M62 112 Q58 40 128 34 Q198 40 194 112 Q170 80 128 78 Q86 80 62 112 Z", fill=fur, stroke=INK, sw=S),
                    circle(76, 50, 18, fill=fur, stroke=INK, sw=S), circle(180, 50, 18, fill=fur, stroke=INK, sw=S),
                    circle(76, 50, 8, fill=darken(fur, 0.35)), circle(180, 50, 8, fill=darken(fur, 0.35)),
                    path("M96 98 L118 104 M160 98 L138 104", stroke=INK, sw=7),
                ])


def brisel():
    # the wind ranger: green hood and a gust around her
    green = "#2E9E5B"
    return bust("#F3D2B5", green, GOLD_BRIGHT,
                hair=path("M70 120 Q64 60 128 56 Q192 60 186 120 L196 190 Q180 160 176 120 L80 120 Q76 160 60 190 Z",
                          fill="#E0A93B", stroke=INK, sw=S),
                extras_back=[path("M46 256 Q40 110 128 34 Q216 110 210 256 Z", fill=darken(green, 0.15), stroke=INK, sw=S)],
                extras_front=[
                    path("M70 96 Q90 58 128 56 Q166 58 186 96 Q160 76 128 78 Q96 76 70 96 Z", fill="#E0A93B"),
                    path("M10 60 Q60 40 80 70 Q60 70 50 60", stroke="#E6FAFF", sw=8),
                    path("M190 200 Q240 190 250 150 Q236 170 210 170", stroke="#E6FAFF", sw=8),
                    path("M6 150 Q40 130 56 150", stroke="#E6FAFF", sw=7),
                    feather(194, 92, -60, "#FFFFFF", 60),
                ])


def king_piece(color, dark):
    return [
        rect(-60, 60, 120, 30, 10, fill=color, stroke=INK, sw=S),
        path("M-40 60 Q-30 0 -22 -40 L22 -40 Q30 0 40 60 Z", fill=color, stroke=INK, sw=S),
        rect(-36, -56, 72, 20, 8, fill=dark, stroke=INK, sw=S),
        path("M-30 -56 Q-40 -96 0 -100 Q40 -96 30 -56 Z", fill=color, stroke=INK, sw=S),
        rect(-7, -134, 14, 40, 4, fill=dark, stroke=INK, sw=4),
        rect(-20, -124, 40, 14, 4, fill=dark, stroke=INK, sw=4),
    ]


def xeque():
    return [
        poly(star_pts(132, 132, 118, 60, 9, -90), fill=DAMAGE, stroke=INK, sw=4),
        poly(star_pts(132, 132, 70, 36, 9, -70), fill=GOLD_BRIGHT),
        path("M26 236 L230 236", stroke=INK, sw=8),
        g(king_piece("#F4F1E6", GOLD), transform="translate(118 146) rotate(26 0 90)"),
        path("M40 70 Q52 46 74 34", stroke=INK, sw=6, data_nosil="1"),
        path("M30 108 Q38 82 56 66", stroke=INK, sw=6, data_nosil="1"),
    ]


def sword(tf, blade=STEEL):
    return g([
        path("M0 -18 L150 -16 L186 0 L150 16 L0 18 Z", fill=blade, stroke=INK, sw=S),
        line(10, 0, 160, 0, STEEL_D, 4),
        rect(-14, -36, 16, 72, 6, fill=GOLD, stroke=INK, sw=S),
        rect(-56, -10, 42, 20, 6, fill=LEATHER, stroke=INK, sw=S),
        circle(-64, 0, 12, fill=GOLD, stroke=INK, sw=S),
    ], transform=tf)


def ataque_duplo():
    return [
        poly(star_pts(128, 96, 64, 28, 10, -90), fill=GOLD_BRIGHT, stroke=INK, sw=4),
        sword("translate(62 200) rotate(-50)"),
        sword("translate(194 200) rotate(-130) scale(1 -1)"),
        poly(star_pts(128, 96, 28, 12, 8, -90), fill="#FFFFFF"),
    ]


ICONS = {
    "GraxaDeSapato": graxa,
    "PinFixe": pinfixe,
    "LaminaLeve": lamina,
    "MacaDourada": maca,
    "CapaDeCouro": capa,
    "ElmoDeCouro": elmo,
    "BotasSagradas": botas_sagradas,
    "BotasDePena": botas_pena,
    "Mina": mina,
    "MuroBaixo": muro,
    "BombaRelogio": bomba,
    "PermissaoDoRei": permissao,
    "PocaoDaFuria": pocao,
    "Grilhoes": grilhoes,
    "Espelho": espelho,
    "MarteloDaJustica": martelo,
    "Previsao": previsao,
    "Invocacao": invocacao,
    "CongelamentoTemporal": congelamento,
    "Mealheiro": mealheiro,
    "VarnShield": varnshield,
    "Valdrim": valdrim,
    "Moravet": moravet,
    "Pendrel": pendrel,
    "Ostrun": ostrun,
    "Brisel": brisel,
    "XequeMate": xeque,
    "AtaqueDuplo": ataque_duplo,
}
