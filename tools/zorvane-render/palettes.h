// Palettes of zorvane-render: the built-in gradients and palette files.
#pragma once

#include <map>
#include <string>

#include "image.h"

namespace zorvane_render {

// The built-in palettes by name, from their definitions (palettes.txt, which the Python package
// and the playground page read too).
const std::map<std::string, Palette>& BuiltInPalettes();

// The palettes of a definition text: one a line, "NAME 0:RRGGBB ... 255:RRGGBB" (stops of a
// gradient, the indices rising); blank lines and lines starting with # are skipped. Another
// form throws, naming its line.
std::map<std::string, Palette> ParsePalettes(const std::string& text);

// The definition texts built into the tool: the palettes, and the defaults of each command
// (defaults.txt: "COMMAND | OPTIONS").
const char* PaletteDefinitions();
const char* DefaultDefinitions();

// A palette file: 256 lines "R G B", or a GIMP palette (.gpl); a shorter one is stretched over
// the 256 indices.
Palette ReadPaletteFile(const std::string& path);

// A built-in palette, or else the palette file of that name.
Palette PaletteNamed(const std::string& name);

} // namespace zorvane_render
