// Helpers shared by the tests: owning interface pointers, the texture object, buffers and
// surfaces with guard bytes, value tables, the class key's path and a private registry store.
// The per-point reference of the renderers is in reference.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "noise/lattice.h"
#include "reference.h"
#include "object/texture_object.h"
#include "server/server.h"
#include "zorvane/zorvane.h"
#include "zorvane/zorvane_ref.h"

namespace zorvane::test {

// An HRESULT that a failed comparison prints by name and value, "E_INVALIDARG (0x80070057)".
struct Hr {
    HRESULT value;
    Hr(HRESULT v) : value(v) {} // implicit, so that EXPECT_EQ(Hr(E_FAIL), call) reads well
    bool operator==(Hr other) const { return value == other.value; }
    bool operator!=(Hr other) const { return value != other.value; }
};
// The name of a result code the module uses, or null.
const char* HresultName(HRESULT value);
// "NAME (0x........)", or the value alone when it has no name.
std::string HresultText(HRESULT value);
void PrintTo(Hr hr, std::ostream* os);

// Checks an HRESULT; on failure both sides are printed by name and value.
#define EXPECT_HR(expected, call) EXPECT_EQ(::zorvane::test::Hr(expected), ::zorvane::test::Hr(call))
#define ASSERT_HR(expected, call) ASSERT_EQ(::zorvane::test::Hr(expected), ::zorvane::test::Hr(call))

// Owns one reference; reset releases it first (the component's own owning pointer).
template <class T>
using Ptr = Ref<T>;

// A sentinel address that an out-parameter must not keep after a failure.
inline void* Sentinel() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF)); }

inline Ptr<IClassFactory> MakeFactory()
{
    Ptr<IClassFactory> factory;
    EXPECT_HR(S_OK, DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, factory.out()));
    return factory;
}

inline Ptr<IUnknown> MakeTexture()
{
    Ptr<IUnknown> texture;
    EXPECT_HR(S_OK, MakeFactory()->CreateInstance(nullptr, IID_IUnknown, texture.out()));
    return texture;
}

template <class I>
Ptr<I> Query(IUnknown* from, const GUID& iid)
{
    Ptr<I> result;
    EXPECT_HR(S_OK, from->QueryInterface(iid, result.out()));
    return result;
}

// A new interface object on a new texture object; the texture stays alive through it.
template <class I>
Ptr<I> MakeInterface(const GUID& iid)
{
    Ptr<IUnknown> texture = MakeTexture();
    return Query<I>(texture.get(), iid);
}

// A buffer of exactly `bytes` bytes between two guards, every byte pre-filled with `fill`, so
// that a stray write beside it or a byte left unwritten shows.
class GuardedBuffer {
public:
    static constexpr std::size_t kGuard = 64;

    GuardedBuffer(std::size_t bytes, std::uint8_t fill) : storage_(bytes + 2 * kGuard, fill), bytes_(bytes), fill_(fill) {}

    std::uint8_t* data() { return storage_.data() + kGuard; }
    std::size_t size() const { return bytes_; }
    bool GuardsIntact() const
    {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (storage_[i] != fill_ || storage_[kGuard + bytes_ + i] != fill_) return false;
        }
        return true;
    }
    std::vector<std::uint8_t> Bytes() const
    {
        return std::vector<std::uint8_t>(storage_.begin() + kGuard, storage_.begin() + kGuard + bytes_);
    }

private:
    std::vector<std::uint8_t> storage_;
    std::size_t bytes_;
    std::uint8_t fill_;
};

// A surface of `rows` rows of `pitch` bytes in a guarded buffer pre-filled with a sentinel. A
// negative pitch lays rows upward from the address of row 0.
class Surface {
public:
    static constexpr std::uint8_t kFill = 0xA5;

    Surface(std::int32_t pitch, std::int32_t rows, std::uint8_t fill = kFill)
        : pitch_(pitch), rows_(rows),
          buffer_(static_cast<std::size_t>(pitch < 0 ? -pitch : pitch) * static_cast<std::size_t>(rows > 0 ? rows : 0),
                  fill)
    {
    }

    std::uint8_t* row0()
    {
        std::uint8_t* base = buffer_.data();
        if (pitch_ < 0 && rows_ > 0) base += static_cast<std::size_t>(-pitch_) * static_cast<std::size_t>(rows_ - 1);
        return base;
    }
    std::uint8_t& at(std::int32_t x, std::int32_t y) { return row0()[static_cast<std::ptrdiff_t>(y) * pitch_ + x]; }
    std::int32_t pitch() const { return pitch_; }
    bool GuardsIntact() const { return buffer_.GuardsIntact(); }
    std::vector<std::uint8_t> Bytes() const { return buffer_.Bytes(); }

private:
    std::int32_t pitch_;
    std::int32_t rows_;
    GuardedBuffer buffer_;
};

// Whether two images of the same shape are equal: rows of `rowBytes` bytes (the pitch's
// magnitude), pixels of `pixelBytes` bytes. On a difference it names the first differing row
// and column (in pixels), the expected and the actual pixel in hex, how many bytes differ, and
// the kernel set in use, instead of both buffers.
testing::AssertionResult SameImage(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                                   std::size_t rowBytes, std::size_t pixelBytes = 1);
inline testing::AssertionResult SameImage(const Surface& expected, const Surface& actual, std::size_t pixelBytes = 1)
{
    const std::int32_t pitch = expected.pitch();
    return SameImage(expected.Bytes(), actual.Bytes(), static_cast<std::size_t>(pitch < 0 ? -pitch : pitch), pixelBytes);
}

