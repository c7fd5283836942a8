// Conversions used when the amplitude is 0: the whole source converted, no noise evaluated.
#include <algorithm>
#include <cstring>

#include "color/noise_color.h"

namespace zorvane::color {

// Copies every target row from the source row of the same index. A row is targetPitch bytes,
// but no more than the source row's sourceWidth bytes are read.
void PassThrough8(const ColorState& state, const Surfaces& surfaces)
{
    const std::int32_t bytes = std::min(surfaces.targetPitch, state.sourceWidth);
    if (bytes <= 0) return;
    for (std::int32_t y = 0; y < state.targetHeight; ++y) {
        std::memcpy(render::RowAddress(surfaces.target, y, surfaces.targetPitch),
                    render::RowAddress(surfaces.source, y, surfaces.sourcePitch), static_cast<std::size_t>(bytes));
    }
}

} // namespace zorvane::color
