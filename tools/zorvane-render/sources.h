// The images a job renders from: generated bases and test pictures, or a PNG file, at the depth
// the job renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "options.h"

namespace zorvane_render {

// The colour command's generated source: "flat", "gradient" (top to bottom) or "diagonal".
IndexImage BaseImage(const std::string& base, Size size);

// The key image of --key for frames of `size`: "logo" draws a stencilled logo plate in colours
// of `palette` with its letters and its surroundings in `keyColor`; any other name is a PNG
// file of that size.
ArgbImage KeyImage(const std::string& key, Size size, const Palette& palette, std::uint32_t keyColor);

// --source PATH as colour indices.
IndexImage ReadSource(const std::string& path);

// --source PATH as the 16-bit values of a colour job: a 16-bit greyscale PNG as it is, any other
// as its colour indices.
Grey16Image ReadSource16(const std::string& path);

// The 16-bit colour table of --table16: "ramp" (65536 entries, entry i is i), a file of up to
// 65536 numbers 0..65535, or, when empty, the luminance of the palette's 256 colours scaled to
// 16 bits.
std::vector<std::uint16_t> Table16(const std::string& table16, const Palette& palette);

// The warp command's built-in pictures: "checkerboard" and "rings" are grey, "colour-wheel"
// is a wheel of colours on a striped background.
bool IsColorTestImage(const std::string& name);

// The depth the warp renders at: --bits, or else the source's own (the --source file's, or the
// built-in picture's: 32 for a colour one, 8 for a grey one).
int WarpBits(const WarpOptions& o);

// The warp's source (--source, or the built-in picture of --image and --size) with pixels of
// `Pixel`'s size. A source of another depth is converted: grey to colour as grey colour, colour
// to grey as its luminance, 8 to 16 bits scaled to the full 16-bit range.
template <class Pixel>
Image<Pixel> WarpSource(const WarpOptions& o);

} // namespace zorvane_render
