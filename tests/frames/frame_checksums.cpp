// Renders a fixed table of set-ups through the shared library's exports, as any host does, and
// prints one line per frame: the set-up, the frame number and a 64-bit FNV-1a checksum of the
// whole target buffer (pitch padding included, so a write outside the clip or past a row shows).
// The same program built for two processors prints the same lines when both libraries give the
// same bytes; compare_frames.sh runs both and compares.
//
// Each set-up picks its arithmetic (packed or scalar) through ZORVANE_PACKED_MATH before its
// Initialize. Exit status 1 when any call of a set-up fails (its line then says which).
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorvane/zorvane.h"
#include "zorvane_result_names.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);

namespace {

using zorvane::INoise;
using zorvane::INoiseColor;
using zorvane::INoiseWarp;
using zorvane::Rect;

std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0xCBF29CE484222325ull)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Deterministic bytes for sources, tables and key images.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

enum class Family { Color, Warp };

// One set-up. Pitches are in the unit Render takes for the target (16-bit colour targets count
// 16-bit values, everything else bytes); a negative pitch renders bottom-up from the last row.
struct Setup {
    const char* name;
    Family family;
    std::int32_t seed;
    std::int32_t type;
    bool packed;
    std::int32_t width, height;
    std::int32_t sourceBits, targetBits;
    std::int32_t padding;   // pitch beyond the row, in pitch units
    bool bottomUp;          // warp only: both pitches negative
    std::int32_t ampX, ampY; // colour: ampX only
    std::int32_t offX, offY;
    std::int32_t drift[4];  // colour: the first two
    std::int32_t scale[6];  // colour: the first three
    std::int32_t octaves;
    Rect clip;              // right 0: the whole target
    bool withSource = true; // colour 32-bit only
    bool keyed = false;
    std::int32_t alphaMode = 0;
    std::uint32_t tableBytes = 1024; // colour table size for 16- and 32-bit colour targets
};

constexpr std::int32_t kFrames[] = {0, 1, 77, 65536 + 77, -5, 0x7FFFFFF0};

