#include "output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <unordered_map>

#include "atomic_file.h"
#include "color_reduction.h"
#include "gif_file.h"
#include "png_file.h"
#include "tool_error.h"

namespace zorvane_render {

void MakeDirectories(const std::string& dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            throw ToolError("cannot write " + dir + ": " + std::strerror(errno), 1);
        }
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ToolError("cannot write " + dir + ": not a directory", 1);
}

namespace {

std::vector<int> AllFrames(int count)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// The gutter of a contact sheet: index 0, or opaque black.
template <class Pixel>
constexpr Pixel GutterPixel()
{
    return sizeof(Pixel) == 4 ? static_cast<Pixel>(0xFF000000u) : Pixel(0);
}

// A grid of `cols` x `rows` frames spread evenly over the animation, with a 2-pixel gutter.
template <class Pixel>
Image<Pixel> ContactSheet(FrameSource<Pixel>& frames, int cols, int rows)
{
    const int gutter = 2;
    const int w = frames.width(), h = frames.height();
    const long long sheetWidth = 1LL * cols * w + (cols + 1) * gutter, sheetHeight = 1LL * rows * h + (rows + 1) * gutter;
    Image<Pixel> sheet;
    try {
        if (sheetWidth > INT32_MAX || sheetHeight > INT32_MAX) throw std::bad_alloc();
        sheet = Image<Pixel>(static_cast<int>(sheetWidth), static_cast<int>(sheetHeight), GutterPixel<Pixel>());
    } catch (const std::bad_alloc&) {
        throw ToolError("out of memory for a contact sheet of " + std::to_string(sheetWidth) + " x " +
                            std::to_string(sheetHeight) + ": use a smaller --sheet or --size",
                        1);
    }
    const int cells = cols * rows;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(cells));
    for (int cell = 0; cell < cells; ++cell) {
        order.push_back(static_cast<int>(static_cast<std::size_t>(cell) * static_cast<std::size_t>(frames.count()) /
                                         static_cast<std::size_t>(cells)));
    }
    int cell = 0;
    frames.Render(order, [&](const Image<Pixel>& frame) {
        const int ox = gutter + (cell % cols) * (w + gutter), oy = gutter + (cell / cols) * (h + gutter);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) sheet.at(ox + x, oy + y) = frame.at(x, y);
        }
        ++cell;
    });
    return sheet;
}

// What a GIF shows of a frame, as a 32-bit pixel: an index through the palette, a 16-bit value's
// top byte through it, a 32-bit pixel as it is.
std::uint32_t ShownPixel(std::uint8_t index, const Palette& palette) { return PixelOf(palette[index]); }
std::uint32_t ShownPixel(std::uint16_t value, const Palette& palette) { return PixelOf(palette[value >> 8]); }
std::uint32_t ShownPixel(std::uint32_t pixel, const Palette&) { return pixel; }

// a * (den - num) / den + b * num / den in each of the four bytes, rounded.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int num, int den)
{
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        mixed |= static_cast<std::uint32_t>((x * (den - num) + y * num + den / 2) / den) << shift;
    }
    return mixed;
}

// The frames of a GIF of `shown` frames out of `count` rendered, in the order it shows them.
// Without a loop fade (count == shown) they are the rendered frames. With one of n = count -
// shown frames, GIF frame i below n is rendered frame shown + i, the continuation past the last
// shown frame, faded into frame i by i / n: GIF frame 0 is thus the frame that follows the last
// one, frames 1 to n - 1 are blends, and from frame n on they are the rendered frames again.
struct GifPlan {
    int shown;
    int fade;

    bool IsBlend(int position) const { return position >= 1 && position < fade; }
    // The rendered frame a GIF frame shows, for a frame that is no blend; for a blend, the frame
    // its colour statistics stand for (the frame it replaces).
    int Exact(int position) const { return position == 0 && fade > 0 ? shown : position; }
};

// A blend of the loop's cross-fade: `from` (rendered frame shown + i) faded into `to` (frame i).
template <class Pixel>
void Blend(const Image<Pixel>& from, const Image<Pixel>& to, int i, int n, const Palette& palette, ArgbImage& out)
{
    out.width = from.width;
    out.height = from.height;
    out.pixels.resize(from.pixels.size());
    for (std::size_t p = 0; p < out.pixels.size(); ++p) {
        out.pixels[p] = Mix(ShownPixel(from.pixels[p], palette), ShownPixel(to.pixels[p], palette), i, n);
    }
}

