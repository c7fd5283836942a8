// Pixel writers: how a colour renderer turns the term of a column into a target pixel. A writer
// is set to a row with StartRow and writes column x with Put; the row walk calls them in order.
#pragma once

#include <cstdint>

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

} // namespace zorvane::render
