#include "sources.h"

#include <algorithm>
#include <cmath>

namespace zorvane_render {

IndexImage BaseImage(const std::string& base, Size size)
{
    IndexImage image(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            int v = 128;
            if (base == "gradient") v = size.height > 1 ? 255 * y / (size.height - 1) : 128;
            if (base == "diagonal") v = (x + y) * 255 / std::max(1, size.width + size.height - 2);
            image.at(x, y) = static_cast<std::uint8_t>(v);
        }
    }
    return image;
}

IndexImage TestImage(const std::string& name, Size size)
{
    IndexImage image(size.width, size.height);
    const int cell = std::max(4, std::min(size.width, size.height) / 8);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            if (name == "rings") {
                const int dx = x - size.width / 2, dy = y - size.height / 2;
                const int r = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                image.at(x, y) = static_cast<std::uint8_t>(((r / (cell / 2)) & 1) ? 230 : 25);
            } else {
                image.at(x, y) = static_cast<std::uint8_t>((((x / cell) + (y / cell)) & 1) ? 235 : 20);
            }
        }
    }
    return image;
}

namespace {

// Glyphs of 5 x 7 cells, a row per byte, the leftmost cell in bit 4.
struct Glyph {
    char letter;
    std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
};

const Glyph& GlyphOf(char letter)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.letter == letter) return glyph;
    }
    return kGlyphs[0];
}

// A plate across the middle of the frame with the letters cut out of it; the plate and its rim
// take palette colours, so the composed frames hold palette colours only.
ColorImage LogoKey(Size size, const Palette& palette, std::uint32_t keyColor)
{
    const std::string text = size.width >= 45 ? "ZORVANE" : "Z";
    const int cells = static_cast<int>(text.size()) * 6 - 1;
    const int scale = std::max(1, size.width * 17 / 20 / cells);
    const int textWidth = cells * scale, textHeight = 7 * scale;
    const int pad = std::max(1, 2 * scale);
    // Below the middle, where the flames are bright.
    const int bandTop = size.height * 3 / 5 - textHeight / 2 - pad, bandBottom = bandTop + textHeight + 2 * pad;
    const int textLeft = (size.width - textWidth) / 2, textTop = bandTop + pad;
    const std::uint32_t hole = 0xFF000000u | keyColor;
    const std::uint32_t plate = PixelOf(palette[8]), rim = PixelOf(palette[160]);
    ColorImage key(size.width, size.height, hole);
    for (int y = std::max(0, bandTop); y < std::min(size.height, bandBottom); ++y) {
        const bool edge = y == bandTop || y == bandBottom - 1;
        for (int x = 0; x < size.width; ++x) key.at(x, y) = edge ? rim : plate;
        if (y < textTop || y >= textTop + textHeight) continue;
        const int row = (y - textTop) / scale;
        for (int x = std::max(0, textLeft); x < std::min(size.width, textLeft + textWidth); ++x) {
            const int cell = (x - textLeft) / scale;
            const int column = cell % 6;
            if (column == 5) continue; // the gap between letters
            if (GlyphOf(text[static_cast<std::size_t>(cell / 6)]).rows[row] & (0x10 >> column)) key.at(x, y) = hole;
        }
    }
    return key;
}

} // namespace

ColorImage KeyImage(const std::string& key, Size size, const Palette& palette, std::uint32_t keyColor)
{
    if (key == "logo") return LogoKey(size, palette, keyColor);
    ColorImage image;
    try {
        image = ReadPngColor(key);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--key: ") + e.what(), e.exitCode);
    }
    if (image.width != size.width || image.height != size.height) {
        throw ToolError("--key " + key + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                            ", but the frames are " + std::to_string(size.width) + "x" + std::to_string(size.height),
                        2);
    }
    return image;
}

IndexImage ReadSource(const std::string& path)
{
    try {
        return ReadPngIndex(path);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

} // namespace zorvane_render
