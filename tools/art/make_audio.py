#!/usr/bin/env python3
"""Synthesise every sound effect and the two music loops as 16-bit mono WAV files.

Usage: make_audio.py OUT_DIR

Standard library only and fully deterministic (seeded noise), so the files are
byte-stable. Effects are 44.1 kHz, music 22.05 kHz. Every effect starts and ends
with a short fade (no clicks) and is normalised to the same loudness, capped at
-1 dBFS peak, so the volumes the game gives each sound make the mix. The music
loops are rendered into a circular buffer: notes that ring past the end carry on
at the start, so the loop has no seam.
"""
import math
import os
import random
import struct
import sys
import wave

SR = 44100
TAU = 2 * math.pi


def note(n):
    """Frequency of a note name like 'A4', 'C#5', 'Bb3'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[n[0]]
    rest = n[1:]
    if rest and rest[0] in "#b":
        semis += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12.0)


class Buf:
    def __init__(self, seconds, sr=SR, loop=False):
        self.sr = sr
        self.n = int(round(seconds * sr))
        self.a = [0.0] * self.n
        self.loop = loop

    def add(self, start, samples, gain=1.0):
        i0 = int(round(start * self.sr))
        a, n = self.a, self.n
        if self.loop:
            for k, v in enumerate(samples):
                a[(i0 + k) % n] += v * gain
        else:
            for k, v in enumerate(samples):
                i = i0 + k
                if 0 <= i < n:
                    a[i] += v * gain


# ------------------------------------------------------------------ voices

def tail_fade(out, sr, seconds=0.012):
    """Fade the last few milliseconds so a cut-off note never clicks."""
    n = len(out)
    f = min(n, max(1, int(seconds * sr)))
    for k in range(f):
        out[n - 1 - k] *= k / f
    return out


def env_ad(n, sr, attack, decay_tau, hold=0.0):
    out = []
    na = max(1, int(attack * sr))
    nh = int(hold * sr)
    for i in range(n):
        if i < na:
            out.append(i / na)
        elif i < na + nh:
            out.append(1.0)
        else:
            out.append(math.exp(-(i - na - nh) / (decay_tau * sr)))
    return out


def tone(freq, dur, sr=SR, attack=0.004, decay=0.2, hold=0.0, harmonics=((1, 1.0),), vib=0.0, vib_rate=5.5,
         sweep=None):
    """Additive tone; `sweep` is a function t -> frequency multiplier."""
    n = int(dur * sr)
    env = env_ad(n, sr, attack, decay, hold)
    out = []
    ph = [0.0] * len(harmonics)
    for i in range(n):
        t = i / sr
        f = freq * (sweep(t) if sweep else 1.0) * (1 + vib * math.sin(TAU * vib_rate * t))
        s = 0.0
        for h, (mult, amp) in enumerate(harmonics):
            ph[h] += TAU * f * mult / sr
            s += amp * math.sin(ph[h])
        out.append(s * env[i])
    return tail_fade(out, sr)


BELL = ((1, 1.0), (2.0, 0.35), (3.01, 0.18), (4.2, 0.08))
BRASS = ((1, 1.0), (2, 0.6), (3, 0.42), (4, 0.28), (5, 0.18), (6, 0.1))
FLUTE = ((1, 1.0), (2, 0.12), (3, 0.05))
ORGAN = ((1, 1.0), (2, 0.5), (4, 0.25))


class Noise:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def white(self, n):
        r = self.r
        return [r.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(x, cutoff, sr=SR):
    """One-pole low-pass; `cutoff` may be a function of time."""
    out = []
    y = 0.0
    for i, v in enumerate(x):
        c = cutoff(i / sr) if callable(cutoff) else cutoff
        a = 1 - math.exp(-TAU * c / sr)
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff, sr=SR):
    lp = lowpass(x, cutoff, sr)
    return [a - b for a, b in zip(x, lp)]


def bandpass(x, lo, hi, sr=SR):
    return lowpass(highpass(x, lo, sr), hi, sr)


def shaped(x, env):
    return [a * b for a, b in zip(x, env)]


def noise_burst(seed, dur, lo, hi, attack=0.002, decay=0.05, sr=SR):
    n = int(dur * sr)
    return tail_fade(shaped(bandpass(Noise(seed).white(n), lo, hi, sr), env_ad(n, sr, attack, decay)), sr)


def pluck(freq, dur, sr, seed, bright=0.5, damp=0.996):
    """Karplus-Strong string."""
    r = random.Random(seed)
    period = max(2, int(round(sr / freq)))
    buf = lowpass([r.uniform(-1, 1) for _ in range(period)], 2000 + 6000 * bright, sr)
    out = []
    n = int(dur * sr)
    prev = 0.0
    for i in range(n):
        v = buf[i % period]
        nv = damp * 0.5 * (v + prev)
        prev = v
        buf[i % period] = nv
        out.append(v)
    out = lowpass(lowpass(out, 3200, sr), 4200, sr)
    na = max(1, int(0.006 * sr))
    for k in range(min(na, n)):
        out[k] *= k / na
    return tail_fade(out, sr, 0.02)


def saw(freq, dur, sr, attack=0.01, release=0.05, cutoff=1800.0, detune=0.0):
    n = int(dur * sr)
    out = []
    p1 = p2 = 0.0
    for i in range(n):
        p1 = (p1 + freq / sr) % 1.0
        p2 = (p2 + freq * (1 + detune) / sr) % 1.0
        out.append((2 * p1 - 1) * 0.5 + (2 * p2 - 1) * 0.5)
    out = lowpass(lowpass(out, cutoff, sr), cutoff * 1.5, sr)
    na, nr = max(1, int(attack * sr)), max(1, int(release * sr))
    for i in range(n):
        e = min(1.0, i / na, (n - i) / nr)
        out[i] *= e
    return out


def kick(sr, dur=0.35):
    n = int(dur * sr)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / sr
        f = 45 + 110 * math.exp(-t / 0.03)
        ph += TAU * f / sr
        out.append(math.sin(ph) * math.exp(-t / 0.12))
    return tail_fade(out, sr)


def snare(sr, seed, dur=0.22):
    n = int(dur * sr)
    nz = bandpass(Noise(seed).white(n), 1200, 7000, sr)
    out = []
    for i in range(n):
        t = i / sr
        out.append(0.8 * nz[i] * math.exp(-t / 0.06) + 0.5 * math.sin(TAU * 190 * t) * math.exp(-t / 0.04))
    return tail_fade(out, sr)


def hat(sr, seed, dur=0.06):
    n = int(dur * sr)
    nz = highpass(Noise(seed).white(n), 7000, sr)
    return tail_fade([v * math.exp(-(i / sr) / 0.015) for i, v in enumerate(nz)], sr, 0.005)


def tom(sr, freq, dur=0.4):
    n = int(dur * sr)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / sr
        ph += TAU * freq * (1 + 0.5 * math.exp(-t / 0.05)) / sr
        out.append(math.sin(ph) * math.exp(-t / 0.15))
    return tail_fade(out, sr)


# ------------------------------------------------------------------ finishing

def finish(x, sr=SR, fade_in=0.003, fade_out=0.015, rms_db=-16.0, peak_db=-1.0):
    n = len(x)
    fi, fo = max(1, int(fade_in * sr)), max(1, int(fade_out * sr))
    y = list(x)
    for i in range(min(fi, n)):
        y[i] *= i / fi
    for i in range(min(fo, n)):
        y[n - 1 - i] *= i / fo
    # remove DC so the fades end at silence
    mean = sum(y) / n
    y = [v - mean for v in y]
    for i in range(min(fi, n)):
        y[i] *= i / fi
    for i in range(min(fo, n)):
        y[n - 1 - i] *= i / fo
    peak = max(abs(v) for v in y) or 1.0
    # loudness over the part that sounds (above -40 dB of the peak)
    act = [v * v for v in y if abs(v) > peak * 0.01]
    rms = math.sqrt(sum(act) / max(1, len(act))) or 1.0
    gain = min(10 ** (peak_db / 20) / peak, 10 ** (rms_db / 20) / rms)
    return [v * gain for v in y]


def write(path, x, sr=SR):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(sr)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in x))


# ------------------------------------------------------------------ effects

def mixdown(dur, parts):
    b = Buf(dur)
    for start, samples, gain in parts:
        b.add(start, samples, gain)
    return b.a


def fx_ui_click():
    return mixdown(0.07, [(0, tone(1650, 0.06, decay=0.012, harmonics=((1, 1), (2.7, 0.3))), 1.0),
                          (0, noise_burst(1, 0.03, 2000, 9000, decay=0.004), 0.4)])


def fx_ui_back():
    return mixdown(0.2, [(0, tone(700, 0.09, decay=0.05, harmonics=FLUTE), 1.0),
                         (0.07, tone(470, 0.12, decay=0.06, harmonics=FLUTE), 0.9)])


def fx_swipe():
    n = int(0.3 * SR)
    nz = Noise(2).white(n)
    y = lowpass(highpass(nz, lambda t: 400 + 3000 * math.sin(math.pi * t / 0.3)), lambda t: 1200 + 5000 * math.sin(math.pi * t / 0.3))
    env = [math.sin(math.pi * i / n) ** 2 for i in range(n)]
    return shaped(y, env)


def fx_error():
    sq = ((1, 1.0), (3, 0.3), (5, 0.15))
    return mixdown(0.36, [(0, tone(233, 0.14, decay=0.2, hold=0.08, harmonics=sq), 1.0),
                          (0.17, tone(196, 0.18, decay=0.2, hold=0.1, harmonics=sq), 1.0)])


def fx_reward():
    parts = []
    for i, nn in enumerate(["C6", "E6", "G6", "C7"]):
        parts.append((i * 0.075, tone(note(nn), 0.7 - i * 0.075, decay=0.25, harmonics=BELL), 0.8))
    parts.append((0.3, noise_burst(3, 0.4, 6000, 12000, attack=0.05, decay=0.12), 0.12))
    return mixdown(0.8, parts)


def fx_level_up():
    parts = []
    seq = ["G4", "C5", "E5", "G5", "C6"]
    for i, nn in enumerate(seq):
        parts.append((i * 0.09, tone(note(nn), 0.3, decay=0.12, harmonics=BRASS), 0.5))
    for nn in ["C5", "E5", "G5", "C6"]:
        parts.append((0.48, tone(note(nn), 0.9, attack=0.02, decay=0.35, hold=0.2, harmonics=BRASS, vib=0.004), 0.35))
    for i, nn in enumerate(["C7", "E7", "G7"]):
        parts.append((0.5 + i * 0.06, tone(note(nn), 0.6, decay=0.2, harmonics=BELL), 0.25))
    return mixdown(1.45, parts)


def fx_purchase():
    return mixdown(0.75, [
        (0, noise_burst(4, 0.05, 1500, 6000, decay=0.01), 0.6),
        (0.02, tone(note("E6"), 0.5, decay=0.15, harmonics=BELL), 0.7),
        (0.1, tone(note("B6"), 0.6, decay=0.2, harmonics=BELL), 0.8),
        (0.1, noise_burst(5, 0.5, 7000, 14000, attack=0.02, decay=0.15), 0.15),
    ])


def fx_coin():
    return mixdown(0.32, [(0, tone(note("B6"), 0.08, decay=0.05, harmonics=BELL), 0.7),
                          (0.06, tone(note("E7"), 0.26, decay=0.09, harmonics=BELL), 0.8)])


def fx_card_pick():
    return mixdown(0.12, [(0, noise_burst(6, 0.1, 1800, 8000, attack=0.004, decay=0.025), 1.0),
                          (0, tone(900, 0.05, decay=0.015), 0.15)])


def fx_card_play():
    n = int(0.22 * SR)
    whoosh = shaped(bandpass(Noise(7).white(n), 600, 4000), [math.sin(math.pi * i / n) ** 2 for i in range(n)])
    return mixdown(0.42, [(0, whoosh, 0.7),
                          (0.2, noise_burst(8, 0.12, 300, 5000, decay=0.03), 1.0),
                          (0.2, tone(140, 0.2, decay=0.05), 0.8)])


def fx_deploy():
    thump = tone(180, 0.4, decay=0.12, sweep=lambda t: math.exp(-t / 0.08) * 0.7 + 0.3)
    parts = [(0, thump, 1.0), (0, noise_burst(9, 0.1, 200, 2500, decay=0.03), 0.5)]
    for i, nn in enumerate(["G5", "D6", "G6"]):
        parts.append((0.08 + i * 0.05, tone(note(nn), 0.35, decay=0.12, harmonics=BELL), 0.25))
    return mixdown(0.6, parts)


def fx_move():
    return mixdown(0.24, [(0, noise_burst(10, 0.06, 300, 2500, decay=0.012), 0.8),
                          (0, tone(220, 0.06, decay=0.02), 0.5),
                          (0.1, noise_burst(11, 0.06, 300, 2200, decay=0.014), 0.6),
                          (0.1, tone(180, 0.07, decay=0.02), 0.45)])


def fx_attack():
    n = int(0.26 * SR)
    y = bandpass(Noise(12).white(n), 500, 6000)
    y = lowpass(y, lambda t: 800 + 9000 * (t / 0.26))
    env = [(i / n) ** 1.5 * math.exp(-((i / n) - 0.7) ** 2 / 0.02) for i in range(n)]
    return mixdown(0.3, [(0, shaped(y, env), 1.0)])


def fx_hit():
    punch = tone(120, 0.25, decay=0.07, sweep=lambda t: 1 + 1.5 * math.exp(-t / 0.02))
    return mixdown(0.28, [(0, punch, 1.0), (0, noise_burst(13, 0.12, 800, 6000, decay=0.02), 0.8)])


def fx_heal():
    parts = []
    for i, nn in enumerate(["C5", "E5", "G5", "C6", "E6"]):
        parts.append((i * 0.08, tone(note(nn), 0.5, attack=0.03, decay=0.2, harmonics=FLUTE, vib=0.006), 0.45))
    parts.append((0.1, noise_burst(14, 0.6, 5000, 11000, attack=0.15, decay=0.2), 0.06))
    return mixdown(0.85, parts)


def fx_buff():
    rise = tone(400, 0.3, attack=0.02, decay=0.15, harmonics=FLUTE, sweep=lambda t: 1 + 2.0 * (t / 0.3))
    return mixdown(0.45, [(0, rise, 0.7), (0.18, tone(note("A6"), 0.25, decay=0.08, harmonics=BELL), 0.4)])


def fx_kill():
    fall = tone(500, 0.45, attack=0.005, decay=0.2, harmonics=((1, 1), (2, 0.4), (3, 0.2)),
                sweep=lambda t: math.exp(-t / 0.18))
    crumble = shaped(lowpass(Noise(15).white(int(0.5 * SR)), 1500), env_ad(int(0.5 * SR), SR, 0.01, 0.15))
    return mixdown(0.75, [(0, fall, 0.7), (0.05, tone(90, 0.3, decay=0.1), 0.8), (0.1, crumble, 0.7)])


def fx_explosion():
    n = int(1.3 * SR)
    nz = Noise(16).white(n)
    body = lowpass(nz, lambda t: 300 + 3500 * math.exp(-t / 0.12))
    body = shaped(body, env_ad(n, SR, 0.004, 0.3))
    rumble = tone(55, 1.1, decay=0.35, sweep=lambda t: 1 + math.exp(-t / 0.05))
    return mixdown(1.3, [(0, body, 1.0), (0, rumble, 0.8), (0, noise_burst(17, 0.06, 1000, 8000, decay=0.015), 0.6)])


def fx_undo():
    return mixdown(0.28, [(0, tone(900, 0.25, attack=0.005, decay=0.1, harmonics=FLUTE,
                                   sweep=lambda t: 1 - 0.55 * (t / 0.25)), 1.0)])


def fx_turn_start():
    return mixdown(0.8, [(0, tone(note("G5"), 0.35, attack=0.01, decay=0.2, harmonics=BELL), 0.7),
                         (0.14, tone(note("C6"), 0.65, attack=0.01, decay=0.3, harmonics=BELL), 0.8),
                         (0.14, tone(note("G4"), 0.6, attack=0.03, decay=0.3, harmonics=FLUTE), 0.3)])


def fx_tick():
    return mixdown(0.05, [(0, tone(1250, 0.04, decay=0.008, harmonics=((1, 1), (2.3, 0.4))), 1.0),
                          (0, noise_burst(18, 0.02, 3000, 9000, decay=0.003), 0.3)])


def fx_tick_urgent():
    return mixdown(0.1, [(0, tone(1900, 0.05, decay=0.012, harmonics=((1, 1), (2.3, 0.4))), 1.0),
                         (0, tone(950, 0.08, decay=0.03), 0.5),
                         (0, noise_burst(19, 0.02, 3000, 9000, decay=0.003), 0.3)])


def fx_victory():
    parts = []
    seq = [("C5", 0.0, 0.16), ("C5", 0.18, 0.12), ("C5", 0.32, 0.12), ("E5", 0.46, 0.3), ("G5", 0.8, 0.3)]
    for nn, t, d in seq:
        parts.append((t, tone(note(nn), d + 0.15, attack=0.015, decay=0.12, hold=d, harmonics=BRASS), 0.45))
    for nn in ["C4", "G4", "C5", "E5", "G5", "C6"]:
        parts.append((1.15, tone(note(nn), 1.5, attack=0.03, decay=0.5, hold=0.5, harmonics=BRASS, vib=0.004), 0.22))
    for i, nn in enumerate(["C7", "G6", "E7", "C7", "G7"]):
        parts.append((1.2 + i * 0.09, tone(note(nn), 0.6, decay=0.2, harmonics=BELL), 0.12))
    parts.append((1.15, noise_burst(20, 0.8, 5000, 12000, attack=0.01, decay=0.3), 0.1))
    return mixdown(2.7, parts)


def fx_defeat():
    parts = []
    for i, (nn, d) in enumerate([("G4", 0.35), ("F4", 0.35), ("Eb4", 0.35), ("D4", 1.1)]):
        parts.append((i * 0.4, tone(note(nn), d + 0.4, attack=0.03, decay=0.3, hold=d, harmonics=ORGAN, vib=0.005), 0.5))
    for nn in ["G3", "Bb3", "D3"]:
        parts.append((1.2, tone(note(nn), 1.3, attack=0.1, decay=0.5, hold=0.4, harmonics=ORGAN), 0.25))
    return mixdown(2.6, parts)


def fx_near_miss():
    parts = []
    for i, nn in enumerate(["E5", "G5", "A5"]):
        parts.append((i * 0.09, tone(note(nn), 0.2, decay=0.08, harmonics=FLUTE), 0.6))
    parts.append((0.3, tone(note("A5"), 0.55, attack=0.01, decay=0.2, hold=0.1, harmonics=FLUTE,
                            sweep=lambda t: 1 - 0.25 * min(1, t / 0.45)), 0.6))
    return mixdown(0.95, parts)


EFFECTS = {
    "ui_click": fx_ui_click, "ui_back": fx_ui_back, "swipe": fx_swipe, "error": fx_error,
    "reward": fx_reward, "level_up": fx_level_up, "purchase": fx_purchase, "coin": fx_coin,
    "card_pick": fx_card_pick, "card_play": fx_card_play, "deploy": fx_deploy, "move": fx_move,
    "attack": fx_attack, "hit": fx_hit, "heal": fx_heal, "buff": fx_buff, "kill": fx_kill,
    "explosion": fx_explosion, "undo": fx_undo, "turn_start": fx_turn_start, "tick": fx_tick,
    "tick_urgent": fx_tick_urgent, "victory": fx_victory, "defeat": fx_defeat, "near_miss": fx_near_miss,
}

# Quieter targets for the sounds that repeat often or sit under everything else.
LOUDNESS = {"ui_click": -18.0, "tick": -18.0, "card_pick": -18.0, "swipe": -18.0, "move": -17.0}


# ------------------------------------------------------------------ music

MSR = 22050


def chord_notes(root, kind):
    steps = {"maj": (0, 4, 7), "min": (0, 3, 7)}[kind]
    f = note(root)
    return [f * 2 ** (s / 12.0) for s in steps]


def music_menu():
    bpm = 80.0
    beat = 60.0 / bpm
    bar = 4 * beat
    prog = [("D3", "maj"), ("B2", "min"), ("G2", "maj"), ("A2", "maj"),
            ("D3", "maj"), ("B2", "min"), ("E3", "min"), ("A2", "maj")]
    length = bar * len(prog)
    b = Buf(length, MSR, loop=True)
    for i, (root, kind) in enumerate(prog):
        t0 = i * bar
        tri = chord_notes(root, kind)
        # soft pad: the chord an octave up, slow swell
        for f in tri:
            b.add(t0, tone(f * 2, bar + 0.6, sr=MSR, attack=0.6, decay=0.8, hold=bar - 0.8, harmonics=FLUTE,
                           vib=0.003, vib_rate=4.0), 0.05)
        # bass
        b.add(t0, tone(tri[0], 2 * beat + 0.3, sr=MSR, attack=0.02, decay=0.5, hold=beat, harmonics=((1, 1), (2, 0.3))), 0.2)
        b.add(t0 + 2 * beat, tone(tri[0] * 1.5, 2 * beat, sr=MSR, attack=0.02, decay=0.4, hold=beat * 0.5,
                                  harmonics=((1, 1), (2, 0.3))), 0.14)
        # harp arpeggio in eighths
        arp = [tri[0] * 2, tri[1] * 2, tri[2] * 2, tri[0] * 4, tri[2] * 2, tri[1] * 2, tri[0] * 2, tri[1] * 2]
        for k, f in enumerate(arp):
            b.add(t0 + k * beat / 2, pluck(f, 1.2, MSR, seed=100 + i * 8 + k, bright=0.4), 0.16)
    # a gentle flute melody over the second half
    mel = [("F#5", 0, 1.5), ("E5", 1.5, 0.5), ("D5", 2, 2), ("D5", 4, 1), ("E5", 5, 1), ("F#5", 6, 2),
           ("G5", 8, 1.5), ("F#5", 9.5, 0.5), ("E5", 10, 2), ("E5", 12, 1), ("D5", 13, 1), ("C#5", 14, 2),
           ("D5", 16, 1.5), ("E5", 17.5, 0.5), ("F#5", 18, 2), ("A5", 20, 1), ("G5", 21, 1), ("F#5", 22, 2),
           ("G5", 24, 1.5), ("F#5", 25.5, 0.5), ("E5", 26, 2), ("C#5", 28, 1), ("E5", 29, 1), ("D5", 30, 2)]
    for nn, st, d in mel:
        b.add(st * beat, tone(note(nn), d * beat + 0.5, sr=MSR, attack=0.06, decay=0.3, hold=d * beat - 0.1,
                              harmonics=FLUTE, vib=0.006, vib_rate=5.0), 0.11)
    return b.a


def music_battle():
    bpm = 140.0
    beat = 60.0 / bpm
    bar = 4 * beat
    prog = [("A2", "min"), ("F2", "maj"), ("G2", "maj"), ("E2", "min"),
            ("A2", "min"), ("F2", "maj"), ("C3", "maj"), ("E2", "maj")] * 2
    length = bar * len(prog)
    b = Buf(length, MSR, loop=True)
    k_s, s_s = kick(MSR), snare(MSR, 31)
    hats = [hat(MSR, 40 + i) for i in range(4)]
    for i, (root, kind) in enumerate(prog):
        t0 = i * bar
        tri = chord_notes(root, kind)
        # drums: kick on 1 and 3 (with a push), snare on 2 and 4, eighth hats
        for bt in (0, 2, 2.5):
            b.add(t0 + bt * beat, k_s, 0.55)
        for bt in (1, 3):
            b.add(t0 + bt * beat, s_s, 0.35)
        for e in range(8):
            b.add(t0 + e * beat / 2, hats[e % 4], 0.12 if e % 2 else 0.18)
        if i % 4 == 3:
            for j, f in enumerate((196, 165, 131, 110)):
                b.add(t0 + 3 * beat + j * beat / 4, tom(MSR, f), 0.3)
        # driving bass in eighths
        for e in range(8):
            f = tri[0] if e not in (3, 7) else tri[0] * 1.5
            b.add(t0 + e * beat / 2, saw(f, beat / 2 * 0.9, MSR, attack=0.005, release=0.03, cutoff=700), 0.22)
        # staccato strings in sixteenths
        arp = [tri[0] * 4, tri[1] * 2, tri[2] * 2, tri[1] * 2]
        for s16 in range(16):
            f = arp[s16 % 4]
            b.add(t0 + s16 * beat / 4, saw(f, beat / 4 * 0.7, MSR, attack=0.003, release=0.03, cutoff=2400, detune=0.004),
                  0.06)
        # sustained brass chord stab at each bar start
        for f in tri:
            b.add(t0, tone(f * 2, beat * 1.2, sr=MSR, attack=0.02, decay=0.25, hold=beat * 0.5, harmonics=BRASS), 0.045)
    # heroic brass melody over bars 9-16
    mel = [("A4", 0, 1), ("C5", 1, 1), ("E5", 2, 2), ("F5", 4, 1.5), ("E5", 5.5, 0.5), ("C5", 6, 2),
           ("D5", 8, 1), ("E5", 9, 1), ("G5", 10, 2), ("E5", 12, 3), ("B4", 15, 1),
           ("A4", 16, 1), ("C5", 17, 1), ("E5", 18, 2), ("A5", 20, 1.5), ("G5", 21.5, 0.5), ("E5", 22, 2),
           ("G5", 24, 1.5), ("F5", 25.5, 0.5), ("E5", 26, 1), ("D5", 27, 1), ("E5", 28, 2), ("G#4", 30, 2)]
    for nn, st, d in mel:
        b.add(8 * bar + st * beat, tone(note(nn), d * beat + 0.2, sr=MSR, attack=0.03, decay=0.15, hold=d * beat * 0.8,
                                        harmonics=BRASS, vib=0.005, vib_rate=5.5), 0.1)
    return b.a


def finish_loop(x, rms_db=-15.0, peak_db=-1.0):
    # no fades: the buffer wraps around; only scale
    mean = sum(x) / len(x)
    y = [v - mean for v in x]
    peak = max(abs(v) for v in y) or 1.0
    rms = math.sqrt(sum(v * v for v in y) / len(y)) or 1.0
    g = min(10 ** (peak_db / 20) / peak, 10 ** (rms_db / 20) / rms)
    return [v * g for v in y]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn in EFFECTS.items():
        write(os.path.join(out, name + ".wav"), finish(fn(), rms_db=LOUDNESS.get(name, -16.0)))
    write(os.path.join(out, "music_menu.wav"), finish_loop(music_menu()), MSR)
    write(os.path.join(out, "music_battle.wav"), finish_loop(music_battle()), MSR)
    print("wrote %d sounds to %s" % (len(EFFECTS) + 2, out))


if __name__ == "__main__":
    main()
