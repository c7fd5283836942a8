#include "render.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "palettes.h"
#include "sources.h"
#include "tool_error.h"

using zorvane::INoiseColor;
using zorvane::INoiseWarp;

namespace zorvane_render {

namespace {

// The ranges the interfaces document, said where the component refuses a value.
const std::string kAmplitudeRange = "expected 0 to 32 bits";
const std::string kScaleRange = "expected shifts of 0 or more";

std::string Joined(const std::vector<int>& values)
{
    std::string text;
    for (const int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// Why an octave count is refused: below 1, or above 1 for a single-octave type.
std::string OctavesReason(const Common& c)
{
    if (c.octaves < 1) return "expected 1 or more";
    std::string name = std::to_string(c.type);
    for (const auto& entry : NoiseTypeNames()) {
        if (entry.second == c.type) name = entry.first + " (" + name + ")";
    }
    return "--type " + name + " has one octave; only the octave types (linear-octaves, smooth-octaves: 17, 18) "
           "take more";
}

// A texel outside the source, with the source's size.
std::string OutsideReason(const SampleOptions& s, int width, int height)
{
    if (s.x >= 0 && s.x < width && s.y >= 0 && s.y < height) return "";
    return "outside the source, which is " + std::to_string(width) + "x" + std::to_string(height) + " (expected --x 0 to " +
           std::to_string(width - 1) + ", --y 0 to " + std::to_string(height - 1) + ")";
}

// Draws a progress bar on stderr when it is a terminal and the job is long.
class Progress {
public:
    Progress(int total, long long work) : total_(total), active_(::isatty(2) == 1 && work > 20'000'000) {}
    void Step(int done)
    {
        if (!active_ || done <= shown_) return;
        shown_ = done;
        const int width = 40;
        const int filled = width * done / total_;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), ' ').c_str(),
                     done, total_);
        if (done == total_) std::fprintf(stderr, "\n");
    }

private:
    int total_;
    bool active_;
    int shown_ = 0;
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

// The threads of a job: --threads, or one per processor; never more than there are frames.
int ThreadsFor(const Common& c)
{
    int threads = c.threads;
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(threads, RenderedFrames(c)));
}

// How much memory the frames in flight may take before fewer threads render at once: the frames
// a job holds are those the threads are rendering and the one being written, never the job's.
constexpr std::size_t kFramesInFlightBytes = std::size_t {256} << 20;

[[noreturn]] void OutOfMemoryForFrames(const Surfaces& s, std::size_t frameBytes, std::size_t held)
{
    throw ToolError("out of memory for " + std::to_string(held) + (held == 1 ? " frame of " : " frames of ") +
                        std::to_string(s.width) + " x " +
                        std::to_string(s.height) + " (" + std::to_string((frameBytes + (1 << 20) - 1) >> 20) +
                        " MiB each): use a smaller --size or source image, or fewer --threads",
                    1);
}

// The frames of a job rendered with either rendering interface. Each thread has its own
// object, set up by `setUp` like every other; a frame depends only on the settings and its
// number, so the frames are those of one object, whichever renders them. With several threads
// the frames are rendered ahead of the writer into a ring of a few slots, and handed over in order.
template <class Pixel, class Renderer>
class ObjectFrames final : public FrameSource<Pixel> {
public:
    // `channels` noise fields are evaluated per pixel (for the progress estimate).
    template <class SetUp>
    ObjectFrames(SetUp&& setUp, const Common& c, const Surfaces& s, int channels)
        : c_(c), s_(s), channels_(channels), threads_(ThreadsFor(c)), objects_(new Ref<Renderer>[static_cast<std::size_t>(threads_)])
    {
        for (int t = 0; t < threads_; ++t) setUp(objects_[static_cast<std::size_t>(t)]);
    }

    int width() const override { return s_.width; }
    int height() const override { return s_.height; }
    int count() const override { return RenderedFrames(c_); }

