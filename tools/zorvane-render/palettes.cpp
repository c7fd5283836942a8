#include "palettes.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "tool_error.h"

namespace zorvane_render {
namespace {

// A gradient runs through its stops: index `at` has colour `color`.
struct Stop {
    int at;
    Rgb color;
};

Palette Gradient(std::initializer_list<Stop> stops)
{
    Palette palette {};
    const std::vector<Stop> s(stops);
    for (int i = 0; i < 256; ++i) {
        std::size_t k = 0;
        while (k + 2 < s.size() && i > s[k + 1].at) ++k;
        const Stop& a = s[k];
        const Stop& b = s[k + 1];
        const int span = b.at - a.at;
        const int t = span > 0 ? std::clamp(i - a.at, 0, span) : 0;
        auto mix = [&](int x, int y) { return static_cast<std::uint8_t>(span > 0 ? x + (y - x) * t / span : x); };
        palette[static_cast<std::size_t>(i)] = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b)};
    }
    return palette;
}

} // namespace

const std::map<std::string, Palette>& BuiltInPalettes()
{
    static const std::map<std::string, Palette> palettes = {
        {"grey", Gradient({{0, {0, 0, 0}}, {255, {255, 255, 255}}})},
        {"fire", Gradient({{0, {0, 0, 0}}, {70, {120, 10, 0}}, {140, {230, 70, 0}}, {200, {255, 190, 30}},
                           {255, {255, 255, 220}}})},
        {"ocean", Gradient({{0, {0, 8, 40}}, {100, {0, 60, 130}}, {170, {20, 150, 190}}, {230, {150, 230, 240}},
                            {255, {255, 255, 255}}})},
        // Dark veins at regular index steps, each fading over twenty indices on either side, so
        // that the noise bends them and no single index step is a visible jump.
        {"marble", Gradient({{0, {240, 236, 228}}, {10, {238, 234, 226}}, {22, {200, 192, 182}}, {32, {72, 64, 62}},
                             {42, {200, 192, 182}}, {54, {238, 234, 226}}, {74, {238, 234, 226}}, {86, {200, 192, 182}},
                             {96, {72, 64, 62}}, {106, {200, 192, 182}}, {118, {238, 234, 226}}, {138, {238, 234, 226}},
                             {150, {200, 192, 182}}, {160, {72, 64, 62}}, {170, {200, 192, 182}}, {182, {238, 234, 226}},
                             {202, {238, 234, 226}}, {214, {200, 192, 182}}, {224, {72, 64, 62}}, {234, {200, 192, 182}},
                             {246, {238, 234, 226}}, {255, {240, 236, 228}}})},
        // Deep blue with four thin bright bands: where the noise crosses one, a caustic line.
        {"water", Gradient({{0, {0, 30, 75}}, {16, {0, 80, 130}}, {35, {30, 150, 190}}, {40, {210, 250, 255}},
                            {45, {30, 150, 190}}, {64, {0, 80, 130}}, {80, {0, 80, 130}}, {99, {30, 150, 190}},
                            {104, {210, 250, 255}}, {109, {30, 150, 190}}, {128, {0, 80, 130}}, {144, {0, 80, 130}},
                            {163, {30, 150, 190}}, {168, {210, 250, 255}}, {173, {30, 150, 190}}, {192, {0, 80, 130}},
                            {208, {0, 80, 130}}, {227, {30, 150, 190}}, {232, {210, 250, 255}}, {237, {30, 150, 190}},
                            {255, {0, 60, 110}}})},
        // Three turns of the colour wheel, so the noise shows as bands.
        {"plasma", Gradient({{0, {13, 8, 135}}, {28, {204, 71, 120}}, {56, {240, 249, 33}}, {85, {13, 8, 135}},
                             {113, {204, 71, 120}}, {141, {240, 249, 33}}, {170, {13, 8, 135}}, {198, {204, 71, 120}},
                             {226, {240, 249, 33}}, {255, {13, 8, 135}}})},
        {"sky", Gradient({{0, {30, 70, 160}}, {110, {90, 140, 210}}, {170, {220, 230, 245}}, {255, {255, 255, 255}}})},
    };
    return palettes;
}

Palette ReadPaletteFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw ToolError("--palette " + path + ": no such palette and no such file", 2);
    Palette palette {};
    int count = 0;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#' || line.rfind("GIMP Palette", 0) == 0 || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0) {
            continue;
        }
        std::istringstream fields(line);
        int r, g, b;
        if (!(fields >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
            throw ToolError("--palette " + path + ": line " + std::to_string(lineNumber) + " is not \"R G B\" (0..255)", 2);
        }
        if (count == 256) throw ToolError("--palette " + path + ": more than 256 colours", 2);
        palette[static_cast<std::size_t>(count++)] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    }
    if (count == 0) throw ToolError("--palette " + path + ": no colours", 2);
    // A shorter palette is stretched over the 256 indices.
    if (count < 256) {
        Palette stretched {};
        for (int i = 0; i < 256; ++i) stretched[static_cast<std::size_t>(i)] = palette[static_cast<std::size_t>(i * count / 256)];
        palette = stretched;
    }
    return palette;
}

Palette PaletteNamed(const std::string& name)
{
    const auto& palettes = BuiltInPalettes();
    const auto found = palettes.find(name);
    return found != palettes.end() ? found->second : ReadPaletteFile(name);
}

} // namespace zorvane_render
