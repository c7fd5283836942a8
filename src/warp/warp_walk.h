// The one row walk of the warp renderers. For every row of the clip each active channel's row
// evaluator fills its row; each target pixel is then fetched from the source at its own position
// moved by the two displacements (term plus offset), the fetch kernel taking the terms from the
// evaluators' rows itself (no row of terms is stored between them). A renderer is this walk with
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

    // The fetches of the span of row y into `to`, the target pixel of its first column, with the
    // terms of each active axis as its evaluator holds them (null: the axis is not active); the
    // fetch kernel takes them, leaving sums at zero.
    kernels::FetchRow Row(const render::HeldTerms* x, const render::HeldTerms* y, std::int32_t offsetX,
                          std::int32_t offsetY, noise::ColumnRange span, std::int32_t row, std::uint8_t* to) const
    {
        kernels::FetchRow fetch {x != nullptr ? x->row + span.left : nullptr,
                                 y != nullptr ? y->row + span.left : nullptr,
                                 offsetX,
                                 offsetY,
                                 span.left,
                                 row,
                                 span.right - span.left,
                                 base_,
                                 rowBytes_,
                                 lastX_,
                                 lastY_,
                                 to};
        // Both axes' rows come from evaluators of one kind: the same flip, both sums or neither.
        const render::HeldTerms* axes[2] = {x, y};
        for (int a = 0; a < 2; ++a) {
            if (axes[a] == nullptr) continue;
            fetch.flip = axes[a]->flip;
            fetch.takeSums = axes[a]->sums;
            fetch.right[a] = axes[a]->right;
            fetch.left[a] = axes[a]->left;
        }
        return fetch;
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
        const render::HeldTerms held[2] = {terms[kAxisX].Held(), terms[kAxisY].Held()};
        std::uint8_t* target = render::RowAddress(surfaces.target, y, targetRowBytes);
        fetch(source.Row(active[kAxisX] ? &held[kAxisX] : nullptr, active[kAxisY] ? &held[kAxisY] : nullptr,
                         state.offset[kAxisX], state.offset[kAxisY], span, y,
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
