// The one row walk of the colour-noise renderers. For every row of the clip the row evaluator
// fills the channel's row of terms and the pixel writer turns each column's term into a target
// pixel; a renderer is this walk with one evaluator (single pass, accumulated) and one writer
// (the target's pixel size and kind).
#pragma once

#include "color/noise_color.h"
#include "render/row_evaluators.h"
#include "render/surfaces.h"

namespace zorvane::color {

// The colour object's one noise channel.
inline render::Channel NoiseChannel(const ColorState& state)
{
    return {0, state.driftX, state.driftY, state.scaleX, state.scaleY, state.scaleZ};
}

template <class Evaluator, class Writer>
void ColorRowWalk(ColorState& state, const Surfaces& surfaces)
{
    const Rect& clip = state.clipRect;
    if (render::ClipIsEmpty(clip)) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const render::Channel channel = NoiseChannel(state);
    const noise::Span span = render::ClipColumns(clip);
    Evaluator terms(state.rows.View(), state.amplitudeShift, state.octaves);
    Writer writer(state, surfaces);
    for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
        terms.Evaluate(state.valueTable, channel, y, f16, span);
        writer.StartRow(y);
        for (std::int32_t x = span.left; x < span.right; ++x) writer.Put(x, terms.Take(x));
    }
}

} // namespace zorvane::color
