// libFuzzer target: the input is decoded into a sequence of calls a host could make through the
// exports and the three interfaces: class objects and texture objects made and released,
// QueryInterface for every identifier, AddRef and Release, every setter with hostile values,
// every getter with null and real addresses, Render and SampleTexel into buffers of exactly the
// size the current formats describe, allocated one by one so that the address sanitizer sees
// any access outside them; now and then Render into and from surfaces whose rows alone are
// mapped, with inaccessible pages between them, so that a touch between rows faults too.
//
// Besides the sanitizers, the target checks what a host may rely on and aborts when it fails:
// AddRef and Release return the texture object's count, a refused Render leaves the target as
// it was, and at the end of an input nothing is alive and DllCanUnloadNow answers S_OK.
//
// Sizes are drawn from small ranges and a list of edge values (0, 1, negative, INT_MIN, ...)
// rather than the whole 32-bit range, except where a size is refused before anything is
// allocated (key images): a target 2^31 pixels wide is a legal request for a gigabyte-sized
// row accumulator, which would only measure the machine's memory.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "kernels/row_kernels.h"
#include "mapped_surface.h"
#include "object/texture_object.h"
#include "server/server.h"
#include "zorvane/zorvane.h"
#include "zorvane_abi_calls.h"

namespace {

using namespace zorvane;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_calls: %s\n", what);
    std::abort();
}

