#!/usr/bin/python3
"""Re-implements the built-in idle preset's equations on their own, in 32-bit float
arithmetic, and writes the values of frames 0..N-1 under varying audio levels to
tests/data/presets/idle_frames.txt; the idle preset test renders the same frames and
compares.

The groupings below are the preset language's (worked out by hand from its precedence
rules, not taken from the parser): a + b - c is a + (b - c), a - b - c is (a - b) - c, and
sums and products otherwise group to the left. Every +, -, *, / is rounded to float
(computing in double and rounding gives exactly float arithmetic for these); sin, cos,
pow, log and sqrt are computed in double and rounded, so they may differ from the C
library's float functions in the last place. sign() is -1, 0 or 1.

Run from anywhere: python3 tools/idle_preset_oracle.py
"""
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "tests", "data", "presets", "idle_frames.txt")
FRAMES = 150
FPS = 30
GX, GY = 32, 24  # mesh of the test; the per-pixel values are checked at CELLS
CELLS = [(0, 0), (3, 5), (16, 12), (31, 23)]


def f(x):
    """x rounded to the nearest 32-bit float."""
    return struct.unpack("f", struct.pack("f", x))[0]


def add(a, b): return f(a + b)
def sub(a, b): return f(a - b)
def mul(a, b): return f(a * b)


def div(a, b):
    return 10000000.0 if b == 0 else f(a / b)


def fsin(x): return f(math.sin(x))
def fcos(x): return f(math.cos(x))
def fpow(a, b): return f(math.pow(a, b))
def flog(x): return f(math.log(x)) if x > 0 else (-math.inf if x == 0 else math.nan)
def fabs(x): return abs(x)
def sign(x): return 1.0 if x > 0 else (-1.0 if x < 0 else 0.0)
def above(a, b): return 1.0 if a > b else 0.0
def below(a, b): return 1.0 if a < b else 0.0
def equal(a, b): return 1.0 if a == b else 0.0


def fmin(a, b): return b if b < a else a


def clamp(v, lo, hi):
    if not (v >= lo):
        return lo
    return hi if v > hi else v


def axis(u, a, frame_mod, gain, volume, level):
    """One axis of the preset's damped drift (x with bass_att, y with treb_att); updates the
    user variables u of that axis and returns its shift, dx or dy."""
    k = 1e7
    target = fmin(mul(mul(gain, volume), level), 0.5) if frame_mod == 0 else u[a + "amptarg"]
    u[a + "amptarg"] = clamp(target, -k, k)
    u[a + "amp"] = clamp(add(u[a + "amp"], mul(0.5, sub(u[a + "amptarg"], u[a + "amp"]))), -k, k)
    pos, speed, amp = u[a + "pos"], u[a + "speed"], u[a + "amp"]
    if fabs(pos) > amp:
        direction = sub(0.0, sign(pos))
    elif fabs(speed) < f(0.1):
        direction = sub(mul(2.0, above(pos, 0.0)), 1.0)
    else:
        direction = u[a + "dir"]
    u[a + "dir"] = clamp(direction, -k, k)
    damp = mul(mul(speed, f(0.055)), below(fabs(pos), amp))
    u[a + "accel"] = clamp(sub(sub(mul(u[a + "dir"], amp), pos), damp), -k, k)
    u[a + "speed"] = clamp(add(speed, sub(sub(mul(u[a + "dir"], amp), pos), damp)), -k, k)
    u[a + "pos"] = clamp(add(pos, mul(f(0.001), u[a + "speed"])), -k, k)
    return clamp(mul(u[a + "pos"], f(0.05)), -k, k)


def levels(frame):
    """The audio levels of a frame (bass, mid, treb, bass_att, mid_att, treb_att)."""
    return [f(1.0 + 0.6 * math.sin(0.31 * frame)), f(0.8 + 0.3 * math.cos(0.17 * frame)),
            f(0.6 + 0.5 * math.sin(0.23 * frame + 1.0)), f(1.0 + 0.2 * math.sin(0.05 * frame)),
            f(0.9), f(0.7 + 0.1 * math.cos(0.07 * frame))]


def origrad(i, j):
    sx = f(1.0 / (GX - 1))
    sy = f(1.0 / (GY - 1))
    fx = f(i * sx)
    fy = f(1.0 - f(j * sy))
    return f(math.hypot(2.0 * fx - 1.0, 2.0 * fy - 1.0) * 0.7071067)


