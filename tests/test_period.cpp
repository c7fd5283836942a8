// The lattice's period (INoiseColor2, INoiseWarp2, INoise2): a frame twice the period in each
// direction is four equal tiles, for every renderer of both objects in both arithmetics and on
// every instruction set; a frame period closes an animation exactly when the drift moves whole
// periods; a period that every octave's own lattice already has changes nothing; a bad period is
// refused with nothing changed; and with no period the second interfaces render the first ones'
// frames.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_rows.h"
#include "kernels/row_kernels.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

struct RestoreKernels {
    ~RestoreKernels() { kernels::SelectKernels(kernels::ProcessorFeatures); }
};

// Runs check(name) with the portable kernels installed, then with each instruction set's that
// the processor can run; says which sets it skipped.
template <class Check>
void OnEveryKernelSet(Check&& check)
{
    RestoreKernels restore;
    const KernelCandidates candidates = CandidateKernelSets();
    kernels::SelectKernels(kernels::PortableOnly);
    check("portable");
    for (const kernels::KernelSet* set : candidates.usable) {
        kernels::ReplaceKernels(kernels::KernelsOf(*set));
        check(set->name);
    }
    ReportSkippedSets(candidates);
}

// One renderer: the object, the target's bits, the noise type, the arithmetic and the key.
struct Renderer {
    const char* what;
    bool warp;
    std::int32_t bits;
    std::int32_t type;
    bool packed;
    bool keyed;
};

const Renderer kRenderers[] = {
    {"Color8Single", false, 8, 2, false, false},
    {"Color8Octaves", false, 8, 18, false, false},
    {"Color16Single", false, 16, 1, false, false},
    {"Color16Octaves", false, 16, 18, false, false},
    {"Color32Octaves single type", false, 32, 2, false, false},
    {"Color32Octaves", false, 32, 17, false, false},
    {"Color32KeyedOctaves", false, 32, 18, false, true},
    {"Color8Packed single type", false, 8, 2, true, false},
    {"Color8Packed", false, 8, 18, true, false},
    {"Color32Packed", false, 32, 18, true, false},
    {"Color32KeyedPacked", false, 32, 17, true, true},
    {"Warp8Single", true, 8, 1, false, false},
    {"Warp8Octaves", true, 8, 18, false, false},
    {"Warp16Single", true, 16, 2, false, false},
    {"Warp16Octaves", true, 16, 17, false, false},
    {"Warp32Octaves", true, 32, 18, false, false},
    {"Warp8Packed", true, 8, 18, true, false},
    {"Warp32Packed", true, 32, 2, true, false},
};

// Where a texture lies on the lattice and what repeats: the period in pixels, rows and frames,
// the scale shifts (the warp's y field one more along x), the octave count and the drift (the
// warp's y field with the signs swapped).
struct Lattice {
    std::int32_t periodX, periodY, periodZ;
    std::int32_t sx, sy, sz;
    std::int32_t octaves;
    std::int32_t dx, dy;
};

// The warp reads its source this far from the target's own pixel, so that a small displacement
// never reaches the source's edge (where fetches are clamped and the output need not tile).
constexpr std::int32_t kMargin = 48;

// How a scene's object is reached: through the first interface, through the second without a
// SetPeriod call, or through the second with its lattice's period set.
enum class Through { First, SecondUnset, Second };