// Renders the frames `positions` of the GIF stand for and gives `exact(position, frame)` each
// frame that is no blend and `blend(position, blended)` each blend, in the order listed. One
// rendered frame is kept for a blend until its partner comes.
template <class Pixel>
void RenderGifFrames(FrameSource<Pixel>& frames, const GifPlan& plan, const std::vector<int>& positions,
                     const Palette& palette, const std::function<void(int, const Image<Pixel>&)>& exact,
                     const std::function<void(int, const ArgbImage&)>& blend)
{
    std::vector<int> order;
    std::vector<int> roles; // the GIF position of each rendered frame; -1 for a blend's first half
    for (int position : positions) {
        if (plan.IsBlend(position)) {
            order.insert(order.end(), {plan.shown + position, position});
            roles.insert(roles.end(), {-1, position});
        } else {
            order.push_back(plan.Exact(position));
            roles.push_back(position);
        }
    }
    Image<Pixel> from;
    ArgbImage blended;
    std::size_t k = 0;
    frames.Render(order, [&](const Image<Pixel>& frame) {
        const int role = roles[k++];
        if (role < 0) {
            from = frame;
        } else if (plan.IsBlend(role)) {
            Blend(from, frame, role, plan.fade, palette, blended);
            blend(role, blended);
        } else {
            exact(role, frame);
        }
    });
}

// How the GIF's frames that are no blends become indices of its global table.
struct GifColoring {
    Palette palette {};
    int transparent = -1;
};

// Index frames are their own indices; a 16-bit value shows its top byte.
const IndexImage& ToIndices(const IndexImage& frame, int, IndexImage&) { return frame; }
const IndexImage& ToIndices(const Grey16Image& frame, int, IndexImage& scratch)
{
    scratch.width = frame.width;
    scratch.height = frame.height;
    scratch.pixels.resize(frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) scratch.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
    return scratch;
}

template <class Pixel>
void WriteGif(const std::string& path, FrameSource<Pixel>& frames, const GifPlan& plan, const Palette& palette, int delay,
              const GifColoring& coloring,
              const std::function<const IndexImage&(const Image<Pixel>&, int, IndexImage&)>& toIndices,
              const std::function<const IndexImage&(const ArgbImage&, IndexImage&)>& blendIndices,
              const Palette* blendColors, int blendTransparent)
{
    GifWriter gif(path, frames.width(), frames.height(), coloring.palette);
    IndexImage scratch;
    RenderGifFrames<Pixel>(
        frames, plan, AllFrames(plan.shown), palette,
        [&](int position, const Image<Pixel>& frame) {
            gif.Put(toIndices(frame, position, scratch), delay, coloring.transparent);
        },
        [&](int, const ArgbImage& blended) { gif.Put(blendIndices(blended, scratch), delay, blendTransparent, blendColors); });
    gif.Finish();
}

// The GIF of frames whose global table is `palette` (index and 16-bit frames, 32-bit frames of
// the palette's colours): the blends of a loop fade have a table of their own colours.
template <class Pixel>
void WritePaletteGif(const std::string& path, FrameSource<Pixel>& frames, const GifPlan& plan, const Palette& palette,
                     int delay, const std::function<const IndexImage&(const Image<Pixel>&, int, IndexImage&)>& toIndices)
{
    ColorCounts blendCounts;
    std::vector<int> blends;
    for (int position = 1; position < plan.fade; ++position) blends.push_back(position);
    if (!blends.empty()) {
        RenderGifFrames<Pixel>(frames, plan, blends, palette, nullptr, [&](int, const ArgbImage& b) { blendCounts.Add(b); });
    }
    const ColorReduction blendColors = ReduceColors(blendCounts);
    auto blendIndices = [&](const ArgbImage& blended, IndexImage& scratch) -> const IndexImage& {
        scratch = IndexImage(blended.width, blended.height);
        for (std::size_t i = 0; i < scratch.pixels.size(); ++i) scratch.pixels[i] = blendColors.IndexOf(blended.pixels[i]);
        return scratch;
    };
    GifColoring coloring;
    coloring.palette = palette;
    WriteGif<Pixel>(path, frames, plan, palette, delay, coloring, toIndices, blendIndices, &blendColors.palette,
                    blendColors.transparent);
}

template <class Pixel>
void WriteAnimation(const std::string& path, FrameSource<Pixel>& frames, const GifPlan& plan, const Palette& palette,
                    int delay, GifColors)
{
    WritePaletteGif<Pixel>(path, frames, plan, palette, delay,
                           [](const Image<Pixel>& frame, int position, IndexImage& scratch) -> const IndexImage& {
                               return ToIndices(frame, position, scratch);
                           });
}