// Reads the input front to back; past its end every read gives 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return w;
    }
    std::int32_t Small(std::int32_t lo, std::int32_t hi) { return lo + static_cast<std::int32_t>(Byte() % (hi - lo + 1)); }
    bool Bit() { return Byte() & 1; }

    // Any 32-bit value, with the edges likely.
    std::int32_t Int()
    {
        static const std::int32_t kEdges[] = {0,      1,      -1,     2,          7,          8,          15,
                                              16,     17,     18,     19,         31,         32,         33,
                                              64,     255,    256,    32767,      32768,      65535,      65536,
                                              -32768, -65536, INT_MAX, INT_MIN,   INT_MAX - 1, 1 << 29,   1 << 30,
                                              -(1 << 30), 0x3FFFFFFF, 123, -123};
        const std::uint8_t how = Byte();
        if (how < 96) return kEdges[how % (sizeof kEdges / sizeof kEdges[0])];
        if (how < 192) return Small(-8, 80);
        return static_cast<std::int32_t>(Word());
    }

    // A width or height: small, or an edge that a setter must refuse or survive.
    std::int32_t Dim()
    {
        static const std::int32_t kDims[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 64, 100, 255, 256, 1000, 4097,
                                             -1, -7, INT_MIN};
        const std::uint8_t how = Byte();
        if (how < 64) return kDims[how % (sizeof kDims / sizeof kDims[0])];
        return Small(0, 48);
    }

    std::int32_t Bits()
    {
        static const std::int32_t kBits[] = {8, 16, 24, 32, 8, 32, 0, 1, 7, 12, -8, 64};
        return kBits[Byte() % (sizeof kBits / sizeof kBits[0])];
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A heap buffer of exactly `bytes` bytes (at least one, so that its address is never null),
// filled from a pattern so that renderers read defined bytes.
struct Buffer {
    explicit Buffer(std::size_t bytes, std::uint8_t seed = 0x5A)
        : size(bytes), data(static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)))
    {
        if (data == nullptr) Fail("out of memory in the host");
        for (std::size_t i = 0; i < (bytes == 0 ? 1 : bytes); ++i) data[i] = static_cast<std::uint8_t>(seed + i * 131);
    }
    ~Buffer() { std::free(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::size_t size;
    std::uint8_t* data;
};

// The largest surface the target builds for Render; bigger ones are skipped.
constexpr std::int64_t kMaxSurfaceBytes = 1 << 22;

// Row 0 and the size of a surface of `rows` rows, `pitch` bytes apart, each `rowBytes` long.
struct SurfaceShape {
    bool fits = false;
    std::size_t bytes = 0;
    std::size_t row0 = 0; // offset of row 0; rows go upward from it for a negative pitch
};

SurfaceShape Shape(std::int32_t rows, std::int64_t pitch, std::int64_t rowBytes)
{
    SurfaceShape s;
    if (rows < 0 || rowBytes < 0) return s;
    const std::int64_t magnitude = pitch < 0 ? -pitch : pitch;
    const std::int64_t bytes = rows == 0 ? 0 : (rows - 1) * magnitude + rowBytes;
    if (bytes > kMaxSurfaceBytes) return s;
    s.fits = true;
    s.bytes = static_cast<std::size_t>(bytes);
    s.row0 = pitch < 0 && rows > 0 ? static_cast<std::size_t>((rows - 1) * magnitude) : 0;
    return s;
}

const GUID* PickIid(Input& in)
{
    static const GUID kOther = {0xA400253B, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
    // Every interface of the definition, the platform's two and one the component does not have.
#define ZORVANE_FUZZ_IID(I) &abi::Calls<I>::Iid(),
    static const GUID* const iids[] = {ZORVANE_ABI_INTERFACES(ZORVANE_FUZZ_IID) & IID_IUnknown, &IID_IClassFactory,
                                       &kOther};
#undef ZORVANE_FUZZ_IID
    return iids[in.Byte() % (sizeof iids / sizeof iids[0])];
}

// The host's references: texture objects and interface pointers, each slot holding one
// reference on the texture it came from.
constexpr int kTextures = 3;
constexpr int kSlots = 8;

struct Reference {
    IUnknown* pointer = nullptr;
    int texture = -1;
    const GUID* iid = nullptr;
};

struct Host {
    IUnknown* texture[kTextures] = {};
    std::int64_t count[kTextures] = {}; // the references the host holds on each texture object
    Reference slot[kSlots];
    bool ownReference[kTextures] = {}; // the host holds the texture pointer itself

    void CheckCount(int t, ZorvaneULong returned, const char* what)
    {
        if (static_cast<std::int64_t>(returned) != count[t]) {
            std::fprintf(stderr, "%s returned %u, the host holds %lld\n", what, static_cast<unsigned>(returned),
                         static_cast<long long>(count[t]));
            Fail("AddRef or Release did not return the texture object's count");
        }
    }

    void ReleaseSlot(int s)
    {
        Reference& r = slot[s];
        if (r.pointer == nullptr) return;
        --count[r.texture];
        CheckCount(r.texture, r.pointer->Release(), "slot Release");
        if (count[r.texture] == 0) texture[r.texture] = nullptr;
        r = Reference {};
    }

    // Only the texture pointer's own reference: slots keep theirs.
    void ReleaseTexture(int t)
    {
        if (texture[t] == nullptr || !ownReference[t]) return;
        ownReference[t] = false;
        --count[t];
        CheckCount(t, texture[t]->Release(), "texture Release");
        if (count[t] == 0) texture[t] = nullptr;
    }

};

template <class I>
I* FindFace(Host& host, Input& in, const GUID& iid)
{
    const int start = in.Byte() % kSlots;
    for (int i = 0; i < kSlots; ++i) {
        Reference& r = host.slot[(start + i) % kSlots];
        if (r.pointer != nullptr && *r.iid == iid) return reinterpret_cast<I*>(r.pointer);
    }
    return nullptr;
}

void CreateTexture(Host& host, Input& in)
{
    const int t = in.Byte() % kTextures;
    if (host.texture[t] != nullptr) return;
    void* factory = nullptr;
    const GUID* factoryIid = in.Bit() ? &IID_IClassFactory : PickIid(in);
    const HRESULT got = DllGetClassObject(CLSID_Zorvane, *factoryIid, &factory);
    if (FAILED(got)) {
        if (factory != nullptr) Fail("failed DllGetClassObject left a result");
        return;
    }
    auto* f = static_cast<IClassFactory*>(factory);
    if (in.Bit()) {
        f->LockServer(1);
        f->LockServer(0);
    }
    void* object = nullptr;
    const GUID* iid = in.Bit() ? &IID_IUnknown : PickIid(in);
    const HRESULT made = f->CreateInstance(in.Byte() == 0xFF ? f : nullptr, *iid, &object);
    if (f->Release() != 0) Fail("factory count");
    if (FAILED(made)) {
        if (object != nullptr) Fail("failed CreateInstance left a result");
        return;
    }
    host.texture[t] = nullptr;
    host.count[t] = 1;
    if (*iid == IID_IUnknown) {
        host.texture[t] = static_cast<IUnknown*>(object);
        host.ownReference[t] = true;
        return;
    }
    // An interface pointer: keep it in a slot and reach the texture object through it.
    void* outer = nullptr;
    if (static_cast<IUnknown*>(object)->QueryInterface(IID_IUnknown, &outer) != S_OK) Fail("QueryInterface IUnknown");
    host.texture[t] = static_cast<IUnknown*>(outer);
    host.ownReference[t] = true;
    host.count[t] = 2;
    const int s = in.Byte() % kSlots;
    host.ReleaseSlot(s);
    if (host.texture[t] == nullptr) Fail("texture vanished");
    host.slot[s] = Reference {static_cast<IUnknown*>(object), t, iid};
}

void Query(Host& host, Input& in)
{
    // From a texture object or from an interface pointer.
    IUnknown* from = nullptr;
    int t = -1;
    if (in.Bit()) {
        t = in.Byte() % kTextures;
        if (!host.ownReference[t]) return;
        from = host.texture[t];
    } else {
        const Reference& r = host.slot[in.Byte() % kSlots];
        if (r.pointer == nullptr) return;
        from = r.pointer;
        t = r.texture;
    }
    const GUID* iid = PickIid(in);
    void* result = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xBADC0DE));
    const bool nullResult = in.Byte() == 0xFF;
    const HRESULT hr = from->QueryInterface(*iid, nullResult ? nullptr : &result);
    if (FAILED(hr)) {
        if (!nullResult && result != nullptr) Fail("a failed QueryInterface left a result");
        return;
    }
    if (nullResult) Fail("QueryInterface succeeded without a result address");
    ++host.count[t];
    if (*iid == IID_IUnknown) {
        if (result != host.texture[t]) Fail("IUnknown is not the texture object");
        --host.count[t];
        host.CheckCount(t, static_cast<IUnknown*>(result)->Release(), "IUnknown Release");
        return;
    }
    const int s = in.Byte() % kSlots;
    Reference previous = host.slot[s];
    host.slot[s] = Reference {static_cast<IUnknown*>(result), t, iid};
    if (previous.pointer != nullptr) {
        --host.count[previous.texture];
        host.CheckCount(previous.texture, previous.pointer->Release(), "replaced slot Release");
        if (host.count[previous.texture] == 0) host.texture[previous.texture] = nullptr;
    }
}

