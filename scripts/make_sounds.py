#!/usr/bin/env python3
"""Synthesises the game's sounds into assets/sounds/<clip>.wav (mono, 16 bit, 22050 Hz).

Each clip is named by the `clip:` of an audio source in the scenes:
  dianji      the tap of every button: a short wooden knock
  chenggong   success (a pill brewed): a rising pair of bell tones
  shengji     a level gained: a rising pentatonic run with a bright bell on top
  huo         the alchemy furnace (loops): soft crackling fire over a low roar
  shandian    the tribulation's lightning (loops): distant rumble with cracks
  atk         a hit in battle: a noise burst with a falling thump
  rehp        healing in battle: a soft shimmering chord that swells and fades
  zhuti       the main screen's theme (loops): a calm plucked melody over a drone
  zhujiemian  the entry screen's theme (loops): a slower variation of it
Loops are rendered into a ring, so a note that rings past the end wraps to the start and the
seam cannot be heard. Noise comes from a seeded generator: a rerun writes the same bytes.
Only the standard library is used (wave, math, random, struct).
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "assets", "sounds")
TAU = 2 * math.pi


def buffer(seconds):
    return [0.0] * int(round(seconds * RATE))


def add_tone(buf, start, length, freq, amp, decay=4.0, harmonics=((1, 1.0),), attack=0.004,
             ring=False, vibrato=0.0):
    """A tone with an exponential decay; with ring=True it wraps round the buffer's end."""
    n0 = int(start * RATE)
    n = int(length * RATE)
    size = len(buf)
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t)
        if env < 1e-4 and t > attack:
            break
        ph = TAU * freq * t + vibrato * math.sin(TAU * 5.0 * t)
        v = 0.0
        for k, a in harmonics:
            v += a * math.sin(ph * k)
        j = n0 + i
        if ring:
            j %= size
        elif j >= size:
            break
        buf[j] += amp * env * v


def pluck(buf, start, freq, amp, ring=False, length=2.5):
    # A guqin-like pluck: a warm fundamental, a few soft partials dying faster.
    add_tone(buf, start, length, freq, amp, decay=2.2,
             harmonics=((1, 1.0), (2, 0.35), (3, 0.12), (4, 0.05)), attack=0.003, ring=ring)


def bell(buf, start, freq, amp, decay=3.0, length=1.5, ring=False):
    add_tone(buf, start, length, freq, amp, decay=decay,
             harmonics=((1, 1.0), (2.76, 0.3), (5.4, 0.12)), attack=0.002, ring=ring)


def noise_burst(buf, start, length, amp, rng, decay=20.0, smooth=0.5):
    n0 = int(start * RATE)
    prev = 0.0
    for i in range(int(length * RATE)):
        t = i / RATE
        prev = prev * smooth + (rng.random() * 2 - 1) * (1 - smooth)
        j = n0 + i
        if j >= len(buf):
            break
        buf[j] += amp * math.exp(-decay * t) * prev


def fade_edges(buf, ms=4):
    n = min(len(buf) // 2, int(RATE * ms / 1000))
    for i in range(n):
        k = i / n
        buf[i] *= k
        buf[-1 - i] *= k


def seamless(buf, seconds, fade=0.08):
    """Folds the part past `seconds` back over the start with a crossfade, so a loop of
    noise meets itself without a click."""
    size = int(round(seconds * RATE))
    n = int(fade * RATE)
    out = buf[:size]
    for i in range(n):
        k = i / n
        out[i] = buf[i] * k + buf[size + i] * (1 - k)
    return out


def normalise(buf, peak):
    top = max(abs(v) for v in buf) or 1.0
    return [v * peak / top for v in buf]


def write(name, buf, peak=0.8):
    buf = normalise(buf, peak)
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767)))
                               for v in buf))


# A pentatonic scale on D: gong, shang, jiao, zhi, yu over three octaves.
def note(step, base=293.66):
    octave, degree = divmod(step, 5)
    semis = (0, 2, 4, 7, 9)[degree] + 12 * octave
    return base * 2 ** (semis / 12)


def dianji():
    buf = buffer(0.09)
    add_tone(buf, 0, 0.09, 1400, 0.6, decay=70, harmonics=((1, 1.0), (2.3, 0.4)), attack=0.0005)
    add_tone(buf, 0, 0.09, 520, 0.5, decay=45, attack=0.0005)
    fade_edges(buf, 2)
    write("dianji", buf, 0.7)


def chenggong():
    buf = buffer(1.1)
    bell(buf, 0.0, note(7), 0.6, decay=4)
    bell(buf, 0.14, note(10), 0.7, decay=3.5)
    fade_edges(buf)
    write("chenggong", buf, 0.75)


