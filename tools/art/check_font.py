#!/usr/bin/env python3
"""Check that a TrueType/OpenType font maps every character the game's texts use.

Usage: check_font.py FONT.ttf   (exit status 1 and a list when something is missing)
Standard library only: reads the cmap table (formats 4 and 12).
"""
import struct
import sys

# Portuguese and English texts of the game: letters with accents, typographic marks, digits.
REQUIRED = (
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    " .,;:!?%+-/()[]'\"#*=<>_&@"
    "ãõçáéíóúâêôàÃÕÇÁÉÍÓÚÂÊÔÀüÜ"
    "…—–·×°«»“”‘’"
)


def cmap_chars(path):
    data = open(path, "rb").read()
    num_tables = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num_tables):
        tag, _chk, off, length = struct.unpack(">4sIII", data[12 + 16 * i: 28 + 16 * i])
        tables[tag.decode("latin-1")] = (off, length)
    off, _ = tables["cmap"]
    n = struct.unpack(">H", data[off + 2: off + 4])[0]
    chars = set()
    for i in range(n):
        _pid, _eid, sub = struct.unpack(">HHI", data[off + 4 + 8 * i: off + 12 + 8 * i])
        base = off + sub
        fmt = struct.unpack(">H", data[base: base + 2])[0]
        if fmt == 4:
            segx2 = struct.unpack(">H", data[base + 6: base + 8])[0]
            seg = segx2 // 2
            ends = struct.unpack(">%dH" % seg, data[base + 14: base + 14 + segx2])
            starts_at = base + 16 + segx2
            starts = struct.unpack(">%dH" % seg, data[starts_at: starts_at + segx2])
            deltas = struct.unpack(">%dh" % seg, data[starts_at + segx2: starts_at + 2 * segx2])
            ro_at = starts_at + 2 * segx2
            ranges = struct.unpack(">%dH" % seg, data[ro_at: ro_at + segx2])
            for s in range(seg):
                for c in range(starts[s], ends[s] + 1):
                    if c == 0xFFFF:
                        continue
                    if ranges[s] == 0:
                        gid = (c + deltas[s]) & 0xFFFF
                    else:
                        at = ro_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                        gid = struct.unpack(">H", data[at: at + 2])[0]
                        if gid:
                            gid = (gid + deltas[s]) & 0xFFFF
                    if gid:
                        chars.add(c)
        elif fmt == 12:
            ngroups = struct.unpack(">I", data[base + 12: base + 16])[0]
            for g in range(ngroups):
                s, e, _gid = struct.unpack(">III", data[base + 16 + 12 * g: base + 28 + 12 * g])
                chars.update(range(s, e + 1))
    return chars


def main():
    chars = cmap_chars(sys.argv[1])
    missing = [c for c in REQUIRED if ord(c) not in chars]
    if missing:
        print("missing glyphs: " + " ".join("%s(U+%04X)" % (c, ord(c)) for c in missing))
        return 1
    print("font ok: %d characters mapped, all %d required present" % (len(chars), len(set(REQUIRED))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
