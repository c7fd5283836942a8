// The images a job renders from: generated bases and test pictures, or a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images.h"
#include "options.h"

namespace zorvane_render {

// The colour command's generated source: "flat", "gradient" (top to bottom) or "diagonal".
IndexImage BaseImage(const std::string& base, Size size);

// The warp command's built-in picture: "checkerboard" or "rings".
IndexImage TestImage(const std::string& name, Size size);

// --source PATH as colour indices.
IndexImage ReadSource(const std::string& path);

// --source PATH as 16-bit values (a 16-bit greyscale PNG as it is, any other as its indices).
Grey16Image ReadSource16(const std::string& path);

// The 16-bit colour table of --table16: "ramp" (65536 entries, entry i is i), a file of up to
// 65536 numbers 0..65535, or, when empty, the luminance of the palette's 256 colours scaled to
// 16 bits.
std::vector<std::uint16_t> Table16(const std::string& table16, const Palette& palette);

} // namespace zorvane_render