def shengji():
    buf = buffer(1.6)
    for k, step in enumerate((5, 6, 7, 8, 9, 10)):
        pluck(buf, k * 0.07, note(step), 0.45, length=1.2)
    bell(buf, 0.46, note(12), 0.7, decay=2.5, length=1.1)
    fade_edges(buf)
    write("shengji", buf, 0.8)


def huo():
    rng = random.Random(7)
    buf = buffer(2.08)
    # A low roar: smoothed noise.
    prev = 0.0
    for i in range(len(buf)):
        prev = prev * 0.985 + (rng.random() * 2 - 1) * 0.015
        buf[i] += prev * 6
    # Crackles: short clicks at random moments, wrapped so the loop has no seam.
    for _ in range(38):
        at = rng.random() * 2.0
        n0 = int(at * RATE)
        amp = 0.2 + rng.random() * 0.4
        for i in range(int(0.012 * RATE)):
            j = (n0 + i) % len(buf)
            buf[j] += amp * math.exp(-400 * i / RATE) * (rng.random() * 2 - 1)
    write("huo", seamless(buf, 2.0), 0.5)


def shandian():
    rng = random.Random(11)
    buf = buffer(2.08)
    prev = 0.0
    for i in range(len(buf)):
        t = i / RATE
        prev = prev * 0.995 + (rng.random() * 2 - 1) * 0.005
        buf[i] += prev * 10 * (0.6 + 0.4 * math.sin(TAU * t / 2.0))
    for at in (0.25, 1.15):
        n0 = int(at * RATE)
        p = 0.0
        for i in range(int(0.5 * RATE)):
            p = p * 0.3 + (rng.random() * 2 - 1) * 0.7
            j = (n0 + i) % len(buf)
            buf[j] += 0.8 * math.exp(-9 * i / RATE) * p
    write("shandian", seamless(buf, 2.0), 0.6)


def atk():
    rng = random.Random(3)
    buf = buffer(0.28)
    noise_burst(buf, 0, 0.28, 0.6, rng, decay=28, smooth=0.2)
    n = len(buf)
    for i in range(n):
        t = i / RATE
        f = 160 * math.exp(-9 * t) + 50
        buf[i] += 0.8 * math.exp(-14 * t) * math.sin(TAU * f * t)
    fade_edges(buf, 2)
    write("atk", buf, 0.8)


def rehp():
    buf = buffer(1.2)
    for k, step in enumerate((5, 7, 9, 12)):
        n = int(1.2 * RATE)
        f = note(step)
        for i in range(n):
            t = i / RATE
            env = math.sin(math.pi * min(1.0, t / 1.2)) ** 2
            buf[i] += 0.25 * env * math.sin(TAU * f * t + 0.3 * math.sin(TAU * 6 * t + k))
    fade_edges(buf)
    write("rehp", buf, 0.6)


def theme(name, melody, beat, base, drone_amp=0.12):
    """Plucked notes (step, beats) over a soft drone of the tonic and fifth; loops exactly."""
    beats = sum(b for _, b in melody)
    seconds = beats * beat
    buf = buffer(seconds)
    at = 0.0
    for step, b in melody:
        if step is not None:
            pluck(buf, at, note(step, base), 0.5, ring=True, length=3.0)
            if step >= 5:  # an octave below, softly, gives the pluck some body
                pluck(buf, at, note(step - 5, base), 0.15, ring=True, length=2.0)
        at += b * beat
    # The drone breathes once per loop so that the seam falls on its quiet point.
    n = len(buf)
    for i in range(n):
        t = i / RATE
        swell = 0.6 + 0.4 * math.cos(TAU * t / seconds)
        for f, a in ((base / 2, 1.0), (base * 3 / 4, 0.5)):
            # Whole cycles per loop: the drone's phase meets itself at the seam.
            f = round(f * seconds) / seconds
            buf[i] += drone_amp * a * swell * math.sin(TAU * f * t)
    write(name, buf, 0.55)


def main():
    dianji()
    chenggong()
    shengji()
    huo()
    shandian()
    atk()
    rehp()
    theme("zhuti", [(5, 1), (7, 1), (8, 2), (7, 1), (5, 1), (4, 2),
                    (2, 1), (4, 1), (5, 1), (7, 1), (5, 3), (None, 1)], 0.4, 293.66)
    theme("zhujiemian", [(7, 2), (5, 1), (4, 1), (2, 2), (4, 2),
                         (5, 2), (7, 1), (8, 1), (7, 4)], 0.36, 261.63)
    print("wrote the sounds into", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
