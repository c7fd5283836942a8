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
    return render::PeriodicChannel({axis == kAxisY ? kYChannelColumnOffset : 0, d[0], d[1], s[0], s[1], s[2]},
                                   state.period);
}

// The source as the fetch kernels read it, clamped into the source: a position outside it reads
// the nearest edge pixel. Rows are the pitch rounded down to whole pixels apart.
template <class Pixel>
class ClampedSource {
public:
    ClampedSource(const WarpState& state, const Surfaces& surfaces)
        : base_(surfaces.source), rowBytes_(render::PixelRowBytes<Pixel>(surfaces.sourcePitch)),
          lastX_(state.sourceWidth - 1), lastY_(state.sourceHeight - 1)
    {
    }

    // The fetches of the span of row y (dx, dy the terms of its first column, or null) into
    // `to`, the target pixel of its first column.
    kernels::FetchRow Row(const std::int32_t* dx, const std::int32_t* dy, std::int32_t offsetX, std::int32_t offsetY,
                          noise::ColumnRange span, std::int32_t y, std::uint8_t* to) const
    {
        return {dx, dy, offsetX, offsetY, span.left, y, span.right - span.left, base_, rowBytes_, lastX_, lastY_, to};
    }

private:
    const std::uint8_t* base_;
    std::ptrdiff_t rowBytes_;
    std::int32_t lastX_;
    std::int32_t lastY_;
};

// The fetch kernel for pixels of type Pixel.
template <class Pixel>
kernels::FetchRowKernel FetchKernel()
{
    if constexpr (sizeof(Pixel) == 1) {
        return kernels::Kernels().fetch8Row;
    } else if constexpr (sizeof(Pixel) == 2) {
        return kernels::Kernels().fetch16Row;
    } else {
        static_assert(sizeof(Pixel) == 4, "pixels of 1, 2 or 4 bytes");
        return kernels::Kernels().fetch32Row;
    }
}

namespace detail {

template <class Pixel, class Evaluator>
void WarpRows(WarpState& state, const Surfaces& surfaces)
{
    const Rect& clip = state.clipRect;
    if (render::ClipIsEmpty(clip)) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const noise::ColumnRange span = render::ClipColumns(clip);
    const render::Channel channels[2] = {DisplacementChannel(state, kAxisX), DisplacementChannel(state, kAxisY)};
    Evaluator terms[2] = {Evaluator(state.rows[kAxisX].View(), state.amplitudeShift[kAxisX], state.octaves),
                          Evaluator(state.rows[kAxisY].View(), state.amplitudeShift[kAxisY], state.octaves)};
    // An axis of amplitude 0 is left alone: no noise, no offset.
    const bool active[2] = {render::AddsNoise(state.amplitudeShift[kAxisX]),
                            render::AddsNoise(state.amplitudeShift[kAxisY])};
    const ClampedSource<Pixel> source(state, surfaces);
    const kernels::FetchRowKernel fetch = FetchKernel<Pixel>();
    const std::ptrdiff_t targetRowBytes = render::PixelRowBytes<Pixel>(surfaces.targetPitch);
    for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
        for (int axis = 0; axis < 2; ++axis) {
            if (active[axis]) terms[axis].Evaluate(state.valueTable, channels[axis], y, f16, span);
        }
        const std::int32_t* dx = active[kAxisX] ? terms[kAxisX].TakeRow(span) + span.left : nullptr;
        const std::int32_t* dy = active[kAxisY] ? terms[kAxisY].TakeRow(span) + span.left : nullptr;
        std::uint8_t* target = render::RowAddress(surfaces.target, y, targetRowBytes);
        fetch(source.Row(dx, dy, state.offset[kAxisX], state.offset[kAxisY], span, y,
                         target + static_cast<std::ptrdiff_t>(span.left) * static_cast<std::ptrdiff_t>(sizeof(Pixel))));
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
