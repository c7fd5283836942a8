// The surfaces of one Render call, the addressing of their rows and the clip rectangle: what
// every renderer of both rendering objects reads the same way.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The distance in bytes between rows of a pitch given in bytes for pixels of type Pixel: the
// pitch is shifted to whole pixels, so a pitch that is not a multiple of the pixel size rounds
// down. A negative pitch rounds its magnitude down (toward zero): rounded toward minus infinity,
// row y would lie y * (a part of a pixel) below the host's row y, and the last rows of the
// surface below its lowest byte.
template <class Pixel>
constexpr std::ptrdiff_t PixelRowBytes(std::int32_t pitchBytes)
{
    static_assert(sizeof(Pixel) == 1 || sizeof(Pixel) == 2 || sizeof(Pixel) == 4, "pixels of 1, 2 or 4 bytes");
    constexpr int shift = sizeof(Pixel) == 1 ? 0 : (sizeof(Pixel) == 2 ? 1 : 2);
    const std::int64_t magnitude = pitchBytes < 0 ? -static_cast<std::int64_t>(pitchBytes) : pitchBytes;
    const std::int64_t rowPixels = magnitude >> shift;
    return static_cast<std::ptrdiff_t>((pitchBytes < 0 ? -rowPixels : rowPixels) * static_cast<std::int64_t>(sizeof(Pixel)));
}

// A clip rectangle inside a width x height target, with left <= right and top <= bottom.
inline bool ClipRectFits(const Rect& rect, std::int32_t width, std::int32_t height)
{
    return rect.left >= 0 && rect.right <= width && rect.top >= 0 && rect.bottom <= height && rect.left <= rect.right &&
           rect.top <= rect.bottom;
}

inline bool ClipIsEmpty(const Rect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// The clip's columns as a span of a row.
inline noise::Span ClipColumns(const Rect& rect) { return {rect.left, rect.right}; }

} // namespace zorvane::render
