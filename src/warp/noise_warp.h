// The warp object's state and its renderers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "noise/lattice.h"
#include "render/surfaces.h"
#include "server/rendering_object.h"
#include "zorvane/zorvane.h"

namespace zorvane::warp {

// The two displacement channels.
enum Axis { kAxisX = 0, kAxisY = 1 };

struct WarpState : server::RenderState {
    WarpState() { noiseType = noise::kTypeSmoothOctaves; }
    std::int32_t amplitudeShift[2] = {0, 0}; // per axis: 32 - amplitude; 32 leaves the axis alone
    std::int32_t offset[2] = {0, 0};
    std::int32_t drift[4] = {0, 0, 0, 0};             // d0..d3
    std::uint32_t scaleShift[6] = {0, 0, 0, 0, 0, 0}; // s0..s5
    server::Accumulator accumulator[2];
};

using render::Surfaces;

using WarpRenderer = void (*)(WarpState& state, const Surfaces& surfaces);

// The y-displacement noise is sampled this many columns to the right of the x one, so equal
// parameters still give two different fields.
constexpr std::int32_t kYChannelColumnOffset = 123;

// Copies the source pixel at (sx, sy), clamped to the source, to target pixel (x, y).
template <class Pixel>
inline void Fetch(const WarpState& state, const Surfaces& surfaces, std::int32_t x, std::int32_t y,
                  std::int32_t sx, std::int32_t sy)
{
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
    if (sx > state.sourceWidth - 1) sx = state.sourceWidth - 1;
    if (sy > state.sourceHeight - 1) sy = state.sourceHeight - 1;
    const std::uint8_t* from = surfaces.source + static_cast<std::ptrdiff_t>(sy) * surfaces.sourcePitch;
    std::uint8_t* to = surfaces.target + static_cast<std::ptrdiff_t>(y) * surfaces.targetPitch;
    std::memcpy(to + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), from + static_cast<std::ptrdiff_t>(sx) * sizeof(Pixel),
                sizeof(Pixel));
}

void Warp8Single(WarpState& state, const Surfaces& surfaces);
void Warp8Octaves(WarpState& state, const Surfaces& surfaces);

} // namespace zorvane::warp