const Setup kSetups[] = {
    // name, family, seed, type, packed, w, h, source bits, target bits, padding, bottom-up,
    // amplitudes, offsets, drift, scale, octaves, clip
    {"colour8-single-smooth", Family::Color, 1, 2, false, 67, 29, 8, 8, 5, false, 8, 0, -3, 0,
     {2, -1}, {4, 3, 2}, 1, {}},
    {"colour8-single-linear-fine", Family::Color, 99, 1, false, 300, 7, 8, 8, 0, false, 32, 0, 0, 0,
     {0, 0}, {0, 1, 0}, 1, {}},
    {"colour8-single-packed", Family::Color, 7, 2, true, 67, 29, 8, 8, 3, false, 9, 0, 11, 0,
     {-7, 5}, {5, 4, 3}, 1, {}},
    {"colour8-octaves-smooth", Family::Color, 12345, 18, false, 131, 17, 8, 8, 1, false, 10, 0, 4, 0,
     {3, 1}, {6, 5, 4}, 5, {}},
    {"colour8-octaves-linear-clip", Family::Color, 3, 17, false, 96, 40, 8, 8, 0, false, 12, 0, 0, 0,
     {0, 2}, {7, 3, 2}, 3, {5, 3, 90, 37}},
    {"colour8-octaves-packed", Family::Color, 2024, 18, true, 131, 17, 8, 8, 1, false, 10, 0, 4, 0,
     {3, 1}, {6, 5, 4}, 5, {}},
    {"colour8-octaves-packed-many", Family::Color, 5, 18, true, 70, 9, 8, 8, 0, false, 13, 0, 0, 0,
     {1, 1}, {1, 0, 0}, 18, {}},
    {"colour8-passthrough", Family::Color, 5, 2, false, 45, 11, 8, 8, 2, false, 0, 0, 0, 0,
     {0, 0}, {4, 4, 4}, 1, {}},
    {"colour16-single", Family::Color, 9, 2, false, 53, 13, 16, 16, 2, false, 8, 0, 100, 0,
     {1, 0}, {4, 4, 2}, 1, {}, true, false, 0, 600},
    {"colour16-octaves-packed", Family::Color, 9, 17, true, 53, 13, 16, 16, 0, false, 16, 0, 0, 0,
     {0, 3}, {5, 3, 2}, 4, {}, true, false, 0, 64},
    {"colour32-single", Family::Color, 11, 2, false, 61, 19, 8, 32, 8, false, 8, 0, 1, 0,
     {2, 2}, {4, 4, 3}, 1, {}},
    {"colour32-octaves-no-source-alpha", Family::Color, 11, 18, false, 61, 19, 8, 32, 0, false, 9, 0, 50, 0,
     {0, 1}, {5, 5, 3}, 4, {}, false, false, 1},
    {"colour32-packed", Family::Color, 13, 18, true, 61, 19, 8, 32, 4, false, 8, 0, -20, 0,
     {1, -1}, {6, 4, 3}, 6, {}},
    {"colour32-keyed-octaves", Family::Color, 17, 18, false, 61, 19, 8, 32, 0, false, 8, 0, 0, 0,
     {2, 0}, {4, 4, 3}, 3, {2, 1, 59, 18}, true, true},
    {"colour32-keyed-packed", Family::Color, 17, 18, true, 61, 19, 8, 32, 0, false, 8, 0, 0, 0,
     {2, 0}, {4, 4, 3}, 3, {}, true, true, 1},
    {"colour32-passthrough-keyed", Family::Color, 17, 2, false, 61, 19, 8, 32, 4, false, 0, 0, 0, 0,
     {0, 0}, {4, 4, 3}, 1, {}, true, true},
    {"warp8-single", Family::Warp, 21, 2, false, 67, 29, 8, 8, 3, false, 5, 4, 1, -2,
     {1, 0, 0, 1}, {4, 4, 3, 5, 3, 2}, 1, {}},
    {"warp8-octaves-bottom-up", Family::Warp, 21, 18, false, 67, 29, 8, 8, 0, true, 6, 5, 0, 0,
     {1, 2, -1, 0}, {5, 4, 3, 4, 5, 3}, 4, {}},
    {"warp8-packed", Family::Warp, 22, 18, true, 67, 29, 8, 8, 2, false, 6, 6, 3, 3,
     {0, 1, 1, 0}, {5, 5, 3, 5, 5, 3}, 4, {3, 2, 60, 27}},
    {"warp8-packed-single", Family::Warp, 23, 2, true, 40, 20, 8, 8, 0, false, 7, 0, 0, 0,
     {2, 2, 0, 0}, {4, 3, 2, 4, 3, 2}, 1, {}},
    {"warp16-single", Family::Warp, 25, 1, false, 53, 13, 16, 16, 2, false, 5, 5, 0, 0,
     {1, 1, 1, 1}, {4, 4, 2, 3, 3, 2}, 1, {}},
    {"warp16-octaves-packed-bottom-up", Family::Warp, 25, 18, true, 53, 13, 16, 16, 0, true, 6, 4, 1, 1,
     {0, 0, 2, 0}, {5, 4, 3, 5, 4, 3}, 3, {}},
    {"warp32-octaves", Family::Warp, 27, 17, false, 61, 19, 32, 32, 4, false, 6, 6, -1, 2,
     {1, 0, 0, 1}, {5, 4, 3, 4, 5, 3}, 4, {}},
    {"warp32-packed", Family::Warp, 28, 18, true, 61, 19, 32, 32, 0, false, 6, 0, 0, 0,
     {0, 1, 0, 0}, {5, 4, 3, 32, 4, 3}, 5, {}},
};

const char* HresultName(HRESULT hr)
{
    for (const zorvane::ResultName& named : zorvane::kResultNames) {
        if (named.code == static_cast<std::uint32_t>(hr)) return named.name;
    }
    return "another HRESULT";
}