// A frame of one renderer at `frame`, with the width and height given; the source, the colour
// tables and the key image repeat every `tileW` x `tileH` pixels.
class Scene {
public:
    Scene(const Renderer& r, const Lattice& l, std::int32_t width, std::int32_t height, std::int32_t tileW,
          std::int32_t tileH, Through through = Through::Second)
        : r_(r), width_(width), height_(height), packed_(r.packed ? "1" : "0")
    {
        const std::int32_t bytes = r.bits / 8;
        sourceW_ = r.warp ? width + 2 * kMargin : width;
        sourceH_ = r.warp ? height + 2 * kMargin : height;
        sourceBytes_ = r.warp ? bytes : (r.bits == 16 ? 2 : 1);
        source_.resize(static_cast<std::size_t>(sourceW_) * sourceH_ * sourceBytes_);
        for (std::int32_t y = 0; y < sourceH_; ++y) {
            for (std::int32_t x = 0; x < sourceW_; ++x) {
                const std::uint32_t tx = static_cast<std::uint32_t>(x % tileW), ty = static_cast<std::uint32_t>(y % tileH);
                for (std::int32_t b = 0; b < sourceBytes_; ++b) {
                    // A 16-bit colour source holds indexes 256..511 of its 1024-entry table.
                    const bool high = b == 1 && !r.warp;
                    source_[(static_cast<std::size_t>(y) * sourceW_ + x) * sourceBytes_ + b] =
                        high ? 1 : static_cast<std::uint8_t>(tx * 7 + ty * 13 + b * 101 + (tx * ty >> 3));
                }
            }
        }
        const bool second = through != Through::First;
        const bool setPeriod = through == Through::Second;
        if (r.warp) {
            Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(second ? IID_INoiseWarp2 : IID_INoiseWarp);
            ok_ = ok_ && S_OK == warp->Initialize(5, r.type, 0);
            ok_ = ok_ && S_OK == warp->SetSourceFormat(sourceW_, sourceH_, r.bits);
            ok_ = ok_ && S_OK == warp->SetTargetFormat(width, height, r.bits);
            ok_ = ok_ && S_OK == warp->SetAmplitude(4, 5);
            ok_ = ok_ && S_OK == warp->SetOffset(kMargin, kMargin);
            ok_ = ok_ && S_OK == warp->SetScale(l.sx, l.sy, l.sz, l.sx + 1, l.sy, l.sz);
            ok_ = ok_ && S_OK == warp->SetDrift(l.dx, l.dy, -l.dx, -l.dy);
            if (r.type > 16) ok_ = ok_ && S_OK == warp->SetOctaves(l.octaves);
            if (setPeriod) {
                ok_ = ok_ && S_OK == static_cast<INoiseWarp2*>(warp.get())->SetPeriod(l.periodX, l.periodY, l.periodZ);
            }
            warp_ = std::move(warp);
            return;
        }
        Ptr<INoiseColor> color = MakeInterface<INoiseColor>(second ? IID_INoiseColor2 : IID_INoiseColor);
        ok_ = ok_ && S_OK == color->Initialize(5, r.type, 0);
        ok_ = ok_ && S_OK == color->SetSourceFormat(width, height, r.bits == 16 ? 16 : 8);
        ok_ = ok_ && S_OK == color->SetTargetFormat(width, height, r.bits);
        ok_ = ok_ && S_OK == color->SetAmplitude(9);
        ok_ = ok_ && S_OK == color->SetOffset(-20);
        ok_ = ok_ && S_OK == color->SetScale(l.sx, l.sy, l.sz);
        ok_ = ok_ && S_OK == color->SetDrift(l.dx, l.dy);
        if (r.type > 16) ok_ = ok_ && S_OK == color->SetOctaves(l.octaves);
        if (r.bits == 16) {
            std::vector<std::uint16_t> table16(1024);
            for (std::size_t i = 0; i < table16.size(); ++i) table16[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
            ok_ = ok_ && S_OK == color->SetColorTable(2 * 1024, table16.data());
        }
        if (r.bits == 32) {
            std::vector<std::uint32_t> table(256);
            for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x01030507u;
            ok_ = ok_ && S_OK == color->SetColorTable(4 * 256, table.data());
        }
        if (r.keyed) {
            std::vector<std::uint32_t> key(static_cast<std::size_t>(width) * height);
            for (std::int32_t y = 0; y < height; ++y) {
                for (std::int32_t x = 0; x < width; ++x) {
                    const std::uint32_t i = static_cast<std::uint32_t>((y % tileH) * tileW + x % tileW);
                    key[static_cast<std::size_t>(y) * width + x] = i % 3 ? 0x00FF00FFu : i * 0x9E3779B9u;
                }
            }
            ok_ = ok_ && S_OK == color->SetKeyImage(key.data(), width, height, 32);
            ok_ = ok_ && S_OK == color->SetKeyColor(0xFF00FF);
            ok_ = ok_ && S_OK == color->SetKeyEnable(1);
        }
        if (setPeriod) {
            ok_ = ok_ && S_OK == static_cast<INoiseColor2*>(color.get())->SetPeriod(l.periodX, l.periodY, l.periodZ);
        }
        color_ = std::move(color);
    }

    bool Ok() const { return ok_; }

    // The frame's pixels, rows of width x bits / 8 bytes; empty when Render fails.
    std::vector<std::uint8_t> Render(std::int32_t frame) const
    {
        const std::int32_t bytes = r_.bits / 8;
        Surface target(width_ * bytes, height_);
        HRESULT hr;
        if (r_.warp) {
            hr = warp_->Render(frame, target.row0(), width_ * bytes, source_.data(), sourceW_ * sourceBytes_);
        } else {
            // A 16-bit colour target counts both pitches in 16-bit values.
            const std::int32_t unit = r_.bits == 16 ? 2 : 1;
            hr = color_->Render(frame, target.row0(), width_ * bytes / unit, source_.data(), sourceW_ * sourceBytes_ / unit);
        }
        EXPECT_EQ(Hr(S_OK), Hr(hr)) << r_.what << " Render(" << frame << ")";
        EXPECT_TRUE(target.GuardsIntact()) << r_.what;
        if (hr != S_OK) return {};
        return target.Bytes();
    }

private:
    Renderer r_;
    std::int32_t width_, height_;
    PackedMathScope packed_;
    std::int32_t sourceW_ = 0, sourceH_ = 0, sourceBytes_ = 0;
    std::vector<std::uint8_t> source_;
    Ptr<INoiseColor> color_;
    Ptr<INoiseWarp> warp_;
    bool ok_ = true;
};

// Each of the four tiles of a frame of 2w x 2h pixels equals the top left one, or the first
// pixel that differs, named by tile and position.
testing::AssertionResult FourEqualTiles(const std::vector<std::uint8_t>& frame, std::int32_t w, std::int32_t h,
                                        std::int32_t pixelBytes)
{
    const std::size_t rowBytes = static_cast<std::size_t>(2 * w * pixelBytes);
    if (frame.size() != rowBytes * static_cast<std::size_t>(2 * h)) return testing::AssertionFailure() << "no frame";
    for (std::int32_t tile = 1; tile < 4; ++tile) {
        const std::int32_t ox = (tile & 1) * w, oy = (tile >> 1) * h;
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* a = &frame[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * pixelBytes];
                const std::uint8_t* b = &frame[static_cast<std::size_t>(y + oy) * rowBytes +
                                               static_cast<std::size_t>(x + ox) * pixelBytes];
                if (std::memcmp(a, b, static_cast<std::size_t>(pixelBytes)) == 0) continue;
                std::uint32_t va = 0, vb = 0;
                std::memcpy(&va, a, static_cast<std::size_t>(pixelBytes));
                std::memcpy(&vb, b, static_cast<std::size_t>(pixelBytes));
                return testing::AssertionFailure() << "pixel (" << x + ox << ", " << y + oy << ") is 0x" << std::hex << vb
                                                   << ", its tile's pixel (" << std::dec << x << ", " << y << ") 0x"
                                                   << std::hex << va;
            }
        }
    }
    return testing::AssertionSuccess();
}