def main():
    k = 1e7
    user = dict(xamptarg=0.0, xamp=0.0, xdir=0.0, xspeed=0.0, xpos=0.0,
                yamptarg=0.0, yamp=0.0, ydir=0.0, yspeed=0.0, ypos=0.0, oldq8=0.0)
    q8 = 0.0
    sqrt2 = f(math.sqrt(f(2.0)))
    rows = []
    for frame in range(FRAMES):
        bass, mid, treb, bass_att, mid_att, treb_att = levels(frame)
        time = f(frame / FPS)
        fps = float(FPS)
        u = user
        ob_r = clamp(add(0.5, mul(f(0.4), fsin(mul(time, f(1.324))))), 0, 1)
        ob_g = clamp(add(0.5, mul(f(0.4), fcos(mul(time, f(1.371))))), 0, 1)
        ob_b = clamp(add(0.5, mul(f(0.4), fsin(mul(f(2.332), time)))), 0, 1)
        ib_r = clamp(add(0.5, mul(0.25, fsin(mul(time, f(1.424))))), 0, 1)
        ib_g = clamp(add(0.25, mul(0.25, fcos(mul(time, f(1.871))))), 0, 1)
        ib_b = clamp(sub(1.0, ob_b), 0, 1)
        volume = clamp(mul(f(0.15), add(add(add(add(add(bass, bass_att), treb), treb_att), mid), mid_att)), -k, k)
        u["volume"] = volume
        frame_mod = float(frame % 15)
        dx = axis(u, "x", frame_mod, 0.5, volume, bass_att)
        dy = axis(u, "y", frame_mod, f(0.3), volume, treb_att)
        wave_a = 0.0
        energy = add(add(add(add(add(add(1.0, mul(f(1.2), bass)), mul(f(0.4), bass_att)), mul(f(0.1), treb)),
                             mul(f(0.1), treb_att)), mul(f(0.1), mid)), mul(f(0.1), mid_att))
        q8 = clamp(add(u["oldq8"], mul(f(0.0003), div(fpow(energy, 6.0), fps))), -k, k)
        u["oldq8"] = clamp(q8, -k, k)
        q7 = clamp(mul(f(0.003), div(fpow(energy, 6.0), fps)), -k, k)
        rot = clamp(add(add(f(0.4), mul(1.5, fsin(mul(time, f(0.273))))),
                        mul(f(0.4), fsin(add(mul(time, f(0.379)), 3.0)))), -k, k)
        q1 = clamp(mul(f(0.05), fsin(mul(time, f(1.14)))), -k, k)
        q2 = clamp(mul(f(0.03), fsin(add(mul(time, f(0.93)), 2.0))), -k, k)
        q3 = clamp(1.0 if frame > 60 else div(float(frame), 60.0), -k, k)
        u["oldq8"] = 0.0 if u["oldq8"] > 1000 else u["oldq8"]

        # Shape 3 starts every frame from its shapecode values.
        s3 = dict(x=clamp(add(f(0.68), q1), 0, 1), y=clamp(add(0.5, q2), 0, 1))
        for name, mult, offset in (("r", 0.613, 1.0), ("g", 0.763, 2.0), ("b", 0.771, 5.0),
                                   ("r2", 0.635, 4.0), ("g2", 0.616, 1.0), ("b2", 0.538, 3.0)):
            s3[name] = clamp(add(0.5, mul(0.5, fsin(add(mul(q8, f(mult)), offset)))), 0, 1)
        s4 = dict(x=clamp(add(f(0.68), q1), 0, 1), y=clamp(add(f(0.58), q2), 0, 1),
                  rad=clamp(add(f(0.6), mul(bass, f(0.1))), 0, k), a=clamp(q3, 0, 1), a2=clamp(q3, 0, 1))
        zooms = [mul(sub(flog(sub(sqrt2, origrad(i, j))), f(0.24)), 1.0) for i, j in CELLS]

        values = [ob_r, ob_g, ob_b, ib_r, ib_g, ib_b, dx, dy, wave_a, q1, q2, q3, q7, q8, rot]
        values += [u[n] for n in ("volume", "xamptarg", "xamp", "xdir", "xaccel", "xspeed", "xpos",
                                  "yamptarg", "yamp", "ydir", "yaccel", "yspeed", "ypos", "oldq8")]
        values += [s3[n] for n in ("x", "y", "r", "g", "b", "r2", "g2", "b2")]
        values += [s4[n] for n in ("x", "y", "rad", "a", "a2")]
        values += zooms
        rows.append([frame] + levels(frame) + values)

    names = ["ob_r", "ob_g", "ob_b", "ib_r", "ib_g", "ib_b", "dx", "dy", "wave_a", "q1", "q2", "q3", "q7", "q8",
             "rot", "volume", "xamptarg", "xamp", "xdir", "xaccel", "xspeed", "xpos", "yamptarg", "yamp", "ydir",
             "yaccel", "yspeed", "ypos", "oldq8"]
    names += ["shape3." + n for n in ("x", "y", "r", "g", "b", "r2", "g2", "b2")]
    names += ["shape4." + n for n in ("x", "y", "rad", "a", "a2")]
    names += ["zoom@%d,%d" % c for c in CELLS]
    with open(OUTPUT, "w") as out:
        out.write("# The idle preset's values per frame, from tools/idle_preset_oracle.py (fps %d, mesh %dx%d).\n"
                  % (FPS, GX, GY))
        out.write("frame bass mid treb bass_att mid_att treb_att " + " ".join(names) + "\n")
        for row in rows:
            out.write(" ".join(repr(v) if isinstance(v, float) else str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