    void Render(const std::vector<int>& order, const std::function<void(const Image<Pixel>&)>& take) override
    {
        const std::size_t n = order.size();
        const std::size_t frameBytes = static_cast<std::size_t>(s_.width) * static_cast<std::size_t>(s_.height) * sizeof(Pixel);
        Progress progress(static_cast<int>(n), static_cast<long long>(n) * s_.width * s_.height * std::max(1, c_.octaves) * channels_);
        // One slot per rendering thread and one for the frame being written, within the budget.
        const std::size_t affordable = std::max<std::size_t>(2, kFramesInFlightBytes / std::max<std::size_t>(1, frameBytes));
        const std::size_t slots = std::min({static_cast<std::size_t>(threads_) + 1, n + 1, affordable});
        const int workers = static_cast<int>(slots) - 1;
        std::vector<Image<Pixel>> ring;
        try {
            ring.reserve(slots);
            for (std::size_t i = 0; i < (workers <= 1 ? 1 : slots); ++i) ring.emplace_back(s_.width, s_.height);
        } catch (const std::bad_alloc&) {
            OutOfMemoryForFrames(s_, frameBytes, workers <= 1 ? 1 : slots);
        }
        if (workers <= 1) {
            for (std::size_t k = 0; k < n; ++k) {
                RenderFrame(0, order[k], ring[0]);
                take(ring[0]);
                progress.Step(static_cast<int>(k + 1));
            }
            return;
        }
        Ring state(slots);
        auto work = [&](int t) {
            for (;;) {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.changed.wait(lock, [&] { return state.stop || state.claimed >= n || state.claimed < state.written + slots; });
                if (state.stop || state.claimed >= n) return;
                const std::size_t k = state.claimed++;
                lock.unlock();
                try {
                    RenderFrame(t, order[k], ring[k % slots]);
                } catch (...) {
                    lock.lock();
                    if (!state.error) state.error = std::current_exception();
                    state.stop = true;
                    state.changed.notify_all();
                    return;
                }
                lock.lock();
                state.holds[k % slots] = k;
                state.changed.notify_all();
            }
        };
        {
            Pool pool(state);
            for (int t = 0; t < workers; ++t) pool.threads.emplace_back(work, t);
            for (std::size_t k = 0; k < n; ++k) {
                {
                    std::unique_lock<std::mutex> lock(state.mutex);
                    state.changed.wait(lock, [&] { return state.error || state.holds[k % slots] == k; });
                    if (state.error) break;
                }
                take(ring[k % slots]);
                {
                    const std::lock_guard<std::mutex> lock(state.mutex);
                    state.written = k + 1;
                }
                state.changed.notify_all();
                progress.Step(static_cast<int>(k + 1));
            }
        }
        if (state.error) std::rethrow_exception(state.error);
    }

private:
    // What the threads of one Render share: which position of the order is claimed next, how
    // many are written, and which position each slot holds.
    struct Ring {
        explicit Ring(std::size_t slots) : holds(slots, static_cast<std::size_t>(-1)) {}
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t claimed = 0, written = 0;
        std::vector<std::size_t> holds;
        bool stop = false;
        std::exception_ptr error;
    };
    // The rendering threads, stopped and joined however the writing ends (a write error too).
    struct Pool {
        explicit Pool(Ring& shared) : ring(shared) {}
        ~Pool()
        {
            {
                const std::lock_guard<std::mutex> lock(ring.mutex);
                ring.stop = true;
            }
            ring.changed.notify_all();
            for (std::thread& thread : threads) thread.join();
        }
        Ring& ring;
        std::vector<std::thread> threads;
    };

    void RenderFrame(int t, int index, Image<Pixel>& frame)
    {
        Check(objects_[static_cast<std::size_t>(t)]->Render(c_.frameStart + index, frame.pixels.data(), s_.targetPitch,
                                                             s_.source, s_.sourcePitch),
              "Render");
    }

    const Common& c_;
    Surfaces s_;
    int channels_;
    int threads_;
    std::unique_ptr<Ref<Renderer>[]> objects_;
};

// Sets up the job's objects and hands its frames to `writer`.
template <class Pixel, class Renderer, class SetUp>
void WriteFrames(SetUp&& setUp, const Common& c, const Surfaces& s, int channels, FrameWriter& writer)
{
    ObjectFrames<Pixel, Renderer> frames(setUp, c, s, channels);
    writer.Write(frames);
}

// A new texture object's colour (or warp) interface: the versioned one that takes periods when
// the job has any, else the first one. The versioned interfaces begin with the first one's
// methods, so the object is used through the first one's pointer either way.
void CreateColor(Component& component, Ref<INoiseColor>& color, const Period& period)
{
    if (!period.Any()) {
        component.Create(zorvane::IID_INoiseColor, color.out());
        return;
    }
    component.Create(zorvane::IID_INoiseColor2, color.out());
    Check(static_cast<zorvane::INoiseColor2*>(color.get())->SetPeriod(period.width, period.height, period.frames),
          "--period", true);
}

void CreateWarp(Component& component, Ref<INoiseWarp>& warp, const Period& period)
{
    if (!period.Any()) {
        component.Create(zorvane::IID_INoiseWarp, warp.out());
        return;
    }
    component.Create(zorvane::IID_INoiseWarp2, warp.out());
    Check(static_cast<zorvane::INoiseWarp2*>(warp.get())->SetPeriod(period.width, period.height, period.frames),
          "--period", true);
}

std::vector<FieldDrift> ColorDrift(const ColorOptions& o) { return {{o.drift[0], o.drift[1]}}; }

[[noreturn]] void BitsNotRendered(int bits)
{
    throw ToolError("--bits " + std::to_string(bits) + ": this tool does not render that depth", 2);
}

} // namespace

