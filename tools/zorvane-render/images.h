// Image files for zorvane-render: indexed PNG frames and contact sheets, animated GIFs, and
// 8-bit index images read from PNG files.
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

// The frames of one animation, all of one size and depth.
template <class Pixel>
using Frames = std::vector<Image<Pixel>>;

// A rendered animation at the depth its job asked for: one alternative per depth the tool
// renders (8-bit index frames so far), so the output stage dispatches on the kind of frame.
using Animation = std::variant<Frames<std::uint8_t>>;

// A failure the user can act on; the message names the file or option and the reason.
struct ToolError : std::runtime_error {
    ToolError(const std::string& message, int code) : std::runtime_error(message), exitCode(code) {}
    int exitCode;
};

// Writers, one overload per kind of frame; the output stage picks them by the frame type.
void WritePng(const std::string& path, const IndexImage& image, const Palette& palette);
void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette, int delayCentiseconds);
// Reads a PNG as colour indices: a palette image keeps its indices, any other is turned into
// luminance 0..255.
IndexImage ReadPngIndex(const std::string& path);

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