// The lattices the tiling tests use: periods that reduce every octave's cells, one narrower
// than a cell of the coarsest octave (a single cell along x), one whose x period is the
// lattice's own at the finest octave, one with more octaves than the kernels keep columns for,
// and negative drifts.
const Lattice kTilings[] = {
    {64, 32, 0, 3, 2, 2, 3, 5, -3},
    {16, 128, 0, 5, 1, 4, 4, -7, 2},
    {256, 64, 0, 0, 4, 3, 2, 1, 1},
    {32, 32, 0, 1, 1, 2, 20, 3, -1},
};

std::string Named(const Renderer& r, const Lattice& l, const char* kernelSet)
{
    return std::string(r.what) + " period " + std::to_string(l.periodX) + "x" + std::to_string(l.periodY) +
           " shifts " + std::to_string(l.sx) + "/" + std::to_string(l.sy) + "/" + std::to_string(l.sz) + " octaves " +
           std::to_string(l.octaves) + " on " + kernelSet;
}

// Every renderer's frame of twice the period is four equal tiles on the portable kernels and on
// every instruction set the processor has, and each set's frame is the portable one bit for bit.
TEST(Period, AFrameOfTwiceThePeriodIsFourEqualTilesOnEveryKernelSet)
{
    RestoreKernels restore;
    const KernelCandidates candidates = CandidateKernelSets();
    for (const Renderer& r : kRenderers) {
        for (const Lattice& l : kTilings) {
            kernels::SelectKernels(kernels::PortableOnly);
            const Scene scene(r, l, 2 * l.periodX, 2 * l.periodY, l.periodX, l.periodY);
            ASSERT_TRUE(scene.Ok()) << Named(r, l, "portable");
            std::vector<std::vector<std::uint8_t>> portable;
            for (std::int32_t frame : {0, 37, 65535}) {
                portable.push_back(scene.Render(frame));
                EXPECT_TRUE(FourEqualTiles(portable.back(), l.periodX, l.periodY, r.bits / 8))
                    << Named(r, l, "portable") << ", frame " << frame;
            }
            // Without the period the same frame does not tile: the test above can fail. (With 20
            // octaves the coarsest, nearly flat over the frame, outweigh the others: no check.)
            if (l.octaves <= 8) {
                const Scene unperiodic(r, l, 2 * l.periodX, 2 * l.periodY, l.periodX, l.periodY, Through::First);
                EXPECT_FALSE(FourEqualTiles(unperiodic.Render(37), l.periodX, l.periodY, r.bits / 8))
                    << Named(r, l, "portable") << " tiles without a period";
            }
            for (const kernels::KernelSet* set : candidates.usable) {
                kernels::ReplaceKernels(kernels::KernelsOf(*set));
                std::size_t k = 0;
                for (std::int32_t frame : {0, 37, 65535}) {
                    const std::vector<std::uint8_t> image = scene.Render(frame);
                    EXPECT_TRUE(SameImage(portable[k++], image, static_cast<std::size_t>(2 * l.periodX * r.bits / 8),
                                          static_cast<std::size_t>(r.bits / 8)))
                        << Named(r, l, set->name) << ", frame " << frame << " against the portable kernels";
                }
            }
        }
    }
    ReportSkippedSets(candidates);
}

