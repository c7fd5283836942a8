// Rendering: sets up a texture object from a job's options and renders the job's frames with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

// The frames of a job, rendered when they are asked for: what an output writer reads them from.
template <class Pixel>
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // How many frames the job has (its --frames and --loop-fade); frame 0 is its --frame-start.
    virtual int count() const = 0;
    // Renders the frames `order` lists (a frame may be listed more than once) and gives each to
    // `take` in that order, on this thread. Only a few frames are held at a time, however many
    // are listed: a frame given to `take` is valid until it returns.
    virtual void Render(const std::vector<int>& order, const std::function<void(const Image<Pixel>&)>& take) = 0;
};

// What a job's frames go to, at whichever depth they are rendered.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual void Write(FrameSource<std::uint8_t>& frames) = 0;
    virtual void Write(FrameSource<std::uint16_t>& frames) = 0;
    virtual void Write(FrameSource<std::uint32_t>& frames) = 0;
};

// Sets up the job's objects, with its source (--source, or the generated one of its size) at the
// depth the job asks for, and hands its frames to `writer`.
void RenderColor(Component& component, const ColorOptions& o, FrameWriter& writer);
void RenderWarp(Component& component, const WarpOptions& o, FrameWriter& writer);

// The value SampleTexel gives for the texel of `o`, set up as its colour job would be.
std::uint32_t SampleTexel(Component& component, const SampleOptions& o);

} // namespace zorvane_render
