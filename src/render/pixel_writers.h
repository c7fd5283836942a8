// Pixel writers: how a colour renderer turns the term of a column into a target pixel. A writer
// is set to a row with StartRow and writes column x with Put; the row walk calls them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "noise/bits.h"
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
        target_ = RowAddress(surfaces_.target, y, 2 * static_cast<std::ptrdiff_t>(surfaces_.targetPitch));
        source_ = RowAddress(surfaces_.source, y, 2 * static_cast<std::ptrdiff_t>(surfaces_.sourcePitch));
    }

    void Put(std::int32_t x, std::int32_t term)
    {
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(x);
        const std::int32_t index = noise::WrapAdd(noise::WrapAdd(Load16(source_ + at), term), offset_);
        Store16(target_ + at, table_.Entry(index));
    }

private:
    const Surfaces& surfaces_;
    std::int32_t offset_;
    Table16 table_;
    std::uint8_t* target_ = nullptr;
    const std::uint8_t* source_ = nullptr;
};

} // namespace zorvane::render
