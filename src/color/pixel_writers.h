// Pixel writers: how a colour renderer turns the term of a column into a target pixel. A writer
// is set to a row with StartRow and writes column x with Put; the row walk calls them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "color/composed32.h"
#include "kernels/row_kernels.h"
#include "noise/bits.h"
#include "render/surfaces.h"

namespace zorvane::color {

// The surfaces' pitch rule (render/surfaces.h).
using render::PitchUnit;
using render::PixelRowBytes;
using render::RowAddress;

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
        target_ = RowAddress(surfaces_.target, y, PixelRowBytes<std::uint8_t>(surfaces_.targetPitch));
        source_ = RowAddress(surfaces_.source, y, PixelRowBytes<std::uint8_t>(surfaces_.sourcePitch));
    }

    void Put(std::int32_t x, std::int32_t term)
    {
        target_[x] = ClampIndex(noise::WrapAdd(noise::WrapAdd(source_[x], term), offset_));
    }

    // Put for every column of the span, terms[x] being the term of column x.
    void PutRow(noise::ColumnRange span, const std::int32_t* terms)
    {
        kernels::Kernels().index8Row(terms + span.left, source_ + span.left, offset_, span.right - span.left,
                                     target_ + span.left);
    }

    // The row set by StartRow (column 0) and the offset, for an evaluator that writes the
    // pixels itself.
    const std::uint8_t* Source() const { return source_; }
    std::uint8_t* Target() const { return target_; }
    std::int32_t Offset() const { return offset_; }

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
        if constexpr (kHasSource) {
            source_ = RowAddress(surfaces_.source, y, PixelRowBytes<std::uint8_t>(surfaces_.sourcePitch));
        }
    }

    void Put(std::int32_t x, std::int32_t term) { Store(x, Generated(x, term)); }

    void PutRow(noise::ColumnRange span, const std::int32_t* terms) { PutKeyed(span, terms, nullptr, 0); }

protected:
    // The columns of the span through the row kernel; `key` the key pixel of span.left or null.
    void PutKeyed(noise::ColumnRange span, const std::int32_t* terms, const std::uint8_t* key, std::uint32_t match)
    {
        if (span.left >= span.right) return;
        const kernels::Composed32Row row {terms + span.left,
                                          kHasSource ? source_ + span.left : nullptr,
                                          kNoSourceBase,
                                          offset_,
                                          composer_.Table().Bytes(),
                                          composer_.Alpha(),
                                          key,
                                          match,
                                          span.right - span.left,
                                          target_ + 4 * static_cast<std::ptrdiff_t>(span.left)};
        kernels::Kernels().composed32Row(row);
    }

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
    std::int32_t DirectEnd(noise::ColumnRange span) const { return key_.DirectEnd(span.left, span.right); }

    void Put(std::int32_t x, std::int32_t term) { this->Store(x, test_.Apply(this->Generated(x, term), key_.Direct(x))); }

    // The columns whose key pixel is in the copy through the row kernel, the others by PutBounded.
    void PutRow(noise::ColumnRange span, const std::int32_t* terms)
    {
        const std::int32_t direct = DirectEnd(span);
        if (direct > span.left) this->PutKeyed({span.left, direct}, terms, key_.DirectAt(span.left), test_.Match());
        for (std::int32_t x = direct; x < span.right; ++x) PutBounded(x, terms[x]);
    }
    void PutBounded(std::int32_t x, std::int32_t term)
    {
        this->Store(x, test_.Apply(this->Generated(x, term), key_.Bounded(x)));
    }

private:
    KeyImage32 key_;
    KeyTest test_;
};

// 16-bit values at any address (the host's surfaces need not be aligned).
inline std::uint16_t Load16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline void Store16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, sizeof value); }

// A colour table read as 16-bit entries: `bytes` / 2 of them, every lookup clamped into the
// table. A table without a whole entry gives 0 and is not read.
class Table16 {
public:
    Table16(const std::uint8_t* bytes, std::uint32_t byteCount) : bytes_(bytes), entries_(byteCount / 2) {}

    std::uint16_t Entry(std::int32_t index) const
    {
        if (entries_ == 0) return 0;
        if (index < 0) index = 0;
        if (static_cast<std::uint32_t>(index) > entries_ - 1) index = static_cast<std::int32_t>(entries_ - 1);
        return Load16(bytes_ + 2 * static_cast<std::size_t>(index));
    }

    const std::uint8_t* Bytes() const { return bytes_; }
    std::uint32_t Entries() const { return entries_; }

private:
    const std::uint8_t* bytes_;
    std::uint32_t entries_;
};

// 16-bit colour-table entry: the 16-bit source value plus the term plus the offset, clamped into
// the table. Both pitches count 16-bit values.
class Table16Writer {
public:
    template <class State>
    Table16Writer(const State& state, const Surfaces& surfaces)
        : surfaces_(surfaces), offset_(state.offset), table_(state.colorTable.get(), state.colorTableBytes)
    {
    }

    void StartRow(std::int32_t y)
    {
        constexpr PitchUnit kValues = PitchUnit::Pixels;
        target_ = RowAddress(surfaces_.target, y, PixelRowBytes<std::uint16_t, kValues>(surfaces_.targetPitch));
        source_ = RowAddress(surfaces_.source, y, PixelRowBytes<std::uint16_t, kValues>(surfaces_.sourcePitch));
    }

    void Put(std::int32_t x, std::int32_t term)
    {
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(x);
        const std::int32_t index = noise::WrapAdd(noise::WrapAdd(Load16(source_ + at), term), offset_);
        Store16(target_ + at, table_.Entry(index));
    }

    // Put for every column of the span, terms[x] being the term of column x.
    void PutRow(noise::ColumnRange span, const std::int32_t* terms)
    {
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(span.left);
        kernels::Kernels().table16Row(terms + span.left, source_ + at, offset_, table_.Bytes(), table_.Entries(),
                                      span.right - span.left, target_ + at);
    }

    // What a fused kernel writing the row's pixels itself takes (after StartRow).
    const std::uint8_t* Source() const { return source_; }
    std::uint8_t* Target() const { return target_; }
    std::int32_t Offset() const { return offset_; }
    const Table16& Table() const { return table_; }

private:
    const Surfaces& surfaces_;
    std::int32_t offset_;
    Table16 table_;
    std::uint8_t* target_ = nullptr;
    const std::uint8_t* source_ = nullptr;
};

} // namespace zorvane::color