// With a frame period F, frame f + F is frame f exactly when the drift moves whole periods in F
// frames (for the warp, each field's drift); a drift that does not close changes the frame.
TEST(Period, AFramePeriodClosesTheLoopExactlyWhenTheDriftMovesWholePeriods)
{
    struct Drift {
        std::int32_t dx, dy;
        bool closes;
    };
    // Period 64 x 32 pixels, 16 frames: dx * 16 must be a multiple of 64 and dy * 16 of 32.
    const Drift drifts[] = {{4, -2, true}, {0, 0, true}, {-8, 6, true}, {3, 0, false}, {0, 1, false}, {4, 3, false}};
    OnEveryKernelSet([&](const char* kernelSet) {
        for (const Renderer& r : kRenderers) {
            for (const Drift& d : drifts) {
                const Lattice l {64, 32, 16, 3, 2, 1, 3, d.dx, d.dy};
                const Scene scene(r, l, 48, 40, 48, 40);
                ASSERT_TRUE(scene.Ok()) << r.what;
                for (std::int32_t f : {0, 5, 65530}) {
                    const std::vector<std::uint8_t> first = scene.Render(f);
                    const std::vector<std::uint8_t> later = scene.Render(f + 16);
                    if (d.closes) {
                        EXPECT_TRUE(SameImage(first, later, static_cast<std::size_t>(48 * r.bits / 8),
                                              static_cast<std::size_t>(r.bits / 8)))
                            << r.what << " on " << kernelSet << ", drift " << d.dx << ", " << d.dy << ": frame "
                            << f + 16 << " is not frame " << f;
                    } else {
                        EXPECT_NE(first, later) << r.what << " on " << kernelSet << ", drift " << d.dx << ", " << d.dy
                                                << ": frame " << f + 16 << " is frame " << f
                                                << " although the drift does not close";
                    }
                }
            }
        }
    });
}

