#include "sources.h"

#include <algorithm>
#include <cmath>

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

IndexImage ReadSource(const std::string& path)
{
    try {
        return ReadPngIndex(path);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

} // namespace zorvane_render
