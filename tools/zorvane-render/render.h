// Rendering: sets up a texture object from a job's options and renders the job's frames with it.
#pragma once

#include "component.h"
#include "images.h"
#include "options.h"

namespace zorvane_render {

// Give `color` / `warp` the job's settings for a `width` x `height` source and target; a value
// the component refuses is a usage error naming its option.
void SetUpColor(zorvane::INoiseColor* color, const ColorOptions& o, int width, int height);
void SetUpWarp(zorvane::INoiseWarp* warp, const WarpOptions& o, int width, int height);

// The job's frames, from its source (--source, or the generated one of its size), at the depth
// the job asks for.
Animation RenderColor(Component& component, const ColorOptions& o);
Animation RenderWarp(Component& component, const WarpOptions& o);

} // namespace zorvane_render
