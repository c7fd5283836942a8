"""The Python bindings against the C++ hosts: the same bytes as the example host, as
zorvane-render and as direct INoise calls, and the component's refusals raised by name.

Run by ctest with ZORVANE_MODULE (the library), ZORVANE_RENDER (zorvane-render),
ZORVANE_NOISE_POINTS (noise_points) and ZORVANE_HOST_BMP (the example host's frame) set.
"""
import inspect
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

import numpy as np

import zorvane


def write_grey_png(path, pixels):
    """An 8-bit greyscale PNG of a (height, width) uint8 array."""
    write_png(path, pixels, 0, 8)


def write_png(path, pixels, color_type, depth):
    """A PNG of a (height, width) or (height, width, channels) array: grey (0) or RGBA (6), 8 or 16 bits."""
    big_endian = pixels.astype(">u2") if depth == 16 else pixels.astype(np.uint8)
    height, width = pixels.shape[:2]
    raw = b"".join(b"\0" + big_endian[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n"
                           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_png(path):
    """The samples of a non-interlaced 8 or 16-bit grey, RGB, palette or RGBA PNG, every row
    filter undone: a (height, width, channels) array (palette images give their indices)."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth in (8, 16) and interlace == 0, (depth, interlace)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    bpp = channels * depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    out = np.zeros((height, stride), dtype=np.uint8)
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        cur = np.zeros(stride, dtype=np.int32)
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            cur[i] = (line[i] + p) & 0xFF
        out[y] = cur
        prev = cur
    if depth == 16:
        return out.view(">u2").astype(np.uint16).reshape(height, width, channels)
    return out.reshape(height, width, channels)


def read_plte(path):
    """The (256, 3) palette of a palette PNG."""
    data = Path(path).read_bytes()
    at = data.index(b"PLTE")
    length, = struct.unpack(">I", data[at - 4:at])
    return np.frombuffer(data[at + 4:at + 4 + length], dtype=np.uint8).reshape(-1, 3)


def read_indexed_png(path):
    """The indices of an 8-bit palette PNG (non-interlaced), undoing every row filter."""
    header = Path(path).read_bytes()[16:29]
    _, _, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", header)
    assert (depth, color, interlace) == (8, 3, 0), (depth, color, interlace)
    return read_png(path)[:, :, 0]


def read_bmp8(path):
    """The indices of an 8-bit bottom-up BMP."""
    data = Path(path).read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 8
    stride = (width + 3) & ~3
    rows = [np.frombuffer(data, dtype=np.uint8, count=width, offset=offset + y * stride) for y in range(height)]
    return np.array(rows[::-1])


def run_render(*args):
    subprocess.run([os.environ["ZORVANE_RENDER"], *args], check=True, stdout=subprocess.DEVNULL)


class Rendering(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)
        rng = np.random.default_rng(5)
        # Odd sizes, a source that uses the whole range.
        self.source = rng.integers(0, 256, size=(23, 37), dtype=np.uint8)
        write_grey_png(self.tmp / "source.png", self.source)

    def tearDown(self):
        self.dir.cleanup()

    def tool_frames(self, command, frames, *options):
        out = self.tmp / command
        run_render(command, "-o", str(out) + "/", "--source", str(self.tmp / "source.png"), "--palette", "grey",
                   "--frames", str(len(frames)), "--frame-start", str(frames[0]), *options)
        return np.array([read_indexed_png(out / ("frame-%04d.png" % i)) for i in range(len(frames))])

    def test_color_is_the_example_hosts_frame(self):
        expected = read_bmp8(os.environ["ZORVANE_HOST_BMP"])
        frame = zorvane.color(size=(160, 120), frames=10, seed=2024, type="smooth-octaves", octaves=4,
                              amplitude=10, scale=(3, 3, 2), source=128)
        self.assertEqual(frame.dtype, np.uint8)
        self.assertEqual(frame.shape, (120, 160))
        np.testing.assert_array_equal(frame, expected)

    def test_the_defaults_are_zorvane_renders(self):
        # color() and warp() take the definition zorvane-render takes: what --help shows, and
        # without arguments the tool's frames.
        for command in ("color", "warp"):
            help_text = subprocess.run([os.environ["ZORVANE_RENDER"], command, "--help"], check=True,
                                       capture_output=True, text=True).stdout
            for name, value in zorvane.defaults(command).items():
                option = {"source": "base"}.get(name, name)
                with self.subTest(command=command, option=option):
                    if isinstance(value, tuple):
                        value = ("x" if name == "size" else ",").join(str(v) for v in value)
                    match = re.search(r"--%s [^\n]*?=(\S+)" % option, help_text)
                    self.assertIsNotNone(match, "%s --help shows no default of --%s" % (command, option))
                    self.assertEqual(match.group(1), str(value), "%s --%s" % (command, option))
        out = self.tmp / "defaults"
        run_render("color", "--size", "37x23", "--frames", "3", "-o", str(out) + "/")
        expected = np.array([read_indexed_png(out / ("frame-%04d.png" % i)) for i in range(3)])
        np.testing.assert_array_equal(zorvane.color(size=(37, 23), frames=range(3)), expected)
        # The tool's warp with only --amplitude 5,5 is Python's warp with only amplitude=(5, 5).
        expected = self.tool_frames("warp", [0, 1], "--amplitude", "5,5")
        np.testing.assert_array_equal(zorvane.warp(self.source, frames=range(2), amplitude=(5, 5)), expected)

    def test_presets_and_palettes_are_zorvane_renders(self):
        # Each colour preset the tool renders without a key image, in colour through its
        # palette, as zorvane-render --preset writes it (a palette PNG: its indices and PLTE).
        for name, (command, _) in zorvane.presets().items():
            if command != "color" or name == "stencil":
                continue
            with self.subTest(preset=name):
                out = self.tmp / name
                run_render("color", "--preset", name, "--size", "40x24", "--frames", "3", "-o", str(out) + "/")
                frames = [out / ("frame-%04d.png" % i) for i in range(3)]
                indices = np.array([read_indexed_png(f) for f in frames])
                plte = read_plte(frames[0])
                np.testing.assert_array_equal(zorvane.color(preset=name, size=(40, 24), frames=range(3)), indices)
                rgb = zorvane.color(preset=name, size=(40, 24), frames=range(3), output="rgb")
                np.testing.assert_array_equal(rgb, plte[indices])
                rgba = zorvane.color(preset=name, size=(40, 24), frames=range(3), output="rgba")
                np.testing.assert_array_equal(rgba[..., :3], rgb)
                self.assertTrue((rgba[..., 3] == 255).all())
        # The palettes by name are the tool's: --palette NAME's PLTE.
        for name, colors in zorvane.palettes().items():
            with self.subTest(palette=name):
                out = self.tmp / ("palette-" + name + ".png")
                run_render("color", "--palette", name, "--size", "8x8", "--frames", "1", "-o", str(out))
                np.testing.assert_array_equal(colors, read_plte(out))
        # 32-bit frames through the palette, split into bytes: the tool's RGBA PNG.
        out = self.tmp / "fire32.png"
        run_render("color", "--preset", "fire", "--bits", "32", "--size", "40x24", "--frames", "1", "-o", str(out))
        np.testing.assert_array_equal(zorvane.color(preset="fire", bits=32, size=(40, 24), frames=0, output="rgba"),
                                      read_png(out))
        # A warp preset's noise over the caller's picture.
        expected = self.tool_frames("warp", [0, 1], "--preset", "ripples")
        np.testing.assert_array_equal(zorvane.warp(self.source, frames=range(2), preset="ripples"), expected)
        for call, words in ((lambda: zorvane.color(preset="heat-haze"), "is a warp preset"),
                            (lambda: zorvane.color(preset="nothing"), "no such preset"),
                            (lambda: zorvane.color(preset="stencil"), "pass key_image="),
                            (lambda: zorvane.color(palette="nothing", frames=0), "expected one of"),
                            (lambda: zorvane.color(bits=16, output="rgb", frames=0), "for 8 and 32-bit targets")):
            with self.subTest(words=words):
                with self.assertRaises(ValueError) as caught:
                    call()
                self.assertIn(words, str(caught.exception))

    def test_the_example_hosts_render_with_the_definitions_noise(self):
        # The README's hosts (C++, linked, C) spell out the colour defaults of the definition.
        d = zorvane.defaults("color")
        root = Path(__file__).resolve().parents[2]
        for host in ("examples/host.cpp", "examples/linked/host.cpp", "examples/c/host.c"):
            with self.subTest(host=host):
                text = (root / host).read_text()
                self.assertIn("SetAmplitude(%s%d)" % ("color, " if host.endswith(".c") else "", d["amplitude"]), text)
                self.assertIn("SetOctaves(%s%d)" % ("color, " if host.endswith(".c") else "", d["octaves"]), text)
                self.assertIn("SetScale(%s%d, %d, %d)" % (("color, " if host.endswith(".c") else "",) + d["scale"]), text)

    def test_first_frames_are_not_flat(self):
        # The example host's frame and Python's default frame spread within a row at least half
        # as much as the fire preset's frames do.
        def row_spread(frames):
            frames = np.asarray(frames, dtype=np.int32).reshape(-1, frames.shape[-2], frames.shape[-1])
            return float(np.mean(frames.max(axis=2) - frames.min(axis=2)))
        out = self.tmp / "fire"
        run_render("color", "--preset", "fire", "--frames", "8", "-o", str(out) + "/")
        fire = row_spread(np.array([read_indexed_png(out / ("frame-%04d.png" % i)) for i in range(8)]))
        host = row_spread(read_bmp8(os.environ["ZORVANE_HOST_BMP"]))
        default = row_spread(zorvane.color(frames=0))
        self.assertGreater(fire, 20, "the fire preset's own spread")
        for what, spread in (("the example host's frame", host), ("color()'s default frame", default)):
            with self.subTest(what):
                self.assertGreaterEqual(spread, fire / 2, "%s: mean row spread %.1f, the fire preset's %.1f"
                                        % (what, spread, fire))

    def test_color_is_zorvane_renders_output(self):
        cases = [
            dict(seed=77, type="linear-octaves", octaves=3, amplitude=7, offset=-5, drift=(2, -1), scale=(3, 2, 1)),
            dict(seed=-4, type="smooth", amplitude=9, offset=12, drift=(0, 3), scale=(4, 4, 2)),
            dict(seed=1, type="smooth-octaves", octaves=5, amplitude=0, scale=(5, 5, 3)),
        ]
        frames = list(range(3, 8))
        for case in cases:
            with self.subTest(**case):
                options = ["--seed", str(case["seed"]), "--type", case["type"], "--amplitude", str(case["amplitude"]),
                           "--offset", str(case.get("offset", 0)), "--drift", "%d,%d" % case.get("drift", (0, 0)),
                           "--scale", "%d,%d,%d" % case["scale"]]
                if "octaves" in case:
                    options += ["--octaves", str(case["octaves"])]
                expected = self.tool_frames("color", frames, *options)
                got = zorvane.color(frames=range(3, 8), source=self.source, **case)
                self.assertEqual(got.shape, (5, 23, 37))
                np.testing.assert_array_equal(got, expected)

    def test_warp_is_zorvane_renders_output(self):
        cases = [
            dict(seed=9, type="smooth-octaves", octaves=3, amplitude=(5, 3), offset=(1, -2), drift=(1, 0, -1, 2),
                 scale=(3, 3, 2, 4, 2, 1)),
            dict(seed=3, type="smooth", amplitude=(4, 6), offset=(0, 0), drift=(0, 1, 0, 1), scale=(4, 4, 3, 4, 4, 3)),
        ]
        frames = [0, 1, 2, 65536]
        for case in cases:
            with self.subTest(**case):
                options = ["--seed", str(case["seed"]), "--type", case["type"],
                           "--amplitude", "%d,%d" % case["amplitude"], "--offset", "%d,%d" % case["offset"],
                           "--drift", "%d,%d,%d,%d" % case["drift"], "--scale", "%d,%d,%d,%d,%d,%d" % case["scale"]]
                if "octaves" in case:
                    options += ["--octaves", str(case["octaves"])]
                expected = self.tool_frames("warp", frames[:3], *options)
                got = zorvane.warp(self.source, frames=frames, **case)
                self.assertEqual(got.dtype, np.uint8)
                np.testing.assert_array_equal(got[:3], expected)
                np.testing.assert_array_equal(got[3], got[0])  # frame f + 65536 is frame f

    def test_16_bit_color_through_a_color_table_is_zorvane_renders_output(self):
        rng = np.random.default_rng(16)
        source = rng.integers(0, 1200, size=(19, 29), dtype=np.uint16)
        write_png(self.tmp / "source16.png", source, 0, 16)
        # 1000 entries: the larger source values and the noise run past the end and clamp.
        table = rng.integers(0, 65536, size=1000, dtype=np.uint16)
        (self.tmp / "table16.txt").write_text(" ".join(str(v) for v in table))
        cases = [
            dict(seed=5, type="smooth-octaves", octaves=3, amplitude=10, offset=-7, drift=(1, 2), scale=(3, 3, 2)),
            dict(seed=8, type="linear", amplitude=9, offset=40, drift=(0, 0), scale=(2, 3, 1)),
            dict(seed=1, type="smooth", amplitude=1, offset=3, drift=(0, 0), scale=(4, 4, 4)),
        ]
        for case in cases:
            with self.subTest(**case):
                out = self.tmp / ("c16-%d" % case["seed"])
                options = ["--seed", str(case["seed"]), "--type", case["type"], "--amplitude", str(case["amplitude"]),
                           "--offset", str(case["offset"]), "--drift", "%d,%d" % case["drift"],
                           "--scale", "%d,%d,%d" % case["scale"], "--octaves", str(case.get("octaves", 1))]
                run_render("color", "-o", str(out) + "/", "--bits", "16", "--source", str(self.tmp / "source16.png"),
                           "--table16", str(self.tmp / "table16.txt"), "--frames", "3", "--frame-start", "2", *options)
                expected = np.array([read_png(out / ("frame-%04d.png" % i))[:, :, 0] for i in range(3)])
                got = zorvane.color(frames=range(2, 5), source=source, bits=16, color_table=table, **case)
                self.assertEqual(got.dtype, np.uint16)
                np.testing.assert_array_equal(got, expected)
                self.assertTrue(np.isin(got, table).all())

    def test_32_bit_keyed_color_through_a_color_table_is_zorvane_renders_output(self):
        rng = np.random.default_rng(32)
        palette = rng.integers(0, 256, size=(256, 3))
        (self.tmp / "palette.txt").write_text("".join("%d %d %d\n" % tuple(c) for c in palette))
        table = (palette[:, 0] << 16 | palette[:, 1] << 8 | palette[:, 2]).astype(np.uint32)
        # The key colour in a few blocks; elsewhere the key image's own opaque colours.
        key_rgba = rng.integers(0, 256, size=(23, 37, 4), dtype=np.uint8)
        key_rgba[:, :, 3] = 255
        holes = np.zeros((23, 37), dtype=bool)
        holes[2:12, 3:20] = holes[15:21, 25:35] = True
        key_rgba[holes] = (0x12, 0x34, 0x56, 255)
        write_png(self.tmp / "key.png", key_rgba, 6, 8)
        key = (key_rgba[:, :, 3].astype(np.uint32) << 24 | key_rgba[:, :, 0].astype(np.uint32) << 16
               | key_rgba[:, :, 1].astype(np.uint32) << 8 | key_rgba[:, :, 2])
        for alpha, alpha_mode in (("opaque", 0), ("half", 1)):
            with self.subTest(alpha=alpha):
                out = self.tmp / ("c32-" + alpha)
                run_render("color", "-o", str(out) + "/", "--bits", "32", "--source", str(self.tmp / "source.png"),
                           "--palette", str(self.tmp / "palette.txt"), "--key", str(self.tmp / "key.png"),
                           "--key-color", "123456", "--alpha", alpha, "--seed", "3", "--type", "smooth-octaves",
                           "--octaves", "3", "--amplitude", "9", "--scale", "3,3,2", "--frames", "2",
                           "--drift", "0,0", "--offset", "0")
                rgba = np.array([read_png(out / ("frame-%04d.png" % i)) for i in range(2)]).astype(np.uint32)
                expected = rgba[..., 3] << 24 | rgba[..., 0] << 16 | rgba[..., 1] << 8 | rgba[..., 2]
                got = zorvane.color(frames=range(2), source=self.source, bits=32, color_table=table, key_image=key,
                                    key_color=0x123456, alpha_mode=alpha_mode, seed=3, octaves=3, amplitude=9,
                                    scale=(3, 3, 2))
                self.assertEqual(got.dtype, np.uint32)
                np.testing.assert_array_equal(got, expected)
                # The key image shows wherever it is not the key colour; the texture in its holes.
                np.testing.assert_array_equal(got[:, ~holes], np.broadcast_to(key[~holes], got[:, ~holes].shape))
                self.assertTrue(np.isin(got[:, holes] & 0xFFFFFF, table).all())

    def test_default_octave_count(self):
        # The tool's counts for the octave types (colour 4, warp 3), one for the others, unless asked.
        for type_name, default in (("smooth-octaves", 4), ("linear-octaves", 4), ("smooth", 1), ("linear", 1)):
            with self.subTest(type=type_name):
                base = dict(size=(40, 24), frames=3, seed=11, type=type_name, amplitude=8, scale=(3, 3, 2))
                np.testing.assert_array_equal(zorvane.color(**base), zorvane.color(octaves=default, **base))
                if default > 1:
                    self.assertFalse(np.array_equal(zorvane.color(**base), zorvane.color(octaves=3, **base)))
                    np.testing.assert_array_equal(zorvane.warp(self.source, frames=1, type=type_name, seed=2),
                                                  zorvane.warp(self.source, frames=1, type=type_name, seed=2,
                                                               octaves=3))

    def test_one_frame_a_stack_and_a_clip(self):
        stack = zorvane.color(size=(31, 9), frames=[4, 0, 4], seed=6)
        self.assertEqual(stack.shape, (3, 9, 31))
        np.testing.assert_array_equal(stack[0], zorvane.color(size=(31, 9), frames=4, seed=6))
        np.testing.assert_array_equal(stack[0], stack[2])
        self.assertFalse(np.array_equal(stack[0], stack[1]))
        clipped = zorvane.color(size=(31, 9), frames=4, seed=6, clip=(3, 2, 20, 7))
        np.testing.assert_array_equal(clipped[2:7, 3:20], stack[0][2:7, 3:20])
        mask = np.ones_like(clipped, dtype=bool)
        mask[2:7, 3:20] = False
        self.assertTrue((clipped[mask] == 0).all())


class Noise(unittest.TestCase):
    def reference(self, points, seed, type_code, scale, octaves):
        text = "".join("%d %d %d\n" % p for p in points)
        run = subprocess.run([os.environ["ZORVANE_NOISE_POINTS"], os.environ["ZORVANE_MODULE"], str(seed),
                              str(type_code), *map(str, scale), str(octaves)],
                             input=text, capture_output=True, text=True, check=True)
        values = np.array([line.split() for line in run.stdout.splitlines()], dtype=np.int64)
        return values[:, 0].astype(np.uint32), values[:, 1].astype(np.int32)

    def test_noise_and_turbulence_are_the_components_values(self):
        x = np.array([-70000, -1, 0, 1, 5, 31, 32, 1000, 65535, 65536, 2**31 - 1, 2**32 + 3])
        y = np.array([0, 7, -9, 300])[:, None]
        z = 11
        bx, by, bz = np.broadcast_arrays(x, y, z)
        points = list(zip(bx.flat, by.flat, bz.flat))
        for seed, type_name, scale, octaves in [(1, "smooth", (0, 0, 0), 1), (42, "linear", (4, 3, 2), 3),
                                                (-7, "smooth-octaves", (5, 5, 5), 6)]:
            with self.subTest(seed=seed, type=type_name, scale=scale):
                want_noise, want_turbulence = self.reference(points, seed, zorvane.NOISE_TYPES[type_name], scale,
                                                             octaves)
                got = zorvane.noise(x, y, z, seed=seed, type=type_name, scale=scale)
                self.assertEqual(got.shape, (4, 12))
                self.assertEqual(got.dtype, np.uint32)
                np.testing.assert_array_equal(got.reshape(-1), want_noise)
                turb = zorvane.turbulence(x, y, z, seed=seed, type=type_name, scale=scale, octaves=octaves)
                self.assertEqual(turb.dtype, np.int32)
                np.testing.assert_array_equal(turb.reshape(-1), want_turbulence)
        self.assertEqual(zorvane.noise(5, 6, 7, seed=3), zorvane.noise([5], [6], [7], seed=3)[0])


class Errors(unittest.TestCase):
    def test_the_components_refusals_raise_with_the_hresult_name(self):
        image = np.zeros((4, 4), dtype=np.uint8)
        cases = [
            ("octaves 0", lambda: zorvane.color(size=(8, 8), frames=0, octaves=0), "INoiseColor::SetOctaves"),
            ("octaves for a single-octave type", lambda: zorvane.color(size=(8, 8), frames=0, type="linear", octaves=2),
             "INoiseColor::SetOctaves"),
            ("amplitude 33", lambda: zorvane.color(size=(8, 8), frames=0, amplitude=33), "INoiseColor::SetAmplitude"),
            ("negative size", lambda: zorvane.color(size=(-1, 8), frames=0), "INoiseColor::SetSourceFormat"),
            ("12-bit target", lambda: zorvane.color(size=(8, 8), frames=0, bits=12), "INoiseColor::SetTargetFormat"),
            ("type 3", lambda: zorvane.color(size=(8, 8), frames=0, type=3), "INoiseColor::Initialize"),
            ("clip past the target", lambda: zorvane.color(size=(8, 8), frames=0, clip=(0, 0, 9, 8)),
             "INoiseColor::SetClipRect"),
            ("negative scale", lambda: zorvane.warp(image, frames=0, scale=(1, 1, 1, 1, -1, 1)), "INoiseWarp::SetScale"),
            ("24-bit warp", lambda: zorvane.warp(image, frames=0, bits=24), "INoiseWarp::SetSourceFormat"),
            ("noise type 5", lambda: zorvane.noise(1, 2, 3, type=5), "INoise::Initialize"),
        ]
        for what, call, method in cases:
            with self.subTest(what):
                with self.assertRaises(zorvane.ZorvaneError) as caught:
                    call()
                self.assertEqual(caught.exception.name, "E_INVALIDARG")
                self.assertEqual(caught.exception.hresult, 0x80070057)
                self.assertEqual(caught.exception.call, method)
                self.assertIn("E_INVALIDARG", str(caught.exception))

    def test_keyed_8_bit_target_has_no_renderer(self):
        # The component refuses to render (E_FAIL); the binding raises rather than return zeros.
        with self.assertRaises(zorvane.ZorvaneError) as caught:
            zorvane.color(size=(4, 4), frames=0, key_image=np.zeros((4, 4), dtype=np.uint32))
        self.assertEqual((caught.exception.name, caught.exception.call), ("E_FAIL", "INoiseColor::Render"))

    def test_arguments_outside_the_components_types_are_refused_by_name(self):
        image = np.zeros((4, 4), dtype=np.uint8)
        cases = [
            ("amplitude", OverflowError, lambda: zorvane.color(size=(8, 8), frames=0, amplitude=2**32 + 8)),
            ("octaves", OverflowError, lambda: zorvane.color(size=(8, 8), frames=0, octaves=2**32 + 4)),
            ("drift", ValueError, lambda: zorvane.color(size=(8, 8), frames=0, drift=(0, 0, 12345))),
            ("size[0]", OverflowError, lambda: zorvane.color(size=(2**32 + 8, 1), frames=0)),
            ("size", ValueError, lambda: zorvane.color(size=(8, 8, 1), frames=0)),
            ("seed", OverflowError, lambda: zorvane.color(size=(8, 8), frames=0, seed=-2**31 - 1)),
            ("frames", OverflowError, lambda: zorvane.color(size=(8, 8), frames=[0, 2**31])),
            ("key_color", OverflowError, lambda: zorvane.color(size=(8, 8), frames=0, bits=32, key_color=-1)),
            ("clip", ValueError, lambda: zorvane.color(size=(8, 8), frames=0, clip=(0, 0, 4))),
            ("amplitude[1]", OverflowError, lambda: zorvane.warp(image, frames=0, amplitude=(4, 2**31))),
            ("scale", ValueError, lambda: zorvane.warp(image, frames=0, scale=(5, 5, 3, 5, 5))),
            ("drift", ValueError, lambda: zorvane.warp(image, frames=0, drift=(0, 1, 0, 1, 9))),
            ("octaves", OverflowError, lambda: zorvane.turbulence(1, 2, 3, octaves=2**32 + 4)),
            ("scale", ValueError, lambda: zorvane.noise(1, 2, 3, scale=(1, 2))),
        ]
        for name, error, call in cases:
            with self.subTest(name, error=error.__name__):
                with self.assertRaises(error) as caught:
                    call()
                self.assertTrue(str(caught.exception).startswith(name), str(caught.exception))

    def test_the_limits_of_the_components_types_are_accepted(self):
        # The largest and smallest value of each 32-bit type go through; the first value past
        # each is refused (the refusal table above, and the last two cases here).
        accepted = [
            ("seed=2**31-1", lambda: zorvane.color(size=(4, 4), frames=0, seed=2**31 - 1)),
            ("seed=-2**31", lambda: zorvane.color(size=(4, 4), frames=0, seed=-2**31)),
            ("key_color=0xFFFFFFFF", lambda: zorvane.color(size=(4, 4), frames=0, bits=32, key_color=0xFFFFFFFF,
                                                           key_image=np.full((4, 4), 0xFFFFFFFF, dtype=np.uint32))),
            ("offset=2**31-1", lambda: zorvane.color(size=(4, 4), frames=0, offset=2**31 - 1)),
            ("offset=-2**31", lambda: zorvane.color(size=(4, 4), frames=0, offset=-2**31)),
            ("frames", lambda: zorvane.color(size=(4, 4), frames=[2**31 - 1, -2**31])),
            ("warp offset", lambda: zorvane.warp(np.zeros((4, 4), dtype=np.uint8), frames=0, offset=(2**31 - 1, -2**31))),
        ]
        for name, call in accepted:
            with self.subTest(name):
                self.assertIsNotNone(call())
        for name, call in [
            ("seed", lambda: zorvane.color(size=(4, 4), frames=0, seed=2**31)),
            ("key_color", lambda: zorvane.color(size=(4, 4), frames=0, bits=32, key_color=2**32)),
        ]:
            with self.subTest(name + " past the limit"):
                with self.assertRaises(OverflowError) as caught:
                    call()
                self.assertTrue(str(caught.exception).startswith(name), str(caught.exception))

    def test_color_refuses_pixel_values_their_type_cannot_hold(self):
        cases = [
            ("source", OverflowError, "0 to 255", dict(source=300)),
            ("source", OverflowError, "0 to 255", dict(source=-1)),
            ("source", ValueError, "not an integer", dict(source=1.7)),
            ("source[1, 2]", OverflowError, "0 to 255", dict(source=np.array([[0, 1, 2], [3, 4, 256]]))),
            ("source[0, 1]", ValueError, "not an integer", dict(source=np.array([[1.0, 2.5]]))),
            ("source[0, 0]", ValueError, "not an integer", dict(source=np.array([[np.nan]]))),
            ("source[0, 0]", OverflowError, "0 to 65535", dict(source=np.array([[65536]]), bits=16)),
            ("source", TypeError, "integers", dict(source=np.array([[True]]))),
            ("color_table[1]", OverflowError, "0 to 4294967295", dict(bits=32, color_table=[0, 2**33 + 7])),
            ("color_table[0]", OverflowError, "0 to 4294967295", dict(bits=32, color_table=[2**70])),
            ("color_table[2]", OverflowError, "0 to 65535", dict(bits=16, color_table=[0, 1, -1])),
            ("color_table[0]", ValueError, "not an integer", dict(bits=32, color_table=[0.5])),
            ("key_image[0, 1]", OverflowError, "0 to 4294967295",
             dict(bits=32, size=(2, 1), key_image=np.array([[0, -5]]))),
        ]
        for name, error, range_text, arguments in cases:
            with self.subTest(name, arguments=arguments):
                with self.assertRaises(error) as caught:
                    zorvane.color(**{"size": (4, 4), "frames": 0, **arguments})
                message = str(caught.exception)
                self.assertTrue(message.startswith(name), message)
                self.assertIn(range_text, message)

    def test_color_takes_every_value_its_types_hold_whatever_the_array_type(self):
        source = np.array([[0, 1, 128], [200, 254, 255]], dtype=np.uint8)
        table = np.array([0, 2**32 - 1] * 128, dtype=np.uint32)
        want = zorvane.color(frames=1, source=source, bits=32, color_table=table, seed=3)
        for what, given_source, given_table in [
            ("int64", source.astype(np.int64), table.astype(np.int64)),
            ("whole floats", source.astype(np.float64), table.astype(np.float64)),
            ("lists", source.tolist(), table.tolist()),
        ]:
            with self.subTest(what):
                got = zorvane.color(frames=1, source=given_source, bits=32, color_table=given_table, seed=3)
                np.testing.assert_array_equal(got, want)
        np.testing.assert_array_equal(zorvane.color(size=(3, 2), frames=0, source=255, amplitude=0),
                                      np.full((2, 3), 255, dtype=np.uint8))

    def test_a_target_without_a_renderer_says_why(self):
        cases = [
            ("24-bit target", dict(bits=24), "24-bit"),
            ("16-bit target without noise", dict(bits=16, amplitude=0), "amplitude"),
            ("keyed 8-bit target", dict(key_image=np.zeros((4, 4), dtype=np.uint32)), "bits=32"),
        ]
        for what, arguments, reason in cases:
            with self.subTest(what):
                with self.assertRaises(zorvane.ZorvaneError) as caught:
                    zorvane.color(**{"size": (4, 4), "frames": 0, **arguments})
                self.assertEqual((caught.exception.name, caught.exception.call), ("E_FAIL", "INoiseColor::Render"))
                self.assertIn(reason, str(caught.exception))

    def test_a_library_that_cannot_be_loaded_names_zorvane_module_and_where_it_looked(self):
        program = "import zorvane\ntry:\n    zorvane.color(frames=0)\nexcept OSError as e:\n    print(e)\n"
        missing = "/nonexistent/zorvane/libzorvane.so.0"
        environment = dict(os.environ, ZORVANE_MODULE=missing)
        printed = subprocess.run([sys.executable, "-c", program], env=environment, capture_output=True,
                                 text=True, check=True).stdout
        self.assertIn(missing, printed)
        self.assertIn("ZORVANE_MODULE", printed)
        del environment["ZORVANE_MODULE"]
        printed = subprocess.run([sys.executable, "-c", program], env=environment, capture_output=True,
                                 text=True, check=True).stdout
        if printed:  # else a library on the loader's path was found
            self.assertIn("ZORVANE_MODULE, which is not set", printed)
            self.assertIn("beside the package", printed)
            self.assertIn("inside the package", printed)
            self.assertIn("libzorvane.so.0", printed)

    def test_python_side_mistakes(self):
        with self.assertRaises(ValueError):
            zorvane.color(frames=0, type="wavy")
        with self.assertRaises(TypeError):
            zorvane.noise(1.5, 0, 0)
        with self.assertRaises(TypeError):
            zorvane.warp(np.zeros((4, 4), dtype=np.float32), frames=0)
        with self.assertRaises(ValueError):
            zorvane.color(size=(4, 4), frames=0, key_image=np.zeros((3, 4), dtype=np.uint32))


if __name__ == "__main__":
    unittest.main()


def quadrants_equal(frame, margin=0):
    """Whether a (height, width[, ...]) frame repeats 2 x 2, `margin` pixels along its outer edges left out."""
    h, w = frame.shape[0] // 2, frame.shape[1] // 2
    inner = slice(margin, h - margin) if margin else slice(0, h), slice(margin, w - margin) if margin else slice(0, w)
    first = frame[:h, :w][inner]
    return all(np.array_equal(first, q[inner]) for q in (frame[:h, w:], frame[h:, :w], frame[h:, w:]))


class Periods(unittest.TestCase):
    """period=, tile= and loop=: the versioned interfaces with the periods zorvane-render gives."""

    def test_a_period_of_half_the_frame_repeats_it_2_x_2(self):
        tables = {16: np.arange(256, dtype=np.uint16) * 251, 32: np.arange(256, dtype=np.uint32) * 0x010203}
        for bits in (8, 16, 32):
            for type_name in ("smooth", "linear-octaves"):
                with self.subTest(bits=bits, type=type_name):
                    options = dict(size=(128, 64), frames=7, type=type_name, bits=bits, amplitude=8 if bits != 16 else 6,
                                   drift=(3, 1), scale=(3, 2, 1), color_table=tables.get(bits), source=128)
                    frame = zorvane.color(period=(64, 32), **options)
                    self.assertTrue(quadrants_equal(frame))
                    self.assertFalse(quadrants_equal(zorvane.color(**options)))
        image = (np.add.outer(np.arange(128) % 32, np.arange(128) % 32) * 4).astype(np.uint8)
        frame = zorvane.warp(image, frames=5, amplitude=(3, 3), scale=(3, 3, 2, 3, 3, 2), period=(64, 64))
        self.assertTrue(quadrants_equal(frame, margin=12))
        x = np.arange(128)
        for evaluate in (zorvane.noise, zorvane.turbulence):
            values = evaluate(x[None, :], x[:, None], 9, scale=(3, 3, 1), period=(64, 64, 16))
            self.assertTrue(quadrants_equal(values), evaluate.__name__)
            np.testing.assert_array_equal(evaluate(x[None, :], x[:, None], 9 + 16, scale=(3, 3, 1), tile=(64, 64), loop=16),
                                          values)

    def test_tile_and_loop_are_the_tools(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = Path(tmp) / "frames"
            run_render("color", "-o", str(out) + "/", "--size", "64x32", "--palette", "grey", "--base", "flat",
                       "--drift", "4,2", "--frames", "16", "--tile", "--loop")
            expected = np.array([read_indexed_png(out / ("frame-%04d.png" % i)) for i in range(16)])
        # The tool's defaults, spelled out; its flat base is index 128.
        options = dict(size=(64, 32), amplitude=10, octaves=4, scale=(3, 3, 2), drift=(4, 2), source=128)
        looped = zorvane.color(frames=range(16), tile=True, loop=True, **options)
        np.testing.assert_array_equal(looped, expected)
        # Frame 16 is frame 0, with the same periods given by hand.
        np.testing.assert_array_equal(zorvane.color(frames=16, period=(64, 32, 16), **options), looped[0])
        self.assertFalse(np.array_equal(looped[1], looped[0]), "nothing moves")

    def test_what_cannot_tile_or_close_is_refused_by_name(self):
        cases = [
            (dict(size=(60, 32), tile=True), "60x32, which does not tile"),
            (dict(size=(64, 32), frames=range(12), loop=True), "16 frames would"),
            (dict(size=(64, 32), frames=range(16), drift=(3, 0), loop=True), "drift (4, 0) would"),
            (dict(size=(64, 32), frames=range(16), drift=(0, 2), loop=True, tile=True, period=(64, 32)), "give tile or period"),
            (dict(size=(64, 32), period=(64, 48)), "height 48 is neither 0"),
            (dict(size=(64, 32), period=(64,)), "period takes (width, height)"),
            (dict(size=(64, 32), frames=3, loop=True), "loop=True makes the number of frames"),
        ]
        for options, message in cases:
            with self.subTest(**{k: str(v) for k, v in options.items()}):
                with self.assertRaises(ValueError) as caught:
                    zorvane.color(**options)
                self.assertIn(message, str(caught.exception))
        with self.assertRaises(ValueError):
            zorvane.noise(1, 2, 3, period=(64, 64), tile=(64, 64))
        with self.assertRaises(ValueError):
            zorvane.turbulence(1, 2, 3, loop=24)