void AddRefRelease(Host& host, Input& in)
{
    Reference& r = host.slot[in.Byte() % kSlots];
    if (r.pointer == nullptr) return;
    const int times = in.Small(1, 4);
    for (int i = 0; i < times; ++i) {
        ++host.count[r.texture];
        host.CheckCount(r.texture, r.pointer->AddRef(), "AddRef");
    }
    for (int i = 0; i < times; ++i) {
        --host.count[r.texture];
        host.CheckCount(r.texture, r.pointer->Release(), "Release");
    }
}

Rect PickRect(Input& in, std::int32_t w, std::int32_t h)
{
    if (in.Bit()) return {in.Small(-1, w + 1), in.Small(-1, h + 1), in.Small(-1, w + 1), in.Small(-1, h + 1)};
    return {in.Int(), in.Int(), in.Int(), in.Int()};
}

// Render on surfaces whose rows alone are mapped, `rowBytes` long, each ending where its pages
// end or starting where they start (the input chooses), whole pages apart upward or downward:
// the rows a host passes as a column view or as separate mappings. The pitches given to
// `render` count `pitchUnit` bytes. A refused Render must leave the target's rows as they were.
template <class RenderCall>
void RenderOnMappedRows(Input& in, const char* what, std::int32_t targetRows, std::int64_t targetRowBytes, bool targetUp,
                        std::int32_t sourceRows, std::int64_t sourceRowBytes, bool sourceUp, std::int64_t pitchUnit,
                        RenderCall&& render)
{
    const test::RowPlacement placement = in.Bit() ? test::RowPlacement::StartsItsPages : test::RowPlacement::EndsItsPages;
    test::MappedRows target(static_cast<std::int32_t>(targetRowBytes), targetRows, targetUp, placement);
    test::MappedRows source(static_cast<std::int32_t>(sourceRowBytes), sourceRows, sourceUp, placement);
    if (!target.ok() || !source.ok()) return;
    target.Fill(0x44);
    source.Fill(in.Byte());
    if (!source.MakeReadOnly()) return;
    const HRESULT hr = render(target.Surface(), static_cast<std::int32_t>(target.Pitch() / pitchUnit), source.Surface(),
                              static_cast<std::int32_t>(source.Pitch() / pitchUnit));
    if (FAILED(hr)) {
        for (std::int32_t y = 0; y < targetRows; ++y) {
            for (std::int64_t x = 0; x < targetRowBytes; ++x) {
                if (target.row(y)[x] != 0x44) Fail(what);
            }
        }
    }
}

