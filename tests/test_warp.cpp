// INoiseWarp: properties, renderer choice, Render and the 8-bit renderers.
#include <functional>

#include "noise/lattice.h"
#include "reference.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

// Target size, and the source size unless a test asks for another. The width has to stay at or
// below 64: the coded sources keep the column in the low six bits of a pixel, and a larger column
// would run into the row bits.
constexpr std::int32_t kW = 40;
constexpr std::int32_t kH = 30;

// Varies only the source size; depth is 8 bits and the target stays kW x kH. Tests that need
// another format set it on the finished object afterwards.
Ptr<INoiseWarp> MakeWarp(const WarpParams& p, std::int32_t sw = kW, std::int32_t sh = kH)
{
    return test::MakeWarp(p, 8, sw, sh, kW, kH);
}

// A source whose every pixel names its position: (x, y) holds x + 64 * (y & 3), so the fetched
// column and the low bits of the fetched row can be read back from the target.
Surface Coded(std::int32_t width = kW, std::int32_t height = kH)
{
    Surface source(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // The largest value at the default width is 39 + 64 * 3 = 231, so the cast loses nothing.
        // Rows repeat every four lines: a fetch four rows off is not noticed, one to three rows
        // off is.
        for (std::int32_t x = 0; x < width; ++x) source.at(x, y) = static_cast<std::uint8_t>(x + 64 * (y & 3));
    }
    return source;
}
std::int32_t FetchedColumn(std::uint8_t v) { return v & 63; }

