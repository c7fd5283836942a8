// Pixel writers: how a colour renderer turns the term of a column into a target pixel. A writer
// is set to a row with StartRow and writes column x with Put; the row walk calls them in order.
#pragma once

#include <cstdint>

#include "noise/bits.h"
#include "render/composed32.h"
#include "render/surfaces.h"

namespace zorvane::render {

// Clamps a 32-bit sum to a colour index.
inline std::uint8_t ClampIndex(std::int32_t value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// 8-bit index: the source index plus the term plus the offset, clamped to 0..255.
class Index8Writer {
public:
    template <class State>
    Index8Writer(const State& state, const Surfaces& surfaces) : surfaces_(surfaces), offset_(state.offset)
    {
    }

    void StartRow(std::int32_t y)
    {
        target_ = RowAddress(surfaces_.target, y, surfaces_.targetPitch);
        source_ = RowAddress(surfaces_.source, y, surfaces_.sourcePitch);
    }

    void Put(std::int32_t x, std::int32_t term)
    {
        target_[x] = ClampIndex(noise::WrapAdd(noise::WrapAdd(source_[x], term), offset_));
    }

private:
    const Surfaces& surfaces_;
    std::int32_t offset_;
    std::uint8_t* target_ = nullptr;
    const std::uint8_t* source_ = nullptr;
};

// The index of a 32-bit render without a source: every pixel starts from this value.
constexpr std::int32_t kNoSourceBase = 0x50;

// 32-bit composed pixel without key: the index (source byte, or kNoSourceBase without a source,
// plus the term plus the offset, clamped) through the colour table, or as a grey without a
// source, OR the alpha byte of the call. Which of the two is a template argument, so the choice
// is made once per call, outside the pixel loop; the target pitch counts bytes and is taken in
// whole pixels.
template <bool kHasSource>
class Composed32Writer {
public:
    template <class State>
    Composed32Writer(const State& state, const Surfaces& surfaces)
        : surfaces_(surfaces), rowBytes_(PixelRowBytes<std::uint32_t>(surfaces.targetPitch)), offset_(state.offset),
          composer_(state.alphaMode, state.colorTable.get())
    {
    }

    void StartRow(std::int32_t y)
    {
        target_ = RowAddress(surfaces_.target, y, rowBytes_);
        if constexpr (kHasSource) source_ = RowAddress(surfaces_.source, y, surfaces_.sourcePitch);
    }

    void Put(std::int32_t x, std::int32_t term) { Store(x, Generated(x, term)); }

protected:
    std::uint32_t Generated(std::int32_t x, std::int32_t term) const
    {
        if constexpr (kHasSource) {
            return composer_.FromTable(ClampIndex(noise::WrapAdd(noise::WrapAdd(source_[x], term), offset_)));
        } else {
            return composer_.Grey(ClampIndex(noise::WrapAdd(noise::WrapAdd(kNoSourceBase, term), offset_)));
        }
    }

    void Store(std::int32_t x, std::uint32_t pixel) { StorePixel32(target_ + 4 * static_cast<std::ptrdiff_t>(x), pixel); }

private:
    const Surfaces& surfaces_;
    std::ptrdiff_t rowBytes_;
    std::int32_t offset_;
    Composer32 composer_;
    std::uint8_t* target_ = nullptr;
    const std::uint8_t* source_ = nullptr;
};

// The composed pixel put through the renderers' key test against the key image. Columns whose
// key pixel lies wholly in the object's copy (all of them for a full-size key image) are
// written by Put; the rest of the row, if any, by PutBounded, which reads the missing key bytes
// as zero.
template <bool kHasSource>
class KeyedComposed32Writer : public Composed32Writer<kHasSource> {
public:
    template <class State>
    KeyedComposed32Writer(const State& state, const Surfaces& surfaces)
        : Composed32Writer<kHasSource>(state, surfaces), key_(state.keyImage.get(), state.keyImageBytes, state.keyPitch),
          test_(KeyTest::ForRenderers(state.keyColor))
    {
    }

    void StartRow(std::int32_t y)
    {
        Composed32Writer<kHasSource>::StartRow(y);
        key_.StartRow(y);
    }

    // Columns from span.left up to the returned end go to Put, the others to PutBounded.
    std::int32_t DirectEnd(noise::Span span) const { return key_.DirectEnd(span.left, span.right); }

    void Put(std::int32_t x, std::int32_t term) { this->Store(x, test_.Apply(this->Generated(x, term), key_.Direct(x))); }
    void PutBounded(std::int32_t x, std::int32_t term)
    {
        this->Store(x, test_.Apply(this->Generated(x, term), key_.Bounded(x)));
    }

private:
    KeyImage32 key_;
    KeyTest test_;
};

} // namespace zorvane::render
