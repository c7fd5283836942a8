// Rendering: sets up a texture object from a job's options and renders the job's frames with it.
#pragma once

#include <cstdint>

#include "component.h"
#include "image.h"
#include "options.h"

namespace zorvane_render {

// Give `color` / `warp` the job's settings for a `width` x `height` source and target (the
// warp's of `bits` per pixel); a value the component refuses is a usage error naming its option.
void SetUpColor(zorvane::INoiseColor* color, const ColorOptions& o, int width, int height);
// A 32-bit target's colour table from `palette`, the alpha and the key of --key for frames of
// `size`.
void SetUpColor32(zorvane::INoiseColor* color, const ColorOptions& o, const Palette& palette, Size size);
void SetUpWarp(zorvane::INoiseWarp* warp, const WarpOptions& o, int width, int height, int bits);

// The job's frames, from its source (--source, or the generated one of its size), at the depth
// the job asks for.
Animation RenderColor(Component& component, const ColorOptions& o);
Animation RenderWarp(Component& component, const WarpOptions& o);

// The value SampleTexel gives for the texel of `o`, set up as its colour job would be.
std::uint32_t SampleTexel(Component& component, const SampleOptions& o);

} // namespace zorvane_render