// The pitch sets the width of the target, while its height is fixed, so the warp's target format
// must be kH rows high. The checks are EXPECT because ASSERT macros cannot be used in a function
// that returns a value; after a failed Render the caller still gets the surface and goes on
// comparing.
Surface RenderWarp(INoiseWarp* warp, Surface& source, std::int32_t frame, std::int32_t pitch = kW)
{
    Surface target(pitch, kH);
    EXPECT_HR(S_OK, warp->Render(frame, target.row0(), pitch, source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
    return target;
}

TEST(WarpObject, FreshObjectDefaults)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    // The start values differ from every expected default, so a getter that returns S_OK without
    // writing is caught.
    std::int32_t ax = -1, ay = -1, octaves = -1;
    Rect clip {1, 1, 1, 1};
    EXPECT_HR(S_OK, warp->GetAmplitude(&ax, &ay));
    EXPECT_HR(S_OK, warp->GetOctaves(&octaves));
    EXPECT_HR(S_OK, warp->GetClipRect(&clip));
    EXPECT_EQ(32, ax);
    EXPECT_EQ(32, ay);
    EXPECT_EQ(1, octaves);
    EXPECT_EQ(0, clip.left + clip.top + clip.right + clip.bottom);
    std::uint8_t pixels[16] = {};
    // No format has been set yet, so there is no renderer. The pointers and pitches are valid,
    // which leaves E_FAIL as the expected answer rather than E_INVALIDARG.
    EXPECT_HR(E_FAIL, warp->Render(0, pixels, 4, pixels, 4));
    // A marker that must survive: the refused SampleTexel call may not touch its result.
    std::uint32_t result = 7;
    EXPECT_HR(E_NOTIMPL, warp->SampleTexel(0, 0, 0, pixels, 4, &result));
    EXPECT_EQ(7u, result);
    EXPECT_HR(E_INVALIDARG, warp->GetOctaves(nullptr));
    EXPECT_HR(E_INVALIDARG, warp->GetClipRect(nullptr));
    // Several-value getters skip null addresses: only the height is written.
    std::int32_t height = -1;
    ASSERT_HR(S_OK, warp->SetSourceFormat(4, 9, 8));
    EXPECT_HR(S_OK, warp->GetSourceFormat(nullptr, &height, nullptr));
    EXPECT_EQ(9, height);
    EXPECT_HR(S_OK, warp->GetScale(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// All the settings the getters report, flattened into integers: 3 + 3 for the formats, 2 for
// amplitude, 2 for offset, 4 for drift, 6 for scale, 1 for octaves and 4 for the clip make 25. A
// new setting needs more slots and a matching line in Read. The array has no padding, so comparing
// bytes compares values.
struct WarpSnapshot {
    std::int32_t v[25];
    bool operator==(const WarpSnapshot& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

WarpSnapshot Read(INoiseWarp* w)
{
    WarpSnapshot s;
    // A slot that a getter leaves unwritten then compares as zero instead of as an indeterminate
    // value.
    std::memset(&s, 0, sizeof s);
    std::int32_t* v = s.v;
    w->GetSourceFormat(&v[0], &v[1], &v[2]);
    w->GetTargetFormat(&v[3], &v[4], &v[5]);
    w->GetAmplitude(&v[6], &v[7]);
    w->GetOffset(&v[8], &v[9]);
    w->GetDrift(&v[10], &v[11], &v[12], &v[13]);
    w->GetScale(&v[14], &v[15], &v[16], &v[17], &v[18], &v[19]);
    w->GetOctaves(&v[20]);
    // The clip is read straight into slots 21 to 24, which works only while Rect is exactly four
    // 32-bit integers.
    w->GetClipRect(reinterpret_cast<Rect*>(&v[21]));
    return s;
}

// Each case gets a new warp, takes a snapshot, makes one call, applies the expected change to the
// snapshot and compares it with a second one. A refused setter must therefore change nothing, and
// an accepted one nothing beyond its own fields.
TEST(WarpObject, SetterTable)
{
    struct Case {
        const char* what;
        std::function<HRESULT(INoiseWarp*)> call;
        HRESULT expected;
        // Edits the snapshot by the slot numbers used in Read. Null means that the state must stay
        // as it was, which also fits an accepted call that sets the value already held.
        std::function<void(std::int32_t*)> change;
    };
    // The lambdas in the table capture these rectangles by reference, so they must be declared
    // before the table and outlive it. The first equals the clip a new warp already has, so its
    // case expects success without a change; the second is one column too wide.
    const Rect edge {0, 0, kW, kH};
    const Rect wider {0, 0, kW + 1, kH};
    // Amplitudes are tried just outside the range 0 to 32, on either axis. The row with 4 octaves
    // relies on the type that WarpParams starts with, since a type such as 1 refuses more than one
    // octave.
    const Case cases[] = {
        {"source 24 bits", [](INoiseWarp* w) { return w->SetSourceFormat(4, 4, 24); }, E_INVALIDARG, nullptr},
        {"source negative", [](INoiseWarp* w) { return w->SetSourceFormat(4, -4, 8); }, E_INVALIDARG, nullptr},
        {"source 32 bits", [](INoiseWarp* w) { return w->SetSourceFormat(4, 5, 32); }, S_OK,
         [](std::int32_t* v) { v[0] = 4, v[1] = 5, v[2] = 32; }},
        {"target 7 bits", [](INoiseWarp* w) { return w->SetTargetFormat(4, 4, 7); }, E_INVALIDARG, nullptr},
        {"target negative", [](INoiseWarp* w) { return w->SetTargetFormat(-4, 4, 8); }, E_INVALIDARG, nullptr},
        {"amplitude 33", [](INoiseWarp* w) { return w->SetAmplitude(33, 0); }, E_INVALIDARG, nullptr},
        {"amplitude -1", [](INoiseWarp* w) { return w->SetAmplitude(-1, 0); }, E_INVALIDARG, nullptr},
        {"amplitude y 33", [](INoiseWarp* w) { return w->SetAmplitude(1, 33); }, E_INVALIDARG, nullptr},
        {"amplitude 0 0", [](INoiseWarp* w) { return w->SetAmplitude(0, 0); }, S_OK,
         [](std::int32_t* v) { v[6] = 0, v[7] = 0; }},
        {"offset", [](INoiseWarp* w) { return w->SetOffset(-2, 9); }, S_OK, [](std::int32_t* v) { v[8] = -2, v[9] = 9; }},
        {"drift", [](INoiseWarp* w) { return w->SetDrift(1, 2, 3, 4); }, S_OK,
         [](std::int32_t* v) { v[10] = 1, v[11] = 2, v[12] = 3, v[13] = 4; }},
        {"scale negative", [](INoiseWarp* w) { return w->SetScale(1, 1, 1, 1, 1, -1); }, E_INVALIDARG, nullptr},
        {"scale", [](INoiseWarp* w) { return w->SetScale(0, 1, 2, 33, 4, 5); }, S_OK,
         [](std::int32_t* v) { v[14] = 0, v[15] = 1, v[16] = 2, v[17] = 33, v[18] = 4, v[19] = 5; }},
        {"octaves 0", [](INoiseWarp* w) { return w->SetOctaves(0); }, E_INVALIDARG, nullptr},
        {"octaves 4 under type 18", [](INoiseWarp* w) { return w->SetOctaves(4); }, S_OK, [](std::int32_t* v) { v[20] = 4; }},
        {"clip null", [](INoiseWarp* w) { return w->SetClipRect(nullptr); }, E_INVALIDARG, nullptr},
        {"clip to the edges", [&](INoiseWarp* w) { return w->SetClipRect(&edge); }, S_OK, nullptr},
        {"clip past the width", [&](INoiseWarp* w) { return w->SetClipRect(&wider); }, E_INVALIDARG, nullptr},
    };
    WarpParams p;
    for (const Case& c : cases) {
        Ptr<INoiseWarp> warp = MakeWarp(p);
        WarpSnapshot expected = Read(warp.get());
        EXPECT_EQ(c.expected, c.call(warp.get())) << c.what;
        if (c.change) c.change(expected.v);
        EXPECT_TRUE(expected == Read(warp.get())) << c.what;
    }
}

TEST(WarpObject, TypeOctavesAndReseeding)
{
    WarpParams p;
    Ptr<INoiseWarp> warp = MakeWarp(p);
    ASSERT_HR(S_OK, warp->SetOctaves(4));
    // Changing to type 1 has to drop the 4 octaves set before to 1, and from then on a request for
    // 2 is refused.
    ASSERT_HR(S_OK, warp->Initialize(5, 1, 0));
    std::int32_t octaves = 0;
    warp->GetOctaves(&octaves);
    EXPECT_EQ(1, octaves);
    EXPECT_HR(E_INVALIDARG, warp->SetOctaves(2));
    // A bad type reseeds but keeps type 1: after choosing again it renders like seed 77, type 1.
    EXPECT_HR(E_INVALIDARG, warp->Initialize(77, 5, 0));
    ASSERT_HR(S_OK, warp->SetTargetFormat(kW, kH, 8));
    // The reference is built directly with the seed from the failed call and the type from the
    // successful one. Equal images show that the refused Initialize took over the seed 77 but not
    // the type 5.
    WarpParams q = p;
    q.seed = 77, q.type = 1;
    Ptr<INoiseWarp> reference = MakeWarp(q);
    Surface source = Coded();
    EXPECT_TRUE(SameImage(RenderWarp(reference.get(), source, 3), RenderWarp(warp.get(), source, 3)));
}

TEST(WarpRender, RefusalsAndTheRendererChoice)
{
    WarpParams p;
    Ptr<INoiseWarp> warp = MakeWarp(p);
    Surface source = Coded();
    Surface target(kW, kH);
    EXPECT_HR(E_INVALIDARG, warp->Render(0, nullptr, kW, source.row0(), kW));
    EXPECT_HR(E_INVALIDARG, warp->Render(0, target.row0(), kW, nullptr, kW));
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW, kH, 16));
    EXPECT_HR(E_INVALIDARG, warp->Render(0, target.row0(), kW, source.row0(), kW)) << "pixel sizes differ";
    ASSERT_HR(S_OK, warp->SetSourceFormat(0, kH, 8));
    EXPECT_HR(E_FAIL, warp->Render(0, target.row0(), kW, source.row0(), kW)) << "no source pixel";
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW, 0, 8));
    EXPECT_HR(E_FAIL, warp->Render(0, target.row0(), kW, source.row0(), kW));
    // Must stay ahead of the first successful Render: it compares the target with a newly made
    // surface, which shows that none of the refusals so far wrote a pixel.
    EXPECT_TRUE(SameImage(Surface(kW, kH), target));
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW, kH, 8));
    // With a valid source format back in place the same object renders, so the earlier refusals
    // left no lasting state.
    EXPECT_HR(S_OK, warp->Render(0, target.row0(), kW, source.row0(), kW));
    // A 24-bit target resets the clip and leaves no renderer.
    const Rect small {1, 1, 2, 2};
    // A clip much smaller than the target makes the reset visible: after the format call the right
    // and bottom edges must read 10 and 12, not 2 and 2.
    ASSERT_HR(S_OK, warp->SetClipRect(&small));
    ASSERT_HR(S_OK, warp->SetTargetFormat(10, 12, 24));
    Rect clip {};
    warp->GetClipRect(&clip);
    EXPECT_EQ(10, clip.right);
    EXPECT_EQ(12, clip.bottom);
    // The expression gives 8 bits, a depth the source accepts. The pixel sizes of source and
    // target still differ here, yet E_FAIL is expected, so a missing renderer is reported before
    // the sizes are compared.
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW, kH, 24 - 16));
    EXPECT_HR(E_FAIL, warp->Render(0, target.row0(), kW, source.row0(), kW));
}

