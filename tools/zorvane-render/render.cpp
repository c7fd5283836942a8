#include "render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sources.h"

using zorvane::INoiseColor;
using zorvane::INoiseWarp;

namespace zorvane_render {

namespace {

// Draws a progress bar on stderr when it is a terminal and the job is long.
class Progress {
public:
    Progress(int total, long long work) : total_(total), active_(::isatty(2) == 1 && work > 20'000'000) {}
    void Step(int done)
    {
        if (!active_) return;
        const int width = 40;
        const int filled = width * done / total_;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                     done, total_);
        if (done == total_) std::fprintf(stderr, "\n");
    }

private:
    int total_;
    bool active_;
};

// What Render is given besides the frame number and the target: the source, which may be
// absent, and the pitches in the units the interface counts for the target's depth.
struct Surfaces {
    int width;
    int height;
    int targetPitch;
    const void* source;
    int sourcePitch;
};

// Renders the job's frames as `Pixel` frames with either rendering interface; `channels`
// noise fields are evaluated per pixel (for the progress estimate).
template <class Pixel, class Renderer>
Frames<Pixel> RenderFrames(Renderer* renderer, const Common& c, const Surfaces& s, int channels)
{
    Frames<Pixel> frames;
    Progress progress(c.frames, 1LL * c.frames * s.width * s.height * std::max(1, c.octaves) * channels);
    for (int i = 0; i < c.frames; ++i) {
        Image<Pixel> frame(s.width, s.height);
        Check(renderer->Render(c.frameStart + i, frame.pixels.data(), s.targetPitch, s.source, s.sourcePitch), "Render");
        frames.push_back(std::move(frame));
        progress.Step(i + 1);
    }
    return frames;
}

[[noreturn]] void BitsNotRendered(int bits)
{
    throw ToolError("--bits " + std::to_string(bits) + ": this tool does not render that depth", 2);
}

} // namespace

void SetUpColor(INoiseColor* color, const ColorOptions& o, int w, int h)
{
    const Common& c = o.common;
    Check(color->Initialize(c.seed, ParseType(c.type), 0), "--type " + c.type, true);
    Check(color->SetSourceFormat(w, h, 8), "source format");
    Check(color->SetTargetFormat(w, h, o.bits), "--bits " + std::to_string(o.bits), true);
    Check(color->SetAmplitude(o.amplitude), "--amplitude " + std::to_string(o.amplitude), true);
    Check(color->SetOffset(o.offset), "--offset");
    Check(color->SetDrift(o.drift[0], o.drift[1]), "--drift");
    Check(color->SetScale(o.scale[0], o.scale[1], o.scale[2]), "--scale", true);
    Check(color->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true);
}

void SetUpWarp(INoiseWarp* warp, const WarpOptions& o, int w, int h)
{
    const Common& c = o.common;
    Check(warp->Initialize(c.seed, ParseType(c.type), 0), "--type " + c.type, true);
    Check(warp->SetSourceFormat(w, h, 8), "source format");
    Check(warp->SetTargetFormat(w, h, 8), "target format");
    Check(warp->SetAmplitude(o.amplitude[0], o.amplitude[1]),
          "--amplitude " + std::to_string(o.amplitude[0]) + "," + std::to_string(o.amplitude[1]), true);
    Check(warp->SetOffset(o.offset[0], o.offset[1]), "--offset");
    Check(warp->SetDrift(o.drift[0], o.drift[1], o.drift[2], o.drift[3]), "--drift");
    Check(warp->SetScale(o.scale[0], o.scale[1], o.scale[2], o.scale[3], o.scale[4], o.scale[5]), "--scale", true);
    Check(warp->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true);
}

Animation RenderColor(Component& component, const ColorOptions& o)
{
    const Common& c = o.common;
    Ref<INoiseColor> color;
    component.Create(zorvane::IID_INoiseColor, color.out());
    // A source image decides the size.
    const IndexImage source = c.source.empty() ? BaseImage(o.base, c.size) : ReadSource(c.source);
    const int w = source.width, h = source.height;
    SetUpColor(color.get(), o, w, h);
    switch (o.bits) {
    case 8:
        return RenderFrames<std::uint8_t>(color.get(), c, {w, h, w, source.pixels.data(), w}, 1);
    default:
        BitsNotRendered(o.bits);
    }
}

Animation RenderWarp(Component& component, const WarpOptions& o)
{
    const Common& c = o.common;
    Ref<INoiseWarp> warp;
    component.Create(zorvane::IID_INoiseWarp, warp.out());
    const IndexImage source = c.source.empty() ? TestImage(o.image, c.size) : ReadSource(c.source);
    const int w = source.width, h = source.height;
    SetUpWarp(warp.get(), o, w, h);
    return RenderFrames<std::uint8_t>(warp.get(), c, {w, h, w, source.pixels.data(), w}, 2);
}

} // namespace zorvane_render