void SetUpColor(INoiseColor* color, const ColorOptions& o, int w, int h)
{
    const Common& c = o.common;
    ChooseArithmetic(c.math); // read by the component at Initialize
    Check(color->Initialize(c.seed, c.type, 0), "--type " + std::to_string(c.type), true);
    // A 16-bit target reads 16-bit source values.
    Check(color->SetSourceFormat(w, h, o.bits == 16 ? 16 : 8), "source format");
    Check(color->SetTargetFormat(w, h, o.bits), "--bits " + std::to_string(o.bits), true);
    Check(color->SetAmplitude(o.amplitude), "--amplitude " + std::to_string(o.amplitude), true, kAmplitudeRange);
    Check(color->SetOffset(o.offset), "--offset");
    Check(color->SetDrift(o.drift[0], o.drift[1]), "--drift");
    Check(color->SetScale(o.scale[0], o.scale[1], o.scale[2]), "--scale " + Joined(o.scale), true, kScaleRange);
    Check(color->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true, OctavesReason(c));
}

void SetUpColor32(INoiseColor* color, const ColorOptions& o, const Palette& palette, Size size)
{
    std::vector<std::uint32_t> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = PixelOf(palette[static_cast<std::size_t>(i)], 0);
    Check(color->SetColorTable(static_cast<std::uint32_t>(4 * table.size()), table.data()), "colour table");
    Check(color->SetAlphaMode(o.alpha == "half" ? 1 : 0), "--alpha " + o.alpha, true);
    if (o.key.empty()) return;
    const std::uint32_t keyColor = ParseKeyColor(o.keyColor);
    const ArgbImage key = KeyImage(o.key, size, palette, keyColor);
    Check(color->SetKeyImage(key.pixels.data(), key.width, key.height, 32), "--key " + o.key);
    Check(color->SetKeyColor(keyColor), "--key-color " + o.keyColor, true);
    Check(color->SetKeyEnable(1), "--key " + o.key, true);
}

void SetUpWarp(INoiseWarp* warp, const WarpOptions& o, int w, int h, int bits)
{
    const Common& c = o.common;
    ChooseArithmetic(c.math); // read by the component at Initialize
    Check(warp->Initialize(c.seed, c.type, 0), "--type " + std::to_string(c.type), true);
    Check(warp->SetSourceFormat(w, h, bits), "--bits " + std::to_string(bits), true);
    Check(warp->SetTargetFormat(w, h, bits), "--bits " + std::to_string(bits), true);
    Check(warp->SetAmplitude(o.amplitude[0], o.amplitude[1]), "--amplitude " + Joined(o.amplitude), true,
          "expected two amplitudes of 0 to 32 bits");
    Check(warp->SetOffset(o.offset[0], o.offset[1]), "--offset");
    Check(warp->SetDrift(o.drift[0], o.drift[1], o.drift[2], o.drift[3]), "--drift");
    Check(warp->SetScale(o.scale[0], o.scale[1], o.scale[2], o.scale[3], o.scale[4], o.scale[5]), "--scale " + Joined(o.scale),
          true, kScaleRange);
    Check(warp->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true, OctavesReason(c));
}

namespace {

// The 16-bit source of a colour job: a 16-bit greyscale PNG, or the indices of any other
// source (or of the generated base) as 16-bit values.
Grey16Image Source16(const ColorOptions& o)
{
    const Common& c = o.common;
    if (!c.source.empty()) return ReadSource16(c.source);
    const IndexImage base = BaseImage(o.base, c.size);
    Grey16Image image(base.width, base.height);
    std::copy(base.pixels.begin(), base.pixels.end(), image.pixels.begin());
    return image;
}

void SetTable16(INoiseColor* color, const ColorOptions& o)
{
    const std::vector<std::uint16_t> table = Table16(o.table16, PaletteNamed(o.common.palette));
    Check(color->SetColorTable(static_cast<std::uint32_t>(2 * table.size()), table.data()), "--table16");
}

} // namespace

