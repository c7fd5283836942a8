// INoiseWarp on 32-bit surfaces: Warp32Octaves, its pitches and its agreement with the 8-bit
// octave renderer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "test_support.h"

namespace zorvane::test {
namespace {

constexpr std::int32_t kW = 40;
constexpr std::int32_t kH = 30;
constexpr std::uint32_t kFill32 = 0xA5A5A5A5u;

// The packed arithmetic renders other displacements; these tests are about the scalar renderer.
class Warp32 : public testing::Test {
protected:
    void SetUp() override { SetEnv("ZORVANE_PACKED_MATH", "0"); }
    void TearDown() override { UnsetEnv("ZORVANE_PACKED_MATH"); }
};

Ptr<INoiseWarp> MakeWarp(const WarpParams& p, std::int32_t bits, std::int32_t sw = kW, std::int32_t sh = kH)
{
    return test::MakeWarp(p, bits, sw, sh, kW, kH);
}

// 32-bit pixels in a guarded, sentinel-filled Surface of `pitch` bytes per row; pixel (x, y)
// is read `rowPixels` pixels per row from row 0, as the caller says the rows lie.
class Surface32 {
public:
    Surface32(std::int32_t pitch, std::int32_t rows, std::int32_t rowPixels) : bytes_(pitch, rows), rowPixels_(rowPixels) {}
    Surface32(std::int32_t width, std::int32_t rows) : Surface32(4 * width, rows, width) {}

    std::uint32_t at(std::int32_t x, std::int32_t y)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, address(x, y), 4);
        return v;
    }
    void set(std::int32_t x, std::int32_t y, std::uint32_t v) { std::memcpy(address(x, y), &v, 4); }
    std::uint8_t* row0() { return bytes_.row0(); }
    std::int32_t pitch() const { return bytes_.pitch(); }
    bool GuardsIntact() const { return bytes_.GuardsIntact(); }
    std::vector<std::uint8_t> Bytes() const { return bytes_.Bytes(); }

private:
    std::uint8_t* address(std::int32_t x, std::int32_t y)
    {
        return bytes_.row0() + 4 * (static_cast<std::ptrdiff_t>(y) * rowPixels_ + x);
    }
    Surface bytes_;
    std::int32_t rowPixels_;
};

// A pixel naming its position in the low bits, with a top byte that varies, so a lost top byte
// or a wrong fetch shows.
std::uint32_t CodedPixel(std::int32_t x, std::int32_t y)
{
    const std::uint32_t top = static_cast<std::uint32_t>(x * 37 + y * 11 + 1) & 0xFF;
    return top << 24 | static_cast<std::uint32_t>(y) << 12 | static_cast<std::uint32_t>(x);
}
std::int32_t FetchedX(std::uint32_t v) { return static_cast<std::int32_t>(v & 0xFFF); }
std::int32_t FetchedY(std::uint32_t v) { return static_cast<std::int32_t>((v >> 12) & 0xFFF); }

void FillCoded(Surface32& s, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) s.set(x, y, CodedPixel(x, y));
    }
}

Surface32 Coded(std::int32_t width = kW, std::int32_t height = kH)
{
    Surface32 s(width, height);
    FillCoded(s, width, height);
    return s;
}

Surface32 Render32(INoiseWarp* warp, Surface32& source, std::int32_t frame)
{
    Surface32 target(kW, kH);
    EXPECT_HR(S_OK, warp->Render(frame, target.row0(), target.pitch(), source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
    return target;
}

TEST_F(Warp32, AmplitudeZeroCopiesTheClampedPixelWithAllItsBits)
{
    // Every noise type has the one 32-bit renderer.
    for (std::int32_t type : {1, 2, 17, 18}) {
        WarpParams p;
        p.type = type;
        p.ampX = p.ampY = 0;
        p.offX = 7, p.offY = -3;
        const std::int32_t sw = kW - 10, sh = kH - 5;
        Ptr<INoiseWarp> warp = MakeWarp(p, 32, sw, sh);
        Surface32 source = Coded(sw, sh);
        Surface32 out = Render32(warp.get(), source, 9);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                ASSERT_EQ(CodedPixel(std::min(x, sw - 1), std::min(y, sh - 1)), out.at(x, y))
                    << "type " << type << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Warp32, BytePitchesAddressWholePixelRows)
{
    // Each case renders the same frame as exact pitches do; rows lie `rowPixels` apart, upward
    // when the pitch is negative. A negative pitch that is not whole pixels rounds toward zero:
    // rounded away from zero its last rows would lie below the host's surface.
    struct Case {
        const char* what;
        std::int32_t sourcePitch, sourceRowPixels;
        std::int32_t targetPitch, targetRowPixels;
    };
    const Case cases[] = {
        {"source 4w+2", 4 * kW + 2, kW, 4 * kW, kW},
        {"target 4w+3", 4 * kW, kW, 4 * kW + 3, kW},
        {"source wider rows", 4 * kW + 8, kW + 2, 4 * kW + 5, kW + 1},
        {"both upward", -4 * kW, -kW, -4 * kW, -kW},
        {"upward, source -(4w+2)", -(4 * kW + 2), -kW, 4 * kW, kW},
        {"upward, target -(4w+3)", 4 * kW, kW, -(4 * kW + 3), -kW},
    };
    WarpParams p;
    p.octaves = 3;
    p.offX = 1, p.offY = -2;
    Ptr<INoiseWarp> warp = MakeWarp(p, 32);
    Surface32 plainSource = Coded();
    const Surface32 expected = Render32(warp.get(), plainSource, 5);
    for (const Case& c : cases) {
        Surface32 source(c.sourcePitch, kH, c.sourceRowPixels);
        FillCoded(source, kW, kH);
        Surface32 target(c.targetPitch, kH, c.targetRowPixels);
        ASSERT_HR(S_OK, warp->Render(5, target.row0(), c.targetPitch, source.row0(), c.sourcePitch)) << c.what;
        EXPECT_TRUE(target.GuardsIntact()) << c.what;
        Surface32 want = expected;
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) ASSERT_EQ(want.at(x, y), target.at(x, y)) << c.what << " " << x << "," << y;
        }
        // What lies between the rows keeps its sentinel: as many bytes as the pitch has beyond
        // the rows' pixels.
        const std::vector<std::uint8_t> bytes = target.Bytes();
        const std::size_t untouched = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), Surface::kFill));
        const std::size_t padding = bytes.size() - static_cast<std::size_t>(4 * kW * kH);
        EXPECT_GE(untouched, padding) << c.what;
    }
}