// 32-bit frames as a GIF of `palette` itself: every pixel's colour must be one of the palette's
// (alpha is not kept), else a usage error naming the first pixel that is not.
void WriteArgbPaletteGif(const std::string& path, FrameSource<std::uint32_t>& frames, const GifPlan& plan,
                         const Palette& palette, int delay)
{
    // Each colour back to the first palette index that has it.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (int i = 255; i >= 0; --i) indexOf[PixelOf(palette[static_cast<std::size_t>(i)], 0)] = static_cast<std::uint8_t>(i);
    WritePaletteGif<std::uint32_t>(
        path, frames, plan, palette, delay, [&](const ArgbImage& frame, int position, IndexImage& scratch) -> const IndexImage& {
            scratch = IndexImage(frame.width, frame.height);
            for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
                const auto found = indexOf.find(frame.pixels[i] & 0xFFFFFFu);
                if (found == indexOf.end()) {
                    char colour[8];
                    const Rgb c = RgbOf(frame.pixels[i]);
                    std::snprintf(colour, sizeof colour, "%02X%02X%02X", c.r, c.g, c.b);
                    throw ToolError("-o " + path + ": frame " + std::to_string(position) + " has the colour " + colour +
                                        ", which is not in the palette, at " + std::to_string(i % static_cast<std::size_t>(frame.width)) + "," +
                                        std::to_string(i / static_cast<std::size_t>(frame.width)) +
                                        "; a GIF holds palette colours only (write a .png)",
                                    2);
                }
                scratch.pixels[i] = found->second;
            }
            return scratch;
        });
}

// 32-bit frames as a GIF of their own colours (reduced to 256 when they have more; a pixel of
// alpha below 128 is the transparent colour). The colours of all frames decide the table, so
// the frames are rendered twice: once to count their colours, once to write them.
void WriteOwnColorGif(const std::string& path, FrameSource<std::uint32_t>& frames, const GifPlan& plan, int delay,
                      const Palette& palette)
{
    ColorCounts counts, blendCounts;
    RenderGifFrames<std::uint32_t>(
        frames, plan, AllFrames(plan.shown), palette,
        // A blend's place counts the frame it replaces, as the exact animation would show it.
        [&](int, const ArgbImage& frame) { counts.Add(frame); }, [&](int, const ArgbImage& b) { blendCounts.Add(b); });
    if (plan.fade > 1) {
        std::vector<int> replaced;
        for (int position = 1; position < plan.fade; ++position) replaced.push_back(position);
        frames.Render(replaced, [&](const ArgbImage& frame) { counts.Add(frame); });
    }
    const ColorReduction reduced = ReduceColors(counts);
    if (!reduced.exact) {
        std::fprintf(stderr, "note: %s: %zu colours shown with %d (a .png output keeps them all)\n", path.c_str(),
                     reduced.colours, reduced.used);
    }
    auto toIndices = [&](const ArgbImage& frame, int, IndexImage& scratch) -> const IndexImage& {
        scratch = IndexImage(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) scratch.pixels[i] = reduced.IndexOf(frame.pixels[i]);
        return scratch;
    };
    GifColoring coloring;
    coloring.palette = reduced.palette;
    coloring.transparent = reduced.transparent;
    if (plan.fade > 1 && reduced.exact && reduced.used < 256) {
        // The frames' own colours leave entries free: the cross-fade's colours take them, and
        // every frame shares the one table, so nothing changes colour where a fade begins or ends.
        const ColorReduction extra = ReduceColors(blendCounts, 256 - reduced.used);
        const int added = extra.used - (extra.transparent >= 0 ? 1 : 0);
        for (int i = 0; i < added; ++i) {
            coloring.palette[static_cast<std::size_t>(reduced.used) + static_cast<std::size_t>(i)] = extra.palette[static_cast<std::size_t>(i)];
        }
        const int entries = reduced.used + added;
        const Palette& table = coloring.palette;
        std::unordered_map<std::uint32_t, std::uint8_t> nearest;
        auto entryOf = [&](std::uint32_t argb) -> std::uint8_t {
            if ((argb >> 24) < 128 && reduced.transparent >= 0) return static_cast<std::uint8_t>(reduced.transparent);
            const std::uint32_t rgb = argb & 0xFFFFFF;
            const auto found = nearest.find(rgb);
            if (found != nearest.end()) return found->second;
            int best = 0;
            long bestDistance = -1;
            for (int e = 0; e < entries; ++e) {
                if (e == reduced.transparent) continue;
                const Rgb& entry = table[static_cast<std::size_t>(e)];
                const long dr = entry.r - static_cast<long>((rgb >> 16) & 0xFF);
                const long dg = entry.g - static_cast<long>((rgb >> 8) & 0xFF);
                const long db = entry.b - static_cast<long>(rgb & 0xFF);
                const long distance = dr * dr + dg * dg + db * db;
                if (bestDistance < 0 || distance < bestDistance) best = e, bestDistance = distance;
            }
            return nearest[rgb] = static_cast<std::uint8_t>(best);
        };
        auto blendIndices = [&](const ArgbImage& blended, IndexImage& scratch) -> const IndexImage& {
            scratch = IndexImage(blended.width, blended.height);
            for (std::size_t i = 0; i < scratch.pixels.size(); ++i) scratch.pixels[i] = entryOf(blended.pixels[i]);
            return scratch;
        };
        WriteGif<std::uint32_t>(path, frames, plan, palette, delay, coloring, toIndices, blendIndices, nullptr,
                                reduced.transparent);
        return;
    }
    const ColorReduction blendColors = ReduceColors(blendCounts);
    auto blendIndices = [&](const ArgbImage& blended, IndexImage& scratch) -> const IndexImage& {
        scratch = IndexImage(blended.width, blended.height);
        for (std::size_t i = 0; i < scratch.pixels.size(); ++i) scratch.pixels[i] = blendColors.IndexOf(blended.pixels[i]);
        return scratch;
    };
    WriteGif<std::uint32_t>(path, frames, plan, palette, delay, coloring, toIndices, blendIndices, &blendColors.palette,
                            blendColors.transparent);
}