// Runs calls in order until one fails; remembers which.
class Calls {
public:
    explicit Calls(const char* setup) : setup_(setup) {}
    bool operator()(const char* call, HRESULT hr)
    {
        if (failed_ || hr == S_OK) return !failed_;
        std::printf("%s FAILED %s: %s\n", setup_, call, HresultName(hr));
        failed_ = true;
        return false;
    }
    bool failed() const { return failed_; }

private:
    const char* setup_;
    bool failed_ = false;
};

template <class I>
I* Make(IUnknown* texture, const GUID& iid)
{
    void* object = nullptr;
    return texture->QueryInterface(iid, &object) == S_OK ? static_cast<I*>(object) : nullptr;
}

int BytesPerPixel(std::int32_t bits) { return bits / 8; }

// Renders every frame of one set-up and prints its lines; false when a call failed.
bool RenderSetup(IUnknown* texture, const Setup& s)
{
    setenv("ZORVANE_PACKED_MATH", s.packed ? "1" : "0", 1);
    Calls call(s.name);
    const bool color = s.family == Family::Color;
    const int sourcePixel = BytesPerPixel(s.sourceBits);
    const int targetPixel = BytesPerPixel(s.targetBits);
    // Render's pitch units: a 16-bit colour target counts 16-bit values for both pitches.
    const int unit = (color && s.targetBits == 16) ? 2 : 1;
    const std::int32_t targetPitch = s.width * targetPixel / unit + s.padding;
    const std::int32_t sourcePitch = s.width * sourcePixel / unit + s.padding;
    const std::size_t targetBytes = static_cast<std::size_t>(targetPitch) * unit * s.height;
    const std::size_t sourceBytes = static_cast<std::size_t>(sourcePitch) * unit * s.height;
    const std::vector<std::uint8_t> source = Pattern(sourceBytes, static_cast<std::uint32_t>(s.seed) * 7u + 1u);
    std::vector<std::uint8_t> table = Pattern(s.tableBytes, static_cast<std::uint32_t>(s.seed) * 13u + 5u);
    // Every third key pixel carries the key colour in its low 24 bits.
    std::vector<std::uint8_t> key = Pattern(static_cast<std::size_t>(s.width) * s.height * 4, 99);
    const std::uint32_t keyColor = 0x00123456u;
    for (std::size_t p = 0; p < key.size() / 4; p += 3) {
        key[4 * p] = 0x56, key[4 * p + 1] = 0x34, key[4 * p + 2] = 0x12;
    }

    INoiseColor* c = nullptr;
    INoiseWarp* w = nullptr;
    if (color) {
        c = Make<INoiseColor>(texture, zorvane::IID_INoiseColor);
        if (!call("QueryInterface(IID_INoiseColor)", c != nullptr ? S_OK : E_NOINTERFACE)) return false;
        call("Initialize", c->Initialize(s.seed, s.type, 0));
        call("SetSourceFormat", c->SetSourceFormat(s.width, s.height, s.sourceBits));
        call("SetKeyEnable", c->SetKeyEnable(s.keyed ? 1 : 0));
        call("SetTargetFormat", c->SetTargetFormat(s.width, s.height, s.targetBits));
        call("SetAmplitude", c->SetAmplitude(s.ampX));
        call("SetOffset", c->SetOffset(s.offX));
        call("SetDrift", c->SetDrift(s.drift[0], s.drift[1]));
        call("SetScale", c->SetScale(s.scale[0], s.scale[1], s.scale[2]));
        call("SetOctaves", c->SetOctaves(s.octaves));
        call("SetAlphaMode", c->SetAlphaMode(s.alphaMode));
        if (s.targetBits != 8) call("SetColorTable", c->SetColorTable(s.tableBytes, table.data()));
        if (s.keyed) {
            call("SetKeyImage", c->SetKeyImage(key.data(), s.width, s.height, 32));
            call("SetKeyColor", c->SetKeyColor(keyColor));
        }
        if (s.clip.right != 0) call("SetClipRect", c->SetClipRect(&s.clip));
    } else {
        w = Make<INoiseWarp>(texture, zorvane::IID_INoiseWarp);
        if (!call("QueryInterface(IID_INoiseWarp)", w != nullptr ? S_OK : E_NOINTERFACE)) return false;
        call("Initialize", w->Initialize(s.seed, s.type, 0));
        call("SetSourceFormat", w->SetSourceFormat(s.width, s.height, s.sourceBits));
        call("SetTargetFormat", w->SetTargetFormat(s.width, s.height, s.targetBits));
        call("SetAmplitude", w->SetAmplitude(s.ampX, s.ampY));
        call("SetOffset", w->SetOffset(s.offX, s.offY));
        call("SetDrift", w->SetDrift(s.drift[0], s.drift[1], s.drift[2], s.drift[3]));
        call("SetScale", w->SetScale(s.scale[0], s.scale[1], s.scale[2], s.scale[3], s.scale[4], s.scale[5]));
        call("SetOctaves", w->SetOctaves(s.octaves));
        if (s.clip.right != 0) call("SetClipRect", w->SetClipRect(&s.clip));
    }

    std::vector<std::uint8_t> target(targetBytes);
    for (std::int32_t frame : kFrames) {
        if (call.failed()) break;
        std::fill(target.begin(), target.end(), std::uint8_t {0xA5});
        // Bottom-up surfaces start at their last row and step back.
        std::uint8_t* targetStart = target.data();
        const std::uint8_t* sourceStart = s.withSource ? source.data() : nullptr;
        std::int32_t tp = targetPitch;
        std::int32_t sp = sourcePitch;
        if (s.bottomUp) {
            targetStart += static_cast<std::size_t>(targetPitch) * (s.height - 1);
            if (sourceStart != nullptr) sourceStart += static_cast<std::size_t>(sourcePitch) * (s.height - 1);
            tp = -tp;
            sp = -sp;
        }
        const HRESULT hr = color ? c->Render(frame, targetStart, tp, sourceStart, sp)
                                 : w->Render(frame, targetStart, tp, sourceStart, sp);
        if (!call("Render", hr)) break;
        std::printf("%s frame %d %016llx\n", s.name, frame,
                    static_cast<unsigned long long>(Fnv1a(target.data(), target.size())));
    }
    if (c != nullptr) c->Release();
    if (w != nullptr) w->Release();
    return !call.failed();
}

