// The packed colour renderers: the colour row walk and pixel writers of the scalar renderers,
// with the row noise from the packed evaluation. Their sums are smaller than the scalar ones
// (a quarter with pass shift n + 1); the 8-bit renderer leaves that as it is, so its noise has
// a quarter of the multi-octave renderer's amplitude and an eighth of the single-octave one's.
// The 32-bit renderers shift by that much less (two bits with pass shift n + 1, one with n), so
// their noise is the scalar renderers' size.
#include "color/color_walk.h"
#include "color/pixel_writers.h"

namespace zorvane::color {

namespace {
using render::PackedForm;
using noise::YMode;

// Incremental, pass shift n + 1, y unsigned, final shift the amplitude shift itself.
using Color8PackedTerms = render::PackedTerms<PackedForm::Incremental, 1, YMode::Unsigned, 0>;
// Incremental, pass shift n + 1, y unsigned, final shift the amplitude shift less 2.
using Color32PackedTerms = render::PackedTerms<PackedForm::Incremental, 1, YMode::Unsigned, 2>;
// Direct, pass shift n, y unsigned, final shift the amplitude shift less 1.
using Color32KeyedPackedTerms = render::PackedTerms<PackedForm::Direct, 0, YMode::Unsigned, 1>;
} // namespace

// Every 8-bit noise type: types 1 and 2 run with their one octave.
void Color8Packed(ColorState& state, const Surfaces& surfaces)
{
    ColorRowWalk<Color8PackedTerms, color::Index8Writer>(state, surfaces);
}

// Every 32-bit noise type, through the colour table (greys without a source).
void Color32Packed(ColorState& state, const Surfaces& surfaces)
{
    Color32RowWalk<Color32PackedTerms, color::Composed32Writer>(state, surfaces);
}

// The multi-octave types with the key on: the pixel of Color32Packed where the key image shows
// the key colour, the key image's pixel elsewhere.
void Color32KeyedPacked(ColorState& state, const Surfaces& surfaces)
{
    Color32RowWalk<Color32KeyedPackedTerms, color::KeyedComposed32Writer>(state, surfaces);
}

} // namespace zorvane::color
