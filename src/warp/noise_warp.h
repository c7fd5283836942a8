// The warp object's state and its renderers.
#pragma once

#include <cstdint>

#include "noise/lattice.h"
#include "object/rendering_object.h"
#include "render/amplitude.h"
#include "render/scratch_rows.h"
#include "render/selection_key.h"
#include "render/surfaces.h"
#include "zorvane/zorvane.h"

namespace zorvane::warp {

// The two displacement channels.
enum Axis { kAxisX = 0, kAxisY = 1 };

struct WarpState : object::RenderState {
    WarpState() { noiseType = noise::kTypeSmoothOctaves; }
    std::int32_t amplitudeShift[2] = {0, 0}; // per axis, see render::AmplitudeShift; no noise leaves the axis alone
    std::int32_t offset[2] = {0, 0};
    std::int32_t drift[4] = {0, 0, 0, 0};             // d0..d3
    std::uint32_t scaleShift[6] = {0, 0, 0, 0, 0, 0}; // s0..s5
    render::ChannelRows rows[2]; // per displacement channel
};

using render::Surfaces;

using WarpRenderer = void (*)(WarpState& state, const Surfaces& surfaces);

void Warp8Single(WarpState& state, const Surfaces& surfaces);
void Warp8Octaves(WarpState& state, const Surfaces& surfaces);
void Warp16Single(WarpState& state, const Surfaces& surfaces);
void Warp16Octaves(WarpState& state, const Surfaces& surfaces);
void Warp32Octaves(WarpState& state, const Surfaces& surfaces);
void Warp8Packed(WarpState& state, const Surfaces& surfaces);
void Warp32Packed(WarpState& state, const Surfaces& surfaces);

// The renderer that a selection key chooses, or none.
WarpRenderer RendererFor(render::SelectionKey key);

// A new interface object answering for `controllingUnknown`, INoiseWarp2 and so also INoiseWarp
// (the first slots of the one are the other); null when memory runs out.
object::InterfaceObject* MakeNoiseWarp(IUnknown* controllingUnknown);

} // namespace zorvane::warp