void RenderColor(Component& component, const ColorOptions& o, FrameWriter& writer)
{
    const Common& c = o.common;
    if (o.bits == 16) {
        // A source image decides the size.
        const Grey16Image source = Source16(o);
        const int w = source.width, h = source.height;
        const Period period = PeriodFor(c, {w, h}, ColorDrift(o));
        auto setUp16 = [&](Ref<INoiseColor>& color) {
            CreateColor(component, color, period);
            SetUpColor(color.get(), o, w, h);
            SetTable16(color.get(), o);
        };
        // Both pitches of a 16-bit target count 16-bit values.
        return WriteFrames<std::uint16_t, INoiseColor>(setUp16, c, {w, h, w, source.pixels.data(), w}, 1, writer);
    }
    // A source image decides the size.
    const IndexImage source = c.source.empty() ? BaseImage(o.base, c.size) : ReadSource(c.source);
    const int w = source.width, h = source.height;
    const Period period = PeriodFor(c, {w, h}, ColorDrift(o));
    auto setUp = [&](Ref<INoiseColor>& color) {
        CreateColor(component, color, period);
        SetUpColor(color.get(), o, w, h);
    };
    switch (o.bits) {
    case 8:
        return WriteFrames<std::uint8_t, INoiseColor>(setUp, c, {w, h, w, source.pixels.data(), w}, 1, writer);
    case 32: {
        const Palette palette = PaletteNamed(c.palette);
        auto setUp32 = [&](Ref<INoiseColor>& color) {
            setUp(color);
            SetUpColor32(color.get(), o, palette, {w, h});
        };
        const void* from = o.noSource ? nullptr : source.pixels.data();
        return WriteFrames<std::uint32_t, INoiseColor>(setUp32, c, {w, h, 4 * w, from, w}, 1, writer);
    }
    default:
        BitsNotRendered(o.bits);
    }
}

std::uint32_t SampleTexel(Component& component, const SampleOptions& s)
{
    const ColorOptions& o = s.color;
    Ref<INoiseColor> color;
    const std::string where = "--x " + std::to_string(s.x) + " --y " + std::to_string(s.y);
    std::uint32_t value = 0;
    if (o.bits == 16) {
        const Grey16Image source = Source16(o);
        CreateColor(component, color, PeriodFor(o.common, {source.width, source.height}, ColorDrift(o)));
        SetUpColor(color.get(), o, source.width, source.height);
        SetTable16(color.get(), o);
        Check(color->SampleTexel(s.x, s.y, s.frame, source.pixels.data(), source.width, &value), where, true,
              OutsideReason(s, source.width, source.height));
    } else {
        const IndexImage source = o.common.source.empty() ? BaseImage(o.base, o.common.size) : ReadSource(o.common.source);
        CreateColor(component, color, PeriodFor(o.common, {source.width, source.height}, ColorDrift(o)));
        SetUpColor(color.get(), o, source.width, source.height);
        Check(color->SampleTexel(s.x, s.y, s.frame, source.pixels.data(), source.width, &value), where, true,
              OutsideReason(s, source.width, source.height));
    }
    return value;
}

namespace {

// The warp at `Pixel`'s depth: source and target of one size, rows without padding.
template <class Pixel>
void RenderWarpFrames(Component& component, const WarpOptions& o, FrameWriter& writer)
{
    const Image<Pixel> source = WarpSource<Pixel>(o);
    const int w = source.width, h = source.height;
    const int pitch = w * static_cast<int>(sizeof(Pixel));
    const Period period = PeriodFor(o.common, {w, h}, {{o.drift[0], o.drift[1]}, {o.drift[2], o.drift[3]}});
    auto setUp = [&](Ref<INoiseWarp>& warp) {
        CreateWarp(component, warp, period);
        SetUpWarp(warp.get(), o, w, h, Image<Pixel>::kBits);
    };
    WriteFrames<Pixel, INoiseWarp>(setUp, o.common, {w, h, pitch, source.pixels.data(), pitch}, 2, writer);
}

} // namespace

void RenderWarp(Component& component, const WarpOptions& o, FrameWriter& writer)
{
    const int bits = WarpBits(o);
    switch (bits) {
    case 8: return RenderWarpFrames<std::uint8_t>(component, o, writer);
    case 16: return RenderWarpFrames<std::uint16_t>(component, o, writer);
    case 32: return RenderWarpFrames<std::uint32_t>(component, o, writer);
    default: BitsNotRendered(bits);
    }
}

} // namespace zorvane_render
