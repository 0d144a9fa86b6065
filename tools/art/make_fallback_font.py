#!/usr/bin/python3
"""Cut the symbols League Spartan lacks (arrows, stars, shapes) out of DejaVu Sans Bold.

The game's font has no arrows or stars; texts such as the league list use them, and a phone
may have no system font with them. Run with the system Python that has the fontforge module:
    /usr/bin/python3 tools/art/make_fallback_font.py OUT_DIR
"""
import os
import sys

import fontforge

SRC = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
# Arrows, general punctuation symbols, geometric shapes, miscellaneous symbols and dingbats.
RANGES = [(0x2010, 0x2027), (0x2190, 0x21FF), (0x2300, 0x23FF), (0x25A0, 0x25FF),
          (0x2600, 0x26FF), (0x2700, 0x27BF)]


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    os.environ.setdefault("SOURCE_DATE_EPOCH", "1767052800")
    font = fontforge.open(SRC)
    font.selection.none()
    for lo, hi in RANGES:
        font.selection.select(("ranges", "unicode", "more"), lo, hi)
    font.selection.select(("unicode", "more"), 0x20)  # a space keeps layout sane
    font.selection.invert()
    font.clear()
    font.fontname = "ZatraFallback"
    font.familyname = "Zatra Fallback"
    font.fullname = "Zatra Fallback (from DejaVu Sans Bold)"
    font.generate(os.path.join(out_dir, "Fallback.ttf"), flags=("opentype", "omit-instructions"))
    font.close()


if __name__ == "__main__":
    main()
