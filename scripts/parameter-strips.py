#!/usr/bin/python3
"""Renders the strips of docs/parameters.md: one PNG per parameter, frames side by side, each
with one value of the parameter and the others at the values the page names. Run by
scripts/docs-pictures with the Python package and the built library:

    parameter-strips.py OUTPUT_DIR

Prints each strip's values and, for the octave strip, each frame's mean spread within a row.
"""
import struct
import sys
import zlib
from pathlib import Path

import numpy as np

import zorvane

TILE = 96
GAP = 4
BASE = dict(size=(TILE, TILE), seed=1, type="smooth-octaves", octaves=4, amplitude=10, scale=(3, 3, 2),
            source=128)


def write_png(path, image):
    """An 8-bit greyscale PNG of a (height, width) uint8 array."""
    height, width = image.shape
    raw = b"".join(b"\x00" + image[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def strip(frames):
    out = np.full((TILE, len(frames) * TILE + (len(frames) - 1) * GAP), 255, dtype=np.uint8)
    for i, frame in enumerate(frames):
        out[:, i * (TILE + GAP):i * (TILE + GAP) + TILE] = frame
    return out


def row_spread(frame):
    """The mean over rows of (largest - smallest) value in the row."""
    return float(np.mean(frame.max(axis=1).astype(int) - frame.min(axis=1)))


def main(out_dir):
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    strips = {
        "amplitude": [dict(amplitude=a) for a in (6, 8, 10, 12, 14)],
        "offset": [dict(offset=o) for o in (-60, -30, 0, 30, 60)],
        "scale": [dict(scale=(s, s, 2)) for s in (1, 2, 3, 4, 5)],
        "octaves": [dict(octaves=n) for n in (1, 2, 4, 8, 16)],
    }
    for name, settings in strips.items():
        frames = [zorvane.color(frames=0, **{**BASE, **s}) for s in settings]
        write_png(out_dir / f"params-{name}.png", strip(frames))
        print(name, "; ".join(f"{s} spread {row_spread(f):.1f}" for s, f in zip(settings, frames)))
    # Drift: frames 0, 4, 8, 12, 16 with dy 4 and cells of 128 frames along the frame axis, so
    # that the picture barely changes in time: it moves up 16 rows a step.
    frames = zorvane.color(frames=[0, 4, 8, 12, 16], **{**BASE, "scale": (3, 3, 7), "drift": (0, 4)})
    write_png(out_dir / "params-drift.png", strip(list(frames)))
    print("drift (0, 4), scale (3, 3, 7): frames 0, 4, 8, 12, 16")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs")
