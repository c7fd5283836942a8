#!/usr/bin/env python3
"""same_frame.py FRAME.pgm REFERENCE.bmp

Exits 0 when the 8-bit PGM that a linked host wrote has the same pixels as the 8-bit BMP of the
example host; otherwise names the first differing pixel (or the differing size) and exits 1.
"""
import struct
import sys
from pathlib import Path


def read_pgm(path):
    data = Path(path).read_bytes()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P5" or fields[3] != b"255":
        sys.exit("%s: not an 8-bit binary PGM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) != width * height:
        sys.exit("%s: %d pixel bytes for %dx%d" % (path, len(pixels), width, height))
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def read_bmp8(path):
    data = Path(path).read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if data[:2] != b"BM" or bits != 8 or height <= 0:
        sys.exit("%s: not a bottom-up 8-bit BMP" % path)
    stride = (width + 3) & ~3
    rows = [data[offset + y * stride:offset + y * stride + width] for y in range(height)]
    return width, height, rows[::-1]


def main(frame, reference):
    w1, h1, a = read_pgm(frame)
    w2, h2, b = read_bmp8(reference)
    if (w1, h1) != (w2, h2):
        print("%s is %dx%d, %s is %dx%d" % (frame, w1, h1, reference, w2, h2))
        return 1
    for y in range(h1):
        if a[y] != b[y]:
            x = next(i for i in range(w1) if a[y][i] != b[y][i])
            print("first differing pixel (%d, %d): %d in %s, %d in %s" % (x, y, a[y][x], frame, b[y][x], reference))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
