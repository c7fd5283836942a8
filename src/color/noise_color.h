// The colour-noise object's state and the routines that render it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "noise/lattice.h"
#include "object/rendering_object.h"
#include "render/amplitude.h"
#include "render/row_evaluators.h"
#include "render/scratch_rows.h"
#include "render/selection_key.h"
#include "render/surfaces.h"
#include "zorvane/zorvane.h"

namespace zorvane::color {

// Everything a routine reads. Field names follow the interface's properties.
struct ColorState : object::RenderState {
    std::int32_t amplitudeShift = render::kNoNoiseShift; // see render::AmplitudeShift
    std::int32_t offset = 0;
    std::int32_t driftX = 0;
    std::int32_t driftY = 0;
    std::uint32_t scaleX = 0;
    std::uint32_t scaleY = 0;
    std::uint32_t scaleZ = 0;
    std::int32_t alphaMode = 0;
    std::uint32_t keyColor = 0;
    std::int32_t keyEnable = 0;
    std::unique_ptr<std::uint8_t[]> keyImage;
    std::uint32_t keyImageBytes = 0;
    std::int32_t keyPitch = 0;
    std::unique_ptr<std::uint8_t[]> colorTable; // at least the 256 32-bit entries, zero past the host's bytes
    std::uint32_t colorTableBytes = 0;          // the host's bytes
    render::ChannelRows rows; // the one noise channel's scratch rows
};

// The colour object's one noise channel.
inline render::Channel NoiseChannel(const ColorState& state)
{
    return render::PeriodicChannel({0, state.driftX, state.driftY, state.scaleX, state.scaleY, state.scaleZ},
                                   state.period);
}

using render::Surfaces;

using Renderer = void (*)(ColorState& state, const Surfaces& surfaces);
using PassThrough = void (*)(const ColorState& state, const Surfaces& surfaces);

void Color8Single(ColorState& state, const Surfaces& surfaces);
void Color8Octaves(ColorState& state, const Surfaces& surfaces);
void Color16Single(ColorState& state, const Surfaces& surfaces);
void Color16Octaves(ColorState& state, const Surfaces& surfaces);
void Color32Octaves(ColorState& state, const Surfaces& surfaces);
void Color32KeyedOctaves(ColorState& state, const Surfaces& surfaces);
void Color8Packed(ColorState& state, const Surfaces& surfaces);
void Color32Packed(ColorState& state, const Surfaces& surfaces);
void Color32KeyedPacked(ColorState& state, const Surfaces& surfaces);
void PassThrough8(const ColorState& state, const Surfaces& surfaces);
void PassThrough32(const ColorState& state, const Surfaces& surfaces);
void PassThrough32Keyed(const ColorState& state, const Surfaces& surfaces);

// The renderer that a selection key chooses, or none.
Renderer RendererFor(render::SelectionKey key);

// A new interface object answering for `controllingUnknown`, INoiseColor2 and so also INoiseColor
// (the first slots of the one are the other); null when memory runs out.
object::InterfaceObject* MakeNoiseColor(IUnknown* controllingUnknown);

} // namespace zorvane::color
