// The packed warp renderers: the warp row walk of the scalar renderers, with both displacement
// channels from the packed evaluation (y read as signed). The 8-bit renderer shifts its sums,
// a quarter of the scalar ones, by the amplitude shifts themselves, so its displacements are a
// quarter of the multi-octave renderer's and an eighth of the single-octave one's. The 32-bit
// renderer's sums are half the scalar ones (pass shift n) and its final shift one less, so its
// displacements are the scalar renderer's size.
#include "warp/warp_walk.h"

namespace zorvane::warp {

namespace {
using render::PackedForm;
using noise::YMode;

// Incremental, pass shift n + 1, y signed, final shift the amplitude shift itself.
using Warp8PackedTerms = render::PackedTerms<PackedForm::Incremental, 1, YMode::Signed, 0>;
// Incremental, pass shift n, y signed, final shift the amplitude shift less 1.
using Warp32PackedTerms = render::PackedTerms<PackedForm::Incremental, 0, YMode::Signed, 1>;
} // namespace

// Every 8-bit noise type: types 1 and 2 run with their one octave.
void Warp8Packed(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint8_t, Warp8PackedTerms>(state, surfaces);
}

// Every 32-bit noise type; the whole pixel is copied, alpha included.
void Warp32Packed(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint32_t, Warp32PackedTerms>(state, surfaces);
}

} // namespace zorvane::warp