// A period of 256 << s pixels along an axis is the own lattice period of an octave at shift s:
// the frame is the frame without a period, while half the finest octave's changes the frame.
// Octave renderers sum octaves at shifts up to s + 3 here, so 256 << (s + 3) leaves them alone.
TEST(Period, APeriodThatTheLatticeAlreadyHasChangesNothing)
{
    for (const Renderer& r : kRenderers) {
        const bool octaves = r.type > 16;
        const Lattice base {0, 0, 0, 2, 3, 1, 3, 3, -2};
        // The 16-bit renderers' point-form octave sum takes shifts s + 1 to s + n, the others' s to
        // s + n - 1. The 16-bit warp renders the single type through that sum (n = 1) where the
        // object takes the packed arithmetic, which a build may choose whatever was asked.
        const bool pointSum = r.bits == 16;
        const std::int32_t widest = octaves ? (pointSum ? 3 : 2) : (pointSum && r.warp ? 1 : 0);
        // The warp's y field is one shift coarser along x: its own period there is twice as long.
        const std::int32_t warpX = r.warp ? 1 : 0;
        Lattice own = base;
        own.periodX = 256 << (base.sx + widest + warpX);
        own.periodY = 256 << (base.sy + widest);
        own.periodZ = 256 << (base.sz + widest);
        // Half the finest octave's own period along x: that octave's cells are reduced.
        Lattice half = own;
        half.periodX = 128 << base.sx;
        const Scene none(r, base, 40, 24, 40, 24, Through::First);
        const Scene same(r, own, 40, 24, 40, 24);
        const Scene halved(r, half, 40, 24, 40, 24);
        ASSERT_TRUE(none.Ok() && same.Ok() && halved.Ok()) << r.what;
        OnEveryKernelSet([&](const char* kernelSet) {
            for (std::int32_t f : {0, 300}) {
                const std::vector<std::uint8_t> expected = none.Render(f);
                EXPECT_TRUE(SameImage(expected, same.Render(f), static_cast<std::size_t>(40 * r.bits / 8),
                                      static_cast<std::size_t>(r.bits / 8)))
                    << r.what << " on " << kernelSet << ": period " << own.periodX << "x" << own.periodY << "x"
                    << own.periodZ << ", frame " << f;
            }
            // By frame 300 the drift has taken the row past the halved period's cells.
            EXPECT_NE(none.Render(300), halved.Render(300))
                << r.what << " on " << kernelSet << ": period " << half.periodX << " along x changed nothing";
        });
    }
}

// Through the second interfaces without a period (none set, or all three 0) an object renders
// the first interface's frames.
TEST(Period, WithoutAPeriodTheSecondInterfacesRenderTheFirstOnesFrames)
{
    for (const Renderer& r : kRenderers) {
        const Lattice l {0, 0, 0, 3, 2, 2, 3, 5, -3};
        const Scene first(r, l, 40, 24, 40, 24, Through::First);
        const Scene unset(r, l, 40, 24, 40, 24, Through::SecondUnset);
        const Scene zero(r, l, 40, 24, 40, 24, Through::Second);
        ASSERT_TRUE(first.Ok() && unset.Ok() && zero.Ok()) << r.what;
        for (std::int32_t f : {0, 9, 40000}) {
            const std::vector<std::uint8_t> expected = first.Render(f);
            const std::size_t rowBytes = static_cast<std::size_t>(40 * r.bits / 8);
            EXPECT_TRUE(SameImage(expected, unset.Render(f), rowBytes, static_cast<std::size_t>(r.bits / 8)))
                << r.what << " through the second interface, frame " << f;
            EXPECT_TRUE(SameImage(expected, zero.Render(f), rowBytes, static_cast<std::size_t>(r.bits / 8)))
                << r.what << " after SetPeriod(0, 0, 0), frame " << f;
        }
    }
}

