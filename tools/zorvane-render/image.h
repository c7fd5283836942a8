// The images of zorvane-render: frames of colour indices, 16-bit grey or 32-bit pixels, the
// animations they make up, and palettes.
#pragma once

#include <array>
#include <cstdint>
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

} // namespace zorvane_render
