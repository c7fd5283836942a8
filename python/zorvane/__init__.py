"""Zorvane from Python: animated-noise textures as NumPy arrays.

Plain ctypes over the component library (libzorvane.so, or zorvane.dll on Windows): each call
creates a texture object through DllGetClassObject, sets it up, renders and releases it.

    import zorvane
    frames = zorvane.color(size=(256, 256), frames=range(48), seed=1, octaves=4)   # (48, 256, 256) uint8
    haze = zorvane.warp(image, frames=range(24), amplitude=(4, 4))                 # image: (h, w) uint8
    values = zorvane.noise(x, y, z, seed=7)                                        # any broadcastable ints
    sums = zorvane.turbulence(x, y, z, seed=7, octaves=4)                          # the octave sums
    tiles = zorvane.color(size=(256, 256), frames=range(64), drift=(4, 0), tile=True, loop=True)

`period=(W, H)` or `(W, H, F)` makes the lattice repeat every W pixels along x, H along y and F
frames (each 0, none, or a power of two up to 65536), through the component's versioned
interfaces; `tile=True` takes the frame's size as W x H and `loop=True` the number of frames as
F, as zorvane-render's --tile and --loop do.

A refusal by the component raises ZorvaneError, whose .name is the HRESULT's name
("E_INVALIDARG") and .hresult its value. An argument that does not fit the component's 32-bit
types raises OverflowError, and a tuple of the wrong length ValueError, each naming the
argument, before the component is called; so do pixel values (color()'s source, colour table and
key image) that their type cannot hold: out of range or negative (OverflowError) or a float that
is no integer (ValueError). Nothing is wrapped or truncated. The library is the one named by $ZORVANE_MODULE,
else the one installed beside this package, else the one the system loader finds.
"""
import ctypes
import numbers
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _abi
from . import _definitions
from ._component import Rect as _Rect, ZorvaneError, component as _component

__all__ = ["color", "warp", "noise", "turbulence", "ZorvaneError", "module_path", "NOISE_TYPES", "defaults", "presets",
           "palettes"]
__version__ = _abi.VERSION

NOISE_TYPES = dict(_abi.NOISE_TYPES)


Frames = Union[int, Iterable[int]]


def module_path() -> str:
    """The component library file in use (loading it if need be)."""
    return _component().path


_INT32 = (-2**31, 2**31 - 1)
_UINT32 = (0, 2**32 - 1)


def _int(name: str, value: Any, limits: Tuple[int, int] = _INT32) -> int:
    """An integer argument of the component's 32-bit type, or OverflowError naming it."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be an integer, not %r" % (name, value))
    value = int(value)
    low, high = limits
    if not low <= value <= high:
        kind = "signed" if low < 0 else "unsigned"
        raise OverflowError("%s=%d does not fit the component's 32-bit %s integer (%d to %d)"
                            % (name, value, kind, low, high))
    return value


def _ints(name: str, values: Any, count: int) -> Tuple[int, ...]:
    """A tuple argument of exactly `count` 32-bit integers."""
    try:
        items = tuple(values)
    except TypeError:
        raise TypeError("%s must be a tuple of %d integers, not %r" % (name, count, values)) from None
    if len(items) != count:
        raise ValueError("%s takes %d integers, not %d: %r" % (name, count, len(items), items))
    return tuple(_int("%s[%d]" % (name, i), v) for i, v in enumerate(items))


def _noise_type(value: Union[str, int]) -> int:
    if isinstance(value, str):
        if value not in NOISE_TYPES:
            raise ValueError("unknown noise type %r (one of %s)" % (value, ", ".join(NOISE_TYPES)))
        return NOISE_TYPES[value]
    return _int("type", value)


def defaults(command: str) -> Dict[str, Any]:
    """The keyword arguments `command` ("color" or "warp") takes when they are not given: the
    definition zorvane-render and the playground read too (defaults.txt, installed with the
    library in share/zorvane)."""
    if command not in ("color", "warp"):
        raise ValueError("command must be 'color' or 'warp', not %r" % (command,))
    return _definitions.defaults(command, _component().path)


def presets() -> Dict[str, Tuple[str, str]]:
    """zorvane-render's presets (presets.txt): name -> (command, description)."""
    return {name: (command, text) for name, (command, text, _) in _definitions.presets(_component().path).items()}


