// The images a job renders from: generated bases and test pictures, or a PNG file.
#pragma once

#include <string>

#include "images.h"
#include "options.h"

namespace zorvane_render {

// The colour command's generated source: "flat", "gradient" (top to bottom) or "diagonal".
IndexImage BaseImage(const std::string& base, Size size);

// The warp command's built-in picture: "checkerboard" or "rings".
IndexImage TestImage(const std::string& name, Size size);

// --source PATH as colour indices.
IndexImage ReadSource(const std::string& path);

} // namespace zorvane_render
