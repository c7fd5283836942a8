// The images of zorvane-render: frames of colour indices, 16-bit grey or 32-bit pixels, and
// palettes.
#pragma once

#include <array>
#include <cstdint>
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
    Image(int w, int h, Pixel fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    Pixel& at(int x, int y) { return pixels[Index(x, y)]; }
    Pixel at(int x, int y) const { return pixels[Index(x, y)]; }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

using IndexImage = Image<std::uint8_t>;
using Grey16Image = Image<std::uint16_t>;
// 32-bit pixels as the component has them: alpha in the top byte, then red, green, blue.
using ArgbImage = Image<std::uint32_t>;

constexpr std::uint32_t Argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t {a} << 24 | std::uint32_t {r} << 16 | std::uint32_t {g} << 8 | b;
}

constexpr std::uint32_t PixelOf(Rgb c, std::uint32_t alpha = 0xFF)
{
    return alpha << 24 | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}
constexpr Rgb RgbOf(std::uint32_t pixel)
{
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)};
}

} // namespace zorvane_render
