// 32-bit warp: every pixel of the clip is copied whole, alpha byte included, from the source at
// a position displaced by the x-displacement and the y-displacement noise.
#include "warp/warp_walk.h"

namespace zorvane::warp {

// The scanline octave sum per axis, as the 8-bit octave renderer; single-octave types run it
// with one pass.
void Warp32Octaves(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint32_t, render::AccumulatedTerms>(state, surfaces);
}

} // namespace zorvane::warp
