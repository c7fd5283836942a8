// The one row walk of the warp renderers. For every row of the clip each active channel's row
// evaluator fills its row of terms; each target pixel is then fetched from the source at its
// own position moved by the two displacements (term plus offset). A renderer is this walk with
// one pixel type and one evaluator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "noise/bits.h"
#include "render/row_evaluators.h"
#include "render/surfaces.h"
#include "warp/noise_warp.h"

namespace zorvane::warp {

// The y-displacement noise is sampled this many columns to the right of the x one, so equal
// parameters still give two different fields.
constexpr std::int32_t kYChannelColumnOffset = 123;

// The noise channel of one displacement axis.
inline render::Channel DisplacementChannel(const WarpState& state, Axis axis)
{
    const std::int32_t* d = state.drift + 2 * axis;
    const std::uint32_t* s = state.scaleShift + 3 * axis;
    return {axis == kAxisY ? kYChannelColumnOffset : 0, d[0], d[1], s[0], s[1], s[2]};
}

// Reads source pixels clamped into the source: a position outside it reads the nearest edge
// pixel. Rows are the pitch rounded down to whole pixels apart.
template <class Pixel>
class ClampedSource {
public:
    ClampedSource(const WarpState& state, const Surfaces& surfaces)
        : base_(surfaces.source), rowBytes_(render::PixelRowBytes<Pixel>(surfaces.sourcePitch)),
          lastX_(state.sourceWidth - 1), lastY_(state.sourceHeight - 1)
    {
    }

    // Copies the pixel at (sx, sy), clamped, to `to`; every bit of the pixel is kept.
    void CopyTo(std::uint8_t* to, std::int32_t sx, std::int32_t sy) const
    {
        if (sx < 0) sx = 0;
        if (sy < 0) sy = 0;
        if (sx > lastX_) sx = lastX_;
        if (sy > lastY_) sy = lastY_;
        const std::uint8_t* from = render::RowAddress(base_, sy, rowBytes_) + static_cast<std::ptrdiff_t>(sx) * sizeof(Pixel);
        std::memcpy(to, from, sizeof(Pixel));
    }

private:
    const std::uint8_t* base_;
    std::ptrdiff_t rowBytes_;
    std::int32_t lastX_;
    std::int32_t lastY_;
};

namespace detail {

template <class Pixel, class Evaluator>
void WarpRows(WarpState& state, const Surfaces& surfaces)
{
    using noise::WrapAdd;
    const Rect& clip = state.clipRect;
    if (render::ClipIsEmpty(clip)) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const noise::Span span = render::ClipColumns(clip);
    const render::Channel channels[2] = {DisplacementChannel(state, kAxisX), DisplacementChannel(state, kAxisY)};
    Evaluator terms[2] = {Evaluator(state.rows[kAxisX].View(), state.amplitudeShift[kAxisX], state.octaves),
                          Evaluator(state.rows[kAxisY].View(), state.amplitudeShift[kAxisY], state.octaves)};
    // An axis of amplitude 0 is left alone: no noise, no offset.
    const bool active[2] = {state.amplitudeShift[kAxisX] != 32, state.amplitudeShift[kAxisY] != 32};
    const ClampedSource<Pixel> source(state, surfaces);
    const std::ptrdiff_t targetRowBytes = render::PixelRowBytes<Pixel>(surfaces.targetPitch);
    for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
        for (int axis = 0; axis < 2; ++axis) {
            if (active[axis]) terms[axis].Evaluate(state.valueTable, channels[axis], y, f16, span);
        }
        std::uint8_t* target = render::RowAddress(surfaces.target, y, targetRowBytes);
        for (std::int32_t x = span.left; x < span.right; ++x) {
            const std::int32_t sx = active[kAxisX] ? WrapAdd(WrapAdd(terms[kAxisX].Take(x), state.offset[kAxisX]), x) : x;
            const std::int32_t sy = active[kAxisY] ? WrapAdd(WrapAdd(terms[kAxisY].Take(x), state.offset[kAxisY]), y) : y;
            source.CopyTo(target + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), sx, sy);
        }
    }
}

} // namespace detail

// The rows, then the evaluator's Finish on the walk's one way out, whether any row was rendered.
template <class Pixel, class Evaluator>
void WarpRowWalk(WarpState& state, const Surfaces& surfaces)
{
    detail::WarpRows<Pixel, Evaluator>(state, surfaces);
    Evaluator::Finish();
}

} // namespace zorvane::warp
