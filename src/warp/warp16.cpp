// 16-bit warp: every pixel of the clip is copied whole from the source at a position displaced
// by the x-displacement and the y-displacement noise, each evaluated per point along the row.
#include "warp/warp_walk.h"

namespace zorvane::warp {

// One point noise per pixel and axis.
void Warp16Single(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint16_t, render::PointTerms>(state, surfaces);
}

// The point-form octave sum per pixel and axis: `octaves` points each, the coarsest first.
void Warp16Octaves(WarpState& state, const Surfaces& surfaces)
{
    WarpRowWalk<std::uint16_t, render::PointOctaveTerms>(state, surfaces);
}

} // namespace zorvane::warp