// Each of Render's refusals on its own: every other argument and setting is one the renderer
// accepts, so a refusal that is missing shows as S_OK (or as another code) here, not as the
// refusal of some earlier rule. Surfaces are large enough for 32-bit rows at every pitch used.
TEST(WarpRender, EachRefusalAppliesWithEverythingElseValid)
{
    struct Case {
        const char* what;
        std::function<HRESULT(INoiseWarp*)> setUp;  // after an 8-bit kW x kH source and target
        bool nullTarget, nullSource;
        std::int32_t targetPitch, sourcePitch;
        HRESULT expected;
    };
    // Stands for a setup that changes nothing; it returns S_OK because the loop asserts the result
    // of each setup.
    const auto none = [](INoiseWarp*) { return S_OK; };
    // A row of 40 pixels takes 40 bytes at 8 bits, 80 at 16, 120 at 24 and 160 at 32. The pitch
    // cases use 39, one byte short, with either sign, because the magnitude is what counts. The
    // depth cases use pitches that hold the wider of the two rows, so the pitch rule cannot be
    // what refuses them.
    const Case cases[] = {
        {"everything valid", none, false, false, kW, kW, S_OK},
        {"null target", none, true, false, kW, kW, E_INVALIDARG},
        {"null source", none, false, true, kW, kW, E_INVALIDARG},
        {"24-bit target: no renderer, pitches that hold 24-bit rows",
         [](INoiseWarp* w) { return w->SetTargetFormat(kW, kH, 24); }, false, false, 3 * kW, 3 * kW, E_FAIL},
        {"24-bit target: no renderer comes before the pitch test",
         [](INoiseWarp* w) { return w->SetTargetFormat(kW, kH, 24); }, false, false, kW, kW, E_FAIL},
        {"target pitch one byte short", none, false, false, kW - 1, kW, E_INVALIDARG},
        {"negative target pitch one byte short", none, false, false, -(kW - 1), kW, E_INVALIDARG},
        {"source pitch one byte short", none, false, false, kW, kW - 1, E_INVALIDARG},
        {"16-bit source, 8-bit target, pitches that hold both rows",
         [](INoiseWarp* w) { return w->SetSourceFormat(kW, kH, 16); }, false, false, 2 * kW, 2 * kW, E_INVALIDARG},
        {"32-bit source, 8-bit target, pitches that hold both rows",
         [](INoiseWarp* w) { return w->SetSourceFormat(kW, kH, 32); }, false, false, 4 * kW, 4 * kW, E_INVALIDARG},
        {"8-bit source, 16-bit target, pitches that hold both rows",
         [](INoiseWarp* w) { return w->SetTargetFormat(kW, kH, 16); }, false, false, 2 * kW, 2 * kW, E_INVALIDARG},
        {"source width 0", [](INoiseWarp* w) { return w->SetSourceFormat(0, kH, 8); }, false, false, kW, kW, E_FAIL},
        {"source height 0", [](INoiseWarp* w) { return w->SetSourceFormat(kW, 0, 8); }, false, false, kW, kW, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarpParams p;
        Ptr<INoiseWarp> warp = MakeWarp(p);
        ASSERT_HR(S_OK, c.setUp(warp.get()));
        // Rows are laid out at the largest pitch used, upward for a negative pitch, so that
        // every pitch above fits the buffers.
        Surface target(c.targetPitch < 0 ? -4 * kW : 4 * kW, kH);
        Surface source(4 * kW, kH, 0x40);
        // Copied before the call, so the comparison covers every pixel of the target and not just
        // a return code.
        const Surface untouched = target;
        // The pitches come from the table and not from the surfaces, which are laid out wider on
        // purpose.
        const HRESULT hr = warp->Render(0, c.nullTarget ? nullptr : target.row0(), c.targetPitch,
                                        c.nullSource ? nullptr : source.row0(), c.sourcePitch);
        EXPECT_HR(c.expected, hr);
        if (c.expected != S_OK) {
            EXPECT_TRUE(SameImage(untouched, target)) << "a refused Render wrote to the target";
        }
        EXPECT_TRUE(target.GuardsIntact());
    }
}

// The expected fetch of target pixel (x, y) by the per-point formula.
std::pair<std::int32_t, std::int32_t> ExpectedFetch(const noise::ValueTable& table, const WarpParams& p,
                                                     std::int32_t x, std::int32_t y, std::int32_t frame)
{
    return WarpFetchPosition(p, x, y, frame, [&](const ChannelParams& channel, std::int32_t cx, std::int32_t cy,
                                                 std::int32_t f) { return ReferenceTerm(table, channel, cx, cy, f); });
}

// Renders whole images and compares every pixel with a fetch computed on its own from the noise
// table. The cases build on one another by copying, so a change to an early one also alters those
// derived from it.
TEST(Warp8, BothRenderersMatchThePerPointFormula)
{
    struct Case {
        const char* what;
        WarpParams p;
    };
    std::vector<Case> cases;
    WarpParams single;
    single.type = 2, single.ampX = 6, single.ampY = 5, single.offX = 2, single.offY = -1;
    single.d[0] = 1, single.d[3] = 2;
    cases.push_back({"single", single});
    WarpParams octaves = single;
    octaves.type = 17, octaves.octaves = 3;
    octaves.s[0] = 2, octaves.s[4] = 1;
    cases.push_back({"octaves", octaves});
    WarpParams rising = octaves;
    // These are drifts in rows per frame: at frame 5 they shift by -10 and -15 rows, so zero is
    // crossed inside the picture, and at frame 300 every row is far below zero.
    rising.d[1] = -2, rising.d[3] = -3; // negative lattice rows
    cases.push_back({"octaves at negative rows", rising});
    WarpParams yOnly = octaves;
    yOnly.ampX = 0;
    cases.push_back({"y axis only", yOnly});
    // The other type of each renderer: every row of the table renders once.
    WarpParams linear = single;
    linear.type = 1, linear.d[2] = -1;
    cases.push_back({"single, type 1", linear});
    WarpParams smooth = octaves;
    smooth.type = 18, smooth.octaves = 2;
    cases.push_back({"octaves, type 18", smooth});
    for (const Case& c : cases) {
        Ptr<INoiseWarp> warp = MakeWarp(c.p);
        const noise::ValueTable table = FilledTable(c.p.seed);
        // Every source pixel is distinct, so the target says where each fetch went.
        Surface source(kW * 2, kH);
        for (std::int32_t y = 0; y < kH; ++y) {
            // Values repeat after 251 pixels in reading order: (0, 0) and (11, 6) both hold 0,
            // since 6 * 40 + 11 = 251. A fetch one column off still differs by 1 and one row off
            // by 40, modulo 251.
            for (std::int32_t x = 0; x < kW; ++x) source.at(x, y) = static_cast<std::uint8_t>((y * kW + x) % 251);
        }
        for (std::int32_t frame : {0, 5, 300}) {
            Surface out(kW, kH);
            ASSERT_HR(S_OK, warp->Render(frame, out.row0(), kW, source.row0(), kW * 2));
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    auto [sx, sy] = ExpectedFetch(table, c.p, x, y, frame);
                    // Clamping comes after displacement and offset, so positions beyond an edge
                    // read the edge pixel.
                    sx = std::clamp(sx, 0, kW - 1);
                    sy = std::clamp(sy, 0, kH - 1);
                    ASSERT_EQ(source.at(sx, sy), out.at(x, y)) << c.what << " frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
}

// The target width goes from 40 to 8, 30 and back to 40, and the image must equal that of a warp
// which only ever had width 40. Three octaves are set so that a renderer summing octaves is used.
TEST(Warp8, AccumulatorsGrowWithTheTargetAndNeverShrink)
{
    WarpParams p;
    p.octaves = 3;
    Ptr<INoiseWarp> warp = MakeWarp(p);
    ASSERT_HR(S_OK, warp->SetTargetFormat(8, kH, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(kW - 10, kH, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(kW, kH, 8));
    Ptr<INoiseWarp> fresh = MakeWarp(p);
    Surface source = Coded();
    EXPECT_TRUE(SameImage(RenderWarp(fresh.get(), source, 2), RenderWarp(warp.get(), source, 2)));
}

TEST(Warp8, AmplitudeZeroCopiesClampedPixelsWithoutOffsets)
{
    for (std::int32_t type : {2, 18}) {
        WarpParams p;
        p.type = type;
        p.ampX = p.ampY = 0;
        // Offsets that would visibly shift the image if they were applied; with both amplitudes
        // zero they must have no effect.
        p.offX = 7, p.offY = -3;
        // The source is 30 x 25 under a 40 x 30 target, so columns 30 to 39 must repeat column 29
        // and rows 25 to 29 must repeat row 24.
        Ptr<INoiseWarp> warp = MakeWarp(p, kW - 10, kH - 5);
        Surface source = Coded(kW - 10, kH - 5);
        Surface out = RenderWarp(warp.get(), source, 9);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                // Beyond the source's edges the last column and row repeat.
                ASSERT_EQ(source.at(std::min(x, kW - 11), std::min(y, kH - 6)), out.at(x, y)) << x << "," << y;
            }
        }
    }
}

// An amplitude of 1 leaves one bit of noise, 0 or 1, less 1. With the offset of 5 the displacement
// becomes 4 or 5.
TEST(Warp8, AmplitudeOneMovesByMinusOneOrZeroAndTheOffsetAdds)
{
    WarpParams p;
    p.type = 2;
    p.ampX = 1, p.ampY = 0;
    Ptr<INoiseWarp> warp = MakeWarp(p);
    Surface wide = Coded(kW + 20, kH);
    // The helper made the source only kW wide. At 60 columns the furthest fetch, 39 + 5 = 44,
    // stays clear of the right edge, and columns still fit in six bits.
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW + 20, kH, 8));
    std::vector<int> seen(3, 0);
    Surface out = RenderWarp(warp.get(), wide, 2);
    for (std::int32_t y = 0; y < kH; ++y) {
        // Column 0 is left out: a displacement of -1 is clamped there and would be counted as 0.
        // The later loop can start at 0, because its smallest displacement is 4.
        for (std::int32_t x = 1; x < kW; ++x) {
            const int moved = FetchedColumn(out.at(x, y)) - x;
            ASSERT_TRUE(moved == -1 || moved == 0) << x << "," << y;
            // Index 0 counts moves of -1 and index 1 counts pixels that stayed. Both must occur,
            // otherwise a constant displacement would pass.
            ++seen[moved + 1];
            ASSERT_EQ(y & 3, out.at(x, y) >> 6) << "the y axis is left alone";
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    ASSERT_HR(S_OK, warp->SetOffset(5, 0));
    out = RenderWarp(warp.get(), wide, 2);
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) {
            const int moved = FetchedColumn(out.at(x, y)) - x;
            ASSERT_TRUE(moved == 4 || moved == 5) << x << "," << y;
        }
    }
}

TEST(Warp8, TheYFieldIsTheXFieldMoved123Columns)
{
    // Equal parameters for both noises, single octave: dy(x) = dx(x + 123).
    WarpParams p;
    p.type = 2;
    p.ampX = p.ampY = 5;
    p.d[0] = p.d[2] = 2;
    p.d[1] = p.d[3] = 1;
    Ptr<INoiseWarp> warp = MakeWarp(p, 200, 200);
    Surface source(200, 200);
    for (std::int32_t y = 0; y < 200; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) source.at(x, y) = static_cast<std::uint8_t>(x);
    }
    Surface transposed(200, 200);
    for (std::int32_t y = 0; y < 200; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) transposed.at(x, y) = static_cast<std::uint8_t>(y);
    }
    // The x displacement at column c is read from a source that encodes columns, the y one from
    // a source that encodes rows; pixels are placed away from the clamping edges.
    const noise::ValueTable table = FilledTable(3);
    Surface byColumn(kW, kH), byRow(kW, kH);
    ASSERT_HR(S_OK, warp->Render(6, byColumn.row0(), kW, source.row0(), 200));
    ASSERT_HR(S_OK, warp->Render(6, byRow.row0(), kW, transposed.row0(), 200));
    int compared = 0;
    // At amplitude 5 the displacement is -16 to 15. Starting at 16 keeps the fetch at 0 or above,
    // and the highest, 39 + 15 = 54, is far inside the 200 pixels.
    for (std::int32_t y = 16; y < kH; ++y) {
        for (std::int32_t x = 16; x < kW; ++x) {
            const int dy = byRow.at(x, y) - y;
            // The x displacement at column x + 123, from the point noise of the same row.
            const std::uint32_t n = noise::PointNoise(table, x + 123 + 2 * 6, y + 6, 6, 3, 3, 2);
            // Keeps the top five bits, 0 to 31, and subtracts 16. For n = 0 the unsigned
            // difference wraps and the cast turns it into -16; with all top bits set it is 31 - 16
            // = 15.
            const int dx123 = static_cast<int>((n >> 27) - (1u << 4));
            ASSERT_EQ(dx123, dy) << x << "," << y;
            ++compared;
        }
    }
    // The loops cover 14 * 24 = 336 pixels; this catches a change of sizes that would leave them
    // nearly empty.
    EXPECT_GT(compared, 100);
}