// Point noise and octave sums of INoise over a small grid of each axis, at coarse and fine
// scales, as one checksum per scale.
bool EvaluatePoints(IUnknown* texture)
{
    Calls call("noise-points");
    INoise* n = Make<INoise>(texture, zorvane::IID_INoise);
    if (!call("QueryInterface(IID_INoise)", n != nullptr ? S_OK : E_NOINTERFACE)) return false;
    call("Initialize", n->Initialize(4711, 18, 0));
    call("SetOctaves", n->SetOctaves(6));
    const std::int32_t scales[][3] = {{0, 0, 0}, {3, 2, 1}, {9, 8, 7}, {16, 16, 16}};
    for (const auto& scale : scales) {
        if (!call("SetScale", n->SetScale(scale[0], scale[1], scale[2]))) break;
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::int32_t z = -40000; z <= 40000; z += 9999) {
            for (std::int32_t y = -33; y < 33; y += 5) {
                for (std::int32_t x = 32700; x < 32840; x += 3) {
                    const std::uint32_t noise = n->Noise(x, y, z);
                    const std::int32_t turbulence = n->Turbulence(x, y, z);
                    hash = Fnv1a(&noise, sizeof noise, hash);
                    hash = Fnv1a(&turbulence, sizeof turbulence, hash);
                }
            }
        }
        std::printf("noise-points scale %d,%d,%d %016llx\n", scale[0], scale[1], scale[2],
                    static_cast<unsigned long long>(hash));
    }
    n->Release();
    return !call.failed();
}

} // namespace

int main()
{
    IClassFactory* factory = nullptr;
    IUnknown* texture = nullptr;
    if (DllGetClassObject(zorvane::CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&texture)) != S_OK) {
        std::printf("FAILED: no texture object from DllGetClassObject\n");
        return 1;
    }
    factory->Release();
    bool ok = EvaluatePoints(texture);
    for (const Setup& setup : kSetups) ok = RenderSetup(texture, setup) && ok;
    texture->Release();
    return ok ? 0 : 1;
}
