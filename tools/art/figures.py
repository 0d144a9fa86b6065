"""The six tactician figurines, drawn on a 320 x 480 canvas, foot at the bottom.

They are light (white with grey detail) so that the piece shading can tint them;
each class reads by silhouette alone: the wizard's bent hat and orb staff, the
warrior's plumed helm, shield and sword, the horse head of the cavalry, the
healer's veil and cross staff, the assassin's pointed hood and two daggers, the
archer's bow and feathered cap.
"""
from svg import path, poly, circle, ellipse, rect, line, g

W = "#F7F7F5"   # body
L = "#E4E6EA"   # second tone (cloth, leather)
D = "#9AA0AA"   # detail lines
K = "#5F6470"   # dark accents (eyes, slits)
SW = 5          # detail line width


def plinth():
    return [
        rect(46, 432, 228, 40, 16, fill=W, stroke=D, sw=SW),
        rect(66, 414, 188, 24, 10, fill=L, stroke=D, sw=SW),
    ]


def mago():
    return plinth() + [
        # staff with orb
        rect(60, 128, 16, 292, 8, fill=L, stroke=D, sw=SW),
        circle(68, 104, 30, fill=W, stroke=D, sw=SW),
        path("M68 84 L73 98 L88 100 L76 109 L80 124 L68 115 L56 124 L60 109 L48 100 L63 98 Z", fill=L, stroke=D, sw=3),
        # robe
        path("M112 228 Q98 330 80 418 L244 418 Q226 330 208 228 Z", fill=W, stroke=D, sw=SW),
        path("M160 250 L160 418", stroke=D, sw=SW),
        path("M104 300 Q160 318 216 300", stroke=D, sw=SW),
        # sleeve and hand on the staff
        path("M118 240 Q86 262 80 290 L104 300 Q116 276 136 262 Z", fill=L, stroke=D, sw=SW),
        circle(76, 292, 15, fill=W, stroke=D, sw=SW),
        # head and beard
        circle(160, 206, 32, fill=W, stroke=D, sw=SW),
        path("M128 206 Q130 236 138 258 Q150 290 160 304 Q170 290 182 258 Q190 236 192 206 Q160 226 128 206 Z",
             fill=L, stroke=D, sw=SW),
        circle(148, 204, 4, fill=K), circle(172, 204, 4, fill=K),
        # hat: wide brim and a tall cone bent at the tip
        ellipse(160, 182, 82, 17, fill=L, stroke=D, sw=SW),
        path("M110 180 Q132 124 142 74 Q150 34 204 12 Q184 52 182 92 Q186 140 210 180 Q160 192 110 180 Z",
             fill=W, stroke=D, sw=SW),
        path("M116 166 Q160 180 204 166", stroke=D, sw=SW),
        path("M158 112 L163 125 L177 126 L166 134 L170 148 L158 140 L146 148 L150 134 L139 126 L153 125 Z",
             fill=L, stroke=D, sw=3),
    ]


def cavaleiro():
    return plinth() + [
        # sword, raised on the right
        poly([(230, 304), (230, 118), (240, 92), (250, 118), (250, 304)], fill=W, stroke=D, sw=SW),
        line(240, 124, 240, 296, D, 3),
        rect(212, 300, 56, 14, 6, fill=L, stroke=D, sw=SW),
        rect(233, 312, 14, 34, 5, fill=L, stroke=D, sw=SW),
        circle(240, 352, 10, fill=W, stroke=D, sw=SW),
        # armoured body
        path("M106 252 L214 252 L226 330 L204 418 L116 418 L94 330 Z", fill=W, stroke=D, sw=SW),
        path("M112 330 L208 330", stroke=D, sw=SW),
        path("M160 262 L160 330", stroke=D, sw=SW),
        circle(106, 266, 28, fill=L, stroke=D, sw=SW),
        circle(214, 266, 28, fill=L, stroke=D, sw=SW),
        circle(232, 318, 15, fill=W, stroke=D, sw=SW),
        # plume
        path("M164 110 Q150 58 196 40 Q226 32 244 52 Q208 54 192 78 Q180 96 178 112 Z", fill=L, stroke=D, sw=SW),
        # great helm
        path("M114 154 Q114 106 160 102 Q206 106 206 154 L206 226 Q160 246 114 226 Z", fill=W, stroke=D, sw=SW),
        rect(126, 160, 68, 14, 7, fill=K),
        line(160, 180, 160, 228, D, SW),
        circle(142, 200, 3.5, fill=D), circle(178, 200, 3.5, fill=D),
        circle(142, 214, 3.5, fill=D), circle(178, 214, 3.5, fill=D),
        # heater shield in front
        path("M60 262 L156 262 L156 320 Q156 374 108 402 Q60 374 60 320 Z", fill=W, stroke=D, sw=SW),
        path("M70 272 L146 272 L146 320 Q146 366 108 390 Q70 366 70 320 Z", fill="none", stroke=D, sw=3),
        rect(100, 282, 16, 90, 4, fill=L, stroke=D, sw=3),
        rect(78, 306, 60, 16, 4, fill=L, stroke=D, sw=3),
    ]