TEST(Warp8, FramesRepeatAndAccumulatorsStayZero)
{
    for (std::int32_t type : {2, 18}) {
        WarpParams p;
        p.type = type;
        p.octaves = type == 18 ? 3 : 1;
        p.d[0] = 3, p.d[3] = -2;
        Ptr<INoiseWarp> warp = MakeWarp(p);
        // Never given a clip, so its image is what the other warp must produce again once its clip
        // is back to the whole target.
        Ptr<INoiseWarp> reference = MakeWarp(p);
        Surface source = Coded();
        for (std::int32_t frame : {0, 77, 50000}) {
            EXPECT_TRUE(SameImage(RenderWarp(warp.get(), source, frame), RenderWarp(warp.get(), source, frame + 65536)))
                << "frames " << frame << " and " << frame << " + 65536";
        }
        Surface full = RenderWarp(reference.get(), source, 12);
        // One real part of the target, then three empty clips: no columns at the left edge, none
        // at the right edge, and no rows. For the empty ones the whole target must keep its fill
        // value.
        const Rect clips[] = {{4, 3, 20, 11}, {0, 0, 0, kH}, {kW, 0, kW, kH}, {2, 9, 30, 9}};
        for (const Rect& clip : clips) {
            ASSERT_HR(S_OK, warp->SetClipRect(&clip));
            Surface out = RenderWarp(warp.get(), source, 12);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    // Left and top belong to the clip, right and bottom do not.
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    if (!inside) {
                        ASSERT_EQ(Surface::kFill, out.at(x, y)) << type << " " << x << "," << y;
                    }
                }
            }
        }
        const Rect whole {0, 0, kW, kH};
        ASSERT_HR(S_OK, warp->SetClipRect(&whole));
        // Sums left over from a clipped render would be added to this one and make it differ from
        // the reference.
        EXPECT_TRUE(SameImage(full, RenderWarp(warp.get(), source, 12))) << "accumulators back at zero";
    }
}

