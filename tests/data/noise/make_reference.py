#!/usr/bin/python3
"""Reference values of the noise lattice hash, computed independently with Python's
unbounded integers reduced to 32 bits, written to lattice_hash.txt next to this script.
Lines: "1 n value", "2 x y value", "3 x y z value", "i x y value" (bicubic interpolation
of the 2D lattice at a non-integer point, in float32 steps), values printed with 9 digits.
"""
import os
import struct

M32 = 0xFFFFFFFF


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def noise1(n):
    n &= M32
    n = ((n << 13) & M32) ^ n
    v = (n * ((n * n * 15731 + 789221) & M32) + 1376312589) & M32
    return f32((v & 0x7FFFFFFF) / 2147483648.0)


def noise2(x, y):
    return noise1(x + y * 57)


def noise3(x, y, z):
    return noise1(x + y * 57 + z * 141)


def cubic(a, b, c, d, x):
    p = f32((d - c) - (a - b))
    q = f32((a - b) - p)
    r = f32(c - a)
    return f32(p * x ** 3 + q * x ** 2 + r * x + b)


def interpolated(x, y):
    ix, fx = int(x), f32(x - int(x))
    iy, fy = int(y), f32(y - int(y))
    rows = [cubic(noise2(ix - 1, iy + r), noise2(ix, iy + r), noise2(ix + 1, iy + r), noise2(ix + 2, iy + r), fx)
            for r in (-1, 0, 1, 2)]
    return cubic(rows[0], rows[1], rows[2], rows[3], fy)


def main():
    lines = []
    for n in (0, 1, -1, 57, 12345, 2147483647, -2147483648, 99999):
        lines.append("1 %d %.9g" % (n, noise1(n)))
    for x, y in ((0, 0), (3, 5), (255, 255), (124, 496), (-1, 7)):
        lines.append("2 %d %d %.9g" % (x, y, noise2(x, y)))
    for x, y, z in ((0, 0, 0), (1, 2, 3), (31, 31, 31), (5, 0, 17)):
        lines.append("3 %d %d %d %.9g" % (x, y, z, noise3(x, y, z)))
    for x, y in ((f32(0.5), f32(0.5)), (f32(10.5), f32(3.0)), (f32(7 * f32(0.33333334)), f32(2 * f32(0.33333334)))):
        lines.append("i %.9g %.9g %.9g" % (x, y, interpolated(x, y)))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "lattice_hash.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
