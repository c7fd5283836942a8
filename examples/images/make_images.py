#!/usr/bin/env python3
"""Writes the README's small input images into this directory (the same bytes every time):

    tiles.png     192 x 128 RGB: a chequer of warm and cool squares with a sun, for `warp --source`
    height16.png  128 x 96 16-bit grey: smooth bumps over the whole 16-bit range, for
                  `color --bits 16 --source` with `--table16 ramp`
"""
import struct
import zlib
from pathlib import Path

import numpy as np


def write_png(path, pixels, colour_type, depth):
    height, width = pixels.shape[:2]
    data = pixels.astype(">u2") if depth == 16 else pixels.astype(np.uint8)
    raw = b"".join(b"\0" + data[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n"
                           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tiles():
    width, height = 192, 128
    y, x = np.mgrid[0:height, 0:width].astype(float)
    check = ((x // 16 + y // 16) % 2).astype(bool)
    r = np.where(check, 230, 40) * (0.6 + 0.4 * y / height)
    g = np.where(check, 150, 110) * (0.7 + 0.3 * x / width)
    b = np.where(check, 60, 200) * (1.0 - 0.3 * y / height)
    sun = (x - 140) ** 2 + (y - 40) ** 2 < 22 ** 2
    rim = ((x - 140) ** 2 + (y - 40) ** 2 < 25 ** 2) & ~sun
    r[sun], g[sun], b[sun] = 255, 220, 60
    r[rim], g[rim], b[rim] = 30, 20, 10
    return np.stack([r, g, b], axis=-1).clip(0, 255)


def height_field():
    width, height = 128, 96
    y, x = np.mgrid[0:height, 0:width].astype(float)
    field = (np.sin(x / 9.0) * np.cos(y / 7.0) + 0.5 * np.sin((x + 2 * y) / 15.0)
             + np.exp(-((x - 80) ** 2 + (y - 40) ** 2) / 300.0))
    field = (field - field.min()) / (field.max() - field.min())
    return (field * 65535).round()


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    write_png(here / "tiles.png", tiles(), 2, 8)
    write_png(here / "height16.png", height_field(), 0, 16)
