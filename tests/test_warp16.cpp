// INoiseWarp with 16-bit targets: Warp16Single and Warp16Octaves.
#include <string>
#include <vector>

#include "reference.h"
#include "test_support.h"
#include "warp/noise_warp.h"

namespace zorvane::test {
namespace {

// Checks the 16-bit renderers of INoiseWarp by giving each source pixel its own coordinates as its
// value, so that a target pixel tells where it was fetched from. A test takes a source from
// CodedSource, an object from MakeWarp16 and a target from RenderWarp16, which also checks the
// result code and the guards. The target is then compared with ExpectedPixel, which works out the
// fetch point by point, or with another rendering. The last two tests go below the object: one
// looks up renderers in the table, the other calls Warp16Octaves on a state filled by hand.
constexpr std::int32_t kW = 31;
constexpr std::int32_t kH = 17;

// A guarded surface of 16-bit pixels in `pitchBytes` x rows bytes; its rows are the pitch
// rounded down to whole pixels apart (negative: upward), as the renderers address them.
class Surface16 {
public:
    // Halving and doubling drops an odd byte: a pitch of 63 puts rows 62 bytes apart, and -62
    // stays -62.
    Surface16(std::int32_t pitchBytes, std::int32_t rows)
        : bytes_(pitchBytes, rows), pitch_(pitchBytes), rowBytes_((pitchBytes >> 1) * 2)
    {
    }
    std::uint16_t get(std::int32_t x, std::int32_t y)
    {
        std::uint16_t v;
        std::memcpy(&v, at(x, y), 2);
        return v;
    }
    void set(std::int32_t x, std::int32_t y, std::uint16_t v) { std::memcpy(at(x, y), &v, 2); }
    std::uint8_t* row0() { return bytes_.row0(); }
    std::int32_t pitch() const { return pitch_; }
    bool GuardsIntact() const { return bytes_.GuardsIntact(); }
    std::vector<std::uint8_t> Bytes() const { return bytes_.Bytes(); }

private:
    // The row is multiplied by the signed distance, so at -62 bytes row 2 starts 124 bytes before
    // row 0.
    std::uint8_t* at(std::int32_t x, std::int32_t y) { return bytes_.row0() + static_cast<std::ptrdiff_t>(y) * rowBytes_ + 2 * x; }
    Surface bytes_;
    std::int32_t pitch_;
    std::int32_t rowBytes_;
};

// The shared settings with this file's own seed and y-channel y scale.
struct WarpParams : test::WarpParams {
    WarpParams()
    {
        seed = 5;
        s[4] = 2;
    }
};

// A source of sw x sh 16-bit pixels, each naming its position with the top bit set: x + 128 y
// + 0x8000, so a fetch can be read back whole from the target.
constexpr std::int32_t kSourceW = kW + 12;
// The source is 43 x 27 against a 31 x 17 target, which gives offset fetches room to land on
// distinct pixels before clamping sets in.
constexpr std::int32_t kSourceH = kH + 10;
// x must stay below 128 or it would run into the row part. The largest code here is 0x8000 + 42 +
// 128 * 26 = 36138, which fits 16 bits.
std::uint16_t Code(std::int32_t x, std::int32_t y) { return static_cast<std::uint16_t>(0x8000 + x + 128 * y); }

Surface16 CodedSource(std::int32_t pitchBytes = 2 * kSourceW + 1)
{
    Surface16 source(pitchBytes, kSourceH);
    for (std::int32_t y = 0; y < kSourceH; ++y) {
        for (std::int32_t x = 0; x < kSourceW; ++x) source.set(x, y, Code(x, y));
    }
    return source;
}

Ptr<INoiseWarp> MakeWarp16(const WarpParams& p) { return test::MakeWarp(p, 16, kSourceW, kSourceH, kW, kH); }

// The target pitch 2 w + 1 bytes: rows w pixels apart, the odd byte rounded off.
Surface16 RenderWarp16(INoiseWarp* warp, Surface16& source, std::int32_t frame, std::int32_t pitchBytes = 2 * kW + 1)
{
    Surface16 target(pitchBytes, kH);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and this function has
    // to return a surface.
    EXPECT_HR(S_OK, warp->Render(frame, target.row0(), pitchBytes, source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
    return target;
}

std::int32_t Clamp(std::int32_t v, std::int32_t last) { return v < 0 ? 0 : (v > last ? last : v); }

// The fetch of target pixel (x, y) by the per-point formula, clamped into the source.
std::uint16_t ExpectedPixel(const noise::ValueTable& table, const WarpParams& p, std::int32_t x, std::int32_t y,
                            std::int32_t frame)
{
    const auto [sx, sy] = WarpFetchPosition(p, x, y, frame, [&](const ChannelParams& channel, std::int32_t cx,
                                                                 std::int32_t cy, std::int32_t f) {
        return PointFormTerm(table, channel, cx, cy, f);
    });
    return Code(Clamp(sx, kSourceW - 1), Clamp(sy, kSourceH - 1));
}

// The cases are built by copying: drifting starts from single, xOnly and seam start from octaves.
// A change to a base case therefore changes its copies too.
TEST(Warp16, BothRenderersMatchThePointForm)
{
    struct Case {
        const char* what;
        WarpParams p;
    };
    std::vector<Case> cases;
    WarpParams single;
    single.type = 2, single.ampX = 5, single.ampY = 3, single.offX = 4, single.offY = 2;
    cases.push_back({"Warp16Single", single});
    WarpParams drifting = single;
    drifting.type = 1, drifting.d[0] = -3, drifting.d[1] = 2, drifting.d[2] = 1, drifting.d[3] = -4;
    cases.push_back({"Warp16Single drifting", drifting});
    WarpParams octaves;
    octaves.octaves = 3, octaves.ampX = 6, octaves.ampY = 5, octaves.offX = 3, octaves.offY = 3;
    octaves.d[0] = -2, octaves.d[1] = -3, octaves.d[2] = 4, octaves.d[3] = -1;
    cases.push_back({"Warp16Octaves, 3 octaves at negative coordinates", octaves});
    WarpParams xOnly = octaves;
    xOnly.type = 17, xOnly.ampY = 0, xOnly.octaves = 2;
    cases.push_back({"Warp16Octaves, x axis only", xOnly});
    WarpParams seam = octaves;
    seam.d[0] = 32768 - 12, seam.s[0] = 10; // frame 1 crosses the seam where x << 16 turns negative
    cases.push_back({"Warp16Octaves across the 16-bit seam", seam});
    // Both arithmetics, so that every row of the renderer table renders through Render: with
    // the packed one the objects read 15-bit tables, and single-octave types take the octave
    // sum with its one term.
    for (const char* math : {"0", "1"}) {
        const bool packed = math[0] == '1';
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (packed ? ", packed arithmetic" : ", scalar arithmetic"));
            Ptr<INoiseWarp> warp;
            {
                // Only the creation lies inside the scope. The rendering below happens after it
                // has ended, so the object has to keep the arithmetic it was made with.
                const PackedMathScope scope(math);
                warp = MakeWarp16(c.p);
            }
            WarpParams expected = c.p;
            // Under packed arithmetic types 1 and 2 have to render as type 17 with one octave, so
            // the expectation is described that way.
            if (packed && !noise::IsMultiOctaveType(c.p.type)) expected.type = 17, expected.octaves = 1;
            Surface16 source = CodedSource();
            // The table must have the form that goes with the arithmetic, or the expected
            // displacements would not be those of the renderer.
            const noise::ValueTable table =
                FilledTable(c.p.seed, packed ? noise::TableForm::Bits15 : noise::TableForm::Bits16);
            for (std::int32_t frame : {0, 1, 30, -7}) {
                Surface16 target = RenderWarp16(warp.get(), source, frame);
                for (std::int32_t y = 0; y < kH; ++y) {
                    for (std::int32_t x = 0; x < kW; ++x) {
                        ASSERT_EQ(ExpectedPixel(table, expected, x, y, frame), target.get(x, y))
                            << "frame " << frame << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// With both amplitudes zero the offsets 9 and -9 must have no effect either: target pixel (x, y)
// is source pixel (x, y), clamped. The declared source is 25 x 12, so pixel (30, 16) must be
// Code(24, 11).
TEST(Warp16, AmplitudeZeroCopiesTheClampedPixelWhole)
{
    for (std::int32_t type : {2, 18}) {
        WarpParams p;
        p.type = type, p.ampX = 0, p.ampY = 0, p.offX = 9, p.offY = -9;
        Ptr<INoiseWarp> warp = MakeWarp16(p);
        // A source smaller than the target: the columns and rows past it repeat its edge.
        ASSERT_HR(S_OK, warp->SetSourceFormat(kW - 6, kH - 5, 16));
        // The buffer still holds 43 x 27 coded pixels, so a fetch beyond the declared 25 x 12
        // gives a wrong code and shows.
        Surface16 source = CodedSource();
        Surface16 target = RenderWarp16(warp.get(), source, 4);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                ASSERT_EQ(Code(std::min(x, kW - 7), std::min(y, kH - 6)), target.get(x, y)) << type << " " << x << "," << y;
            }
        }
    }
}

// An amplitude of one allows two displacements per axis. With offsets 5 and 4 the fetches stay
// within columns 4 to 35 and rows 3 to 20 of the source, so clamping cannot disguise a wrong one.
TEST(Warp16, AmplitudeOneMovesByMinusOneOrZero)
{
    WarpParams p;
    p.type = 18, p.octaves = 3, p.ampX = 1, p.ampY = 1, p.offX = 5, p.offY = 4;
    Ptr<INoiseWarp> warp = MakeWarp16(p);
    Surface16 source = CodedSource();
    int moved[2] = {0, 0};
    for (std::int32_t frame : {0, 3}) {
        Surface16 target = RenderWarp16(warp.get(), source, frame);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                // Without the top bit, x + 128 y is left. If pixel (10, 3) reads 910, it came from
                // column 910 % 128 = 14 and row 910 / 128 = 7, so dx = 14 - 10 - 5 = -1 and dy = 7
                // - 3 - 4 = 0.
                const std::int32_t code = target.get(x, y) - 0x8000;
                const std::int32_t dx = code % 128 - x - p.offX, dy = code / 128 - y - p.offY;
                ASSERT_TRUE(dx == -1 || dx == 0) << x << "," << y;
                ASSERT_TRUE(dy == -1 || dy == 0) << x << "," << y;
                moved[0] += dx != 0, moved[1] += dy != 0;
            }
        }
    }
    EXPECT_GT(moved[0], 0);
    EXPECT_GT(moved[1], 0);
}

TEST(Warp16, PitchesAreBytesRoundedDownToPixelsAndNegativeWalksUpward)
{
    WarpParams p;
    p.octaves = 2;
    Ptr<INoiseWarp> warp = MakeWarp16(p);
    Surface16 source = CodedSource(2 * kSourceW);
    const std::vector<std::uint8_t> reference = RenderWarp16(warp.get(), source, 6, 2 * kW).Bytes();
    // Odd pitches of both surfaces give the same pixels.
    Surface16 oddSource = CodedSource(2 * kSourceW + 1);
    Surface16 odd = RenderWarp16(warp.get(), oddSource, 6, 2 * kW + 1);
    // Rows run towards lower addresses here, and get follows the same sign, so equal coordinates
    // mean the same pixel in all three surfaces.
    Surface16 upward(-2 * kW, kH);
    ASSERT_HR(S_OK, warp->Render(6, upward.row0(), -2 * kW, oddSource.row0(), oddSource.pitch()));
    EXPECT_TRUE(upward.GuardsIntact());
    Surface16 even(2 * kW, kH);
    std::memcpy(even.row0(), reference.data(), reference.size());
    // Rules out that the comparisons below pass because nothing was drawn: a fresh surface holds
    // only the fill.
    EXPECT_NE(Surface16(2 * kW + 1, kH).Bytes(), odd.Bytes()) << "rendered";
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) {
            ASSERT_EQ(even.get(x, y), odd.get(x, y)) << x << "," << y;
            ASSERT_EQ(even.get(x, y), upward.get(x, y)) << x << "," << y;
        }
    }
    // Pitches below a row's bytes are refused, and nothing is written.
    Surface16 target(2 * kW, kH);
    // 61 bytes is one short of a row of 31 pixels, whatever the sign. The source is held to its
    // own width: 85 bytes where 43 pixels need 86.
    EXPECT_HR(E_INVALIDARG, warp->Render(6, target.row0(), 2 * kW - 1, source.row0(), source.pitch()));
    EXPECT_HR(E_INVALIDARG, warp->Render(6, target.row0(), -(2 * kW - 1), source.row0(), source.pitch()));
    EXPECT_HR(E_INVALIDARG, warp->Render(6, target.row0(), 2 * kW, source.row0(), 2 * kSourceW - 1));
    EXPECT_TRUE(SameImage(Surface16(2 * kW, kH).Bytes(), target.Bytes(), 2 * kW, 2));
}

// Frames 65536 apart, such as 99 and 65635, must give identical bytes, with drift on both axes.
TEST(Warp16, FramesRepeatAndClipsWriteOnlyInside)
{
    for (std::int32_t type : {1, 17}) {
        WarpParams p;
        p.type = type, p.octaves = type == 17 ? 3 : 1;
        p.d[0] = 3, p.d[1] = -2, p.d[2] = 5, p.d[3] = 7;
        Ptr<INoiseWarp> warp = MakeWarp16(p);
        Surface16 source = CodedSource();
        for (std::int32_t frame : {0, 99, 50000}) {
            EXPECT_EQ(RenderWarp16(warp.get(), source, frame).Bytes(),
                      RenderWarp16(warp.get(), source, frame + 65536).Bytes())
                << type << " frame " << frame;
        }
        Surface16 full = RenderWarp16(warp.get(), source, 2);
        // Right and bottom are exclusive: the first clip covers columns 3 to 19 and rows 2 to 10.
        // The other two have no width and must leave the target untouched.
        const Rect clips[] = {{3, 2, 20, 11}, {0, 0, 0, 0}, {kW, 0, kW, kH}};
        for (const Rect& clip : clips) {
            ASSERT_HR(S_OK, warp->SetClipRect(&clip));
            Surface16 out = RenderWarp16(warp.get(), source, 2);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    ASSERT_EQ(inside ? full.get(x, y) : 0xA5A5, out.get(x, y)) << type << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(Warp16, RendererTable)
{
    using render::Math;
    using render::SelectionKey;
    struct Case {
        std::int32_t type;
        Math math;
        warp::WarpRenderer expected;
    };
    // With the packed arithmetic the single-octave types take the octave sum too.
    const Case cases[] = {
        {1, Math::Scalar, warp::Warp16Single},   {2, Math::Scalar, warp::Warp16Single},
        {17, Math::Scalar, warp::Warp16Octaves}, {18, Math::Scalar, warp::Warp16Octaves},
        {1, Math::Packed, warp::Warp16Octaves},  {2, Math::Packed, warp::Warp16Octaves},
        {17, Math::Packed, warp::Warp16Octaves}, {18, Math::Packed, warp::Warp16Octaves},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, warp::RendererFor(SelectionKey(16, c.type, c.math))) << c.type;
    }
    // A key without a noise type must find null, not one of the entries.
    EXPECT_EQ(nullptr, warp::RendererFor(SelectionKey(16, noise::kNoTypeSet)));
}

// What the packed choice gives a single-octave type: one octave-sum term at shifts s + 1, the
// renderer called directly on a state as the table would call it.
TEST(Warp16, OctavesRendererOnASingleOctaveTypeIsOneTermAtTheNextScale)
{
    warp::WarpState state;
    noise::FillValueTable(state.valueTable, 9, noise::TableForm::Bits15);
    // A single-octave type is handed to the octave renderer on purpose; the expectation below
    // describes the result as type 17 with one octave.
    state.noiseType = 2;
    state.octaves = 1;
    state.sourceWidth = kSourceW, state.sourceHeight = kSourceH, state.sourceBits = 16;
    state.targetWidth = kW, state.targetHeight = kH, state.targetBits = 16;
    state.clipRect = {0, 0, kW, kH};
    state.amplitudeShift[0] = render::AmplitudeShift(5), state.amplitudeShift[1] = render::AmplitudeShift(4);
    state.offset[0] = 2, state.offset[1] = 1;
    const std::uint32_t scales[6] = {2, 3, 1, 3, 2, 2};
    std::memcpy(state.scaleShift, scales, sizeof scales);
    // No object prepares the state here, so the test has to allocate the row storage itself, for
    // the 31 target columns.
    for (auto& rows : state.rows) rows = render::ChannelRows::Allocate(kW);
    Surface16 source = CodedSource();
    Surface16 target(2 * kW, kH);
    warp::Warp16Octaves(state, {12, target.row0(), 2 * kW, source.row0(), source.pitch()});
    EXPECT_TRUE(target.GuardsIntact());
    WarpParams p;
    p.type = 17, p.octaves = 1, p.ampX = 5, p.ampY = 4, p.offX = 2, p.offY = 1;
    // Both sides get the same six shifts. The step to the next scale belongs to the octave sum and
    // must not be added here.
    for (int i = 0; i < 6; ++i) p.s[i] = static_cast<std::int32_t>(scales[i]);
    const noise::ValueTable table = FilledTable(9, noise::TableForm::Bits15);
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) ASSERT_EQ(ExpectedPixel(table, p, x, y, 12), target.get(x, y)) << x << "," << y;
    }
}

} // namespace
} // namespace zorvane::test