// SetPeriod takes 0 or a power of two from 1 to 65536 on each axis; anything else is
// E_INVALIDARG with the periods as they were. GetPeriod with any null pointer is E_INVALIDARG
// and writes nothing.
TEST(Period, BadPeriodsAreRefusedWithNothingChanged)
{
    Ptr<INoiseColor2> color = MakeInterface<INoiseColor2>(IID_INoiseColor2);
    Ptr<INoiseWarp2> warp = MakeInterface<INoiseWarp2>(IID_INoiseWarp2);
    Ptr<INoise2> noise = MakeInterface<INoise2>(IID_INoise2);
    struct Object {
        const char* what;
        HRESULT (*set)(void*, std::int32_t, std::int32_t, std::int32_t);
        HRESULT (*get)(void*, std::int32_t*, std::int32_t*, std::int32_t*);
        void* object;
    };
    const Object objects[] = {
        {"INoiseColor2", [](void* o, std::int32_t a, std::int32_t b, std::int32_t c) {
             return static_cast<INoiseColor2*>(o)->SetPeriod(a, b, c);
         }, [](void* o, std::int32_t* a, std::int32_t* b, std::int32_t* c) {
             return static_cast<INoiseColor2*>(o)->GetPeriod(a, b, c);
         }, color.get()},
        {"INoiseWarp2", [](void* o, std::int32_t a, std::int32_t b, std::int32_t c) {
             return static_cast<INoiseWarp2*>(o)->SetPeriod(a, b, c);
         }, [](void* o, std::int32_t* a, std::int32_t* b, std::int32_t* c) {
             return static_cast<INoiseWarp2*>(o)->GetPeriod(a, b, c);
         }, warp.get()},
        {"INoise2", [](void* o, std::int32_t a, std::int32_t b, std::int32_t c) {
             return static_cast<INoise2*>(o)->SetPeriod(a, b, c);
         }, [](void* o, std::int32_t* a, std::int32_t* b, std::int32_t* c) {
             return static_cast<INoise2*>(o)->GetPeriod(a, b, c);
         }, noise.get()},
    };
    const std::int32_t bad[] = {-1, -2, 3, 6, 100, 65535, 65537, 131072, 1 << 30, INT_MAX, INT_MIN};
    const std::int32_t good[] = {0, 1, 2, 4, 256, 1024, 32768, 65536};
    for (const Object& o : objects) {
        std::int32_t w = -5, h = -5, f = -5;
        ASSERT_EQ(Hr(S_OK), Hr(o.get(o.object, &w, &h, &f))) << o.what;
        EXPECT_EQ(0, w);
        EXPECT_EQ(0, h);
        EXPECT_EQ(0, f) << o.what << ": a new object has no period";
        for (std::int32_t g : good) {
            ASSERT_EQ(Hr(S_OK), Hr(o.set(o.object, g, 65536 / (g == 0 ? 1 : g), g))) << o.what << " SetPeriod " << g;
            ASSERT_EQ(Hr(S_OK), Hr(o.get(o.object, &w, &h, &f)));
            EXPECT_EQ(g, w);
            EXPECT_EQ(65536 / (g == 0 ? 1 : g), h);
            EXPECT_EQ(g, f);
        }
        ASSERT_EQ(Hr(S_OK), Hr(o.set(o.object, 64, 32, 16)));
        for (std::int32_t b : bad) {
            for (int axis = 0; axis < 3; ++axis) {
                std::int32_t p[3] = {128, 128, 128};
                p[axis] = b;
                EXPECT_EQ(Hr(E_INVALIDARG), Hr(o.set(o.object, p[0], p[1], p[2])))
                    << o.what << " SetPeriod(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
                ASSERT_EQ(Hr(S_OK), Hr(o.get(o.object, &w, &h, &f)));
                EXPECT_TRUE(w == 64 && h == 32 && f == 16)
                    << o.what << ": a refused SetPeriod changed the period to " << w << "x" << h << "x" << f;
            }
        }
        for (int missing = 0; missing < 3; ++missing) {
            std::int32_t out[3] = {-9, -9, -9};
            std::int32_t* p[3] = {&out[0], &out[1], &out[2]};
            p[missing] = nullptr;
            EXPECT_EQ(Hr(E_INVALIDARG), Hr(o.get(o.object, p[0], p[1], p[2]))) << o.what << " null pointer " << missing;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(-9, out[i]) << o.what << ": GetPeriod wrote through a failed call";
        }
    }
}

