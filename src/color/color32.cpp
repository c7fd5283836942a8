// 32-bit colour noise: the index of Color8Octaves (source byte, or a fixed base without a
// source, plus the accumulated term plus the offset, clamped) turned into a 32-bit pixel through
// the colour table, and with the key on composed with the key image.
#include "color/color_walk.h"
#include "color/pixel_writers.h"

namespace zorvane::color {

void Color32Octaves(ColorState& state, const Surfaces& surfaces)
{
    Color32RowWalk<render::AccumulatedTerms, color::Composed32Writer>(state, surfaces);
}

void Color32KeyedOctaves(ColorState& state, const Surfaces& surfaces)
{
    Color32RowWalk<render::AccumulatedTerms, color::KeyedComposed32Writer>(state, surfaces);
}

} // namespace zorvane::color
