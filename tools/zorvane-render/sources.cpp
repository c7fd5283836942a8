#include "sources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace zorvane_render {

IndexImage BaseImage(const std::string& base, Size size)
{
    IndexImage image(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            int v = 128;
            if (base == "gradient") v = size.height > 1 ? 255 * y / (size.height - 1) : 128;
            if (base == "diagonal") v = (x + y) * 255 / std::max(1, size.width + size.height - 2);
            image.at(x, y) = static_cast<std::uint8_t>(v);
        }
    }
    return image;
}

IndexImage TestImage(const std::string& name, Size size)
{
    IndexImage image(size.width, size.height);
    const int cell = std::max(4, std::min(size.width, size.height) / 8);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            if (name == "rings") {
                const int dx = x - size.width / 2, dy = y - size.height / 2;
                const int r = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                image.at(x, y) = static_cast<std::uint8_t>(((r / (cell / 2)) & 1) ? 230 : 25);
            } else {
                image.at(x, y) = static_cast<std::uint8_t>((((x / cell) + (y / cell)) & 1) ? 235 : 20);
            }
        }
    }
    return image;
}

Grey16Image ReadSource16(const std::string& path)
{
    try {
        return ReadPngGrey16(path);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

std::vector<std::uint16_t> Table16(const std::string& table16, const Palette& palette)
{
    std::vector<std::uint16_t> table;
    if (table16.empty()) {
        for (const Rgb& c : palette) {
            const int luminance = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
            table.push_back(static_cast<std::uint16_t>(luminance * 257));
        }
    } else if (table16 == "ramp") {
        for (int i = 0; i < 65536; ++i) table.push_back(static_cast<std::uint16_t>(i));
    } else {
        std::ifstream in(table16);
        if (!in) throw ToolError("--table16 " + table16 + ": cannot read the file", 1);
        std::string word;
        while (in >> word) {
            char* end = nullptr;
            const long value = std::strtol(word.c_str(), &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) {
                throw ToolError("--table16 " + table16 + ": '" + word + "' is not a number from 0 to 65535", 1);
            }
            if (table.size() == 65536) throw ToolError("--table16 " + table16 + ": more than 65536 entries", 1);
            table.push_back(static_cast<std::uint16_t>(value));
        }
        if (table.empty()) throw ToolError("--table16 " + table16 + ": no entries", 1);
    }
    return table;
}

IndexImage ReadSource(const std::string& path)
{
    try {
        return ReadPngIndex(path);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

} // namespace zorvane_render
