/*
 * Turns palette text into tables of 256 colours, from two kinds of source. Definition lines are
 * parsed into gradient stops and blended into full tables, and the built-in set is made this way
 * once and then shared. A palette file instead lists its colours outright and is stretched when it
 * has fewer than 256. A lookup by name tries the built-in set first and falls back to reading a
 * file. Malformed input ends in a ToolError: exit code 1 for definitions, 2 for a palette file.
 */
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

// Needs at least two stops with rising indices from 0 to 255, which ParsePalettes checks before
// calling.
Palette Gradient(const std::vector<Stop>& s)
{
    Palette palette {};
    for (int i = 0; i < 256; ++i) {
        // Finds the segment holding i; the bound k + 2 keeps s[k + 1] valid. An index equal to a
        // stop stays in the segment that ends there and gets that stop's exact colour.
        std::size_t k = 0;
        while (k + 2 < s.size() && i > s[k + 1].at) ++k;
        const Stop& a = s[k];
        const Stop& b = s[k + 1];
        const int span = b.at - a.at;
        const int t = span > 0 ? std::clamp(i - a.at, 0, span) : 0;
        // Integer blend in int, so a falling channel works too: from 200 to 100 over a span of 3,
        // t = 1 gives 200 - 33 = 167.
        auto mix = [&](int x, int y) { return static_cast<std::uint8_t>(span > 0 ? x + (y - x) * t / span : x); };
        palette[static_cast<std::size_t>(i)] = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b)};
    }
    return palette;
}

// One stop, INDEX:RRGGBB; false for another form.
bool ParseStop(const std::string& word, Stop* stop)
{
    const std::size_t colon = word.find(':');
    // One to three index digits, then exactly six hex digits: "128:FF8000" has its colon at 3 and
    // a size of 10. With the digit checks below, the conversions cannot throw.
    if (colon == std::string::npos || colon == 0 || colon > 3 || word.size() != colon + 7) return false;
    const std::string at = word.substr(0, colon), hex = word.substr(colon + 1);
    if (at.find_first_not_of("0123456789") != std::string::npos) return false;
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    *stop = {std::stoi(at), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                              static_cast<std::uint8_t>(rgb & 0xFF)}};
    return stop->at <= 255;
}

} // namespace

std::map<std::string, Palette> ParsePalettes(const std::string& text)
{
    std::map<std::string, Palette> palettes;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        std::vector<Stop> stops;
        bool ok = true;
        for (std::string word; words >> word;) {
            Stop stop {};
            // The first stop must be at 0 and each later one above its predecessor, so a repeated
            // index is refused. After a failure the remaining words are no longer parsed.
            ok = ok && ParseStop(word, &stop) && (stops.empty() ? stop.at == 0 : stop.at > stops.back().at);
            stops.push_back(stop);
        }
        if (!ok || stops.size() < 2 || stops.back().at != 255) {
            throw ToolError("palette definitions, line " + std::to_string(number) +
                                ": expected NAME 0:RRGGBB ... 255:RRGGBB, the indices rising",
                            1);
        }
        // A name defined twice keeps its last definition.
        palettes[name] = Gradient(stops);
    }
    return palettes;
}

const std::map<std::string, Palette>& BuiltInPalettes()
{
    static const std::map<std::string, Palette> palettes = ParsePalettes(PaletteDefinitions());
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
        // Text after the three numbers is ignored, such as the colour names of a GIMP palette.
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
        // Repeats entries without blending: with 2 colours, indices 0 to 127 get the first and 128
        // to 255 the second.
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
