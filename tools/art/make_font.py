#!/usr/bin/python3
"""Convert League Spartan (OpenType/CFF, as Debian ships it) to the TrueType file the game loads.

Run with the system Python that has the fontforge module:
    /usr/bin/python3 tools/art/make_font.py OUT_DIR
"""
import os
import sys

import fontforge

SRC_DIR = "/usr/share/fonts/opentype/league-spartan"
WEIGHT = "SemiBold"
SRC = os.path.join(SRC_DIR, "LeagueSpartan-%s.otf" % WEIGHT)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    # Fixed timestamps in the head table so the output is byte-stable.
    os.environ.setdefault("SOURCE_DATE_EPOCH", "1767052800")
    font = fontforge.open(SRC)
    font.em = font.em  # keep units per em
    for g in font.glyphs():
        g.removeOverlap()
    font.selection.all()
    font.generate(os.path.join(out_dir, "LeagueSpartan.ttf"), flags=("opentype", "omit-instructions"))
    font.close()


if __name__ == "__main__":
    main()