def palettes() -> Dict[str, Any]:
    """zorvane-render's built-in palettes (palettes.txt): name -> (256, 3) uint8 RGB."""
    return _definitions.palettes(_component().path)


def _settings(command: str, preset: Optional[str], given: Dict[str, Any]) -> Dict[str, Any]:
    """The definition's defaults, under the preset's options, under the arguments given."""
    library = _component().path
    settings = _definitions.defaults(command, library)
    if preset is not None:
        known = _definitions.presets(library)
        if preset not in known:
            raise ValueError("preset=%r: no such preset (%s)" % (preset, ", ".join(sorted(known))))
        kind, _, options = known[preset]
        if kind != command:
            raise ValueError("preset=%r is a %s preset; %s() takes %s" % (
                preset, kind, command, ", ".join(sorted(n for n, v in known.items() if v[0] == command))))
        settings.update(options)
    settings.update({k: v for k, v in given.items() if v is not None})
    return settings


def _given_octaves(preset: Optional[str], octaves: Optional[int]) -> Optional[int]:
    """The octave count given, by the caller or the preset (as zorvane-render counts --octaves)."""
    if octaves is not None or preset is None:
        return octaves
    return _definitions.presets(_component().path)[preset][2].get("octaves")


def _palette(value: Any) -> Any:
    """A built-in palette by name, or 256 RGB entries given as an array, as (256, 3) uint8."""
    if isinstance(value, str):
        known = _definitions.palettes(_component().path)
        if value not in known:
            raise ValueError("palette=%r: expected one of %s, or 256 RGB entries" % (value, ", ".join(sorted(known))))
        return known[value]
    table = _pixel_values("palette", value, np.uint8)
    if table.shape != (256, 3):
        raise ValueError("palette must be a name or 256 RGB entries, shape (256, 3), not %r" % (table.shape,))
    return table


def _through_palette(out: Any, bits: int, output: str, palette: Any) -> Any:
    """8-bit indices looked up in the palette, or 32-bit pixels split into bytes, as RGB(A)."""
    if output == "index":
        return out
    if output not in ("rgb", "rgba"):
        raise ValueError("output=%r: expected 'index', 'rgb' or 'rgba'" % (output,))
    if bits == 8:
        rgb = palette[out]
        alpha = np.full(out.shape + (1,), 255, dtype=np.uint8)
    elif bits == 32:
        rgb = np.stack([(out >> 16) & 0xFF, (out >> 8) & 0xFF, out & 0xFF], axis=-1).astype(np.uint8)
        alpha = ((out >> 24) & 0xFF).astype(np.uint8)[..., None]
    else:
        raise ValueError("output=%r is for 8 and 32-bit targets; a 16-bit target gives colour-table entries" % (output,))
    return np.concatenate([rgb, alpha], axis=-1) if output == "rgba" else rgb


def _octaves(type_code: int, octaves: Optional[int], default: int) -> int:
    # Several octaves are for the octave types; single-octave types take one unless asked.
    if octaves is None:
        return default if type_code & 0x10 else 1
    return _int("octaves", octaves)


def _frame_list(frames: Frames) -> Tuple[List[int], bool]:
    if isinstance(frames, (int, np.integer)):
        return [_int("frames", frames)], True
    return [_int("frames", f) for f in frames], False


def _power_of_two(n: int) -> bool:
    return n >= 1 and n & (n - 1) == 0


def _powers_around(n: int) -> List[int]:
    """The powers of two next below and above n (n itself when it is one)."""
    below = 1
    while below * 2 <= n:
        below *= 2
    return [n] if below == n else [below, below * 2]


def _period_tuple(period: Any) -> Tuple[int, int, int]:
    values = tuple(period)
    if len(values) not in (2, 3):
        raise ValueError("period takes (width, height) or (width, height, frames), not %r" % (values,))
    checked = _ints("period", values, len(values)) + ((0,) if len(values) == 2 else ())
    for name, value in zip(("width", "height", "frames"), checked):
        if value != 0 and not (_power_of_two(value) and value <= 65536):
            raise ValueError("period's %s %d is neither 0 (none) nor a power of two up to 65536" % (name, value))
    return checked[0], checked[1], checked[2]