// Each second interface is an interface object of its own on the same texture object: it
// answers the first interface and IUnknown, and they count on one shared count.
TEST(Period, TheSecondInterfacesAreAnsweredLikeTheFirst)
{
    const GUID* pairs[][2] = {{&IID_INoiseColor2, &IID_INoiseColor},
                              {&IID_INoiseWarp2, &IID_INoiseWarp},
                              {&IID_INoise2, &IID_INoise}};
    for (const auto& pair : pairs) {
        Ptr<IUnknown> texture = MakeTexture();
        Ptr<IUnknown> second, again, first, unknown;
        ASSERT_EQ(Hr(S_OK), Hr(texture->QueryInterface(*pair[0], second.out())));
        ASSERT_EQ(Hr(S_OK), Hr(second->QueryInterface(*pair[0], again.out())));
        EXPECT_NE(second.get(), again.get()) << "a new interface object each time";
        ASSERT_EQ(Hr(S_OK), Hr(second->QueryInterface(*pair[1], first.out())));
        ASSERT_EQ(Hr(S_OK), Hr(first->QueryInterface(IID_IUnknown, unknown.out())));
        EXPECT_EQ(texture.get(), unknown.get());
        // texture, second, again, first, unknown: five references on the one count.
        EXPECT_EQ(6u, second->AddRef());
        EXPECT_EQ(5u, second->Release());
    }
}

// INoise2: Noise and Turbulence repeat along each axis with its period (the point noise's cells
// reduced per axis), and without a period they are INoise's values.
TEST(Period, NoiseAndTurbulenceRepeatWithThePeriod)
{
    Ptr<INoise2> noise = MakeInterface<INoise2>(IID_INoise2);
    Ptr<INoise> plain = MakeInterface<INoise>(IID_INoise);
    for (INoise* n : {static_cast<INoise*>(noise.get()), plain.get()}) {
        ASSERT_EQ(Hr(S_OK), Hr(n->Initialize(11, 18, 0)));
        ASSERT_EQ(Hr(S_OK), Hr(n->SetScale(3, 2, 4)));
        ASSERT_EQ(Hr(S_OK), Hr(n->SetOctaves(5)));
    }
    for (std::int32_t x = -40; x < 600; x += 13) {
        for (std::int32_t y = -7; y < 300; y += 29) {
            const std::int32_t z = x * 3 + y;
            ASSERT_EQ(plain->Noise(x, y, z), noise->Noise(x, y, z)) << "(" << x << ", " << y << ", " << z << ")";
            ASSERT_EQ(plain->Turbulence(x, y, z), noise->Turbulence(x, y, z));
        }
    }
    ASSERT_EQ(Hr(S_OK), Hr(noise->SetPeriod(64, 16, 128)));
    std::int32_t differs = 0;
    for (std::int32_t x = -40; x < 600; x += 13) {
        for (std::int32_t y = -7; y < 300; y += 29) {
            const std::int32_t z = x * 3 + y;
            const std::uint32_t v = noise->Noise(x, y, z);
            ASSERT_EQ(v, noise->Noise(x + 64, y, z)) << "x + 64 at (" << x << ", " << y << ", " << z << ")";
            ASSERT_EQ(v, noise->Noise(x, y - 16, z)) << "y - 16 at (" << x << ", " << y << ", " << z << ")";
            ASSERT_EQ(v, noise->Noise(x, y, z + 128 * 3)) << "z + 384 at (" << x << ", " << y << ", " << z << ")";
            ASSERT_EQ(noise->Turbulence(x, y, z), noise->Turbulence(x - 128, y + 48, z + 128));
            if (v != plain->Noise(x, y, z)) ++differs;
        }
    }
    EXPECT_GT(differs, 0) << "the period changed no value";
}

