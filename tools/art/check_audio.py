#!/usr/bin/env python3
"""Check the sound files: every expected name present, mono 16-bit, no clipping,
silent first and last samples (no clicks), loudness in range, loops without a seam.

Usage: check_audio.py AUDIO_DIR    (prints a table; exit status 1 on any problem)
"""
import math
import os
import struct
import sys
import wave

NAMES = ["ui_click", "ui_back", "swipe", "error", "reward", "level_up", "purchase", "coin", "card_pick",
         "card_play", "deploy", "move", "attack", "hit", "heal", "buff", "kill", "explosion", "undo",
         "turn_start", "tick", "tick_urgent", "victory", "defeat", "near_miss"]
LOOPS = ["music_menu", "music_battle"]


def read(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2, "not mono 16-bit"
        sr = w.getframerate()
        data = w.readframes(w.getnframes())
    x = [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]
    return sr, x


def db(v):
    return 20 * math.log10(max(v, 1e-9))


def main():
    d = sys.argv[1]
    bad = []
    for name in NAMES + LOOPS:
        p = os.path.join(d, name + ".wav")
        if not os.path.exists(p):
            bad.append("%s: missing" % name)
            continue
        sr, x = read(p)
        peak = max(abs(v) for v in x)
        rms = math.sqrt(sum(v * v for v in x) / len(x))
        dur = len(x) / sr
        line = "%-13s %6.2f s %6d Hz  peak %6.1f dB  rms %6.1f dB" % (name, dur, sr, db(peak), db(rms))
        if peak >= 0.999:
            bad.append("%s: clips" % name)
        if name in LOOPS:
            jumps = sorted(abs(x[i + 1] - x[i]) for i in range(0, len(x) - 1, 7))
            typical = jumps[int(len(jumps) * 0.99)]
            seam = abs(x[0] - x[-1])
            line += "  seam %.4f (99%% step %.4f)" % (seam, typical)
            if seam > typical:
                bad.append("%s: loop seam jumps %.4f" % (name, seam))
            if not 15 <= dur <= 40:
                bad.append("%s: loop length %.1f s" % (name, dur))
        else:
            if abs(x[0]) > 0.002 or abs(x[-1]) > 0.002:
                bad.append("%s: does not start and end at silence" % name)
            if dur > 3.0:
                bad.append("%s: too long (%.1f s)" % (name, dur))
            act = [v * v for v in x if abs(v) > peak * 0.01]
            loud = db(math.sqrt(sum(act) / max(1, len(act))))
            line += "  loudness %6.1f dB" % loud
            if not -21.0 <= loud <= -14.0:
                bad.append("%s: loudness %.1f dB out of range" % (name, loud))
        print(line)
    for b in bad:
        print("PROBLEM " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
