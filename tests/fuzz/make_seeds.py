#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_calls: a few call sequences in its input encoding that reach
every object's setters and renderers, so that fuzzing starts deep instead of from nothing."""
import os
import sys

CREATE, QUERY, RELEASE_SLOT, RELEASE_TEXTURE, ADDREF = 0, 1, 2, 3, 4
COLOR, WARP, NOISE = 5, 8, 11
COLOR_IID, WARP_IID, NOISE_IID = 0, 1, 2


def small(lo, value):  # Input::Int's small range: a selector byte, then the value - lo
    return [100, value - lo]


def dim(value):  # Input::Dim's small range 0..48
    return [64, value]


def create(t):  # factory by IClassFactory, no LockServer, texture by IUnknown, no outer
    return [CREATE, t, 1, 0, 1, 0]


def query(t, iid, slot):
    return [QUERY, 1, t, iid, 0, slot]


def bits(b):
    return [{8: 0, 16: 1, 24: 2, 32: 3}[b]]


def color(case, *args):
    return [COLOR, 0, case] + [x for a in args for x in a]


def warp(case, *args):
    return [WARP, 0, case] + [x for a in args for x in a]


def noise(case, *args):
    return [NOISE, 0, case] + [x for a in args for x in a]


def color_seed(type_code, octaves, target_bits):
    s = create(0) + query(0, COLOR_IID, 0)
    s += color(0, small(-8, 12), small(-8, type_code), [0])                # Initialize
    s += color(1, dim(32), dim(16), bits(8))                               # SetSourceFormat
    s += color(2, dim(32), dim(16), bits(target_bits))                     # SetTargetFormat
    s += color(3, [1, 8 + 1])                                              # SetAmplitude(8)
    s += color(7, [1, octaves + 1])                                        # SetOctaves
    s += color(9, [1, 64, 7, 1])                                           # SetColorTable(1024)
    s += color(23, [2], [2], [200], [200], [200], [7], [100], small(-8, 3))  # Render, exact pitches
    s += color(8, [1, 3, 2, 20, 9], [1])                                   # SetClipRect
    s += color(23, [3], [2], [200], [200], [200], [9], [100], small(-8, 4))
    s += color(3, [1, 1])                                                  # amplitude 0: pass-through
    s += color(23, [2], [2], [200], [200], [200], [7], [100], small(-8, 5))
    s += [RELEASE_SLOT, 0]
    return s


def warp_seed(type_code, octaves):
    s = create(1) + query(1, WARP_IID, 1) + query(1, WARP_IID, 2)
    s += warp(0, small(-8, 3), small(-8, type_code), [0])
    s += warp(1, dim(40), dim(30), bits(8))
    s += warp(2, dim(40), dim(30), bits(8))
    s += warp(3, [1], [1, 5], [1, 4])                                      # SetAmplitude(4, 3)
    s += warp(6, small(-8, 3), small(-8, 2), small(-8, 1), small(-8, 4), small(-8, 3), small(-8, 2))
    s += warp(7, [1, octaves + 1])
    s += warp(11, [2], [2], [200], [200], [5], small(-8, 6), [1], [1])    # Render
    s += warp(11, [2], [2], [10], [10], [5], small(-8, 7), [1], [1])      # negative pitches
    s += [ADDREF, 1, 2, RELEASE_SLOT, 1, RELEASE_TEXTURE, 1, RELEASE_SLOT, 2]
    return s


def noise_seed():
    s = create(2) + query(2, NOISE_IID, 3)
    s += noise(0, small(-8, 11), small(-8, 2), [0])
    s += noise(1, small(-8, 8), small(-8, 3), small(-8, 2))
    s += noise(2, [24])                                                   # SetOctaves(INT_MAX)
    s += noise(7, small(-8, 40), small(-8, 5), small(-8, 9))              # Turbulence
    s += noise(5, small(-8, 40), small(-8, 5), small(-8, 9))              # Noise
    s += noise(4, [1, 2, 3, 4], [5, 6, 7, 8], [0xFF, 0xFF, 0x01, 0x00])   # SmoothLerp, t > 65535
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "color8-single": color_seed(2, 1, 8),
        "color8-octaves": color_seed(18, 4, 8),
        "color16": color_seed(18, 3, 16),
        "color32": color_seed(17, 2, 32),
        "warp8-single": warp_seed(1, 1),
        "warp8-octaves": warp_seed(18, 5),
        "noise": noise_seed(),
        "all": create(0) + query(0, COLOR_IID, 0) + query(0, WARP_IID, 1) + query(0, NOISE_IID, 2)
        + color_seed(18, 2, 8)[12:] + warp_seed(18, 2)[18:] + noise_seed()[12:],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(b & 0xFF for b in data))


if __name__ == "__main__":
    main()