// What the kernels compute with a period, row by row, on every instruction set against the
// portable kernels: random rows with random periods on each axis.
TEST(Period, EveryInstructionSetGivesThePortableRowsWithAPeriod)
{
    const KernelCandidates candidates = CandidateKernelSets();
    if (candidates.usable.empty()) GTEST_SKIP() << "no instruction-set kernel to compare:" << candidates.skipped;
    const kernels::RowKernels portable = kernels::PortableKernels();
    std::mt19937 random(30);
    KernelMemory expectedMemory, actualMemory;
    for (const kernels::KernelSet* set : candidates.usable) {
        const kernels::RowKernels table = kernels::KernelsOf(*set);
        for (int round = 0; round < 1500; ++round) {
            RandomRow row(random);
            auto period = [&random]() { return random() % 4 == 0 ? 0 : std::int32_t(1) << (random() % 17); };
            row.period = {period(), period(), period()};
            const noise::ValueTable values = FilledTable(round % 5 + 1, round % 2 ? noise::TableForm::Bits15
                                                                                  : noise::TableForm::Bits16);
            const std::string what = std::string(set->name) + " " + row.Describe();
            std::vector<std::uint32_t> expected(row.count), actual(row.count);
            // A renderer's channel runs one kind of kernel between two Forget() calls (every
            // Render makes one), so each kind starts from forgotten memory here too.
            auto forget = [&] {
                (*expectedMemory).Forget();
                (*actualMemory).Forget();
            };
            forget();
            portable.scanlinePass(values, row.Lattice(), row.count, expected.data(), *expectedMemory);
            table.scanlinePass(values, row.Lattice(), row.count, actual.data(), *actualMemory);
            ASSERT_TRUE(SameRow(expected, actual)) << "scanlinePass " << what;
            forget();
            portable.pointRow(values, row.Point(), row.count, expected.data(), *expectedMemory);
            table.pointRow(values, row.Point(), row.count, actual.data(), *actualMemory);
            ASSERT_TRUE(SameRow(expected, actual)) << "pointRow " << what;
            forget();
            std::vector<std::int32_t> expectedSums(row.count, 5), actualSums(row.count, 5);
            portable.scanlineAccumulate(values, row.Lattice(), row.count, row.octaves, expectedSums.data(), *expectedMemory);
            table.scanlineAccumulate(values, row.Lattice(), row.count, row.octaves, actualSums.data(), *actualMemory);
            ASSERT_TRUE(SameRow(expectedSums, actualSums)) << "scanlineAccumulate " << what;
            forget();
            portable.pointOctaves(values, row.Point(), row.count, row.octaves, expectedSums.data(), *expectedMemory);
            table.pointOctaves(values, row.Point(), row.count, row.octaves, actualSums.data(), *actualMemory);
            ASSERT_TRUE(SameRow(expectedSums, actualSums)) << "pointOctaves " << what;
            forget();
            for (noise::YMode mode : {noise::YMode::Signed, noise::YMode::Unsigned}) {
                const noise::PackedPasses passes {row.octaves, static_cast<std::uint32_t>(round % 2), mode};
                const noise::RowLattice packedRow = noise::MakePackedRowLattice(row.x, row.y, row.z, row.sx, row.sy,
                                                                                row.sz, mode, row.period);
                portable.packedIncremental(values, packedRow, passes, row.count, expectedSums.data(), *expectedMemory);
                table.packedIncremental(values, packedRow, passes, row.count, actualSums.data(), *actualMemory);
                table.clearPackedState();
                ASSERT_TRUE(SameRow(expectedSums, actualSums)) << "packedIncremental " << what;
                forget();
                portable.packedDirect(values, packedRow, passes, row.count, expectedSums.data(), *expectedMemory);
                table.packedDirect(values, packedRow, passes, row.count, actualSums.data(), *actualMemory);
                table.clearPackedState();
                ASSERT_TRUE(SameRow(expectedSums, actualSums)) << "packedDirect " << what;
                forget();
            }
        }
    }
    ReportSkippedSets(candidates);
}

} // namespace
} // namespace zorvane::test
