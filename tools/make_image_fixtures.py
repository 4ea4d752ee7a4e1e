#!/usr/bin/python3
"""Writes the image-loader fixtures into tests/data/images/: small pictures with odd
widths encoded by ImageMagick (convert) and PIL, and beside each fixture <file>.rgba, the
pixels PIL decodes from it (8-byte header: width, height as little-endian uint32; then
RGBA rows top first). Also builtin_L.png and builtin_headphones.png, PIL's decoding of
the two embedded TGA images. The loader tests compare our decoder with these.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "images")
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def pattern_rgb(w, h):
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (255 - x * 19) % 256)
    # A marker in the top-left corner shows flips.
    px[0, 0] = (255, 0, 0)
    return img


def pattern_rgba(w, h):
    img = pattern_rgb(w, h).convert("RGBA")
    px = img.load()
    for y in range(h):
        for x in range(w):
            r, g, b, _ = px[x, y]
            px[x, y] = (r, g, b, (x * 29 + y * 71) % 256)
    px[0, 0] = (255, 0, 0, 255)
    return img


def smooth_rgb(w, h):
    """Soft gradients: what JPEG and DXT are for, so their tolerance can stay small."""
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = (40 + 6 * x, 60 + 8 * y, 200 - 3 * x - 2 * y)
    return img


def smooth_rgba(w, h):
    img = smooth_rgb(w, h).convert("RGBA")
    px = img.load()
    for y in range(h):
        for x in range(w):
            r, g, b, _ = px[x, y]
            px[x, y] = (r, g, b, 255 if x < w // 2 else 128)
    return img


def write_expected(path):
    img = Image.open(path)
    img.load()
    rgba = img.convert("RGBA")
    with open(path + ".rgba", "wb") as f:
        f.write(struct.pack("<II", rgba.width, rgba.height))
        f.write(rgba.tobytes())


def convert(src, dst, *args):
    subprocess.run([CONVERT, src, *args, dst], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    tmp = tempfile.mkdtemp()
    try:
        rgb = os.path.join(tmp, "rgb.png")
        rgba = os.path.join(tmp, "rgba.png")
        soft = os.path.join(tmp, "soft.png")
        soft_a = os.path.join(tmp, "soft_a.png")
        pattern_rgb(13, 7).save(rgb)
        pattern_rgba(9, 5).save(rgba)
        smooth_rgb(15, 9).save(soft)
        smooth_rgba(16, 8).save(soft_a)

        fixtures = []

        def add(name, make):
            path = os.path.join(OUT, name)
            make(path)
            fixtures.append(path)

        add("rgb_13x7.png", lambda p: convert(rgb, p, "-define", "png:color-type=2"))
        add("rgba_9x5.png", lambda p: convert(rgba, p, "-define", "png:color-type=6"))
        add("grey_13x7.png", lambda p: pattern_rgb(13, 7).convert("L").save(p))
        add("greyalpha_9x5.png", lambda p: pattern_rgba(9, 5).convert("LA").save(p))
        add("rgb_13x7_rle.tga", lambda p: convert(rgb, p, "-compress", "RLE"))
        add("rgba_9x5_rle.tga", lambda p: convert(rgba, p, "-compress", "RLE"))
        add("rgb_13x7.bmp", lambda p: convert(rgb, "BMP3:" + p))
        add("soft_15x9.jpg", lambda p: convert(soft, p, "-quality", "95", "-sampling-factor", "1x1"))
        add("rgba_9x5.dds", lambda p: convert(rgba, p, "-define", "dds:compression=none",
                                              "-define", "dds:mipmaps=0"))
        add("soft_15x9_dxt1.dds", lambda p: convert(soft, p, "-define", "dds:compression=dxt1",
                                                    "-define", "dds:mipmaps=0"))
        add("soft_16x8_dxt5.dds", lambda p: convert(soft_a, p, "-define", "dds:compression=dxt5",
                                                    "-define", "dds:mipmaps=0"))
        for path in fixtures:
            write_expected(path)

        # The embedded images, as PIL decodes the generator's TGA files.
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_builtin_images.py"),
                        "--tga-dir", tmp], check=True, stdout=subprocess.DEVNULL)
        for name in ("L", "headphones"):
            Image.open(os.path.join(tmp, name + ".tga")).convert("RGBA").save(
                os.path.join(OUT, "builtin_%s.png" % name))
    finally:
        shutil.rmtree(tmp)
    for name in sorted(os.listdir(OUT)):
        print("%7d %s" % (os.path.getsize(os.path.join(OUT, name)), name))


if __name__ == "__main__":
    main()
