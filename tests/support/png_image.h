// PNG files for the tests that look at what the tool wrote: one reader that keeps every row as
// the file stores it (and the palette), and one writer of packed rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::test {

struct PngImage {
    bool ok = false; // false: no such file, or not a PNG libpng reads
    int width = 0, height = 0;
    int depth = 0;      // bits per sample
    int colorType = -1; // PNG_COLOR_TYPE_...
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> bytes;   // the rows top to bottom, packed, as stored
    std::vector<std::uint8_t> palette; // RGB triples of a palette image
};

PngImage ReadPngImage(const std::string& path);

// Writes rows of `bytes` (packed, top to bottom) as a PNG of the given depth and colour type;
// false when the file cannot be written.
bool WritePngImage(const std::string& path, int width, int height, int depth, int colorType,
                   const std::vector<std::uint8_t>& bytes);

} // namespace zorvane::test