// Whether this Render goes to mapped rows: now and then, for a few rows (a mapped row
// takes whole pages), and not for the amplitude-0 conversions, whose rows reach as far as the
// pitch allows.
bool OnMappedRows(Input& in, std::int32_t targetRows, std::int64_t targetRowBytes, std::int32_t sourceRows,
                  std::int64_t sourceRowBytes)
{
    const bool fewShortRows = targetRows >= 1 && targetRows <= 64 && sourceRows >= 1 && sourceRows <= 64 &&
                              targetRowBytes >= 1 && targetRowBytes <= 4096 && sourceRowBytes >= 1 && sourceRowBytes <= 4096;
    return in.Byte() < 48 && fewShortRows;
}

// ---- INoiseColor -------------------------------------------------------------------------------

void ColorRender(INoiseColor* c, Input& in)
{
    std::int32_t sw = 0, sh = 0, sb = 0, tw = 0, th = 0, tb = 0;
    c->GetSourceFormat(&sw, &sh, &sb);
    c->GetTargetFormat(&tw, &th, &tb);
    // Pitches count bytes, except 16-bit values for a 16-bit target; source values are bytes,
    // or 16-bit values for a 16-bit target.
    const std::int64_t unit = tb == 16 ? 2 : 1;
    const std::int64_t targetPixel = tb == 16 ? 2 : (tb == 32 ? 4 : (tb == 24 ? 3 : 1));
    const std::int64_t targetRowUnits = static_cast<std::int64_t>(tw) * targetPixel / unit;
    std::int64_t targetPitch = targetRowUnits + in.Small(-2, 3);
    std::int64_t sourcePitch = sw + in.Small(-2, 3);
    if (in.Byte() < 32) targetPitch = -targetPitch;
    if (in.Byte() < 32) sourcePitch = -sourcePitch;
    if (in.Byte() < 16) targetPitch = in.Int();
    if (targetPitch < INT_MIN || targetPitch > INT_MAX || sourcePitch < INT_MIN || sourcePitch > INT_MAX) return;
    // The renderers write the clip's pixels of each row; the amplitude-0 conversions write
    // every row over its whole pitch, the last one included.
    std::int32_t amplitude = 0;
    c->GetAmplitude(&amplitude);
    const std::int64_t pitchBytes = targetPitch * unit;
    const std::int64_t targetRowBytes = static_cast<std::int64_t>(tw) * targetPixel;
    // (The 32-bit conversion writes pitch / 4 whole pixels of every row.)
    std::int64_t writtenRow = targetRowBytes;
    if (amplitude == 0 && tb == 8 && pitchBytes > writtenRow) writtenRow = pitchBytes;
    if (amplitude == 0 && tb == 32 && pitchBytes / 4 * 4 > writtenRow) writtenRow = pitchBytes / 4 * 4;
    if (amplitude != 0 && OnMappedRows(in, th, targetRowBytes, sh, static_cast<std::int64_t>(sw) * unit)) {
        const std::int32_t frame = in.Int();
        RenderOnMappedRows(in, "a refused colour Render wrote to mapped target rows", th, targetRowBytes, false, sh,
                           static_cast<std::int64_t>(sw) * unit, false, unit,
                           [&](std::uint8_t* t, std::int32_t tp, const std::uint8_t* s, std::int32_t sp) {
                               return c->Render(frame, t, tp, s, sp);
                           });
        return;
    }
    const SurfaceShape target = Shape(th, pitchBytes, writtenRow);
    const SurfaceShape source = Shape(sh, sourcePitch * unit, static_cast<std::int64_t>(sw) * unit);
    if (!target.fits || !source.fits) return;
    Buffer targetBuffer(target.bytes, 0x11);
    Buffer sourceBuffer(source.bytes, in.Byte());
    std::vector<std::uint8_t> before(targetBuffer.data, targetBuffer.data + target.bytes);
    const bool withSource = in.Byte() >= 24;
    const std::int32_t frame = in.Int();
    const HRESULT hr = c->Render(frame, targetBuffer.data + target.row0, static_cast<std::int32_t>(targetPitch),
                                 withSource ? sourceBuffer.data + source.row0 : nullptr,
                                 static_cast<std::int32_t>(sourcePitch));
    if (FAILED(hr) && target.bytes > 0 && std::memcmp(before.data(), targetBuffer.data, target.bytes) != 0) {
        Fail("a refused colour Render wrote to the target");
    }
}

