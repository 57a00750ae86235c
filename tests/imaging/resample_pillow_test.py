#!/usr/bin/python3
"""The resampler against Pillow's Image.resize on small pictures made here:
every channel within 1 of Pillow's for LANCZOS and NEAREST, shrinking,
enlarging and both at once, including one-pixel sides and odd factors.

    VELMAR_RESAMPLE_PROBE=path/to/velmar_resample_probe resample_pillow_test.py
"""
import math
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

PROBE = os.environ["VELMAR_RESAMPLE_PROBE"]


def pictures():
    rnd = random.Random(17)
    # Noise: every tap and every rounding counts.
    noise = Image.new("RGB", (37, 23))
    noise.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(37 * 23)])
    yield "noise", noise
    # Hard black and white edges: the negative lobes overshoot and must clip.
    edges = Image.new("RGB", (40, 30))
    edges.putdata([(255, 255, 255) if (x // 5 + y // 7) % 2 else (0, 0, 0) for y in range(30) for x in range(40)])
    yield "edges", edges
    # Smooth colour, like most of a photo.
    smooth = Image.new("RGB", (64, 48))
    smooth.putdata([(int(127 + 120 * math.sin(x / 9.0)), (y * 255) // 47, ((x + y) * 3) % 256)
                    for y in range(48) for x in range(64)])
    yield "smooth", smooth
    # Large enough to shrink more than tenfold (more than 64 taps a side).
    big = Image.new("RGB", (230, 170))
    big.putdata([(rnd.randrange(256), (x * y) % 256, 255 if (x // 9) % 2 else 0) for y in range(170) for x in range(230)])
    yield "big", big
    line = Image.new("RGB", (1, 19))
    line.putdata([(rnd.randrange(256), 0, 255 - 13 * y) for y in range(19)])
    yield "column", line


SIZES = {
    "noise": [(12, 8), (74, 46), (36, 23), (37, 22), (100, 5), (5, 100), (1, 1), (13, 31)],
    "edges": [(15, 11), (80, 60), (39, 31), (7, 29), (400, 3)],
    "smooth": [(24, 18), (17, 13), (150, 110), (63, 48), (64, 47)],
    "big": [(15, 11), (20, 170), (230, 12), (77, 57)],
    "column": [(3, 7), (1, 40), (9, 19)],
}


def main():
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        dst = os.path.join(tmp, "out.ppm")
        for name, picture in pictures():
            picture.save(src)
            for size in SIZES[name]:
                for word, method in (("lanczos", Image.LANCZOS), ("nearest", Image.NEAREST)):
                    subprocess.run([PROBE, src, dst, str(size[0]), str(size[1]), word], check=True)
                    ours = Image.open(dst)
                    ours.load()
                    theirs = picture.resize(size, method)
                    if ours.size != theirs.size:
                        print(f"{name} -> {size} {word}: size {ours.size}, Pillow {theirs.size}")
                        failures += 1
                        continue
                    worst = 0
                    exact = 0
                    a = list(ours.getdata())
                    b = list(theirs.getdata())
                    for p, q in zip(a, b):
                        d = max(abs(p[c] - q[c]) for c in range(3))
                        worst = max(worst, d)
                        exact += d == 0
                    checked += 1
                    if worst > 1:
                        print(f"{name} {picture.size} -> {size} {word}: off by {worst}")
                        failures += 1
                    elif os.environ.get("VERBOSE"):
                        print(f"{name} -> {size} {word}: worst {worst}, {exact}/{len(a)} exact")
    print(f"{checked} resizes compared with Pillow {Image.__version__ if hasattr(Image, '__version__') else ''}, "
          f"{failures} off by more than 1")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