// The row kernels in use: "portable", or the instruction sets whose kernels are installed.
std::string KernelSetInUse();

// The settings of a colour object: seed and noise type, amplitude, offset, drift, scale shifts,
// octaves and alpha mode. Test files with other defaults derive from it and set them.
struct ColorParams {
    std::int32_t seed = 7;
    std::int32_t type = 2;
    std::int32_t amplitude = 8;
    std::int32_t offset = 0;
    std::int32_t dx = 0, dy = 0;
    std::int32_t sx = 3, sy = 3, sz = 2;
    std::int32_t octaves = 1;
    std::int32_t alphaMode = 0;
};

// The colour object's one noise channel with those settings, for the per-point reference.
ChannelParams ChannelOf(const ColorParams& p);

// Initializes `color` and gives it those settings, a width x height source of `sourceBits` and
// a target of the same size of `targetBits`. A call that fails is named with its arguments and
// its result.
testing::AssertionResult ConfigureColor(INoiseColor* color, const ColorParams& p, std::int32_t targetBits,
                                        std::int32_t width, std::int32_t height, std::int32_t sourceBits);

// A colour object configured so; inline, like the other makers.
inline Ptr<INoiseColor> MakeColorObject(const ColorParams& p, std::int32_t targetBits, std::int32_t width,
                                        std::int32_t height, std::int32_t sourceBits)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_TRUE(ConfigureColor(color.get(), p, targetBits, width, height, sourceBits));
    return color;
}

// The settings of a warp object: amplitudes, offsets, drift (x channel dx, dy, then y channel),
// scale shifts (x channel sx, sy, sz, then y channel) and octaves.
struct WarpParams {
    std::int32_t seed = 3;
    std::int32_t type = 18;
    std::int32_t ampX = 4, ampY = 4;
    std::int32_t offX = 0, offY = 0;
    std::int32_t d[4] = {0, 0, 0, 0};
    std::int32_t s[6] = {3, 3, 2, 3, 3, 2};
    std::int32_t octaves = 1;
};

// The channel of one warp axis (0: x, 1: y), as the warp object sets it up from its settings.
inline ChannelParams WarpAxisChannel(const WarpParams& p, int axis)
{
    ChannelParams channel;
    channel.type = p.type, channel.amplitude = axis == 0 ? p.ampX : p.ampY, channel.octaves = p.octaves;
    channel.columnOffset = axis == 1 ? 123 : 0;
    channel.driftX = p.d[2 * axis], channel.driftY = p.d[2 * axis + 1];
    channel.sx = p.s[3 * axis], channel.sy = p.s[3 * axis + 1], channel.sz = p.s[3 * axis + 2];
    return channel;
}

// Where target pixel (x, y) of a warp fetches from, before the clamp into the source: its own
// position moved, on each axis of non-zero amplitude, by term(channel, x, y, frame) of that
// axis's channel plus the axis's offset (term: ReferenceTerm, PointFormTerm, ...).
template <class Term>
std::pair<std::int32_t, std::int32_t> WarpFetchPosition(const WarpParams& p, std::int32_t x, std::int32_t y,
                                                        std::int32_t frame, Term term)
{
    std::int32_t at[2] = {x, y};
    const std::int32_t amplitude[2] = {p.ampX, p.ampY}, offset[2] = {p.offX, p.offY};
    for (int axis = 0; axis < 2; ++axis) {
        if (amplitude[axis] != 0) at[axis] += term(WarpAxisChannel(p, axis), x, y, frame) + offset[axis];
    }
    return {at[0], at[1]};
}

// Initializes `warp` and gives it those settings, a sourceW x sourceH source and a targetW x
// targetH target of `bits` per pixel. A call that fails is named with its arguments and result.
testing::AssertionResult ConfigureWarp(INoiseWarp* warp, const WarpParams& p, std::int32_t bits, std::int32_t sourceW,
                                       std::int32_t sourceH, std::int32_t targetW, std::int32_t targetH);

// A warp object configured so; every call must succeed. Inline, like the other object makers,
// so that only the programs that make objects refer to the module's entry points.
inline Ptr<INoiseWarp> MakeWarp(const WarpParams& p, std::int32_t bits, std::int32_t sourceW, std::int32_t sourceH,
                                std::int32_t targetW, std::int32_t targetH)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    EXPECT_TRUE(ConfigureWarp(warp.get(), p, bits, sourceW, sourceH, targetW, targetH));
    return warp;
}

// A value table filled from `seed` as the objects fill theirs.
noise::ValueTable FilledTable(std::int32_t seed, noise::TableForm form = noise::TableForm::Bits16);

// The class's registry key below HKEY_CLASSES_ROOT: CLSID\{...}.
std::string ClassKeyPath();

// A fresh temporary directory (POSIX) for the file-backed registry store.
std::string MakeTempDir(const char* tag);

// Points the store at a fresh directory for the lifetime of the object (POSIX); on Windows the
// store is the real registry, so it does nothing.
class PrivateRegistry {
public:
    PrivateRegistry();
    ~PrivateRegistry();
    const std::string& root() const { return root_; }

private:
    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

void SetEnv(const char* name, const char* value);
void UnsetEnv(const char* name);

// Sets ZORVANE_PACKED_MATH (null: unsets it) for the lifetime of the object, then puts back the
// tests' default, "0" (the scalar arithmetic). Objects read it at their next Initialize.
class PackedMathScope {
public:
    explicit PackedMathScope(const char* value);
    ~PackedMathScope();
    PackedMathScope(const PackedMathScope&) = delete;
    PackedMathScope& operator=(const PackedMathScope&) = delete;
};

} // namespace zorvane::test