void ColorCall(INoiseColor* c, Input& in)
{
    std::int32_t v[6] = {};
    switch (in.Byte() % 24) {
    case 0: c->Initialize(in.Int(), in.Int(), in.Int()); break;
    case 1: c->SetSourceFormat(in.Dim(), in.Dim(), in.Bits()); break;
    case 2: c->SetTargetFormat(in.Dim(), in.Dim(), in.Bits()); break;
    case 3: c->SetAmplitude(in.Bit() ? in.Small(-1, 33) : in.Int()); break;
    case 4: c->SetOffset(in.Int()); break;
    case 5: c->SetDrift(in.Int(), in.Int()); break;
    case 6: c->SetScale(in.Int(), in.Int(), in.Int()); break;
    case 7: c->SetOctaves(in.Bit() ? in.Small(-1, 40) : in.Int()); break;
    case 8: {
        c->GetTargetFormat(&v[0], &v[1], nullptr);
        const Rect r = PickRect(in, v[0], v[1]);
        c->SetClipRect(in.Byte() == 0 ? nullptr : &r);
        break;
    }
    case 9: {
        const std::uint32_t bytes = in.Bit() ? static_cast<std::uint32_t>(in.Small(0, 64)) * 16u
                                             : static_cast<std::uint32_t>(in.Small(0, 40));
        Buffer table(bytes, in.Byte());
        c->SetColorTable(bytes, in.Byte() == 0 ? nullptr : table.data);
        break;
    }
    case 10: {
        // An image of exactly the described size. A size that can be stored (at most
        // 2^31 - 1 bytes, key pitch 4 x width likewise) but is large is skipped; for one that
        // cannot, or a negative one, a one-byte buffer, which must then be refused unread.
        const std::int32_t w = in.Bit() ? in.Dim() : in.Int();
        const std::int32_t h = in.Bit() ? in.Dim() : in.Int();
        const std::int32_t bits = in.Bits();
        const bool knownBits = bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        const bool storable = w >= 0 && h >= 0 && knownBits && w <= INT_MAX / 4 &&
                              static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * static_cast<std::uint64_t>(bits) / 8 <= INT_MAX;
        const std::uint64_t bytes = storable ? static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * bits / 8 : 1;
        if (bytes > (1u << 20)) break;
        Buffer image(static_cast<std::size_t>(bytes), in.Byte());
        const HRESULT hr = c->SetKeyImage(in.Byte() == 0 ? nullptr : image.data, w, h, bits);
        if (!storable && hr == S_OK) Fail("SetKeyImage accepted a size it cannot store");
        break;
    }
    case 11: c->SetKeyEnable(in.Bit() ? in.Small(-1, 2) : in.Int()); break;
    case 12: c->SetKeyColor(in.Word()); break;
    case 13: c->SetAlphaMode(in.Bit() ? in.Small(-1, 2) : in.Int()); break;
    case 14: {
        const bool nulls = in.Bit();
        c->GetSourceFormat(nulls ? nullptr : &v[0], &v[1], nulls ? nullptr : &v[2]);
        c->GetTargetFormat(&v[0], nulls ? nullptr : &v[1], &v[2]);
        c->GetDrift(nulls ? nullptr : &v[0], &v[1]);
        c->GetScale(&v[0], nulls ? nullptr : &v[1], &v[2]);
        break;
    }
    case 15: {
        const bool nulls = in.Bit();
        Rect r {};
        std::uint32_t u = 0;
        if (c->GetAmplitude(nulls ? nullptr : &v[0]) == S_OK && (v[0] < 0 || v[0] > 32)) Fail("amplitude out of range");
        c->GetOffset(nulls ? nullptr : &v[1]);
        c->GetOctaves(nulls ? nullptr : &v[2]);
        c->GetClipRect(nulls ? nullptr : &r);
        c->GetKeyEnable(nulls ? nullptr : &v[3]);
        c->GetKeyColor(nulls ? nullptr : &u);
        c->GetAlphaMode(nulls ? nullptr : &v[4]);
        break;
    }
    case 16: {
        std::int32_t sw = 0, sh = 0, sb = 0;
        c->GetSourceFormat(&sw, &sh, &sb);
        const std::int64_t value = sb == 16 ? 2 : 1;
        const std::int64_t pitch = sw + in.Small(-1, 2);
        const SurfaceShape source = Shape(sh, pitch * value, static_cast<std::int64_t>(sw) * value);
        if (!source.fits || pitch > INT_MAX || pitch < INT_MIN) break;
        Buffer buffer(source.bytes, in.Byte());
        std::uint32_t texel = 0;
        c->SampleTexel(in.Int(), in.Int(), in.Int(), in.Byte() == 0 ? nullptr : buffer.data,
                       static_cast<std::int32_t>(pitch), in.Byte() == 0 ? nullptr : &texel);
        break;
    }
    default: ColorRender(c, in); break;
    }
}

