"""Zorvane from Python: animated-noise textures as NumPy arrays.

Plain ctypes over the component library (libzorvane.so, or zorvane.dll on Windows): each call
creates a texture object through DllGetClassObject, sets it up, renders and releases it.

    import zorvane
    frames = zorvane.color(size=(256, 256), frames=range(48), seed=1, octaves=4)   # (48, 256, 256) uint8
    haze = zorvane.warp(image, frames=range(24), amplitude=(4, 4))                 # image: (h, w) uint8
    values = zorvane.noise(x, y, z, seed=7)                                        # any broadcastable ints
    sums = zorvane.turbulence(x, y, z, seed=7, octaves=4)                          # the octave sums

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
from typing import Any, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _abi
from ._component import Rect as _Rect, ZorvaneError, component as _component

__all__ = ["color", "warp", "noise", "turbulence", "ZorvaneError", "module_path", "NOISE_TYPES"]
__version__ = "0.1.0"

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


def _octaves(type_code: int, octaves: Optional[int]) -> int:
    # Several octaves are for the octave types; single-octave types take one unless asked.
    if octaves is None:
        return 4 if type_code & 0x10 else 1
    return _int("octaves", octaves)


def _frame_list(frames: Frames) -> Tuple[List[int], bool]:
    if isinstance(frames, (int, np.integer)):
        return [_int("frames", frames)], True
    return [_int("frames", f) for f in frames], False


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


def color(size: Sequence[int] = (256, 256), frames: Frames = range(48), *, seed: int = 1,
          type: Union[str, int] = "smooth-octaves", octaves: Optional[int] = None, amplitude: int = 8,
          offset: int = 0, drift: Sequence[int] = (0, 0), scale: Sequence[int] = (5, 5, 3),
          source: Union[int, npt.ArrayLike] = 128, bits: int = 8,
          clip: Optional[Sequence[int]] = None, color_table: Optional[npt.ArrayLike] = None,
          key_image: Optional[npt.ArrayLike] = None, key_color: int = 0,
          alpha_mode: int = 0) -> npt.NDArray[Any]:
    """Frames of colour-index noise: each pixel is its source value + noise + offset, clamped.

    size       (width, height) of the target; ignored when `source` is an array (its shape rules)
    frames     a frame number (gives one (height, width) image) or an iterable of them (a stack)
    type       "linear", "smooth", "linear-octaves", "smooth-octaves" or the code 1, 2, 17, 18
    octaves    octave count (default 4 for the octave types, 1 for the others)
    amplitude  noise amplitude in bits, 0 to 32; 0 converts the source without noise
    scale      lattice shifts (sx, sy, sz): cells of 2**s pixels or frames
    source     an array of source values (uint8; uint16 for 16-bit targets) or one value for all;
               every value must be an integer of that type (0 to 255, or 0 to 65535)
    bits       target bits per pixel, passed to the component (8 gives uint8 indices; 16 and 32
               give uint16 and uint32 pixels looked up in `color_table`)
    clip       (left, top, right, bottom): only these pixels are rendered; the rest stay 0
    color_table  16-bit entries (uint16) for 16-bit targets, 32-bit pixels (uint32, alpha in the
               top byte) for 32-bit ones
    key_image  a (height, width) uint32 image for keyed 32-bit rendering, with `key_color`
    alpha_mode the alpha of the 32-bit pixels (the component's SetAlphaMode)
    """
    type_code = _noise_type(type)
    frame_numbers, single = _frame_list(frames)
    seed = _int("seed", seed)
    amplitude = _int("amplitude", amplitude)
    offset = _int("offset", offset)
    drift = _ints("drift", drift, 2)
    scale = _ints("scale", scale, 3)
    bits = _int("bits", bits)
    octave_count = _octaves(type_code, octaves)
    clip = None if clip is None else _ints("clip", clip, 4)
    key_color = _int("key_color", key_color, _UINT32)
    alpha_mode = _int("alpha_mode", alpha_mode)
    values16 = bits == 16
    source_type = np.uint16 if values16 else np.uint8
    if np.isscalar(source):
        width, height = _ints("size", size, 2)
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
    with _component().create("INoiseColor") as obj:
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
        if src is None:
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
    return out[0] if single else out


_WARP_BITS = {np.dtype(np.uint8): 8, np.dtype(np.uint16): 16, np.dtype(np.uint32): 32}


def warp(image: npt.ArrayLike, frames: Frames = range(48), *, seed: int = 1, type: Union[str, int] = "smooth-octaves",
         octaves: Optional[int] = None, amplitude: Sequence[int] = (4, 4), offset: Sequence[int] = (0, 0),
         drift: Sequence[int] = (0, 1, 0, 1), scale: Sequence[int] = (5, 5, 3, 5, 5, 3),
         clip: Optional[Sequence[int]] = None, bits: Optional[int] = None) -> npt.NDArray[Any]:
    """Frames of `image` displaced by two noise fields, one for x and one for y.

    image      a (height, width) array: uint8, uint16 or uint32 pixels (8, 16 or 32 bits)
    frames     a frame number (one image) or an iterable of them (a stack)
    amplitude  (ax, ay) displacement amplitudes in bits, 0 to 32
    offset     (ox, oy) added to the displaced position
    drift      (d0, d1, d2, d3): per-frame movement of the x noise (d0, d1) and the y noise (d2, d3)
    scale      (s0, s1, s2, s3, s4, s5): lattice shifts of the x noise and of the y noise
    bits       bits per pixel, passed to the component (default: from the image's dtype)
    """
    type_code = _noise_type(type)
    frame_numbers, single = _frame_list(frames)
    seed = _int("seed", seed)
    amplitude = _ints("amplitude", amplitude, 2)
    offset = _ints("offset", offset, 2)
    drift = _ints("drift", drift, 4)
    scale = _ints("scale", scale, 6)
    octave_count = _octaves(type_code, octaves)
    clip = None if clip is None else _ints("clip", clip, 4)
    src = np.asarray(image)
    if src.ndim != 2:
        raise ValueError("image must be a 2-D array (height, width)")
    if src.dtype not in _WARP_BITS:
        raise TypeError("image must hold uint8, uint16 or uint32 pixels, not %s" % src.dtype)
    src = np.ascontiguousarray(src)
    bits = _WARP_BITS[src.dtype] if bits is None else _int("bits", bits)
    height, width = (_int("image's height", src.shape[0]), _int("image's width", src.shape[1]))
    with _component().create("INoiseWarp") as obj:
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


def _evaluate(method: str, x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike, seed: int, type: Union[str, int],
              scale: Sequence[int], octaves: int, dtype: Any) -> Any:
    type_code = _noise_type(type)
    seed = _int("seed", seed)
    scale = _ints("scale", scale, 3)
    octaves = _int("octaves", octaves)
    bx, by, bz = _points(x, y, z)
    out = np.empty(bx.shape, dtype=dtype)
    with _component().create("INoise") as obj:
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
          scale: Sequence[int] = (0, 0, 0)) -> Any:
    """Lattice noise at integer points (INoise::Noise), vectorised: x, y, z broadcast together.

    Gives uint32 values, an array of the broadcast shape (a NumPy scalar for three scalars). The
    points are 32-bit lattice coordinates: wider integers are taken modulo 2**32.
    scale      (sx, sy, sz) lattice shifts: cells of 2**s units along each axis
    """
    return _evaluate("Noise", x, y, z, seed, type, scale, 1, np.uint32)


def turbulence(x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike, *, seed: int = 1,
               type: Union[str, int] = "smooth", scale: Sequence[int] = (0, 0, 0), octaves: int = 4) -> Any:
    """The octave sum at integer points (INoise::Turbulence), vectorised as noise(): int32 values.

    Term k (1 to `octaves`) is centred lattice noise with cells 2**(octaves + 1 - k) times those of
    `scale`, divided by k (truncating); the sum is signed, around 0.
    """
    return _evaluate("Turbulence", x, y, z, seed, type, scale, octaves, np.int32)
