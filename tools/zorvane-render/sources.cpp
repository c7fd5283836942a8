/*
 * Produces the pixels a job starts from, either computed one by one from a name and a size or read
 * from a PNG, together with the key image and the 16-bit colour table. Built-in warp pictures are
 * drawn as 32-bit colour first and reduced to the requested pixel type last, while a warp's source
 * file goes straight to the PNG reader for that type. No function keeps state between calls;
 * results are returned by value. A ToolError from reading a PNG is rethrown with the option's name
 * in front, so the user sees which argument to correct.
 */
#include "sources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "palettes.h"
#include "png_file.h"
#include "tool_error.h"

namespace zorvane_render {

IndexImage BaseImage(const std::string& base, Size size)
{
    // A base that is neither of the two names tested below stays at the flat value 128.
    IndexImage image(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            int v = 128;
            // Dividing by height - 1 makes the last row exactly 255: five rows give 0, 63, 127,
            // 191, 255. A single row would divide by zero, so it takes 128.
            if (base == "gradient") v = size.height > 1 ? 255 * y / (size.height - 1) : 128;
            // width + height - 2 is x + y at the bottom right pixel, which therefore gets 255; the
            // minimum of 1 covers a 1 x 1 image.
            if (base == "diagonal") v = (x + y) * 255 / std::max(1, size.width + size.height - 2);
            image.at(x, y) = static_cast<std::uint8_t>(v);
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
// Z has to stay first, because GlyphOf falls back to entry 0 for a letter that has no glyph here.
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

// A plate across the middle of the frame with the letters cut out of it, in bold strokes two
// cells wide so that the texture shows inside them; the plate and its rim take palette colours,
// so the composed frames hold palette colours only.
ArgbImage LogoKey(Size size, const Palette& palette, std::uint32_t keyColor)
{
    const std::string text = size.width >= 55 ? "ZORVANE" : "Z";
    const int cellsPerLetter = 7; // six of the bold glyph, one of gap
    const int cells = static_cast<int>(text.size()) * cellsPerLetter - 1;
    // The text fills about nine tenths of the width in whole pixels per cell. A width of 320 with
    // seven letters gives 48 cells and 288 / 48 = 6, so the text is 288 x 42 with a pad of 12.
    const int scale = std::max(1, size.width * 9 / 10 / cells);
    const int textWidth = cells * scale, textHeight = 7 * scale;
    const int pad = std::max(1, 2 * scale);
    // On a frame 200 high, that text gives a band from row 67 up to, but not including, row 133. A
    // frame lower than the band gives a negative top, which is why the loops clamp to the image.
    const int bandTop = size.height / 2 - textHeight / 2 - pad, bandBottom = bandTop + textHeight + 2 * pad;
    const int textLeft = (size.width - textWidth) / 2, textTop = bandTop + pad;
    const std::uint32_t hole = 0xFF000000u | keyColor;
    const std::uint32_t plate = PixelOf(palette[8]), rim = PixelOf(palette[160]);
    // Starting from the hole colour leaves everything above and below the plate keyed; the loop
    // then paints only the band.
    ArgbImage key(size.width, size.height, hole);
    for (int y = std::max(0, bandTop); y < std::min(size.height, bandBottom); ++y) {
        const bool edge = y == bandTop || y == bandBottom - 1;
        for (int x = 0; x < size.width; ++x) key.at(x, y) = edge ? rim : plate;
        if (y < textTop || y >= textTop + textHeight) continue;
        const int row = (y - textTop) / scale;
        for (int x = std::max(0, textLeft); x < std::min(size.width, textLeft + textWidth); ++x) {
            const int cell = (x - textLeft) / scale;
            const int column = cell % cellsPerLetter;
            if (column == cellsPerLetter - 1) continue; // the gap between letters
            // Each stroke widened by one cell to the right: six columns, the leftmost in bit 5.
            const int glyphRow = GlyphOf(text[static_cast<std::size_t>(cell / cellsPerLetter)]).rows[row];
            // Row 10001 becomes 100010 | 010001 = 110011, which cuts columns 0, 1, 4 and 5. The
            // mask 0x20 >> column reads these six bits from the left.
            const int bold = glyphRow << 1 | glyphRow;
            if (bold & (0x20 >> column)) key.at(x, y) = hole;
        }
    }
    return key;
}

} // namespace

ArgbImage KeyImage(const std::string& key, Size size, const Palette& palette, std::uint32_t keyColor)
{
    if (key == "logo") return LogoKey(size, palette, keyColor);
    ArgbImage image;
    // Only the read is inside the try, so the size error below, which already names --key, does
    // not get the prefix twice.
    try {
        image = ReadPngArgb(key);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--key: ") + e.what(), e.exitCode);
    }
    // The key is not scaled or cropped: both dimensions must equal the frame's.
    if (image.width != size.width || image.height != size.height) {
        throw ToolError("--key " + key + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                            ", but the frames are " + std::to_string(size.width) + "x" + std::to_string(size.height),
                        2);
    }
    return image;
}

namespace {

// Runs `read` and returns its result; a ToolError keeps its exit code and gains the option's name,
// and other exceptions pass through unchanged.
template <class Read>
auto WithSourceName(Read read)
{
    try {
        return read();
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

std::uint32_t Grey(int v) { return Argb(255, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)); }

// An opaque colour of hue `sector` (of 24), saturation and value in 0..255.
std::uint32_t HueColor(int sector, int saturation, int value)
{
    const int region = sector / 4, step = sector % 4; // six regions of four steps
    // p is the lowest channel, q falls and t rises with the step. At step 0, q equals value and t
    // equals p, so neighbouring regions join without a jump. Sector 5 at full saturation and value
    // is region 1, step 1: q = 192, giving red 192, green 255, blue 0.
    const int p = value * (255 - saturation) / 255;
    const int q = value * (255 - saturation * step / 4) / 255;
    const int t = value * (255 - saturation * (4 - step) / 4) / 255;
    int r = value, g = t, b = p;
    switch (region) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
    return Argb(255, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// A wheel of 24 hues in six rings, saturation growing outward, with a white rim, on a
// background of eight blue-to-purple bands crossed by diagonal stripes: fewer than 256
// colours, so a GIF shows it exactly.
std::uint32_t ColorWheelPixel(int x, int y, Size size)
{
    const double pi = 3.14159265358979323846;
    const int side = std::min(size.width, size.height);
    const int radius = std::max(4, side * 2 / 5);
    const int dx = x - size.width / 2, dy = y - size.height / 2;
    const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    if (r < radius) {
        // atan2 plus pi runs from 0 to 2 pi inclusive. A pixel directly left of the centre reaches
        // exactly 24, and the remainder wraps it to sector 0; directly right is sector 12.
        const int sector = static_cast<int>((std::atan2(dy, dx) + pi) / (2 * pi) * 24) % 24;
        const int ring = std::min(5, static_cast<int>(r * 6 / radius));
        // Saturation runs from 80 in the innermost ring to 80 + 35 * 5 = 255 in the outermost, the
        // most a byte holds. Odd rings are darker, so that ring borders stay visible.
        return HueColor(sector, 80 + 35 * ring, (ring & 1) ? 215 : 255);
    }
    if (r < radius + std::max(1, side / 48)) return Grey(250);
    // Eight bands with two stripe shades make 16 background colours; with 24 * 6 wheel colours and
    // the rim, that is at most 161. Changing any of these counts affects the limit of 256.
    const int band = std::min(7, y * 8 / std::max(1, size.height));
    const int cell = std::max(4, side / 12);
    const bool stripe = ((x + y) / cell) & 1;
    const int shade = stripe ? 24 : 0;
    return Argb(255, static_cast<std::uint8_t>(30 + 14 * band + shade), static_cast<std::uint8_t>(20 + shade / 2),
                static_cast<std::uint8_t>(110 - 6 * band + shade));
}

// The grey pictures, as grey colour.
std::uint32_t GreyTestPixel(const std::string& name, int x, int y, Size size)
{
    // The minimum of 4 keeps cell / 2 at 2 or more, so the ring division below cannot be by zero.
    const int cell = std::max(4, std::min(size.width, size.height) / 8);
    if (name == "rings") {
        const int dx = x - size.width / 2, dy = y - size.height / 2;
        const int r = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        // With a shorter side of 256 the cell is 32 and each ring 16 pixels wide: a pixel 20 from
        // the centre is in ring 1 and is light.
        return Grey(((r / (cell / 2)) & 1) ? 230 : 25);
    }
    // Any name other than "rings" ends up here as a checkerboard.
    return Grey((((x / cell) + (y / cell)) & 1) ? 235 : 20);
}

ArgbImage TestPicture(const std::string& name, Size size)
{
    ArgbImage image(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            image.at(x, y) = IsColorTestImage(name) ? ColorWheelPixel(x, y, size) : GreyTestPixel(name, x, y, size);
        }
    }
    return image;
}

// Luminance 0..255; a grey colour keeps its value.
int Luminance(std::uint32_t argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The weights add up to 1000 and the 500 rounds to nearest, so a grey v gives (1000 * v + 500)
    // / 1000 = v. Pure green gives 150. Alpha is ignored.
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

template <class Pixel>
Pixel FromArgb(std::uint32_t argb);
template <>
std::uint8_t FromArgb<std::uint8_t>(std::uint32_t argb)
{
    return static_cast<std::uint8_t>(Luminance(argb));
}
template <>
std::uint16_t FromArgb<std::uint16_t>(std::uint32_t argb)
{
    // 257 maps 0..255 onto the whole 16-bit range, since 255 * 257 = 65535; 128 becomes 32896.
    return static_cast<std::uint16_t>(Luminance(argb) * 257);
}
template <>
std::uint32_t FromArgb<std::uint32_t>(std::uint32_t argb)
{
    return argb;
}

// Only the three specialisations below have a body, so a pixel type needs one here and one of
// FromArgb before WarpSource can use it.
template <class Pixel>
Image<Pixel> ReadPngAs(const std::string& path);
template <>
IndexImage ReadPngAs<std::uint8_t>(const std::string& path)
{
    return ReadPngIndex(path);
}
template <>
Grey16Image ReadPngAs<std::uint16_t>(const std::string& path)
{
    return ReadPngGrey16(path);
}
template <>
ArgbImage ReadPngAs<std::uint32_t>(const std::string& path)
{
    return ReadPngArgb(path);
}

} // namespace

IndexImage ReadSource(const std::string& path)
{
    return WithSourceName([&] { return ReadPngIndex(path); });
}

bool IsColorTestImage(const std::string& name) { return name == "colour-wheel"; }

int WarpBits(const WarpOptions& o)
{
    // Zero means no depth was requested. A source file then decides before the built-in picture
    // does, the same precedence WarpSource uses.
    if (o.bits != 0) return o.bits;
    const Common& c = o.common;
    if (!c.source.empty()) return WithSourceName([&] { return PngBits(c.source); });
    return IsColorTestImage(o.image) ? 32 : 8;
}

template <class Pixel>
Image<Pixel> WarpSource(const WarpOptions& o)
{
    const Common& c = o.common;
    if (!c.source.empty()) return WithSourceName([&] { return ReadPngAs<Pixel>(c.source); });
    ArgbImage picture = TestPicture(o.image, c.size);
    if (sizeof(Pixel) == 4 && !IsColorTestImage(o.image)) {
        // A grey picture in 32-bit pixels takes its colours from the palette, as 8-bit indices
        // are shown through it (the grey palette keeps the greys).
        const Palette palette = PaletteNamed(c.palette);
        // The channels of a grey pixel are equal, so its low byte is the grey value and serves as
        // the index: a light checkerboard cell, 235, becomes palette[235]. The colour wheel skips
        // this step and keeps its own colours.
        for (std::uint32_t& pixel : picture.pixels) pixel = PixelOf(palette[pixel & 0xFF]);
    }
    Image<Pixel> image(picture.width, picture.height);
    std::transform(picture.pixels.begin(), picture.pixels.end(), image.pixels.begin(), FromArgb<Pixel>);
    return image;
}

Grey16Image ReadSource16(const std::string& path)
{
    return WithSourceName([&path] {
        if (PngBits(path) == 16) return ReadPngGrey16(path);
        const IndexImage indices = ReadPngIndex(path);
        Grey16Image values(indices.width, indices.height);
        // Indices are widened without scaling: index 200 stays 200, whereas the warp's 16-bit
        // conversion would make it 51400. This matches the palette-derived table of Table16, where
        // entry i comes from palette colour i.
        std::copy(indices.pixels.begin(), indices.pixels.end(), values.pixels.begin());
        return values;
    });
}

std::vector<std::uint16_t> Table16(const std::string& table16, const Palette& palette)
{
    std::vector<std::uint16_t> table;
    if (table16.empty()) {
        for (const Rgb& c : palette) table.push_back(static_cast<std::uint16_t>(Luminance(Argb(255, c.r, c.g, c.b)) * 257));
    } else if (table16 == "ramp") {
        // The counter must be wider than 16 bits, or it would wrap to 0 before reaching 65536 and
        // the loop would not end.
        for (int i = 0; i < 65536; ++i) table.push_back(static_cast<std::uint16_t>(i));
    } else {
        std::ifstream in(table16);
        if (!in) throw ToolError("--table16 " + table16 + ": cannot read the file", 2);
        std::string word;
        while (in >> word) {
            char* end = nullptr;
            const long value = std::strtol(word.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "12x" leaves `end` on the x
            // and is refused. A number too large for long is clamped to the limits of long and
            // then fails the range test.
            if (*end != '\0' || value < 0 || value > 65535) {
                throw ToolError("--table16 " + table16 + ": '" + word + "' is not a number from 0 to 65535", 2);
            }
            // Tested before adding, so exactly 65536 entries are accepted and the next valid one
            // is refused. A shorter table is returned at the length the file gives.
            if (table.size() == 65536) throw ToolError("--table16 " + table16 + ": more than 65536 entries", 2);
            table.push_back(static_cast<std::uint16_t>(value));
        }
        if (table.empty()) throw ToolError("--table16 " + table16 + ": no entries", 2);
    }
    return table;
}

// The template's body is in this source file, so other files can link only to the pixel types
// instantiated here.
template IndexImage WarpSource<std::uint8_t>(const WarpOptions& o);
template Grey16Image WarpSource<std::uint16_t>(const WarpOptions& o);
template ArgbImage WarpSource<std::uint32_t>(const WarpOptions& o);

} // namespace zorvane_render
