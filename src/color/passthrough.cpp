// Conversions used when the amplitude is 0: the whole source converted, no noise evaluated.
// They write every target row whatever the clip, and read no more than the source's width from
// a source row: target pixels past it keep what they held.
#include <algorithm>
#include <cstring>

#include "color/composed32.h"
#include "color/noise_color.h"

namespace zorvane::color {

// Copies every target row from the source row of the same index. A row is targetPitch bytes,
// but no more than the source row's sourceWidth bytes are read.
void PassThrough8(const ColorState& state, const Surfaces& surfaces)
{
    const std::int32_t bytes = std::min(surfaces.targetPitch, state.sourceWidth);
    if (bytes <= 0) return;
    const std::ptrdiff_t targetRowBytes = render::PixelRowBytes<std::uint8_t>(surfaces.targetPitch);
    const std::ptrdiff_t sourceRowBytes = render::PixelRowBytes<std::uint8_t>(surfaces.sourcePitch);
    for (std::int32_t y = 0; y < state.targetHeight; ++y) {
        std::memcpy(render::RowAddress(surfaces.target, y, targetRowBytes),
                    render::RowAddress(surfaces.source, y, sourceRowBytes), static_cast<std::size_t>(bytes));
    }
}

namespace {

// The converted pixel goes to the target as it is.
class NoKey {
public:
    explicit NoKey(const ColorState&) {}
    void StartRow(std::int32_t) {}
    std::int32_t DirectEnd(std::int32_t, std::int32_t right) const { return right; }
    std::uint32_t Direct(std::uint32_t pixel, std::int32_t) const { return pixel; }
    std::uint32_t Bounded(std::uint32_t pixel, std::int32_t) const { return pixel; }
};

// The converted pixel put through the conversions' key test (colour bits with colour bits).
class ConversionKey {
public:
    explicit ConversionKey(const ColorState& state)
        : image_(state.keyImage.get(), state.keyImageBytes, state.keyPitch),
          test_(color::KeyTest::ForConversions(state.keyColor))
    {
    }
    void StartRow(std::int32_t y) { image_.StartRow(y); }
    std::int32_t DirectEnd(std::int32_t left, std::int32_t right) const { return image_.DirectEnd(left, right); }
    std::uint32_t Direct(std::uint32_t pixel, std::int32_t x) const { return test_.Apply(pixel, image_.Direct(x)); }
    std::uint32_t Bounded(std::uint32_t pixel, std::int32_t x) const { return test_.Apply(pixel, image_.Bounded(x)); }

private:
    color::KeyImage32 image_;
    color::KeyTest test_;
};

// Every row 0 to targetHeight - 1 of targetPitch / 4 pixels (rows 4 * that many bytes apart):
// with a source the table entry of each source byte, as far as the source's width reaches;
// without one a middle grey over the whole row.
template <class Key, bool kHasSource>
void Convert32(const ColorState& state, const Surfaces& surfaces)
{
    const std::ptrdiff_t rowBytes = render::PixelRowBytes<std::uint32_t>(surfaces.targetPitch);
    const std::int32_t rowPixels = static_cast<std::int32_t>(rowBytes / 4);
    const std::ptrdiff_t sourceRowBytes = render::PixelRowBytes<std::uint8_t>(surfaces.sourcePitch);
    const std::int32_t count = kHasSource ? std::min(rowPixels, state.sourceWidth) : rowPixels;
    if (count <= 0) return;
    const color::Composer32 composer(state.alphaMode, state.colorTable.get());
    const std::uint32_t grey = composer.Grey(0x80);
    Key key(state);
    for (std::int32_t y = 0; y < state.targetHeight; ++y) {
        std::uint8_t* target = render::RowAddress(surfaces.target, y, rowBytes);
        const std::uint8_t* source = kHasSource ? render::RowAddress(surfaces.source, y, sourceRowBytes) : nullptr;
        auto converted = [&](std::int32_t x) { return kHasSource ? composer.FromTable(source[x]) : grey; };
        auto put = [&](std::int32_t x, std::uint32_t pixel) {
            color::StorePixel32(target + 4 * static_cast<std::ptrdiff_t>(x), pixel);
        };
        key.StartRow(y);
        std::int32_t x = 0;
        for (const std::int32_t direct = key.DirectEnd(0, count); x < direct; ++x) put(x, key.Direct(converted(x), x));
        for (; x < count; ++x) put(x, key.Bounded(converted(x), x));
    }
}

template <class Key>
void Convert32(const ColorState& state, const Surfaces& surfaces)
{
    if (surfaces.source != nullptr) {
        Convert32<Key, true>(state, surfaces);
    } else {
        Convert32<Key, false>(state, surfaces);
    }
}

} // namespace

void PassThrough32(const ColorState& state, const Surfaces& surfaces) { Convert32<NoKey>(state, surfaces); }

void PassThrough32Keyed(const ColorState& state, const Surfaces& surfaces)
{
    Convert32<ConversionKey>(state, surfaces);
}

} // namespace zorvane::color