def cavalo():
    head = ("M96 418 L108 336 Q82 304 76 270 L60 246 Q44 222 62 204 L112 150 "
            "Q122 118 142 100 L146 60 L170 92 L184 62 L198 100 Q248 120 262 186 "
            "Q276 252 246 318 L256 418 Z")
    return plinth() + [
        path(head, fill=W, stroke=D, sw=SW),
        # mane along the back of the neck
        path("M198 100 Q226 108 236 130 Q256 132 254 156 Q272 168 264 192 Q280 208 268 232 "
             "Q282 252 266 270 Q276 292 252 306 Q250 270 250 238 Q248 180 222 140 Q212 118 198 100 Z",
             fill=L, stroke=D, sw=SW),
        # jaw line, nostril, mouth, eye, ear line
        path("M76 270 Q108 264 130 244 Q140 234 138 220", stroke=D, sw=SW),
        ellipse(74, 226, 6, 8, fill=K),
        path("M62 246 Q74 252 88 248", stroke=D, sw=SW),
        ellipse(146, 160, 13, 9, fill=K),
        circle(150, 157, 3, fill=W),
        path("M150 82 L164 104", stroke=D, sw=4),
        # bridle
        path("M96 196 L152 186 L170 234", stroke=D, sw=4),
        # chest line
        path("M108 336 Q170 356 246 318", stroke=D, sw=SW),
    ]


def curandeira():
    return plinth() + [
        # staff with a cross in a ring
        rect(240, 148, 14, 272, 7, fill=L, stroke=D, sw=SW),
        path("M235 62 L259 62 L259 92 L285 92 L285 116 L259 116 L259 156 L235 156 L235 116 L209 116 "
             "L209 92 L235 92 Z", fill=W, stroke=D, sw=SW),
        path("M243 74 L251 74 L251 100 L273 100 L273 108 L251 108 L251 140 L243 140 L243 108 L221 108 "
             "L221 100 L243 100 Z", fill=L),
        # long dress
        path("M120 238 Q100 330 70 418 L236 418 Q222 330 200 238 Z", fill=W, stroke=D, sw=SW),
        path("M118 300 Q160 312 204 300", stroke=D, sw=SW),
        path("M140 320 Q134 370 122 418", stroke=D, sw=3),
        path("M180 320 Q186 370 196 418", stroke=D, sw=3),
        # cross on the chest
        path("M151 250 L169 250 L169 264 L183 264 L183 282 L169 282 L169 296 L151 296 L151 282 L137 282 "
             "L137 264 L151 264 Z", fill=L, stroke=D, sw=4),
        # sleeves and hands
        path("M200 246 Q228 264 236 290 L216 302 Q208 280 190 268 Z", fill=L, stroke=D, sw=SW),
        circle(243, 292, 14, fill=W, stroke=D, sw=SW),
        path("M120 246 Q96 270 96 300 L118 306 Q120 282 134 266 Z", fill=L, stroke=D, sw=SW),
        circle(106, 308, 14, fill=W, stroke=D, sw=SW),
        # veil over the head down to the shoulders
        path("M118 212 Q112 150 160 142 Q208 150 202 212 L216 262 Q160 250 104 262 Z", fill=L, stroke=D, sw=SW),
        circle(160, 202, 30, fill=W, stroke=D, sw=SW),
        path("M132 190 Q160 168 188 190", stroke=D, sw=SW),
        circle(149, 206, 4, fill=K), circle(171, 206, 4, fill=K),
        path("M152 220 Q160 226 168 220", stroke=D, sw=3),
    ]