TEST_F(Warp32, FetchesMoveAsTheEightBitOctaveRenderers)
{
    // The same settings at 8 and 32 bits fetch every pixel from the same place: 8-bit sources
    // that hold their column, then their row, against a 32-bit source that holds both.
    struct Case {
        const char* what;
        std::int32_t type32, type8, octaves;
    };
    const Case cases[] = {
        {"type 18, 3 octaves", 18, 18, 3},
        {"type 17, 4 octaves", 17, 17, 4},
        {"type 18, 1 octave", 18, 18, 1},
        // A single-octave type runs one pass, as the octave types do with one octave.
        {"type 2 as type 18 with one octave", 2, 18, 1},
        {"type 1 as type 17 with one octave", 1, 17, 1},
    };
    for (const Case& c : cases) {
        WarpParams p;
        p.ampX = 6, p.ampY = 5;
        p.offX = 2, p.offY = -1;
        p.d[0] = 1, p.d[1] = -2, p.d[3] = 2;
        p.s[0] = 2, p.s[4] = 1;
        p.type = c.type32, p.octaves = c.octaves;
        Ptr<INoiseWarp> warp32 = MakeWarp(p, 32);
        p.type = c.type8;
        Ptr<INoiseWarp> warp8 = MakeWarp(p, 8);
        Surface columns(kW, kH), rows(kW, kH);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                columns.at(x, y) = static_cast<std::uint8_t>(x);
                rows.at(x, y) = static_cast<std::uint8_t>(y);
            }
        }
        Surface32 source = Coded();
        for (std::int32_t frame : {0, 7, 40000}) {
            Surface byColumn(kW, kH), byRow(kW, kH);
            ASSERT_HR(S_OK, warp8->Render(frame, byColumn.row0(), kW, columns.row0(), kW));
            ASSERT_HR(S_OK, warp8->Render(frame, byRow.row0(), kW, rows.row0(), kW));
            Surface32 out = Render32(warp32.get(), source, frame);
            int moved = 0;
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const std::uint32_t v = out.at(x, y);
                    ASSERT_EQ(byColumn.at(x, y), FetchedX(v)) << c.what << " frame " << frame << " at " << x << "," << y;
                    ASSERT_EQ(byRow.at(x, y), FetchedY(v)) << c.what << " frame " << frame << " at " << x << "," << y;
                    ASSERT_EQ(CodedPixel(FetchedX(v), FetchedY(v)), v) << "the pixel is copied whole";
                    moved += FetchedX(v) != x || FetchedY(v) != y;
                }
            }
            EXPECT_GT(moved, kW * kH / 4) << c.what << ": the image is displaced";
        }
    }
}

TEST_F(Warp32, FramesRepeatEmptyClipsTouchNothingAndAccumulatorsStayZero)
{
    WarpParams p;
    p.octaves = 3;
    p.d[0] = 3, p.d[3] = -2;
    Ptr<INoiseWarp> warp = MakeWarp(p, 32);
    Ptr<INoiseWarp> reference = MakeWarp(p, 32);
    Surface32 source = Coded();
    for (std::int32_t frame : {0, 77, 50000}) {
        EXPECT_TRUE(SameImage(Render32(warp.get(), source, frame).Bytes(), Render32(warp.get(), source, frame + 65536).Bytes(),
                              4 * kW, 4))
            << "frames " << frame << " and " << frame << " + 65536";
    }
    const std::vector<std::uint8_t> full = Render32(reference.get(), source, 12).Bytes();
    const Rect whole {0, 0, kW, kH};
    const Rect clips[] = {{4, 3, 20, 11}, {0, 0, 0, kH}, {kW, 0, kW, kH}, {2, 9, 30, 9}, {kW, kH, kW, kH}};
    for (const Rect& clip : clips) {
        ASSERT_HR(S_OK, warp->SetClipRect(&clip));
        Surface32 out = Render32(warp.get(), source, 12);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                if (!inside) {
                    ASSERT_EQ(kFill32, out.at(x, y)) << clip.left << "," << clip.right << " at " << x << "," << y;
                }
            }
        }
        // Whatever the clip was, the accumulators are back at zero: a whole frame renders as a
        // fresh object's.
        ASSERT_HR(S_OK, warp->SetClipRect(&whole));
        EXPECT_EQ(full, Render32(warp.get(), source, 12).Bytes()) << "after clip " << clip.left << "," << clip.top;
    }
}

} // namespace
} // namespace zorvane::test
