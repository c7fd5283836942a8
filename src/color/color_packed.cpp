// The packed colour renderers: the colour row walk and pixel writers of the scalar renderers,
// with the row noise from the packed evaluation. Their sums are smaller than the scalar ones
// (a quarter with pass shift n + 1); the 8-bit renderer leaves that as it is, so its noise has
// a quarter of the multi-octave renderer's amplitude and an eighth of the single-octave one's.
#include "color/color_walk.h"
#include "render/pixel_writers.h"

namespace zorvane::color {

namespace {
using render::PackedForm;
using noise::YMode;

// Incremental, pass shift n + 1, y unsigned, final shift the amplitude shift itself.
using Color8PackedTerms = render::PackedTerms<PackedForm::Incremental, 1, YMode::Unsigned, 0>;
} // namespace

// Every 8-bit noise type: types 1 and 2 run with their one octave.
void Color8Packed(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<Color8PackedTerms, render::Index8Writer>(state, surfaces);
}

} // namespace zorvane::color
