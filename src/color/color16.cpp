// 16-bit colour noise: each pixel of the clip is the colour-table entry chosen by the 16-bit
// source value plus a noise term plus the offset. The term is evaluated per point, along each
// row through the point kernels.
#include "color/color_walk.h"
#include "color/pixel_writers.h"

namespace zorvane::color {

// Where the kernel table has the fused point-row pixels, each row is one call of it; else the
// point row, its terms and the table lookups run one after the other.
void Color16Single(ColorState& state, const Surfaces& surfaces)
{
    const kernels::PointTable16Kernel fused = kernels::Kernels().pointTable16;
    if (fused == nullptr) return ColorRowWalk<render::PointTerms, color::Table16Writer>(state, surfaces);
    const Rect& clip = state.clipRect;
    if (!render::ClipIsEmpty(clip)) {
        const std::int32_t f16 = render::Frame16(surfaces.frame);
        const render::Channel channel = NoiseChannel(state);
        const noise::ColumnRange span = render::ClipColumns(clip);
        render::PointTerms terms(state.rows.View(), state.amplitudeShift, state.octaves);
        color::Table16Writer writer(state, surfaces);
        for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
            writer.StartRow(y);
            terms.EvaluateTable16(fused, state.valueTable, channel, y, f16, span, writer.Source(), writer.Offset(),
                                  writer.Table().Bytes(), writer.Table().Entries(), writer.Target());
        }
    }
    render::PointTerms::Finish();
}

void Color16Octaves(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<render::PointOctaveTerms, color::Table16Writer>(state, surfaces);
}

} // namespace zorvane::color