TEST(Warp8, NegativePitchWalksRowsUpward)
{
    for (std::int32_t type : {2, 18}) {
        WarpParams p;
        p.type = type;
        Ptr<INoiseWarp> warp = MakeWarp(p);
        Surface source = Coded();
        // With a negative pitch row 0 lies highest in memory and each later row lower. Surface::at
        // takes the same coordinates for either layout, so the images can be compared pixel by
        // pixel.
        Surface up(-kW, kH);
        ASSERT_HR(S_OK, warp->Render(4, up.row0(), -kW, source.row0(), kW));
        EXPECT_TRUE(up.GuardsIntact());
        Surface down = RenderWarp(warp.get(), source, 4);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) ASSERT_EQ(down.at(x, y), up.at(x, y));
        }
        // A source laid out upward reads the same pixels.
        Surface upSource(-kW, kH);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) upSource.at(x, y) = source.at(x, y);
        }
        Surface fromUp(kW, kH);
        ASSERT_HR(S_OK, warp->Render(4, fromUp.row0(), kW, upSource.row0(), -kW));
        EXPECT_TRUE(SameImage(down, fromUp));
    }
}

TEST(Warp8Animation, ACheckerboardIsWarpedLocallyAndSmoothly)
{
    for (std::int32_t type : {2, 18}) {
        WarpParams p;
        p.type = type;
        p.octaves = type == 18 ? 3 : 1;
        p.ampX = p.ampY = 3; // displacements within -4..3 pixels
        p.s[2] = p.s[5] = 4;
        Ptr<INoiseWarp> warp = MakeWarp(p, 64, 64);
        // The helper leaves a 40 x 30 target, so the format must be set again before rendering
        // into 64 x 64 surfaces.
        ASSERT_HR(S_OK, warp->SetTargetFormat(64, 64, 8));
        Surface board(64, 64);
        for (std::int32_t y = 0; y < 64; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) board.at(x, y) = ((x / 8 + y / 8) & 1) ? 255 : 0;
        }
        // Frames 20 and 21 are neighbours and 900 is far away; all three read the same board, so
        // differences between them come from the noise alone.
        Surface a(64, 64), b(64, 64), c(64, 64);
        ASSERT_HR(S_OK, warp->Render(20, a.row0(), 64, board.row0(), 64));
        ASSERT_HR(S_OK, warp->Render(21, b.row0(), 64, board.row0(), 64));
        ASSERT_HR(S_OK, warp->Render(900, c.row0(), 64, board.row0(), 64));
        int local = 0, moved = 0, changedNext = 0, changedFar = 0;
        for (std::int32_t y = 0; y < 64; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) {
                // Some pixel of the board within reach of (x, y) has the warped value.
                bool reachable = false;
                for (std::int32_t dy = -4; dy <= 4 && !reachable; ++dy) {
                    for (std::int32_t dx = -4; dx <= 4 && !reachable; ++dx) {
                        // Clamped like the renderer's own fetch, so that pixels near the border
                        // find their source too.
                        const std::int32_t sx = std::clamp(x + dx, 0, 63), sy = std::clamp(y + dy, 0, 63);
                        reachable = board.at(sx, sy) == a.at(x, y);
                    }
                }
                local += reachable;
                moved += a.at(x, y) != board.at(x, y);
                changedNext += a.at(x, y) != b.at(x, y);
                changedFar += a.at(x, y) != c.at(x, y);
            }
        }
        EXPECT_EQ(64 * 64, local) << type;
        EXPECT_GT(moved, 64) << "the image is displaced";
        // Fewer than half as many pixels may change from frame 20 to 21 as from 20 to 900. This
        // also fails if the far frame does not differ at all, so a still image cannot pass.
        EXPECT_LT(changedNext * 2, changedFar) << "neighbouring frames differ little";
    }
}

} // namespace
} // namespace zorvane::test
