// 16-bit colour noise: each pixel of the clip is the colour-table entry chosen by the 16-bit
// source value plus a noise term plus the offset. The term is evaluated per point, along each
// row through the point kernels.
#include "color/color_walk.h"
#include "color/pixel_writers.h"

namespace zorvane::color {

void Color16Single(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<render::PointTerms, color::Table16Writer>(state, surfaces);
}

void Color16Octaves(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<render::PointOctaveTerms, color::Table16Writer>(state, surfaces);
}

} // namespace zorvane::color
