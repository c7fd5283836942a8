// The palette of a GIF written from 32-bit frames: their own colours when they have at most
// 256, otherwise 256 colours chosen by median cut over how often each colour occurs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "image.h"

namespace zorvane_render {

struct ColorReduction {
    Palette palette {};
    int transparent = -1;  // the index of pixels whose alpha is below 128, or -1 when none is
    bool exact = true;     // every opaque colour has an entry of its own, and no alpha is partial
    std::size_t colours = 0; // distinct colours of the opaque pixels
    int used = 0;            // palette entries used, the transparent one included
    std::unordered_map<std::uint32_t, std::uint8_t> index; // 0xRRGGBB -> palette index

    std::uint8_t IndexOf(std::uint32_t argb) const
    {
        if ((argb >> 24) < 128) return static_cast<std::uint8_t>(transparent);
        return index.at(argb & 0xFFFFFF);
    }
};

// How often each opaque colour occurs in the frames added so far, and whether any pixel is
// transparent or partly so: all a reduction needs, so the frames need not be kept.
struct ColorCounts {
    std::unordered_map<std::uint32_t, std::uint64_t> counts; // 0xRRGGBB -> pixels
    bool anyTransparent = false; // alpha below 128
    bool partialAlpha = false;   // alpha other than 0 and 255

    void Add(const ArgbImage& frame);
};

// At most `maxColors` entries for the opaque colours (and one more for transparency).
ColorReduction ReduceColors(const ColorCounts& counted, int maxColors = 256);

} // namespace zorvane_render
