// Palettes of zorvane-render: the built-in gradients and palette files.
#pragma once

#include <map>
#include <string>

#include "image.h"

namespace zorvane_render {

// The built-in palettes by name.
const std::map<std::string, Palette>& BuiltInPalettes();

// A palette file: 256 lines "R G B", or a GIMP palette (.gpl); a shorter one is stretched over
// the 256 indices.
Palette ReadPaletteFile(const std::string& path);

// A built-in palette, or else the palette file of that name.
Palette PaletteNamed(const std::string& name);

} // namespace zorvane_render