// ---- INoiseWarp --------------------------------------------------------------------------------

void WarpRender(INoiseWarp* w, Input& in)
{
    std::int32_t sw = 0, sh = 0, sb = 0, tw = 0, th = 0, tb = 0;
    w->GetSourceFormat(&sw, &sh, &sb);
    w->GetTargetFormat(&tw, &th, &tb);
    const std::int64_t targetRow = static_cast<std::int64_t>(tw) * (tb / 8);
    const std::int64_t sourceRow = static_cast<std::int64_t>(sw) * (sb / 8);
    std::int64_t targetPitch = targetRow + in.Small(-2, 3);
    std::int64_t sourcePitch = sourceRow + in.Small(-2, 3);
    if (in.Byte() < 48) targetPitch = -targetPitch;
    if (in.Byte() < 48) sourcePitch = -sourcePitch;
    if (targetPitch < INT_MIN || targetPitch > INT_MAX || sourcePitch < INT_MIN || sourcePitch > INT_MAX) return;
    if (OnMappedRows(in, th, targetRow, sh, sourceRow)) {
        const std::int32_t frame = in.Int();
        RenderOnMappedRows(in, "a refused warp Render wrote to mapped target rows", th, targetRow, targetPitch < 0, sh,
                           sourceRow, sourcePitch < 0, 1,
                           [&](std::uint8_t* t, std::int32_t tp, const std::uint8_t* s, std::int32_t sp) {
                               return w->Render(frame, t, tp, s, sp);
                           });
        return;
    }
    const SurfaceShape target = Shape(th, targetPitch, targetRow);
    const SurfaceShape source = Shape(sh, sourcePitch, sourceRow);
    if (!target.fits || !source.fits) return;
    Buffer targetBuffer(target.bytes, 0x22);
    Buffer sourceBuffer(source.bytes, in.Byte());
    std::vector<std::uint8_t> before(targetBuffer.data, targetBuffer.data + target.bytes);
    const std::int32_t frame = in.Int();
    const bool withTarget = in.Byte() != 0;
    const bool withSource = in.Byte() != 0;
    const HRESULT hr = w->Render(frame, withTarget ? targetBuffer.data + target.row0 : nullptr,
                                 static_cast<std::int32_t>(targetPitch),
                                 withSource ? sourceBuffer.data + source.row0 : nullptr,
                                 static_cast<std::int32_t>(sourcePitch));
    if (FAILED(hr) && target.bytes > 0 && std::memcmp(before.data(), targetBuffer.data, target.bytes) != 0) {
        Fail("a refused warp Render wrote to the target");
    }
}