void WriteAnimation(const std::string& path, FrameSource<std::uint32_t>& frames, const GifPlan& plan, const Palette& palette,
                    int delay, GifColors gifColors)
{
    if (gifColors == GifColors::kPalette) {
        WriteArgbPaletteGif(path, frames, plan, palette, delay);
    } else {
        WriteOwnColorGif(path, frames, plan, delay, palette);
    }
}

template <class Pixel>
void WriteFrames(const Common& c, FrameSource<Pixel>& frames, const Palette& palette, GifColors gifColors)
{
    const std::string& out = c.output;
    struct stat st {};
    const bool isDir = EndsWith(out, "/") || (::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (isDir) {
        const std::string target = EndsWith(out, "/") ? out.substr(0, out.size() - 1) : out;
        AtomicDirectory dir(target);
        std::vector<std::string> names;
        frames.Render(AllFrames(frames.count()), [&](const Image<Pixel>& frame) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04zu.png", names.size());
            try {
                WritePng(dir.temporary() + "/" + name, frame, palette);
            } catch (const ToolError& e) {
                // Named as the user knows it, not by the temporary directory.
                std::string message = e.what();
                const std::size_t at = message.find(dir.temporary());
                if (at != std::string::npos) message.replace(at, dir.temporary().size(), target);
                throw ToolError(message, e.exitCode);
            }
            names.push_back(name);
        });
        dir.Commit(names);
    } else if (EndsWith(out, ".gif")) {
        const int delay = std::max(1, 100 / c.fps);
        const GifPlan plan {c.frames, frames.count() - c.frames};
        WriteAnimation(out, frames, plan, palette, delay, gifColors);
    } else if (EndsWith(out, ".png")) {
        if (c.sheet.empty()) {
            frames.Render({0}, [&](const Image<Pixel>& frame) { WritePng(out, frame, palette); });
        } else {
            int cols = 0, rows = 0;
            ParseSheet(c.sheet, &cols, &rows);
            WritePng(out, ContactSheet(frames, cols, rows), palette);
        }
    } else {
        throw ToolError("-o " + out + ": the output must end in .gif or .png, or be a directory", 2);
    }
}

} // namespace

namespace {

// Writes, and says which frames were too big when memory runs out on the way.
template <class Pixel>
void WriteOrExplain(const Common& c, FrameSource<Pixel>& frames, const Palette& palette, GifColors gifColors)
{
    try {
        WriteFrames(c, frames, palette, gifColors);
    } catch (const std::bad_alloc&) {
        const std::size_t bytes = static_cast<std::size_t>(frames.width()) * static_cast<std::size_t>(frames.height()) * sizeof(Pixel);
        throw ToolError("out of memory writing frames of " + std::to_string(frames.width()) + " x " +
                            std::to_string(frames.height()) + " (" + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                            " MiB each) to " + c.output + ": use a smaller --size or source image, or fewer --threads",
                        1);
    }
}

} // namespace

void Output::Write(FrameSource<std::uint8_t>& frames) { WriteOrExplain(c_, frames, palette_, gifColors_); }
void Output::Write(FrameSource<std::uint16_t>& frames) { WriteOrExplain(c_, frames, palette_, gifColors_); }
void Output::Write(FrameSource<std::uint32_t>& frames) { WriteOrExplain(c_, frames, palette_, gifColors_); }

} // namespace zorvane_render
