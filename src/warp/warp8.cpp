// 8-bit warp: every pixel of the clip is copied from the source at a position displaced by the
// x-displacement and the y-displacement noise.
#include "warp/warp_walk.h"

namespace zorvane::warp {

// One octave per axis, each a point noise of its own column.
void Warp8Single(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint8_t, render::PointTerms>(state, surfaces);
}

void Warp8Octaves(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint8_t, render::AccumulatedTerms>(state, surfaces);
}

} // namespace zorvane::warp
