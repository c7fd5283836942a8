#include "output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gif_file.h"
#include "png_file.h"
#include "tool_error.h"

namespace zorvane_render {

void MakeDirectories(const std::string& dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            throw ToolError("cannot write " + dir + ": " + std::strerror(errno), 1);
        }
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ToolError("cannot write " + dir + ": not a directory", 1);
}

namespace {

// The gutter of a contact sheet: index 0, or opaque black.
template <class Pixel>
constexpr Pixel GutterPixel()
{
    return sizeof(Pixel) == 4 ? static_cast<Pixel>(0xFF000000u) : Pixel(0);
}

// A grid of `cols` x `rows` frames spread evenly over the animation, with a 2-pixel gutter.
template <class Pixel>
Image<Pixel> ContactSheet(const Frames<Pixel>& frames, int cols, int rows)
{
    const int gutter = 2;
    const int w = frames[0].width, h = frames[0].height;
    Image<Pixel> sheet(cols * w + (cols + 1) * gutter, rows * h + (rows + 1) * gutter, GutterPixel<Pixel>());
    const int cells = cols * rows;
    for (int cell = 0; cell < cells; ++cell) {
        const std::size_t index = static_cast<std::size_t>(cell) * frames.size() / static_cast<std::size_t>(cells);
        const Image<Pixel>& frame = frames[index];
        const int ox = gutter + (cell % cols) * (w + gutter), oy = gutter + (cell / cols) * (h + gutter);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) sheet.at(ox + x, oy + y) = frame.at(x, y);
        }
    }
    return sheet;
}

// What a GIF shows of a frame, as a 32-bit pixel: an index through the palette, a 16-bit value's
// top byte through it, a 32-bit pixel as it is.
std::uint32_t ShownPixel(std::uint8_t index, const Palette& palette) { return PixelOf(palette[index]); }
std::uint32_t ShownPixel(std::uint16_t value, const Palette& palette) { return PixelOf(palette[value >> 8]); }
std::uint32_t ShownPixel(std::uint32_t pixel, const Palette&) { return pixel; }

// a * (den - num) / den + b * num / den in each of the four bytes, rounded.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int num, int den)
{
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        mixed |= static_cast<std::uint32_t>((x * (den - num) + y * num + den / 2) / den) << shift;
    }
    return mixed;
}

// The cross-fade of a looping GIF of `shown` frames out of frames.size() rendered: GIF frame i
// (i below the fade's length n) is rendered frame shown + i, the continuation past the last shown
// frame, faded into frame i by i / n. GIF frame 0 is thus the frame that follows the last one,
// and frame n the rendered frame n itself. The blends, for GIF frames 1 to n - 1:
template <class Pixel>
std::vector<ArgbImage> LoopFade(const Frames<Pixel>& frames, std::size_t shown, const Palette& palette)
{
    const std::size_t n = frames.size() - shown;
    std::vector<ArgbImage> fades;
    for (std::size_t i = 1; i < n; ++i) {
        const Image<Pixel>& from = frames[shown + i];
        const Image<Pixel>& to = frames[i];
        ArgbImage fade(from.width, from.height);
        for (std::size_t p = 0; p < fade.pixels.size(); ++p) {
            fade.pixels[p] = Mix(ShownPixel(from.pixels[p], palette), ShownPixel(to.pixels[p], palette),
                                 static_cast<int>(i), static_cast<int>(n));
        }
        fades.push_back(std::move(fade));
    }
    return fades;
}

// The choice of file is the same for every kind of frame; WritePng and WriteGif are overloaded
// on the frame type.
template <class Pixel>
void WriteAnimation(const std::string& out, const Frames<Pixel>& frames, const Palette& palette, int delay, GifColors,
                    const std::vector<ArgbImage>& fades)
{
    WriteGif(out, frames, palette, delay, fades);
}

void WriteAnimation(const std::string& out, const Frames<std::uint32_t>& frames, const Palette& palette, int delay,
                    GifColors gifColors, const std::vector<ArgbImage>& fades)
{
    if (gifColors == GifColors::kPalette) {
        WritePaletteGif(out, frames, palette, delay, fades);
    } else {
        WriteGif(out, frames, palette, delay, fades);
    }
}

template <class Pixel>
void WriteFrames(const Common& c, const Frames<Pixel>& frames, const Palette& palette, GifColors gifColors)
{
    const std::string& out = c.output;
    struct stat st {};
    const bool isDir = EndsWith(out, "/") || (::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (isDir) {
        const std::string dir = EndsWith(out, "/") ? out.substr(0, out.size() - 1) : out;
        MakeDirectories(dir);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%04zu.png", i);
            WritePng(dir + name, frames[i], palette);
        }
    } else if (EndsWith(out, ".gif")) {
        const int delay = std::max(1, 100 / c.fps);
        const std::size_t shown = static_cast<std::size_t>(c.frames);
        if (frames.size() == shown) {
            WriteAnimation(out, frames, palette, delay, gifColors, {});
        } else {
            const std::vector<ArgbImage> fades = LoopFade(frames, shown, palette);
            Frames<Pixel> exact(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(shown));
            exact[0] = frames[shown];
            WriteAnimation(out, exact, palette, delay, gifColors, fades);
        }
    } else if (EndsWith(out, ".png")) {
        if (c.sheet.empty()) {
            WritePng(out, frames[0], palette);
        } else {
            int cols = 0, rows = 0;
            ParseSheet(c.sheet, &cols, &rows);
            WritePng(out, ContactSheet(frames, cols, rows), palette);
        }
    } else {
        throw ToolError("-o " + out + ": the output must end in .gif or .png, or be a directory", 2);
    }
}

} // namespace

void WriteOutput(const Common& c, const Animation& frames, const Palette& palette, GifColors gifColors)
{
    std::visit([&](const auto& list) { WriteFrames(c, list, palette, gifColors); }, frames);
}

} // namespace zorvane_render
