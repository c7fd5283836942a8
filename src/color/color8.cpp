// 8-bit colour noise: each pixel of the clip is the source index plus a noise term plus the
// offset, clamped to 0..255.
#include "color/color_walk.h"
#include "color/pixel_writers.h"

namespace zorvane::color {

void Color8Single(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<render::SinglePassTerms, color::Index8Writer>(state, surfaces);
}

void Color8Octaves(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<render::AccumulatedTerms, color::Index8Writer>(state, surfaces);
}

} // namespace zorvane::color
