#include "gif_file.h"

#include <gif_lib.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "atomic_file.h"
#include "color_reduction.h"
#include "tool_error.h"

namespace zorvane_render {

namespace {

void WriteIndexGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
                   int delayCentiseconds, int transparentIndex, const std::vector<ArgbImage>& fades)
{
    if (frames.empty()) throw ToolError("no frames to write to " + path, 1);
    AtomicFile out(path);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(out.temporary().c_str(), false, &error);
    if (gif == nullptr) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    auto fail = [&](const char* what) {
        const int code = gif->Error;
        EGifCloseFile(gif, &error);
        throw ToolError("cannot write " + path + ": " + what + ": " + GifErrorString(code), 1);
    };
    GifColorType colors[256];
    for (std::size_t i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, frames[0].width, frames[0].height, 8, 0, map) == GIF_ERROR) {
        GifFreeMapObject(map);
        fail("screen");
    }
    GifFreeMapObject(map);
    // Loop for ever.
    unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        fail("loop extension");
    }
    // The cross-fade frames share one table of their own colours, so that a colour keeps its
    // entry from one of them to the next.
    const ColorReduction fadeColors = fades.empty() ? ColorReduction {} : ReduceColors(fades);
    GifColorType fadeEntries[256] {};
    for (std::size_t i = 0; i < 256; ++i) fadeEntries[i] = {fadeColors.palette[i].r, fadeColors.palette[i].g, fadeColors.palette[i].b};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        IndexImage faded;
        ColorMapObject* local = nullptr;
        int transparent = transparentIndex;
        const bool isFade = f >= 1 && f - 1 < fades.size();
        if (isFade) {
            const ArgbImage& fade = fades[f - 1];
            faded = IndexImage(fade.width, fade.height);
            for (std::size_t i = 0; i < faded.pixels.size(); ++i) faded.pixels[i] = fadeColors.IndexOf(fade.pixels[i]);
            local = GifMakeMapObject(256, fadeEntries);
            transparent = fadeColors.transparent < 0 ? NO_TRANSPARENT_COLOR : fadeColors.transparent;
        }
        const IndexImage& frame = isFade ? faded : frames[f];
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
            GifFreeMapObject(local);
            fail("frame delay");
        }
        // giflib keeps a copy of a frame's own colour map and, when the next frame has none, drops
        // that copy without freeing it: free it here (a giflib that did would have left null).
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        const int described = EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, local);
        GifFreeMapObject(local);
        if (described == GIF_ERROR) fail("frame");
        for (int y = 0; y < frame.height; ++y) {
            if (EGifPutLine(gif, const_cast<GifPixelType*>(&frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width)]),
                            frame.width) == GIF_ERROR) {
                fail("frame data");
            }
        }
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    out.Commit();
}

} // namespace

void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
              int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    WriteIndexGif(path, frames, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette& palette,
              int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    std::vector<IndexImage> top;
    for (const Grey16Image& frame : frames) {
        IndexImage index(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) index.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
        top.push_back(std::move(index));
    }
    WriteIndexGif(path, top, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

void WriteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette&, int delayCentiseconds,
              const std::vector<ArgbImage>& fades)
{
    const ColorReduction reduced = ReduceColors(frames);
    if (!reduced.exact) {
        std::fprintf(stderr, "note: %s: %zu colours shown with %d (a .png output keeps them all)\n", path.c_str(),
                     reduced.colours, reduced.used);
    }
    std::vector<IndexImage> indexed;
    for (const ArgbImage& frame : frames) {
        IndexImage index(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) index.pixels[i] = reduced.IndexOf(frame.pixels[i]);
        indexed.push_back(std::move(index));
    }
    if (!fades.empty() && reduced.exact && reduced.used < 256) {
        // The frames' own colours leave entries free: the cross-fade's colours take them, and
        // every frame shares the one table, so nothing changes colour where a fade begins or ends.
        Palette palette = reduced.palette;
        const ColorReduction extra = ReduceColors(fades, 256 - reduced.used);
        const int added = extra.used - (extra.transparent >= 0 ? 1 : 0);
        for (int i = 0; i < added; ++i) palette[static_cast<std::size_t>(reduced.used) + static_cast<std::size_t>(i)] = extra.palette[static_cast<std::size_t>(i)];
        const int entries = reduced.used + added;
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
                const Rgb& entry = palette[static_cast<std::size_t>(e)];
                const long dr = entry.r - static_cast<long>((rgb >> 16) & 0xFF);
                const long dg = entry.g - static_cast<long>((rgb >> 8) & 0xFF);
                const long db = entry.b - static_cast<long>(rgb & 0xFF);
                const long distance = dr * dr + dg * dg + db * db;
                if (bestDistance < 0 || distance < bestDistance) best = e, bestDistance = distance;
            }
            return nearest[rgb] = static_cast<std::uint8_t>(best);
        };
        for (std::size_t f = 0; f < fades.size(); ++f) {
            for (std::size_t i = 0; i < fades[f].pixels.size(); ++i) indexed[f + 1].pixels[i] = entryOf(fades[f].pixels[i]);
        }
        WriteIndexGif(path, indexed, palette, delayCentiseconds, reduced.transparent, {});
        return;
    }
    WriteIndexGif(path, indexed, reduced.palette, delayCentiseconds, reduced.transparent, fades);
}

void WritePaletteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette,
                     int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    // Each colour back to the first palette index that has it.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (int i = 255; i >= 0; --i) indexOf[PixelOf(palette[static_cast<std::size_t>(i)], 0)] = static_cast<std::uint8_t>(i);
    std::vector<IndexImage> indexed;
    indexed.reserve(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const ArgbImage& frame = frames[f];
        IndexImage out(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            const auto found = indexOf.find(frame.pixels[i] & 0xFFFFFFu);
            if (found == indexOf.end()) {
                char colour[8];
                const Rgb c = RgbOf(frame.pixels[i]);
                std::snprintf(colour, sizeof colour, "%02X%02X%02X", c.r, c.g, c.b);
                throw ToolError("-o " + path + ": frame " + std::to_string(f) + " has the colour " + colour +
                                    ", which is not in the palette, at " + std::to_string(i % static_cast<std::size_t>(frame.width)) + "," +
                                    std::to_string(i / static_cast<std::size_t>(frame.width)) + "; a GIF holds palette colours only (write a .png)",
                                2);
            }
            out.pixels[i] = found->second;
        }
        indexed.push_back(std::move(out));
    }
    WriteIndexGif(path, indexed, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

} // namespace zorvane_render
