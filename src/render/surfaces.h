// The surfaces of one Render call, the addressing of their rows and the clip rectangle: what
// every renderer of both rendering objects reads the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "noise/scanline.h"
#include "zorvane/zorvane.h"

namespace zorvane::render {

// The host's surfaces as Render received them; pitches as the host gave them.
struct Surfaces {
    std::int32_t frame;
    std::uint8_t* target;
    std::int32_t targetPitch;
    const std::uint8_t* source;
    std::int32_t sourcePitch;
};

// The frame number modulo 65536: only these bits reach the lattice.
constexpr std::int32_t Frame16(std::int32_t frame) { return frame & 0xFFFF; }

// The byte address of row y of a surface whose rows lie `rowBytes` apart (negative: upward).
template <class Byte>
inline Byte* RowAddress(Byte* base, std::int32_t y, std::ptrdiff_t rowBytes)
{
    return base + static_cast<std::ptrdiff_t>(y) * rowBytes;
}

// What a pitch counts. Every surface's pitch counts bytes, except both pitches of a 16-bit colour
// target, which count 16-bit values (pixels).
enum class PitchUnit { Bytes, Pixels };

// A pitch as a signed byte count, before any rounding to whole pixels: what the validation of
// Render measures a surface's extent with. A pitch in pixels of `pixelBytes` bytes each is
// multiplied out (its magnitude may reach 2^32, hence 64 bits).
constexpr std::int64_t PitchBytes(std::int32_t pitch, PitchUnit unit, std::int32_t pixelBytes)
{
    return unit == PitchUnit::Pixels ? static_cast<std::int64_t>(pitch) * pixelBytes : pitch;
}

// The distance in bytes between rows of a surface of `pixelBytes`-byte pixels whose pitch counts
// `unit`: the byte pitch cut to whole pixels, so a byte pitch that is not a multiple of the pixel
// size rounds down. A negative pitch rounds its magnitude down (toward zero): rounded toward minus
// infinity, row y would lie y * (a part of a pixel) below the host's row y, and the last rows of
// the surface below its lowest byte. A pitch in pixels is whole already. pixelBytes is 1 or more.
constexpr std::int64_t PitchRowBytes(std::int32_t pitch, PitchUnit unit, std::int32_t pixelBytes)
{
    const std::int64_t bytes = PitchBytes(pitch, unit, pixelBytes);
    const std::int64_t wholePixels = (bytes < 0 ? -bytes : bytes) / pixelBytes;
    return (bytes < 0 ? -wholePixels : wholePixels) * pixelBytes;
}

// PitchRowBytes for pixels of type Pixel, as the renderers address rows with it.
template <class Pixel, PitchUnit kUnit = PitchUnit::Bytes>
constexpr std::ptrdiff_t PixelRowBytes(std::int32_t pitch)
{
    static_assert(sizeof(Pixel) == 1 || sizeof(Pixel) == 2 || sizeof(Pixel) == 4, "pixels of 1, 2 or 4 bytes");
    return static_cast<std::ptrdiff_t>(PitchRowBytes(pitch, kUnit, static_cast<std::int32_t>(sizeof(Pixel))));
}

// The part of a surface that one call touches: rows `first` to `last` (none when last is below
// first), `rowBytes` apart as RowAddress steps them (the pitch cut to whole pixels, negative:
// upward), each from its start to `bytes` bytes. Measured per call from what its routine reads
// or writes (the clip's rows, or every row of a conversion), not from the declared height.
struct TouchedRows {
    std::int32_t first;
    std::int32_t last;
    std::int64_t rowBytes; // magnitude at most 2 x 2^31 (a 16-bit pitch in values, doubled)
    std::int64_t bytes;    // 0 .. 4 x 2^31
};

namespace detail {

// base + offset, computed without wrapping; false when it leaves the address space.
inline bool OffsetAddress(std::uint64_t base, std::int64_t offset, std::uint64_t* address)
{
    constexpr std::uint64_t kTop = UINTPTR_MAX;
    if (offset < 0) {
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
        if (back > base) return false;
        *address = base - back;
    } else {
        if (static_cast<std::uint64_t>(offset) > kTop - base) return false;
        *address = base + static_cast<std::uint64_t>(offset);
    }
    return true;
}

} // namespace detail

// Whether the touched rows of the surface at `base` lie inside the address space: the first and
// the last byte of the first and of the last row are computed without wrapping (every row in
// between lies between them), and each offset the renderers form as a ptrdiff_t, a row's from
// the base and a byte's within its row, fits one. A 32-bit process checks with this what a
// 64-bit one has room for; a surface that wraps past either end is refused in both.
inline bool RowsFit(const void* base, const TouchedRows& rows)
{
    if (rows.last < rows.first || rows.bytes <= 0) return true; // nothing touched
    if (rows.bytes - 1 > PTRDIFF_MAX) return false;
    const std::uint64_t start = reinterpret_cast<std::uintptr_t>(base);
    for (const std::int32_t row : {rows.first, rows.last}) {
        const std::int64_t offset = static_cast<std::int64_t>(row) * rows.rowBytes; // |.| < 2^63
        if (offset > PTRDIFF_MAX || offset < -PTRDIFF_MAX) return false;
        std::uint64_t rowStart = 0, rowEnd = 0;
        if (!detail::OffsetAddress(start, offset, &rowStart)) return false;
        if (!detail::OffsetAddress(rowStart, rows.bytes - 1, &rowEnd)) return false;
    }
    return true;
}

// A clip rectangle inside a width x height target, with left <= right and top <= bottom.
inline bool ClipRectFits(const Rect& rect, std::int32_t width, std::int32_t height)
{
    return rect.left >= 0 && rect.right <= width && rect.top >= 0 && rect.bottom <= height && rect.left <= rect.right &&
           rect.top <= rect.bottom;
}

inline bool ClipIsEmpty(const Rect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// The clip's columns as a span of a row.
inline noise::ColumnRange ClipColumns(const Rect& rect) { return {rect.left, rect.right}; }

} // namespace zorvane::render