def assassino():
    return plinth() + [
        # daggers held out to both sides
        g([
            poly([(92, 312), (80, 300), (32, 196), (44, 190), (104, 300)], fill=W, stroke=D, sw=SW),
            rect(66, 300, 48, 12, 5, fill=L, stroke=D, sw=SW, transform="rotate(-25 90 306)"),
            circle(96, 326, 8, fill=L, stroke=D, sw=SW),
        ]),
        g([
            poly([(228, 312), (240, 300), (288, 196), (276, 190), (216, 300)], fill=W, stroke=D, sw=SW),
            rect(206, 300, 48, 12, 5, fill=L, stroke=D, sw=SW, transform="rotate(25 230 306)"),
            circle(224, 326, 8, fill=L, stroke=D, sw=SW),
        ]),
        # cloak
        path("M116 236 Q86 320 60 418 L260 418 Q234 320 204 236 Z", fill=W, stroke=D, sw=SW),
        path("M136 262 Q126 340 112 418", stroke=D, sw=3),
        path("M184 262 Q194 340 208 418", stroke=D, sw=3),
        path("M160 270 L160 418", stroke=D, sw=3),
        # arms reaching out to the daggers
        path("M124 250 Q96 270 86 306 L104 320 Q116 290 138 272 Z", fill=L, stroke=D, sw=SW),
        path("M196 250 Q224 270 234 306 L216 320 Q204 290 182 272 Z", fill=L, stroke=D, sw=SW),
        circle(98, 312, 14, fill=W, stroke=D, sw=SW),
        circle(222, 312, 14, fill=W, stroke=D, sw=SW),
        # pointed hood with a dark face and bright eyes
        path("M160 84 Q176 120 198 146 Q214 176 210 214 Q206 246 188 262 L132 262 Q114 246 110 214 "
             "Q106 176 122 146 Q144 120 160 84 Z", fill=W, stroke=D, sw=SW),
        ellipse(160, 206, 30, 36, fill=K),
        path("M138 200 L154 206 L138 208 Z", fill=W),
        path("M182 200 L166 206 L182 208 Z", fill=W),
        path("M128 224 Q160 244 192 224 L194 252 Q160 266 126 252 Z", fill=L, stroke=D, sw=4),
    ]


def arqueiro():
    return plinth() + [
        # quiver behind the right shoulder with fletchings
        g([
            rect(196, 150, 34, 130, 10, fill=L, stroke=D, sw=SW),
            poly([(200, 150), (206, 112), (214, 150)], fill=W, stroke=D, sw=4),
            poly([(212, 150), (220, 104), (228, 150)], fill=W, stroke=D, sw=4),
        ], transform="rotate(22 213 215)"),
        # tunic
        path("M114 248 L206 248 L220 330 L204 418 L116 418 L100 330 Z", fill=W, stroke=D, sw=SW),
        path("M106 330 L214 330", stroke=D, sw=SW),
        path("M120 258 L200 318", stroke=D, sw=SW),
        # bow on the left with its string and the gripping hand
        path("M92 118 Q4 274 92 430", stroke=D, sw=22),
        path("M92 118 Q4 274 92 430", stroke=W, sw=12),
        line(92, 120, 92, 428, D, 3),
        path("M118 258 Q80 270 60 276 L62 298 Q96 294 128 282 Z", fill=L, stroke=D, sw=SW),
        circle(52, 286, 15, fill=W, stroke=D, sw=SW),
        # head with a pointed cap and a feather
        circle(160, 206, 32, fill=W, stroke=D, sw=SW),
        circle(150, 210, 4, fill=K), circle(174, 210, 4, fill=K),
        path("M188 170 Q196 124 222 92 Q222 134 204 174 Z", fill=L, stroke=D, sw=4),
        path("M196 168 Q204 130 218 104", stroke=D, sw=3),
        path("M120 200 Q126 152 174 146 Q216 144 262 120 Q242 168 218 190 Q196 204 120 200 Z",
             fill=W, stroke=D, sw=SW),
        path("M124 190 Q176 198 226 186", stroke=D, sw=SW),
    ]


FIGURES = {
    "Mago": mago,
    "Cavaleiro": cavaleiro,
    "Cavalo": cavalo,
    "Curandeira": curandeira,
    "Assassino": assassino,
    "Arqueiro": arqueiro,
}