void WarpCall(INoiseWarp* w, Input& in)
{
    std::int32_t v[6] = {};
    switch (in.Byte() % 18) {
    case 0: w->Initialize(in.Int(), in.Int(), in.Int()); break;
    case 1: w->SetSourceFormat(in.Dim(), in.Dim(), in.Bits()); break;
    case 2: w->SetTargetFormat(in.Dim(), in.Dim(), in.Bits()); break;
    case 3:
        if (in.Bit()) {
            w->SetAmplitude(in.Small(-1, 33), in.Small(-1, 33));
        } else {
            w->SetAmplitude(in.Int(), in.Int());
        }
        break;
    case 4: w->SetOffset(in.Int(), in.Int()); break;
    case 5: w->SetDrift(in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 6: w->SetScale(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 7: w->SetOctaves(in.Bit() ? in.Small(-1, 40) : in.Int()); break;
    case 8: {
        w->GetTargetFormat(&v[0], &v[1], nullptr);
        const Rect r = PickRect(in, v[0], v[1]);
        w->SetClipRect(in.Byte() == 0 ? nullptr : &r);
        break;
    }
    case 9: {
        const bool nulls = in.Bit();
        Rect r {};
        w->GetSourceFormat(nulls ? nullptr : &v[0], &v[1], &v[2]);
        w->GetTargetFormat(&v[0], nulls ? nullptr : &v[1], &v[2]);
        w->GetAmplitude(nulls ? nullptr : &v[0], &v[1]);
        if (v[1] < 0 || v[1] > 32) Fail("amplitude out of range");
        w->GetOffset(&v[0], nulls ? nullptr : &v[1]);
        w->GetDrift(&v[0], nulls ? nullptr : &v[1], &v[2], nulls ? nullptr : &v[3]);
        w->GetScale(&v[0], &v[1], nulls ? nullptr : &v[2], &v[3], &v[4], nulls ? nullptr : &v[5]);
        w->GetOctaves(nulls ? nullptr : &v[0]);
        w->GetClipRect(nulls ? nullptr : &r);
        break;
    }
    case 10: {
        std::uint32_t texel = 7;
        Buffer source(64, 1);
        if (w->SampleTexel(in.Int(), in.Int(), in.Int(), source.data, 8, &texel) != E_NOTIMPL || texel != 7) {
            Fail("warp SampleTexel");
        }
        break;
    }
    default: WarpRender(w, in); break;
    }
}

// ---- INoise --------------------------------------------------------------------------------------

void NoiseCall(INoise* n, Input& in)
{
    switch (in.Byte() % 8) {
    case 0: n->Initialize(in.Int(), in.Int(), in.Int()); break;
    case 1: n->SetScale(in.Int(), in.Int(), in.Int()); break;
    case 2: n->SetOctaves(in.Int()); break;
    case 3: n->Lerp(in.Word(), in.Word(), in.Word()); break;
    case 4: n->SmoothLerp(in.Word(), in.Word(), in.Word()); break;
    case 5: n->Noise(in.Int(), in.Int(), in.Int()); break;
    default: n->Turbulence(in.Int(), in.Int(), in.Int()); break;
    }
}

// ---- Every method of every interface -----------------------------------------------------------
// Any method of the definition's interfaces (zorvane_abi_calls.h) with drawn numbers, null
// buffers and rectangles, and real or null outputs: a method added to the definition is called
// here without a line of its own. Calls with buffers of the right sizes are the cases above.
class DrawnArguments {
public:
    explicit DrawnArguments(Input& in) : in_(in) {}
    std::int32_t Int(int) { return in_.Int(); }
    std::uint32_t Uint(int) { return in_.Word(); }
    const void* InputBuffer(int) { return nullptr; }
    void* TargetBuffer(int) { return nullptr; }
    const Rect* InRect(int)
    {
        rect_ = PickRect(in_, 64, 64);
        return in_.Bit() ? &rect_ : nullptr;
    }
    std::int32_t* OutInt() { return in_.Bit() ? &ints_[Next()] : nullptr; }
    std::uint32_t* OutUint() { return in_.Bit() ? &uints_[Next()] : nullptr; }
    Rect* OutRect() { return in_.Bit() ? &outRect_ : nullptr; }

private:
    int Next() { return outs_ < kOuts - 1 ? outs_++ : outs_; }
    static constexpr int kOuts = 8;
    Input& in_;
    Rect rect_ {};
    Rect outRect_ {};
    std::int32_t ints_[kOuts] = {};
    std::uint32_t uints_[kOuts] = {};
    int outs_ = 0;
};

template <class I>
void AnyCall(Host& host, Input& in)
{
    using Table = abi::Calls<I>;
    I* face = FindFace<I>(host, in, Table::Iid());
    if (face == nullptr) return;
    DrawnArguments drawn(in);
    Table::Call(face, in.Byte() % Table::kMethods, drawn);
}

void AnyInterfaceCall(Host& host, Input& in)
{
    using Caller = void (*)(Host&, Input&);
#define ZORVANE_FUZZ_CALLER(I) AnyCall<I>,
    static const Caller callers[] = {ZORVANE_ABI_INTERFACES(ZORVANE_FUZZ_CALLER)};
#undef ZORVANE_FUZZ_CALLER
    callers[in.Byte() % (sizeof callers / sizeof callers[0])](host, in);
}

void RunOne(Input& in)
{
    Host host;
    int steps = 0;
    while (in.More() && steps++ < 400) {
        switch (in.Byte() % 13) {
        case 0: CreateTexture(host, in); break;
        case 1: Query(host, in); break;
        case 2: host.ReleaseSlot(in.Byte() % kSlots); break;
        case 3: host.ReleaseTexture(in.Byte() % kTextures); break;
        case 4: AddRefRelease(host, in); break;
        case 5:
        case 6:
        case 7:
            if (INoiseColor* c = FindFace<INoiseColor>(host, in, IID_INoiseColor)) ColorCall(c, in);
            break;
        case 8:
        case 9:
        case 10:
            if (INoiseWarp* w = FindFace<INoiseWarp>(host, in, IID_INoiseWarp)) WarpCall(w, in);
            break;
        case 11:
            if (INoise* n = FindFace<INoise>(host, in, IID_INoise)) NoiseCall(n, in);
            break;
        default: AnyInterfaceCall(host, in); break;
        }
    }
    for (int s = 0; s < kSlots; ++s) host.ReleaseSlot(s);
    for (int t = 0; t < kTextures; ++t) host.ReleaseTexture(t);
    if (object::ObjectRefTotal() != 0) Fail("texture references left");
    if (object::LiveInterfaceObjects() != 0) Fail("interface objects left");
    if (DllCanUnloadNow() != S_OK) Fail("DllCanUnloadNow");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The module's load reads the setting from a store of the fuzzer's own.
    char pattern[] = "/tmp/zorvane-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) Fail("mkdtemp");
    ::setenv("ZORVANE_REGISTRY_DIR", dir, 1);
    server::ProcessAttach(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input's last byte also chooses how the kernels look up and fetch (hardware gathers or
    // lane-by-lane loads) and where they take permute windows, whatever this processor's load
    // chose: every input runs each way in turn of its last byte, without changing how the rest
    // decodes.
    static const kernels::KernelTuning chosen = kernels::Tuning();
    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    kernels::KernelTuning tuning = chosen;
    tuning.hardwareGathers = (last & 1) == 0;
    tuning.windowSpan = (last & 2) == 0 ? chosen.windowSpan : (chosen.windowSpan == 0 ? 32768 : 0);
    kernels::ReplaceTuning(tuning);
    Input in(data, size);
    RunOne(in);
    return 0;
}
