/*
 * Counts the opaque colours of the frames and reduces them to a palette with a map from colour to
 * index. ColorCounts::Add gathers the counts; ReduceColors lists them, cuts the list into boxes,
 * which are adjoining ranges of it, and gives each box one entry. When the colours fit, splitting
 * goes on until each box holds a single colour, so one path serves exact and reduced palettes.
 */
#include "color_reduction.h"

#include <algorithm>

namespace zorvane_render {

namespace {

struct Counted {
    std::uint32_t rgb;
    std::uint64_t count;
};

// Channel 0 is red, 1 green and 2 blue: for 0x123456, c = 1 shifts by 8 and gives 0x34.
int Channel(std::uint32_t rgb, int c) { return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF); }

// A box of colours, [begin, end) of the list, with the channel of its widest spread.
struct Box {
    std::size_t begin, end;
    int channel;
    int spread;
};

Box MakeBox(const std::vector<Counted>& colours, std::size_t begin, std::size_t end)
{
    // Needs a range that is not empty, as the extremes start reversed.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(colours[i].rgb, c));
            hi[c] = std::max(hi[c], Channel(colours[i].rgb, c));
        }
    }
    Box box {begin, end, 0, hi[0] - lo[0]};
    for (int c = 1; c < 3; ++c) {
        // A tie keeps the earlier channel, red before green before blue.
        if (hi[c] - lo[c] > box.spread) box.channel = c, box.spread = hi[c] - lo[c];
    }
    return box;
}

} // namespace

void ColorCounts::Add(const ArgbImage& frame)
{
    for (std::uint32_t argb : frame.pixels) {
        const std::uint32_t alpha = argb >> 24;
        if (alpha != 0 && alpha != 255) partialAlpha = true;
        // The same threshold as in IndexOf, so each colour it looks up has been counted.
        if (alpha < 128) {
            anyTransparent = true;
        } else {
            ++counts[argb & 0xFFFFFF];
        }
    }
}

ColorReduction ReduceColors(const ColorCounts& counted, int maxColors)
{
    ColorReduction result;
    if (counted.partialAlpha) result.exact = false;
    const bool anyTransparent = counted.anyTransparent;
    std::vector<Counted> colours;
    colours.reserve(counted.counts.size());
    for (const auto& [rgb, count] : counted.counts) colours.push_back({rgb, count});
    // The map's order is unspecified; sorting gives the cuts a fixed starting order.
    std::sort(colours.begin(), colours.end(), [](const Counted& a, const Counted& b) { return a.rgb < b.rgb; });
    result.colours = colours.size();
    // Transparency takes one of the 256 indices, leaving 255. A maxColors of 0 or less counts as
    // 1.
    const std::size_t entries = std::min<std::size_t>(anyTransparent ? 255 : 256, static_cast<std::size_t>(std::max(1, maxColors)));
    if (colours.size() > entries) result.exact = false;

    // Split the box of widest spread at its weighted median until there are enough boxes.
    std::vector<Box> boxes;
    if (!colours.empty()) boxes.push_back(MakeBox(colours, 0, colours.size()));
    while (boxes.size() < entries) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.spread < b.spread; });
        // The colours are distinct, so a spread of 0 means that no box has two left.
        if (widest == boxes.end() || widest->spread == 0) break;
        const Box box = *widest;
        const int c = box.channel;
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin), colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [c](const Counted& a, const Counted& b) { return Channel(a.rgb, c) < Channel(b.rgb, c); });
        std::uint64_t total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
        std::uint64_t below = 0;
        std::size_t split = box.begin + 1;
        // Counts 5, 1, 1, 1 total 8: after the first, 2 * 5 >= 8, so the cut falls there. Stopping
        // before the last colour keeps both halves non-empty.
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            below += colours[i].count;
            split = i + 1;
            if (2 * below >= total) break;
        }
        *widest = MakeBox(colours, box.begin, split);
        // This may reallocate and invalidate `widest`, so the first half is stored before it.
        boxes.push_back(MakeBox(colours, split, box.end));
    }

    // Each box's entry is its colours' mean, weighted by how often they occur.
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        std::uint64_t sum[3] = {0, 0, 0}, total = 0;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<std::uint64_t>(Channel(colours[i].rgb, c)) * colours[i].count;
            total += colours[i].count;
            result.index[colours[i].rgb] = static_cast<std::uint8_t>(b);
        }
        // Adding total / 2 rounds to nearest: 10 three times and 13 once give (43 + 2) / 4 = 11.
        result.palette[b] = {static_cast<std::uint8_t>((sum[0] + total / 2) / total),
                             static_cast<std::uint8_t>((sum[1] + total / 2) / total),
                             static_cast<std::uint8_t>((sum[2] + total / 2) / total)};
    }
    result.used = static_cast<int>(boxes.size());
    if (anyTransparent) {
        result.transparent = result.used;
        ++result.used;
    }
    return result;
}

} // namespace zorvane_render
