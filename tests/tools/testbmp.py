"""24-bit BMP files for the command-line tests, written from rows of pixels
(top row first) and read back.

As a program:  testbmp.py write FILE W H R,G,B ...   (pixels row by row, top row first)
               testbmp.py read FILE                  prints "W H BPP COMPRESSION", then a line
                                                     of R,G,B values per row, top row first
"""
import struct
import sys


def write(path, rows):
    """rows: lists of (r, g, b), top row first."""
    h, w = len(rows), len(rows[0])
    data = b""
    for r in reversed(rows):
        row = b"".join(bytes([b, g, rr]) for rr, g, b in r)
        data += row + b"\0" * ((4 - len(row) % 4) % 4)
    hdr = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(hdr + dib + data)


def grey(path, rows):
    """rows: lists of grey values, top row first."""
    write(path, [[(v, v, v) for v in r] for r in rows])


def read(path):
    """(width, height, bits per pixel, compression, rows of (r, g, b) top row first)."""
    d = open(path, "rb").read()
    off, = struct.unpack_from("<I", d, 10)
    w, h, _, bpp, comp = struct.unpack_from("<iiHHI", d, 18)
    step = bpp // 8
    stride = (w * step + 3) // 4 * 4
    rows = []
    for y in range(abs(h)):
        base = off + (abs(h) - 1 - y if h > 0 else y) * stride
        rows.append([(d[base + x * step + 2], d[base + x * step + 1], d[base + x * step]) for x in range(w)])
    return w, abs(h), bpp, comp, rows


if __name__ == "__main__":
    if sys.argv[1] == "write":
        w, h = int(sys.argv[3]), int(sys.argv[4])
        pixels = [tuple(int(v) for v in p.split(",")) for p in sys.argv[5:]]
        write(sys.argv[2], [pixels[y * w:(y + 1) * w] for y in range(h)])
    else:
        w, h, bpp, comp, rows = read(sys.argv[2])
        print(w, h, bpp, comp)
        print("\n".join(" ".join("%d,%d,%d" % p for p in row) for row in rows))
