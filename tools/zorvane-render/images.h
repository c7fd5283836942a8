// Image files for zorvane-render: PNG frames and contact sheets (indexed, 16-bit grey or RGBA),
// animated GIFs, and source images read from PNG files at the depth a job renders.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zorvane_render {

struct Rgb {
    std::uint8_t r, g, b;
};
using Palette = std::array<Rgb, 256>;

// One frame of `Pixel` values, rows top to bottom without padding. The tool renders 8-bit colour
// indices (IndexImage); wider targets use the same type with a wider Pixel.
template <class Pixel>
struct Image {
    static constexpr int kBits = 8 * static_cast<int>(sizeof(Pixel));

    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels; // width * height

    Image() = default;
    Image(int w, int h, Pixel fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

using IndexImage = Image<std::uint8_t>;
using Grey16Image = Image<std::uint16_t>;
// 32-bit pixels as the component has them: alpha in the top byte, then red, green, blue.
using ArgbImage = Image<std::uint32_t>;

constexpr std::uint32_t Argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t {a} << 24 | std::uint32_t {r} << 16 | std::uint32_t {g} << 8 | b;
}

// The frames of one animation, all of one size and depth.
template <class Pixel>
using Frames = std::vector<Image<Pixel>>;

constexpr std::uint32_t PixelOf(Rgb c, std::uint32_t alpha = 0xFF)
{
    return alpha << 24 | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}
constexpr Rgb RgbOf(std::uint32_t pixel)
{
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)};
}

// A rendered animation at the depth its job asked for: one alternative per depth the tool
// renders, so the output stage dispatches on the kind of frame.
using Animation = std::variant<Frames<std::uint8_t>, Frames<std::uint16_t>, Frames<std::uint32_t>>;

// A failure the user can act on; the message names the file or option and the reason.
struct ToolError : std::runtime_error {
    ToolError(const std::string& message, int code) : std::runtime_error(message), exitCode(code) {}
    int exitCode;
};

// Writers, one overload per kind of frame; the output stage picks them by the frame type.
// Index frames are coloured by `palette`; 16-bit frames are written as 16-bit grey PNGs, and in
// a GIF their top byte is coloured by `palette`; 32-bit frames are written as RGBA PNGs, and as
// GIFs with a palette of their own colours (reduced to 256 when they have more; a pixel of
// alpha below 128 is the GIF's transparent colour).
void WritePng(const std::string& path, const IndexImage& image, const Palette& palette);
void WritePng(const std::string& path, const Grey16Image& image, const Palette& palette);
void WritePng(const std::string& path, const ArgbImage& image, const Palette& palette);
//
// `fades`, when not empty, replaces frames 1 to fades.size() of a GIF: the blended colour frames
// of a loop's cross-fade (whose frame 0 is a rendered frame), written with colour tables of their
// own (their colours, reduced to 256 when they have more); every other frame keeps its exact colours.
void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});
void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});
void WriteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});

// The bits per pixel of a PNG's own pixels as this tool reads them: 8 for palette images and
// grey of up to 8 bits, 16 for 16-bit grey, 32 for colour and for anything with alpha.
int PngBits(const std::string& path);
// 32-bit frames as a GIF of `palette` itself: every pixel's colour must be one of the palette's
// (alpha is not kept), else a usage error naming the first pixel that is not.
void WritePaletteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette,
                     int delayCentiseconds, const std::vector<ArgbImage>& fades = {});
// Reads a PNG as colour indices: a palette image keeps its indices, any other is turned into
// luminance 0..255.
IndexImage ReadPngIndex(const std::string& path);
// Reads a PNG as 16-bit grey: 16-bit grey keeps its values, any other is turned into
// luminance scaled to 0..65535.
Grey16Image ReadPngGrey16(const std::string& path);
// Reads a PNG as 32-bit pixels: colour and alpha kept (opaque without alpha), 16-bit
// channels cut to their top byte.
ArgbImage ReadPngArgb(const std::string& path);

// Writes through a temporary file in the same directory, renamed into place on success, so a
// failure never leaves a partial file behind.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    const std::string& temporary() const { return temp_; }
    void Commit();

private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

} // namespace zorvane_render