def _periods(period: Optional[Sequence[int]], tile: bool, loop: bool, size: Tuple[int, int], frame_count: Optional[int],
             drifts: Sequence[Tuple[int, ...]]) -> Tuple[int, int, int]:
    """The periods of a rendering call: `period`, or with tile=True the frame's size, and with
    loop=True a frame period of the number of frames, the frame's side along any axis a noise
    field drifts on and has no period, and every drift checked to close over them."""
    width, height, frames = _period_tuple(period) if period is not None else (0, 0, 0)
    if tile and period is not None:
        raise ValueError("tile=True sets the periods to the frame's size: give tile or period")

    def not_tiling(what: str, need_x: bool, need_y: bool) -> ValueError:
        widths = _powers_around(size[0]) if need_x else [size[0]]
        heights = _powers_around(size[1]) if need_y else [size[1]]
        sizes = ["%dx%d" % (w, h) for w in widths for h in heights if w <= 65536 and h <= 65536]
        return ValueError("%s: the frames are %dx%d, which does not tile (powers of two up to 65536 do); %s would"
                          % (what, size[0], size[1], " or ".join(sizes)))

    if tile:
        if not all(_power_of_two(side) and side <= 65536 for side in size):
            raise not_tiling("tile=True", True, True)
        width, height = size
    if not loop:
        return width, height, frames
    if frame_count is None or not _power_of_two(frame_count) or frame_count > 65536:
        counts = _powers_around(min(frame_count or 1, 65536))
        raise ValueError("loop=True makes the number of frames (%s) the frame period, which must be a power of two "
                         "up to 65536: %s frames would" % (frame_count, " or ".join(map(str, counts))))
    if frames not in (0, frame_count):
        raise ValueError("loop=True makes the number of frames (%d) the frame period, but period gives %d"
                         % (frame_count, frames))
    frames = frame_count
    drifts_x = any(dx != 0 for dx, _ in drifts)
    drifts_y = any(dy != 0 for _, dy in drifts)
    need_x, need_y = drifts_x and width == 0, drifts_y and height == 0
    bad_x = need_x and not (_power_of_two(size[0]) and size[0] <= 65536)
    bad_y = need_y and not (_power_of_two(size[1]) and size[1] <= 65536)
    if bad_x or bad_y:
        raise not_tiling("loop=True (the noise drifts, so it repeats at the frame's size)", bad_x, bad_y)
    width = size[0] if need_x else width
    height = size[1] if need_y else height

    def nearest(d: int, period_along: int) -> int:
        if period_along == 0:
            return d
        step = max(1, period_along // frames)
        return step * round(d / step)

    if any((dx * frames) % max(1, width) or (dy * frames) % max(1, height) for dx, dy in drifts):
        closing = [(nearest(dx, width), nearest(dy, height)) for dx, dy in drifts]
        raise ValueError("loop=True: drift %r does not close in %d frames with periods of %dx%d pixels; drift %r would"
                         % (tuple(v for d in drifts for v in d), frames, width, height,
                            tuple(v for d in closing for v in d)))
    return width, height, frames


def _frame_count(frame_numbers: List[int], single: bool) -> Optional[int]:
    return None if single else len(frame_numbers)


def _address(array):
    return array.ctypes.data_as(ctypes.c_void_p)


def _pixel_values(name: str, value: Any, dtype: Any) -> Any:
    """`value` (an array or one number) as an array of `dtype`, when every element is an integer
    that `dtype` holds: a value out of its range or negative raises OverflowError, a float that
    is no integer ValueError, anything but numbers TypeError, each naming the argument, the first
    offending element and the range (nothing is wrapped or truncated)."""
    high = int(np.iinfo(dtype).max)
    array = np.asarray(value)
    kind = array.dtype.kind

    def where(index: Tuple[int, ...]) -> str:
        return name if array.ndim == 0 else "%s[%s]" % (name, ", ".join(str(int(i)) for i in index))

    def first(mask: Any) -> Tuple[int, ...]:
        return tuple(np.argwhere(mask)[0]) if array.ndim else ()

    def out_of_range(index: Tuple[int, ...]) -> OverflowError:
        return OverflowError("%s=%s is outside 0 to %d, the range of %s values"
                             % (where(index), array[index], high, np.dtype(dtype).name))

    if kind == "O":
        # Python integers too large for any NumPy integer type.
        for index in np.ndindex(array.shape):
            item = array[index]
            if isinstance(item, bool) or not isinstance(item, numbers.Integral):
                raise TypeError("%s must hold integers, not %r" % (where(index), item))
            if not 0 <= int(item) <= high:
                raise out_of_range(index)
        return np.ascontiguousarray(array.astype(dtype))
    if kind not in "uif":
        raise TypeError("%s must hold integers, not %s" % (name, array.dtype))
    if kind == "f":
        with np.errstate(invalid="ignore"):
            fractional = ~np.isfinite(array) | (array != np.floor(array))
        if fractional.any():
            index = first(fractional)
            raise ValueError("%s=%s is not an integer (0 to %d)" % (where(index), array[index], high))
    outside = (array < 0) | (array > high)
    if outside.any():
        raise out_of_range(first(outside))
    return np.ascontiguousarray(array, dtype=dtype)


# What has no renderer in the component, so that its bare E_FAIL from Render can be explained.
def _no_renderer(bits: int, keyed: bool, type_code: int, amplitude: int) -> str:
    if bits == 24:
        return "the component has no renderer for 24-bit colour targets; use bits=8, 16 or 32"
    if bits == 16 and amplitude == 0:
        return "a 16-bit target has no conversion without noise (amplitude=0); use an amplitude of 1 to 32"
    if keyed and bits != 32:
        return "a key image needs a 32-bit target (bits=32)"
    if keyed and amplitude != 0 and not type_code & 0x10:
        return "keyed 32-bit rendering needs an octave type (linear-octaves or smooth-octaves)"
    return ""


# Pixel layout of each target size: dtype and values per pixel.
_PIXELS = {8: (np.uint8, 1), 16: (np.uint16, 1), 24: (np.uint8, 3), 32: (np.uint32, 1)}


def color(size: Optional[Sequence[int]] = None, frames: Frames = range(48), *, preset: Optional[str] = None,
          seed: Optional[int] = None, type: Union[str, int, None] = None, octaves: Optional[int] = None,
          amplitude: Optional[int] = None, offset: Optional[int] = None, drift: Optional[Sequence[int]] = None,
          scale: Optional[Sequence[int]] = None, source: Union[int, str, npt.ArrayLike, None] = None,
          bits: Optional[int] = None, palette: Union[str, npt.ArrayLike, None] = None, output: str = "index",
          clip: Optional[Sequence[int]] = None, color_table: Optional[npt.ArrayLike] = None,
          key_image: Optional[npt.ArrayLike] = None, key_color: Optional[int] = None,
          alpha_mode: Optional[int] = None, period: Optional[Sequence[int]] = None, tile: bool = False,
          loop: bool = False) -> npt.NDArray[Any]:
    """Frames of colour-index noise: each pixel is its source value + noise + offset, clamped.

    An argument not given is zorvane-render's default (defaults(): defaults.txt, the definition
    the tool and the playground read), or the preset's when `preset` names one.

    size       (width, height) of the target; ignored when `source` is an array (its shape rules)
    frames     a frame number (gives one (height, width) image) or an iterable of them (a stack)
    preset     one of zorvane-render's colour presets (presets()): its options under the ones given
    type       "linear", "smooth", "linear-octaves", "smooth-octaves" or the code 1, 2, 17, 18
    octaves    octave count (default 4 for the octave types, 1 for the others); each added
               octave is a coarser one, so more octaves give a smoother picture
    amplitude  noise amplitude in bits, 0 to 32; 0 converts the source without noise
    scale      lattice shifts (sx, sy, sz): cells of 2**s pixels or frames
    source     an array of source values (uint8; uint16 for 16-bit targets), one value for all,
               or the tool's generated "flat", "gradient" (the default) or "diagonal"; every value
               must be an integer of that type (0 to 255, or 0 to 65535)
    bits       target bits per pixel, passed to the component (8 gives uint8 indices; 16 and 32
               give uint16 and uint32 pixels looked up in `color_table`)
    palette    a built-in palette's name (palettes(); default grey, or the preset's) or (256, 3)
               uint8 RGB entries: the colours of `output` "rgb" and "rgba", and the colour table
               of a 32-bit target when `color_table` is not given
    output     "index" (the target's own pixels), or "rgb" / "rgba": (..., height, width, 3 or 4)
               uint8 colours, the indices of an 8-bit target through `palette`, the pixels of a
               32-bit one split into bytes (alpha 255 for 8-bit targets)
    clip       (left, top, right, bottom): only these pixels get noise; the rest stay 0, except
               at amplitude 0, where the conversion writes every row from the source
    color_table  16-bit entries (uint16) for 16-bit targets, 32-bit pixels (uint32, alpha in the
               top byte) for 32-bit ones
    key_image  a (height, width) uint32 image for keyed 32-bit rendering, with `key_color`
    alpha_mode the alpha of the 32-bit pixels (the component's SetAlphaMode)
    period     (width, height) or (width, height, frames): the lattice repeats every `width`
               pixels along x, `height` along y and `frames` frames (0: none; else powers of two
               up to 65536)
    tile       periods of the frame's size (its sides must be powers of two): the frames tile
    loop       a frame period of the number of frames (a power of two), and the frame's side
               along an axis the noise drifts on, so that the last frame leads into the first;
               the drift must move a whole number of periods over the frames
    """
    s = _settings("color", preset, dict(size=size, seed=seed, type=type, octaves=octaves, amplitude=amplitude,
                                        offset=offset, drift=drift, scale=scale, source=source, bits=bits,
                                        palette=palette, key_color=key_color, alpha_mode=alpha_mode))
    if "key" in s and key_image is None:
        raise ValueError("preset=%r composes over zorvane-render's generated key image %r: pass key_image= (a "
                         "(height, width) uint32 image) with it" % (preset, s["key"]))
    type_code = _noise_type(s["type"])
    frame_numbers, single = _frame_list(frames)
    seed = _int("seed", s["seed"])
    amplitude = _int("amplitude", s["amplitude"])
    offset = _int("offset", s["offset"])
    drift = _ints("drift", s["drift"], 2)
    scale = _ints("scale", s["scale"], 3)
    bits = _int("bits", s.get("bits", 8))
    octave_count = _octaves(type_code, _given_octaves(preset, octaves),
                            _int("octaves", s["octaves"]))
    clip = None if clip is None else _ints("clip", clip, 4)
    key_color = _int("key_color", s.get("key_color", 0), _UINT32)
    alpha_mode = _int("alpha_mode", s.get("alpha_mode", 0))
    colors = _palette(s["palette"])
    if color_table is None and bits == 32:
        color_table = (colors[:, 0].astype(np.uint32) << 16) | (colors[:, 1].astype(np.uint32) << 8) | colors[:, 2]
    source = s["source"]
    values16 = bits == 16
    source_type = np.uint16 if values16 else np.uint8
    if isinstance(source, str):
        width, height = _ints("size", s["size"], 2)
        fill = None
        src = None
    elif np.isscalar(source):
        width, height = _ints("size", s["size"], 2)
        fill = _pixel_values("source", source, source_type)
        src = None
    else:
        src = _pixel_values("source", source, source_type)
        if src.ndim != 2:
            raise ValueError("source must be a 2-D array (height, width)")
        height, width = src.shape
    table = None if color_table is None else _pixel_values("color_table", color_table,
                                                           np.uint16 if values16 else np.uint32)
    key = None if key_image is None else _pixel_values("key_image", key_image, np.uint32)
    if key is not None and key.shape != (height, width):
        raise ValueError("key_image must have the target's shape %r" % ((height, width),))
    periods = _periods(period, tile, loop, (width, height), _frame_count(frame_numbers, single), [drift])
    versioned = period is not None or tile or loop
    with _component().create("INoiseColor2" if versioned else "INoiseColor") as obj:
        if versioned:
            obj.SetPeriod(*periods)
        obj.Initialize(seed, type_code, 0)
        obj.SetSourceFormat(width, height, 16 if values16 else 8)
        obj.SetTargetFormat(width, height, bits)
        obj.SetAmplitude(amplitude)
        obj.SetOffset(offset)
        obj.SetDrift(*drift)
        obj.SetScale(*scale)
        obj.SetOctaves(octave_count)
        if clip is not None:
            obj.SetClipRect(ctypes.byref(_Rect(*clip)))
        if table is not None:
            obj.SetColorTable(_int("color_table's size in bytes", table.nbytes, _UINT32), _address(table))
        if key is not None:
            obj.SetKeyImage(_address(key), width, height, 32)
            obj.SetKeyColor(key_color)
            obj.SetKeyEnable(1)
        obj.SetAlphaMode(alpha_mode)
        # The component has accepted the sizes and the format: the buffers can be made.
        if src is None and isinstance(source, str):
            src = _definitions.base_image(source, width, height).astype(source_type)
        elif src is None:
            src = np.full((height, width), fill, dtype=source_type)
        dtype, per_pixel = _PIXELS[bits]
        shape = (len(frame_numbers), height, width) + ((per_pixel,) if per_pixel > 1 else ())
        out = np.zeros(shape, dtype=dtype)
        # Pitches: 16-bit targets count both in 16-bit values, the others in bytes.
        target_pitch = width if values16 else width * per_pixel * np.dtype(dtype).itemsize
        source_pitch = width
        for i, frame in enumerate(frame_numbers):
            try:
                obj.Render(frame, _address(out[i]), target_pitch, _address(src), source_pitch)
            except ZorvaneError as e:
                reason = _no_renderer(bits, key is not None, type_code, amplitude)
                if e.name != "E_FAIL" or not reason:
                    raise
                raise ZorvaneError(e.hresult, e.call, reason) from None
    out = _through_palette(out, bits, output, colors)
    return out[0] if single else out


_WARP_BITS = {np.dtype(np.uint8): 8, np.dtype(np.uint16): 16, np.dtype(np.uint32): 32}


def warp(image: npt.ArrayLike, frames: Frames = range(48), *, preset: Optional[str] = None,
         seed: Optional[int] = None, type: Union[str, int, None] = None, octaves: Optional[int] = None,
         amplitude: Optional[Sequence[int]] = None, offset: Optional[Sequence[int]] = None,
         drift: Optional[Sequence[int]] = None, scale: Optional[Sequence[int]] = None,
         clip: Optional[Sequence[int]] = None, bits: Optional[int] = None, period: Optional[Sequence[int]] = None,
         tile: bool = False, loop: bool = False) -> npt.NDArray[Any]:
    """Frames of `image` displaced by two noise fields, one for x and one for y.

    An argument not given is zorvane-render's default (defaults()), or the preset's when
    `preset` names one of its warp presets (the picture is always `image`).

    image      a (height, width) array: uint8, uint16 or uint32 pixels (8, 16 or 32 bits)
    frames     a frame number (one image) or an iterable of them (a stack)
    octaves    octave count (default 3 for the octave types, 1 for the others)
    amplitude  (ax, ay) displacement amplitudes in bits, 0 to 32
    offset     (ox, oy) added to the displaced position
    drift      (d0, d1, d2, d3): per-frame movement of the x noise (d0, d1) and the y noise (d2, d3)
    scale      (s0, s1, s2, s3, s4, s5): lattice shifts of the x noise and of the y noise
    bits       bits per pixel, passed to the component (default: from the image's dtype)
    period, tile, loop   the lattice's periods, for both noise fields, as color() takes them; the
               displacement then tiles, and the frames wherever the displaced fetches stay
               inside the image
    """
    s = _settings("warp", preset, dict(seed=seed, type=type, octaves=octaves, amplitude=amplitude, offset=offset,
                                       drift=drift, scale=scale))
    type_code = _noise_type(s["type"])
    frame_numbers, single = _frame_list(frames)
    seed = _int("seed", s["seed"])
    amplitude = _ints("amplitude", s["amplitude"], 2)
    offset = _ints("offset", s["offset"], 2)
    drift = _ints("drift", s["drift"], 4)
    scale = _ints("scale", s["scale"], 6)
    octave_count = _octaves(type_code, _given_octaves(preset, octaves),
                            _int("octaves", s["octaves"]))
    clip = None if clip is None else _ints("clip", clip, 4)
    src = np.asarray(image)
    if src.ndim != 2:
        raise ValueError("image must be a 2-D array (height, width)")
    if src.dtype not in _WARP_BITS:
        raise TypeError("image must hold uint8, uint16 or uint32 pixels, not %s" % src.dtype)
    src = np.ascontiguousarray(src)
    bits = _WARP_BITS[src.dtype] if bits is None else _int("bits", bits)
    height, width = (_int("image's height", src.shape[0]), _int("image's width", src.shape[1]))
    periods = _periods(period, tile, loop, (width, height), _frame_count(frame_numbers, single),
                       [drift[0:2], drift[2:4]])
    versioned = period is not None or tile or loop
    with _component().create("INoiseWarp2" if versioned else "INoiseWarp") as obj:
        if versioned:
            obj.SetPeriod(*periods)
        obj.Initialize(seed, type_code, 0)
        obj.SetSourceFormat(width, height, bits)
        obj.SetTargetFormat(width, height, bits)
        obj.SetAmplitude(*amplitude)
        obj.SetOffset(*offset)
        obj.SetDrift(*drift)
        obj.SetScale(*scale)
        obj.SetOctaves(octave_count)
        if clip is not None:
            obj.SetClipRect(ctypes.byref(_Rect(*clip)))
        out = np.zeros((len(frame_numbers), height, width), dtype=src.dtype)
        pitch = _int("image's row size in bytes", width * src.dtype.itemsize)
        for i, frame in enumerate(frame_numbers):
            obj.Render(frame, _address(out[i]), pitch, _address(src), pitch)
    return out[0] if single else out


def _points(x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike) -> List[Any]:
    arrays = [np.asarray(v) for v in (x, y, z)]
    for a in arrays:
        if a.dtype.kind not in "iub":
            raise TypeError("lattice points are integers, not %s" % a.dtype)
    # 32-bit arguments: wider integers are taken modulo 2**32.
    return np.broadcast_arrays(*(a.astype(np.int64) & 0xFFFFFFFF for a in arrays))


def _point_periods(period: Optional[Sequence[int]], tile: Optional[Sequence[int]],
                   loop: Optional[int]) -> Optional[Tuple[int, int, int]]:
    """The periods of noise() and turbulence(): period=(px, py[, pz]), or tile=(px, py) and
    loop=pz; None without any."""
    if period is not None and (tile is not None or loop is not None):
        raise ValueError("give period, or tile and loop, not both")
    if period is not None:
        return _period_tuple(period)
    if tile is None and loop is None:
        return None
    x, y = _ints("tile", tile, 2) if tile is not None else (0, 0)
    return _period_tuple((x, y, 0 if loop is None else _int("loop", loop)))


def _evaluate(method: str, x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike, seed: int, type: Union[str, int],
              scale: Sequence[int], octaves: int, dtype: Any,
              periods: Optional[Tuple[int, int, int]] = None) -> Any:
    type_code = _noise_type(type)
    seed = _int("seed", seed)
    scale = _ints("scale", scale, 3)
    octaves = _int("octaves", octaves)
    bx, by, bz = _points(x, y, z)
    out = np.empty(bx.shape, dtype=dtype)
    with _component().create("INoise" if periods is None else "INoise2") as obj:
        if periods is not None:
            obj.SetPeriod(*periods)
        obj.Initialize(seed, type_code, 0)
        obj.SetScale(*scale)
        obj.SetOctaves(octaves)
        evaluate = getattr(obj, method)
        flat = out.reshape(-1)
        for i, (px, py, pz) in enumerate(zip(bx.flat, by.flat, bz.flat)):
            flat[i] = evaluate(ctypes.c_int32(int(px)).value, ctypes.c_int32(int(py)).value,
                               ctypes.c_int32(int(pz)).value)
    return out[()] if out.ndim == 0 else out


def noise(x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike, *, seed: int = 1, type: Union[str, int] = "smooth",
          scale: Sequence[int] = (0, 0, 0), period: Optional[Sequence[int]] = None,
          tile: Optional[Sequence[int]] = None, loop: Optional[int] = None) -> Any:
    """Lattice noise at integer points (INoise::Noise), vectorised: x, y, z broadcast together.

    Gives uint32 values, an array of the broadcast shape (a NumPy scalar for three scalars). The
    points are 32-bit lattice coordinates: wider integers are taken modulo 2**32.
    scale      (sx, sy, sz) lattice shifts: cells of 2**s units along each axis
    period     (px, py) or (px, py, pz): the values repeat when x grows by px, y by py, z by pz
               (0: none; else powers of two up to 65536); tile=(px, py) and loop=pz say the same
    """
    return _evaluate("Noise", x, y, z, seed, type, scale, 1, np.uint32, _point_periods(period, tile, loop))


def turbulence(x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike, *, seed: int = 1,
               type: Union[str, int] = "smooth", scale: Sequence[int] = (0, 0, 0), octaves: int = 4,
               period: Optional[Sequence[int]] = None, tile: Optional[Sequence[int]] = None,
               loop: Optional[int] = None) -> Any:
    """The octave sum at integer points (INoise::Turbulence), vectorised as noise(): int32 values.

    With T the centred noise value at the point, (noise >> 1) - 0x3FFFFFFF, the sum of T // k
    (truncated toward zero) for k = 1 to `octaves`: every term uses the same noise value and the
    same `scale`. The sum is signed, around 0. period, tile and loop as for noise(): the noise
    value repeats at the periods.
    """
    return _evaluate("Turbulence", x, y, z, seed, type, scale, octaves, np.int32, _point_periods(period, tile, loop))
