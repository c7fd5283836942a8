// What a careless or hostile host may pass: pitches shorter than a row, octave counts at the
// ends of the integer range, key-image sizes that overflow, per-frame QueryInterface. Each case
// is refused with a clear code and changes nothing, or completes with the exact result, and
// nothing outside the given memory is touched.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel_rows.h"
#include "kernels/row_kernels.h"
#include "mapped_surface.h"
#include "noise/packed_scanline.h"
#include "noise/point_row.h"
#include "noise/scanline.h"
#include "reference.h"
#include "render/surfaces.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

// A buffer of exactly `bytes` bytes on the heap, so that the address sanitizer and valgrind
// see any access past it.
struct HeapBytes {
    explicit HeapBytes(std::size_t bytes, std::uint8_t fill = 0x3C) : data(static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1)))
    {
        std::memset(data, fill, bytes ? bytes : 1);
    }
    ~HeapBytes() { std::free(data); }
    HeapBytes(const HeapBytes&) = delete;
    HeapBytes& operator=(const HeapBytes&) = delete;
    std::uint8_t* data;
};

// ---- Warp pitches ----------------------------------------------------------------------------

TEST(HostileWarpPitch, APitchShorterThanARowIsRefusedForEveryPixelSize)
{
    constexpr std::int32_t kWidth = 16, kHeight = 4;
    for (const std::int32_t bits : {8, 16, 32}) {
        const std::int32_t row = kWidth * bits / 8;
        Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
        ASSERT_HR(S_OK, warp->Initialize(1, 18, 0));
        ASSERT_HR(S_OK, warp->SetSourceFormat(kWidth, kHeight, bits));
        ASSERT_HR(S_OK, warp->SetTargetFormat(kWidth, kHeight, bits));
        ASSERT_HR(S_OK, warp->SetAmplitude(4, 4));
        // The surfaces hold exactly what the short pitches describe: three rows of `pitch`
        // bytes and a last row of `row` bytes would already reach past them.
        struct Case {
            std::int32_t targetPitch, sourcePitch;
        };
        const Case refused[] = {
            {row - 1, row}, {row, row - 1}, {-(row - 1), row}, {row, -(row - 1)}, {row / 2, row},
            {0, row},       {row, 0},
        };
        HeapBytes target(static_cast<std::size_t>(row) * kHeight);
        HeapBytes source(static_cast<std::size_t>(row) * kHeight);
        for (const Case& c : refused) {
            EXPECT_HR(E_INVALIDARG, warp->Render(0, target.data, c.targetPitch, source.data, c.sourcePitch))
                << bits << " bits, pitches " << c.targetPitch << ", " << c.sourcePitch;
        }
        // Four rows 2^31 bytes apart span more than a 32-bit process has, and row addressing of
        // such a surface would overflow there: refused. (A 64-bit process may hold one.)
        if (sizeof(void*) == 4) {
            EXPECT_HR(E_INVALIDARG, warp->Render(0, target.data, INT_MIN, source.data, row));
            EXPECT_HR(E_INVALIDARG, warp->Render(0, target.data, row, source.data, INT_MAX));
        }
        for (std::int32_t i = 0; i < row * kHeight; ++i) ASSERT_EQ(0x3C, target.data[i]) << "refusals write nothing";
        // A pitch of exactly one row is accepted.
        EXPECT_HR(S_OK, warp->Render(0, target.data, row, source.data, row)) << bits << " bits";
        // Negative pitches of a row's size walk upward from the last row.
        EXPECT_HR(S_OK, warp->Render(0, target.data + row * (kHeight - 1), -row, source.data + row * (kHeight - 1), -row))
            << bits << " bits";
    }
}

TEST(HostileWarpPitch, ASixteenWideTargetWithAnEightBytePitch)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    ASSERT_HR(S_OK, warp->Initialize(1, 18, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(16, 4, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(16, 4, 8));
    HeapBytes target(8 * 4);
    HeapBytes source(16 * 4);
    EXPECT_HR(E_INVALIDARG, warp->Render(0, target.data, 8, source.data, 16));
    HeapBytes shortSource(8 * 4);
    HeapBytes wideTarget(16 * 4);
    EXPECT_HR(E_INVALIDARG, warp->Render(0, wideTarget.data, 16, shortSource.data, 8));
}

// The one rule every renderer addresses rows with, at the pitches a host may pass: a byte pitch
// cut to whole pixels toward zero (toward minus infinity, an upward surface's last rows would
// fall below its first byte), a 16-bit colour pitch in values doubled, and neither overflowing
// at the ends of the 32-bit range.
TEST(HostilePitch, RowBytesAreWholePixelsTowardZeroAtEveryPitch)
{
    using render::PitchUnit;
    struct Case {
        std::int32_t pitch;
        PitchUnit unit;
        std::int32_t pixelBytes;
        std::int64_t pitchBytes; // before the cut, as validation measures
        std::int64_t rowBytes;
    };
    const std::int64_t k2p31 = std::int64_t {1} << 31;
    const Case cases[] = {
        {7, PitchUnit::Bytes, 1, 7, 7},
        {-7, PitchUnit::Bytes, 1, -7, -7},
        {11, PitchUnit::Bytes, 2, 11, 10},
        {-11, PitchUnit::Bytes, 2, -11, -10},
        {23, PitchUnit::Bytes, 4, 23, 20},
        {-23, PitchUnit::Bytes, 4, -23, -20},
        {-3, PitchUnit::Bytes, 4, -3, 0},
        {INT32_MAX, PitchUnit::Bytes, 4, k2p31 - 1, k2p31 - 4},
        {INT32_MIN, PitchUnit::Bytes, 4, -k2p31, -k2p31},
        {INT32_MIN + 1, PitchUnit::Bytes, 2, -(k2p31 - 1), -(k2p31 - 2)},
        {-9, PitchUnit::Pixels, 2, -18, -18},
        {INT32_MAX, PitchUnit::Pixels, 2, 2 * (k2p31 - 1), 2 * (k2p31 - 1)},
        {INT32_MIN, PitchUnit::Pixels, 2, -2 * k2p31, -2 * k2p31},
    };
    for (const Case& c : cases) {
        const char* unit = c.unit == PitchUnit::Bytes ? "bytes" : "pixels";
        EXPECT_EQ(c.pitchBytes, render::PitchBytes(c.pitch, c.unit, c.pixelBytes))
            << "PitchBytes(" << c.pitch << ", " << unit << ", " << c.pixelBytes << ")";
        EXPECT_EQ(c.rowBytes, render::PitchRowBytes(c.pitch, c.unit, c.pixelBytes))
            << "PitchRowBytes(" << c.pitch << ", " << unit << ", " << c.pixelBytes << ")";
    }
    // The typed form the renderers call is the same rule.
    EXPECT_EQ(-20, (render::PixelRowBytes<std::uint32_t>(-23)));
    EXPECT_EQ(-18, (render::PixelRowBytes<std::uint16_t, PitchUnit::Pixels>(-9)));
}

TEST(HostileWarpPitch, ATargetWithoutRendererFailsBeforeAnyPitchTest)
{
    // A 24-bit target has no renderer: E_FAIL comes right after the null tests, whatever the
    // pitches, and nothing is read. The pitches here are below three bytes per pixel, which the
    // pitch test would refuse: the 32-bit target below shows that it applies.
    constexpr std::int32_t kWidth = 8, kHeight = 2;
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    ASSERT_HR(S_OK, warp->Initialize(1, 18, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(kWidth, kHeight, 32));
    ASSERT_HR(S_OK, warp->SetAmplitude(4, 4));
    HeapBytes target(1);
    HeapBytes source(1);
    struct Case {
        std::int32_t targetPitch, sourcePitch;
    };
    const Case shortPitches[] = {{kWidth, 4 * kWidth}, {4 * kWidth, kWidth}, {0, 0}, {2 * kWidth, -1}};
    for (const Case& c : shortPitches) {
        SCOPED_TRACE(testing::Message() << "pitches " << c.targetPitch << ", " << c.sourcePitch);
        ASSERT_TRUE(c.targetPitch < 3 * kWidth || c.sourcePitch < 3 * kWidth) << "the pitch test must apply";
        ASSERT_HR(S_OK, warp->SetTargetFormat(kWidth, kHeight, 32));
        EXPECT_HR(E_INVALIDARG, warp->Render(0, target.data, c.targetPitch, source.data, c.sourcePitch))
            << "with a renderer the pitch test refuses";
        ASSERT_HR(S_OK, warp->SetTargetFormat(kWidth, kHeight, 24));
        EXPECT_HR(E_FAIL, warp->Render(0, target.data, c.targetPitch, source.data, c.sourcePitch));
        EXPECT_HR(E_INVALIDARG, warp->Render(0, nullptr, c.targetPitch, source.data, c.sourcePitch))
            << "the null tests come first";
    }
    EXPECT_EQ(0x3C, target.data[0]) << "nothing written";
}

// ---- Colour Render: the tests that come before any pixel -------------------------------------

TEST(HostileColorRender, TheSourceMustReachTheClipsRightAndBottomEdges)
{
    // A clip away from the origin: the source must reach its right and bottom edges, not only
    // hold as many columns and rows as the clip has. One pixel short on either axis is refused,
    // exactly enough is accepted, for every target size and both kinds of routine.
    constexpr std::int32_t kW = 24, kH = 10;
    const Rect clip {9, 4, 17, 7}; // 8 x 3 pixels, reaching to column 16 and row 6
    struct Case {
        std::int32_t sourceW, sourceH;
        HRESULT expected;
    };
    const Case cases[] = {
        {17, 7, S_OK},         {16, 7, E_INVALIDARG}, {17, 6, E_INVALIDARG},
        {8, 3, E_INVALIDARG},  {kW, kH, S_OK},       {16, kH, E_INVALIDARG},
    };
    for (const std::int32_t bits : {8, 16, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << "-bit target, source " << c.sourceW << " x " << c.sourceH);
            ASSERT_TRUE(c.sourceW >= clip.right - clip.left && c.sourceH >= clip.bottom - clip.top)
                << "every source holds as many pixels as the clip, so only the edge test can refuse";
            Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
            ASSERT_HR(S_OK, color->Initialize(3, 18, 0));
            ASSERT_HR(S_OK, color->SetSourceFormat(c.sourceW, c.sourceH, bits == 16 ? 16 : 8));
            ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, bits));
            ASSERT_HR(S_OK, color->SetClipRect(&clip));
            ASSERT_HR(S_OK, color->SetAmplitude(6));
            const std::int32_t pixelBytes = bits / 8;
            const std::int32_t targetPitch = bits == 32 ? 4 * kW : kW; // bytes, or 16-bit values
            Surface target(kW * pixelBytes, kH);
            Surface source(kW * (bits == 16 ? 2 : 1), kH);
            const std::int32_t sourcePitch = kW;
            EXPECT_HR(c.expected, color->Render(0, target.row0(), targetPitch, source.row0(), sourcePitch));
            if (c.expected != S_OK) {
                EXPECT_TRUE(SameImage(Surface(kW * pixelBytes, kH), target, pixelBytes)) << "nothing written";
            }
            EXPECT_TRUE(target.GuardsIntact());
        }
    }
}

TEST(HostileColorRender, ASurfaceThatDoesNotFitTheAddressSpaceIsRefused)
{
    // Three target rows at a pitch of INT_MAX, the clip on the last one: the last row lies
    // 2 x INT_MAX pitch units from the first, which no 32-bit process can hold, and there its
    // address would wrap to below the target. A 64-bit process may hold such a surface.
    if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process has room for these surfaces";
    for (const std::int32_t bits : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit target");
        Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
        ASSERT_HR(S_OK, color->Initialize(3, 18, 0));
        ASSERT_HR(S_OK, color->SetSourceFormat(1, 3, bits == 16 ? 16 : 8));
        ASSERT_HR(S_OK, color->SetTargetFormat(1, 3, bits));
        const Rect lastRow {0, 2, 1, 3};
        ASSERT_HR(S_OK, color->SetClipRect(&lastRow));
        HeapBytes target(32);
        HeapBytes source(32);
        // 16-bit targets have no pass-through: amplitude 0 fails before any surface test.
        for (const std::int32_t amplitude : {6, 0}) {
            SCOPED_TRACE(testing::Message() << "amplitude " << amplitude);
            const HRESULT refusal = amplitude == 0 && bits == 16 ? E_FAIL : E_INVALIDARG;
            ASSERT_HR(S_OK, color->SetAmplitude(amplitude));
            EXPECT_HR(refusal, color->Render(0, target.data + 16, INT_MAX, source.data, 1));
            EXPECT_HR(refusal, color->Render(0, target.data + 16, 4, source.data, INT_MAX)) << "the source alike";
            // The same surfaces at a pitch that fits are accepted.
            if (refusal == E_INVALIDARG) {
                EXPECT_HR(S_OK, color->Render(0, target.data, 4, source.data, 1));
            }
        }
        ASSERT_HR(S_OK, color->SetAmplitude(6));
        std::memset(target.data, 0x3C, 32);
        EXPECT_HR(E_INVALIDARG, color->Render(0, target.data + 16, INT_MAX, source.data, 1));
        for (int i = 0; i < 32; ++i) ASSERT_EQ(0x3C, target.data[i]) << "byte " << i - 16 << " from the target written";
    }
}


TEST(HostileColorRender, EmptyClipsAreNotCheckedAgainstTheSourceAndSixteenBitsNeedASource)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, color->Initialize(3, 18, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(4, 4, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(32, 8, 8));
    ASSERT_HR(S_OK, color->SetAmplitude(6));
    Surface target(32, 8);
    Surface source(32, 8);
    // A clip that reaches past the 4 x 4 source is refused; an empty one reads nothing at all,
    // wherever it lies, so it is not.
    const Rect beyond {0, 0, 32, 8};
    ASSERT_HR(S_OK, color->SetClipRect(&beyond));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), 32, source.row0(), 32));
    for (const Rect empty : {Rect {20, 6, 20, 8}, Rect {10, 7, 30, 7}, Rect {32, 8, 32, 8}}) {
        ASSERT_HR(S_OK, color->SetClipRect(&empty));
        EXPECT_HR(S_OK, color->Render(0, target.row0(), 32, source.row0(), 32))
            << empty.left << "," << empty.top << "," << empty.right << "," << empty.bottom;
    }
    EXPECT_TRUE(SameImage(Surface(32, 8), target));
    EXPECT_TRUE(target.GuardsIntact());

    // A 16-bit target always reads its source: a null one is refused, at every amplitude.
    ASSERT_HR(S_OK, color->SetTargetFormat(32, 8, 16));
    for (const std::int32_t amplitude : {0, 6}) {
        ASSERT_HR(S_OK, color->SetAmplitude(amplitude));
        EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), 32, nullptr, 32)) << amplitude;
    }
}

// ---- Surfaces at the ends of the address space ------------------------------------------------

TEST(HostileAddressSpace, RowsFitMeasuresWhereTheTouchedRowsLieWithoutWrapping)
{
    // Fabricated addresses: RowsFit only computes with them.
    constexpr std::uintptr_t kTop = UINTPTR_MAX;
    const bool narrow = sizeof(void*) == 4;
    struct Case {
        const char* what;
        std::uintptr_t base;
        render::TouchedRows rows;
        bool fits;
    };
    const Case cases[] = {
        {"a negative pitch whose last row starts at address 0", 0x10000, {0, 16, -0x1000, 16}, true},
        {"a negative pitch one row further, below address 0", 0x10000, {0, 17, -0x1000, 16}, false},
        {"a negative pitch whose first touched row is below 0", 0x10000, {17, 17, -0x1000, 16}, false},
        {"a positive pitch ending at the last byte", kTop - 0xFFFF, {0, 15, 0x1000, 0x1000}, true},
        {"a positive pitch one byte past it", kTop - 0xFFFF, {0, 15, 0x1000, 0x1001}, false},
        {"a positive pitch one row past it", kTop - 0xFFFF, {0, 16, 0x1000, 1}, false},
        {"a span under 2 GiB from near the top", kTop - 0xFFFF, {0, 1, 0x10000000, 16}, false},
        {"four rows of a surface declared 2^31 - 1 rows high", 0x10000, {0, 3, 256, 256}, true},
        {"rows far down a tall surface, the clip's", 0x10000, {1000000, 1000003, 256, 256}, true},
        {"no rows", 0x10, {5, 4, -0x7FFFFFFF, 100}, true},
        {"rows of no bytes", 0x10, {0, 3, -0x100, 0}, true},
        {"a last row 2 x (2^31 - 1) bytes away", 0x1000, {0, 2, INT_MAX, 1}, !narrow},
        {"a row of 2^32 bytes", 0x1000, {0, 0, 0, std::int64_t {1} << 32}, !narrow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fits, render::RowsFit(reinterpret_cast<const void*>(c.base), c.rows))
            << c.what << ": rows " << c.rows.first << ".." << c.rows.last << ", " << c.rows.rowBytes << " apart, "
            << c.rows.bytes << " bytes, from 0x" << std::hex << c.base;
    }
}

// A page of memory as low in the address space as this process can have it, or not ok.
std::unique_ptr<PageRegion> LowPage()
{
    for (std::uintptr_t at = 0x10000; at <= 0x400000; at += 0x10000) {
        auto region = std::make_unique<PageRegion>(1, at);
        if (region->ok() && region->Open(0, 1)) return region;
    }
    return nullptr;
}

TEST(HostileAddressSpace, AWarpSurfaceWhoseRowsWrapBelowAddressZeroIsRefused)
{
    // Row 0 on a page near address 0 and a negative pitch of 128 KiB: row 1 would lie below
    // address 0, where the address wraps to the top of the address space. The span of the two
    // rows is far under 2 GiB. Only the rows the clip touches count, so a clip of row 0 alone
    // renders.
    const std::unique_ptr<PageRegion> low = LowPage();
    if (!low) GTEST_SKIP() << "no page below 4 MiB could be mapped here";
    constexpr std::int32_t kW = 8, kPitch = -0x20000;
    ASSERT_LT(reinterpret_cast<std::uintptr_t>(low->base()), static_cast<std::uintptr_t>(-kPitch));
    for (const std::int32_t bits : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit warp, row 0 at " << static_cast<void*>(low->base()));
        const std::int32_t rowBytes = kW * bits / 8;
        Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
        ASSERT_HR(S_OK, warp->Initialize(4, 18, 0));
        ASSERT_HR(S_OK, warp->SetSourceFormat(kW, 2, bits));
        ASSERT_HR(S_OK, warp->SetTargetFormat(kW, 2, bits));
        ASSERT_HR(S_OK, warp->SetAmplitude(3, 3));
        HeapBytes plain(2 * 64, 0x5A);
        std::memset(low->base(), 0x3C, PageRegion::PageSize());
        // The low page as the target, then as the source.
        EXPECT_HR(E_INVALIDARG, warp->Render(0, low->base(), kPitch, plain.data, 64)) << "the target's row 1 wraps";
        for (std::int32_t i = 0; i < rowBytes; ++i) ASSERT_EQ(0x3C, low->base()[i]) << "target byte " << i << " written";
        EXPECT_HR(E_INVALIDARG, warp->Render(0, plain.data, 64, low->base(), kPitch)) << "the source's row 1 wraps";
        const Rect firstRow {0, 0, kW, 1};
        ASSERT_HR(S_OK, warp->SetClipRect(&firstRow));
        EXPECT_HR(S_OK, warp->Render(0, low->base(), kPitch, plain.data, 64)) << "a clip of row 0 touches row 0 alone";
        for (std::int32_t i = 0; i < rowBytes; ++i) ASSERT_EQ(0x5A, low->base()[i]) << "target byte " << i;
        EXPECT_HR(E_INVALIDARG, warp->Render(0, plain.data, 64, low->base(), kPitch)) << "every source row may be fetched";
        ASSERT_HR(S_OK, warp->SetSourceFormat(kW, 1, bits));
        EXPECT_HR(S_OK, warp->Render(0, plain.data, 64, low->base(), kPitch)) << "a source of one row";
    }
}

TEST(HostileAddressSpace, SurfacesWhoseRowsWrapPastTheTopAreRefused)
{
    // Fabricated: the last page of the address space, which no process maps, as row 0, and a
    // positive pitch of one page; row 1 would wrap to address 0. Refused before anything is
    // touched, for the warp and both colour paths.
    auto* top = reinterpret_cast<std::uint8_t*>(UINTPTR_MAX & ~static_cast<std::uintptr_t>(0xFFF));
    constexpr std::int32_t kW = 8, kPitch = 0x1000;
    HeapBytes plain(2 * 64, 0x5A);
    for (const std::int32_t bits : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit surfaces");
        Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
        ASSERT_HR(S_OK, warp->Initialize(4, 18, 0));
        ASSERT_HR(S_OK, warp->SetSourceFormat(kW, 2, bits));
        ASSERT_HR(S_OK, warp->SetTargetFormat(kW, 2, bits));
        ASSERT_HR(S_OK, warp->SetAmplitude(3, 3));
        EXPECT_HR(E_INVALIDARG, warp->Render(0, top, kPitch, plain.data, 64)) << "warp target";
        EXPECT_HR(E_INVALIDARG, warp->Render(0, plain.data, 64, top, kPitch)) << "warp source";

        Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
        ASSERT_HR(S_OK, color->Initialize(4, 18, 0));
        ASSERT_HR(S_OK, color->SetSourceFormat(kW, 2, bits == 16 ? 16 : 8));
        ASSERT_HR(S_OK, color->SetTargetFormat(kW, 2, bits));
        const std::int32_t pitchUnit = bits == 16 ? 2 : 1; // a 16-bit target's pitches count values
        for (const std::int32_t amplitude : {6, 0}) {
            if (amplitude == 0 && bits == 16) continue; // no conversion: E_FAIL before any surface test
            SCOPED_TRACE(testing::Message() << "colour, amplitude " << amplitude);
            ASSERT_HR(S_OK, color->SetAmplitude(amplitude));
            EXPECT_HR(E_INVALIDARG, color->Render(0, top, kPitch / pitchUnit, plain.data, 64 / pitchUnit)) << "target";
            EXPECT_HR(E_INVALIDARG, color->Render(0, plain.data, 64 / pitchUnit, top, kPitch / pitchUnit)) << "source";
        }
        std::uint32_t texel = 0;
        EXPECT_HR(E_INVALIDARG, color->SampleTexel(0, 1, 0, top, kPitch / pitchUnit, &texel)) << "SampleTexel's row 1";
    }
}

TEST(HostileAddressSpace, ATallSourceServesAFourRowRender)
{
    // A source declared 256 x (2^31 - 1): a render of 4 rows reads its first 4 rows, whatever the
    // declared height, here the only rows mapped. The frames equal those of a 4-row source.
    constexpr std::int32_t kW = 256, kH = 4;
    for (const std::int32_t bits : {8, 16, 32}) {
        const std::int32_t sourceBits = bits == 16 ? 16 : 8;
        const std::int32_t valueBytes = sourceBits / 8;
        MappedRows source(kW * valueBytes, kH, false);
        ASSERT_TRUE(source.ok());
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kW * valueBytes * kH));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
        source.Fill(bytes.data());
        ASSERT_TRUE(source.MakeReadOnly());
        const std::int32_t sourcePitch = source.Pitch() / valueBytes;
        for (const std::int32_t amplitude : {6, 0}) {
            if (amplitude == 0 && bits == 16) continue; // no conversion of 16-bit targets
            SCOPED_TRACE(testing::Message() << bits << "-bit target, amplitude " << amplitude);
            Surface expected(kW * bits / 8, kH), actual(kW * bits / 8, kH);
            const std::int32_t targetPitch = bits == 16 ? kW : kW * bits / 8;
            for (const std::int32_t height : {kH, INT_MAX}) {
                Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
                ASSERT_HR(S_OK, color->Initialize(11, 18, 0));
                ASSERT_HR(S_OK, color->SetSourceFormat(kW, height, sourceBits));
                ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, bits));
                ASSERT_HR(S_OK, color->SetAmplitude(amplitude));
                ASSERT_HR(S_OK, color->SetOctaves(2));
                Surface& frame = height == kH ? expected : actual;
                EXPECT_HR(S_OK, color->Render(3, frame.row0(), targetPitch, source.Surface(), sourcePitch))
                    << "source height " << height;
            }
            EXPECT_TRUE(SameImage(expected, actual, static_cast<std::size_t>(bits / 8)));
        }
    }
}

// ---- Surfaces whose rows alone are mapped ------------------------------------------------------

// Every renderer of both objects, with every kernel set, on a source and a target whose rows
// alone are mapped (each row ends where its page ends; the pages between rows are inaccessible),
// rows downward and, for the warp, upward: a read or write one byte outside a row faults and
// names the case.
// The frames equal those of contiguous surfaces. Warp sources of 1 to 3 bytes a row under a
// target wide enough for every set's widest gathered block, and 16-bit sources of one pixel.
TEST(HostileMappedRows, EveryRendererTouchesOnlyThePixelsOfTheRows)
{
    struct RestoreKernels {
        ~RestoreKernels() { kernels::SelectKernels(kernels::ProcessorFeatures); }
    } restore;
    std::vector<std::pair<std::string, kernels::RowKernels>> sets {{"portable", kernels::PortableKernels()}};
    const KernelCandidates candidates = CandidateKernelSets();
    for (const kernels::KernelSet* set : candidates.usable) sets.emplace_back(set->name, kernels::KernelsOf(*set));
    struct Case {
        const char* what;
        bool warp;
        std::int32_t bits, type, amplitude;
        bool keyed;
        std::int32_t sourceW, sourceH, targetW, targetH; // a colour target is the source's size
    };
    const Case cases[] = {
        {"Warp8 from 1-pixel rows", true, 8, 18, 5, false, 1, 2, 70, 3},
        {"Warp8 from 2-pixel rows", true, 8, 2, 5, false, 2, 2, 70, 3},
        {"Warp8 from 3-pixel rows", true, 8, 18, 4, false, 3, 3, 70, 2},
        {"Warp8 from 5-pixel rows", true, 8, 17, 4, false, 5, 2, 70, 2},
        {"Warp8", true, 8, 18, 4, false, 67, 5, 67, 5},
        {"Warp16 from 1-pixel rows", true, 16, 18, 5, false, 1, 2, 70, 3},
        {"Warp16 from 2-pixel rows", true, 16, 2, 5, false, 2, 3, 70, 2},
        {"Warp16", true, 16, 18, 4, false, 41, 4, 41, 4},
        {"Warp32 from 1-pixel rows", true, 32, 18, 5, false, 1, 2, 40, 2},
        {"Warp32", true, 32, 18, 4, false, 37, 4, 37, 4},
        {"Color8", false, 8, 18, 7, false, 1, 3, 1, 3},
        {"Color8", false, 8, 2, 7, false, 3, 2, 3, 2},
        {"Color8", false, 8, 18, 7, false, 70, 3, 70, 3},
        {"PassThrough8", false, 8, 18, 0, false, 3, 2, 3, 2},
        {"Color16", false, 16, 18, 12, false, 1, 3, 1, 3},
        {"Color16", false, 16, 2, 12, false, 37, 3, 37, 3},
        {"Color32", false, 32, 18, 7, false, 1, 2, 1, 2},
        {"Color32", false, 32, 17, 7, false, 37, 3, 37, 3},
        {"Color32Keyed", false, 32, 18, 7, true, 37, 3, 37, 3},
        {"PassThrough32", false, 32, 18, 0, false, 5, 2, 5, 2},
        {"PassThrough32Keyed", false, 32, 18, 0, true, 5, 2, 5, 2},
    };
    std::vector<std::uint32_t> table(256), key(70 * 5);
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | i * 0x00030507u;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = i % 3 ? 0x00FF00FFu : static_cast<std::uint32_t>(i * 0x9E3779B9u);
    std::vector<std::uint16_t> table16(300);
    for (std::size_t i = 0; i < table16.size(); ++i) table16[i] = static_cast<std::uint16_t>(i * 2654435761u >> 9);

    // The frame of one case, from mapped or contiguous surfaces: the target's rows, row 0 first.
    auto render = [&](const Case& c, bool mapped, bool sourceUp, bool targetUp, RowPlacement placement) {
        const std::int32_t bytes = c.bits / 8;
        const std::int32_t sourceBits = c.warp ? c.bits : (c.bits == 16 ? 16 : 8);
        const std::int32_t sourceRow = c.sourceW * sourceBits / 8, targetRow = c.targetW * bytes;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(sourceRow) * c.sourceH);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
        MappedRows mappedSource(sourceRow, c.sourceH, sourceUp, placement), mappedTarget(targetRow, c.targetH, targetUp, placement);
        Surface plainSource(sourceUp ? -sourceRow : sourceRow, c.sourceH), plainTarget(targetUp ? -targetRow : targetRow, c.targetH);
        const std::uint8_t* source = plainSource.row0();
        std::uint8_t* target = plainTarget.row0();
        std::int32_t sourcePitch = plainSource.pitch(), targetPitch = plainTarget.pitch();
        for (std::int32_t y = 0; y < c.sourceH; ++y) {
            std::memcpy(&plainSource.at(0, y), pixels.data() + static_cast<std::size_t>(y) * sourceRow, sourceRow);
        }
        if (mapped) {
            EXPECT_TRUE(mappedSource.ok() && mappedTarget.ok());
            mappedSource.Fill(pixels.data());
            EXPECT_TRUE(mappedSource.MakeReadOnly());
            mappedTarget.Fill(Surface::kFill);
            source = mappedSource.Surface();
            target = mappedTarget.Surface();
            sourcePitch = mappedSource.Pitch();
            targetPitch = mappedTarget.Pitch();
        }
        if (c.warp) {
            Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
            EXPECT_HR(S_OK, warp->Initialize(6, c.type, 0));
            EXPECT_HR(S_OK, warp->SetSourceFormat(c.sourceW, c.sourceH, c.bits));
            EXPECT_HR(S_OK, warp->SetTargetFormat(c.targetW, c.targetH, c.bits));
            EXPECT_HR(S_OK, warp->SetAmplitude(c.amplitude, c.amplitude - 1));
            EXPECT_HR(S_OK, warp->SetScale(2, 2, 1, 3, 2, 1));
            EXPECT_HR(S_OK, warp->SetOffset(-3, 2));
            EXPECT_HR(S_OK, warp->Render(7, target, targetPitch, source, sourcePitch));
        } else {
            Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
            EXPECT_HR(S_OK, color->Initialize(6, c.type, 0));
            EXPECT_HR(S_OK, color->SetSourceFormat(c.sourceW, c.sourceH, sourceBits));
            EXPECT_HR(S_OK, color->SetTargetFormat(c.targetW, c.targetH, c.bits));
            EXPECT_HR(S_OK, color->SetAmplitude(c.amplitude));
            EXPECT_HR(S_OK, color->SetScale(2, 2, 1));
            if (c.bits == 16) {
                EXPECT_HR(S_OK, color->SetColorTable(2 * 300, table16.data()));
            }
            if (c.bits == 32) {
                EXPECT_HR(S_OK, color->SetColorTable(4 * 256, table.data()));
                EXPECT_HR(S_OK, color->SetKeyImage(key.data(), c.targetW, c.targetH, 32));
                EXPECT_HR(S_OK, color->SetKeyColor(0xFF00FF));
                EXPECT_HR(S_OK, color->SetKeyEnable(c.keyed ? 1 : 0));
            }
            const std::int32_t unit = c.bits == 16 ? 2 : 1; // a 16-bit target's pitches count values
            EXPECT_HR(S_OK, color->Render(7, target, targetPitch / unit, source, sourcePitch / unit));
        }
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(targetRow) * c.targetH);
        for (std::int32_t y = 0; y < c.targetH; ++y) {
            const std::uint8_t* from = mapped ? mappedTarget.row(y) : &plainTarget.at(0, y);
            std::memcpy(rows.data() + static_cast<std::size_t>(y) * targetRow, from, targetRow);
        }
        if (!mapped) {
            EXPECT_TRUE(plainTarget.GuardsIntact());
        }
        return rows;
    };
    if (!MappedRows(1, 1, false).ok()) GTEST_SKIP() << "pages cannot be mapped one by one here (no page protection)";
    // Both ways of looking up and fetching, whichever this processor's load chose: hardware
    // gathers, and loads lane by lane.
    struct RestoreTuning {
        kernels::KernelTuning previous = kernels::Tuning();
        ~RestoreTuning() { kernels::ReplaceTuning(previous); }
    } restoreTuning;
    for (const bool gathers : {true, false}) {
        kernels::KernelTuning tuning = restoreTuning.previous;
        tuning.hardwareGathers = gathers;
        kernels::ReplaceTuning(tuning);
        for (const auto& [setName, table] : sets) {
            kernels::ReplaceKernels(table);
            const std::string name = setName + (gathers ? " (gathers)" : " (lane loads)");
            for (const Case& c : cases) {
                // The colour object takes positive pitches only.
                for (int layout = 0; layout < (c.warp ? 4 : 1); ++layout) {
                    const bool sourceUp = layout & 1, targetUp = layout & 2;
                    std::ostringstream what;
                    what << name << " " << c.what << ", source " << c.sourceW << " x " << c.sourceH
                         << (sourceUp ? " upward" : " downward") << ", target " << c.targetW << " x " << c.targetH
                         << (targetUp ? " upward" : " downward");
                    SCOPED_TRACE(what.str());
                    const std::vector<std::uint8_t> expected = render(c, false, sourceUp, targetUp, RowPlacement::EndsItsPages);
                    // Rows ending their pages show a touch past a row's end, rows starting them one
                    // before its start.
                    for (const RowPlacement placement : {RowPlacement::EndsItsPages, RowPlacement::StartsItsPages}) {
                        const std::string where = what.str() + (placement == RowPlacement::StartsItsPages ? ", rows starting their pages" : "");
                        std::vector<std::uint8_t> actual;
                        {
                            const FaultNote note(where);
                            actual = render(c, true, sourceUp, targetUp, placement);
                        }
                        ASSERT_TRUE(SameImage(expected, actual, static_cast<std::size_t>(c.targetW * c.bits / 8),
                                              static_cast<std::size_t>(c.bits / 8)))
                            << where;
                    }
                }
            }
        }
    }
    ReportSkippedSets(candidates);
}

// ---- Turbulence with any octave count --------------------------------------------------------

// The sum of T / i for i = 1..n, each quotient truncated, added exactly and wrapped to 32
// bits at the end. Terms with i > |T| are 0, so the loop stops there.
std::int32_t TruncatedSum(std::int32_t t, std::int64_t n)
{
    const std::int64_t magnitude = t < 0 ? -static_cast<std::int64_t>(t) : t;
    const std::int64_t last = n < magnitude ? n : magnitude;
    std::int64_t sum = 0;
    for (std::int64_t i = 1; i <= last; ++i) sum += t / i;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum)));
}

TEST(HostileTurbulence, AnyOctaveCountFinishesWithTheExactSum)
{
    Ptr<INoise> noise = MakeInterface<INoise>(IID_INoise);
    ASSERT_HR(S_OK, noise->Initialize(11, 1, 0));
    ASSERT_HR(S_OK, noise->SetScale(8, 3, 2));
    // The centred term T of a point is Turbulence with one octave. Points with small |T| keep
    // the test's own summation short; a few ordinary points check the quotient blocks.
    ASSERT_HR(S_OK, noise->SetOctaves(1));
    std::vector<std::int32_t> xs;
    std::int32_t smallest = 0;
    std::int64_t smallestMagnitude = INT64_MAX;
    for (std::int32_t x = 0; x < 4096; ++x) {
        const std::int64_t t = noise->Turbulence(x, 5, 9);
        const std::int64_t m = t < 0 ? -t : t;
        if (m < smallestMagnitude) smallestMagnitude = m, smallest = x;
    }
    ASSERT_LT(smallestMagnitude, 1 << 22) << "no point with a small centred term";
    xs.push_back(smallest);
    const std::int32_t ordinary[] = {0, 77, 1000, 4095};
    for (std::int32_t x : ordinary) xs.push_back(x);

    for (std::int32_t x : xs) {
        ASSERT_HR(S_OK, noise->SetOctaves(1));
        const std::int32_t t = noise->Turbulence(x, 5, 9);
        const std::int64_t magnitude = t < 0 ? -static_cast<std::int64_t>(t) : t;
        const std::int32_t counts[] = {2, 3, 17, 1000, 65536};
        for (std::int32_t n : counts) {
            ASSERT_HR(S_OK, noise->SetOctaves(n));
            EXPECT_EQ(TruncatedSum(t, n), noise->Turbulence(x, 5, 9)) << "x " << x << " octaves " << n;
        }
        if (magnitude > (1 << 22)) continue;
        for (std::int32_t n : {INT_MAX, INT_MAX - 1, static_cast<std::int32_t>(magnitude),
                               static_cast<std::int32_t>(magnitude + 1)}) {
            ASSERT_HR(S_OK, noise->SetOctaves(n));
            EXPECT_EQ(TruncatedSum(t, n), noise->Turbulence(x, 5, 9)) << "x " << x << " octaves " << n;
        }
    }
    for (std::int32_t n : {0, -1, INT_MIN}) {
        ASSERT_HR(S_OK, noise->SetOctaves(n));
        EXPECT_EQ(0, noise->Turbulence(1, 2, 3)) << n;
    }
}

TEST(HostileTurbulence, AFreshObjectWithHugeCountsWrapsAsTheSumDoes)
{
    // With no type every term is -0x3FFFFFFF / i. For i up to 3 the terms are exact:
    // -0x3FFFFFFF - 0x1FFFFFFF - 0x15555555 = -0x75555553 fits; the fourth term,
    // -0x0FFFFFFF, takes it past -2^31 to 0x7AAAAAAE.
    Ptr<INoise> noise = MakeInterface<INoise>(IID_INoise);
    ASSERT_HR(S_OK, noise->SetOctaves(3));
    EXPECT_EQ(-0x75555553, noise->Turbulence(0, 0, 0));
    ASSERT_HR(S_OK, noise->SetOctaves(4));
    EXPECT_EQ(0x7AAAAAAE, noise->Turbulence(0, 0, 0));
    // With INT_MAX octaves it completes; compare with the count at which every further term
    // is 0 (i above 0x3FFFFFFF).
    ASSERT_HR(S_OK, noise->SetOctaves(0x40000000));
    const std::int32_t saturated = noise->Turbulence(0, 0, 0);
    ASSERT_HR(S_OK, noise->SetOctaves(INT_MAX));
    EXPECT_EQ(saturated, noise->Turbulence(0, 0, 0));
    ASSERT_HR(S_OK, noise->SetOctaves(0x3FFFFFFF));
    EXPECT_EQ(saturated, noise->Turbulence(0, 0, 0)) << "the term of i = 0x40000000 is 0";
    ASSERT_HR(S_OK, noise->SetOctaves(0x3FFFFFFE));
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(saturated) + 1u), noise->Turbulence(0, 0, 0))
        << "the term of i = 0x3FFFFFFF is -1";
}

// ---- Renderers with any octave count ----------------------------------------------------------

// The octave accumulation pass by pass, as it is defined: pass n = octaves-1 down to 0 adds
// the centred term shifted by n (modulo 32), the row lattice halved between passes.
void AccumulateEveryPass(const noise::ValueTable& table, noise::RowLattice row, noise::ColumnRange span,
                         std::int32_t octaves, std::int32_t* sums)
{
    for (std::int32_t n = octaves - 1; n >= 0; --n) {
        noise::ScanlinePass(table, row, span, [&](std::int32_t j, std::uint32_t value) {
            sums[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[j]) +
                                                static_cast<std::uint32_t>(noise::CentredTerm(value) >> (n & 31)));
        });
        row.x >>= 1, row.y >>= 1, row.z >>= 1, row.step >>= 1;
    }
}

TEST(HostileOctaves, ManyOctavesAccumulateExactlyAsEveryPassWould)
{
    noise::ValueTable table;
    noise::FillValueTable(table, 21, noise::TableForm::Bits16);
    const noise::RowLattice rows[] = {
        noise::MakeRowLattice(5, 7, 3, 3, 3, 2, noise::ShiftKind::Arithmetic, noise::ShiftKind::Logical),
        noise::MakeRowLattice(-40, -9, 40000, 9, 12, 0, noise::ShiftKind::Arithmetic, noise::ShiftKind::Logical),
        noise::MakeRowLattice(32760, 32767, 65535, 0, 20, 31, noise::ShiftKind::Logical, noise::ShiftKind::Arithmetic),
    };
    for (const noise::RowLattice& row : rows) {
        for (const std::int32_t octaves : {1, 2, 17, 31, 32, 33, 34, 63, 64, 65, 100, 257, 1000}) {
            std::vector<std::int32_t> expected(24, 3), got(24, 3);
            AccumulateEveryPass(table, row, {2, 24}, octaves, expected.data());
            noise::ScanlineAccumulate(table, row, {2, 24}, octaves, got.data());
            EXPECT_EQ(expected, got) << "octaves " << octaves << " y " << row.y;
        }
    }
}

// The point-form octave sum as it is defined: term k = 1..n at shifts s + n + 1 - k, divided
// by k, truncating.
std::int32_t OctaveSumEveryTerm(const noise::ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z,
                                std::uint32_t s, std::int32_t n)
{
    std::uint32_t sum = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::uint32_t extra = static_cast<std::uint32_t>(n + 1 - k);
        sum += static_cast<std::uint32_t>(noise::CentredTerm(noise::PointNoise(table, x, y, z, s + extra, s + extra, s + extra)) / k);
    }
    return static_cast<std::int32_t>(sum);
}

TEST(HostileOctaves, PointFormSumsOfManyOctavesEqualEveryTerm)
{
    noise::ValueTable table;
    noise::FillValueTable(table, 23, noise::TableForm::Bits16);
    for (const std::int32_t n : {64, 65, 66, 95, 96, 97, 200, 1000, 4099}) {
        for (const std::int32_t x : {0, 17, -5, 40000}) {
            EXPECT_EQ(OctaveSumEveryTerm(table, x, 9, 33, 2, n), noise::OctaveSum(table, x, 9, 33, 2, 2, 2, n))
                << "x " << x << " octaves " << n;
        }
        std::vector<std::int32_t> row(12, 5);
        noise::OctaveSumRow(table, -3, 9, 33, 2, 2, 2, n, 12, row.data());
        for (std::int32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(static_cast<std::int32_t>(5u + static_cast<std::uint32_t>(OctaveSumEveryTerm(table, -3 + i, 9, 33, 2, n))),
                      row[i])
                << "column " << i << " octaves " << n;
        }
    }
}

TEST(HostileOctaves, PackedSumsOfManyOctavesFollowThePerPointFormulas)
{
    const kernels::RowKernels portable = kernels::PortableKernels();
    const bool mmx = (kernels::CompiledFeatures() & kernels::kFeatureMmx) != 0 &&
                     (kernels::ProcessorFeatures() & kernels::kFeatureMmx) != 0;
    const kernels::RowKernels lanes = mmx ? kernels::KernelsFor(kernels::kFeatureMmx) : portable;
    // Every instruction set this build and processor have (the widest override each kernel).
    const kernels::RowKernels widest =
        kernels::KernelsFor(kernels::CompiledFeatures() & kernels::ProcessorFeatures());
    // Several seeds, so that the value where the halving stops is negative for some (its
    // sign is what every pass shifted by 32 or more adds in the lane form).
    int negativeAtFixedPoint = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    noise::ValueTable table;
    noise::FillValueTable(table, seed, noise::TableForm::Bits15);
    {
        PackedRowParams last;
        last.octaves = 1, last.passShiftExtra = 0, last.yMode = noise::YMode::Signed, last.y0 = -5;
        last.sx = last.sy = last.sz = 31; // (u << 16) >> 31: x, z 0 and y -1 already
        if (PackedReferenceSum(table, last, 0) < 0) ++negativeAtFixedPoint;
    }
    for (const std::int32_t octaves : {33, 34, 64, 65, 100, 1000}) {
        for (const bool direct : {false, true}) {
            for (const std::uint32_t extra : {0u, 1u}) {
                for (const noise::YMode yMode : {noise::YMode::Signed, noise::YMode::Unsigned}) {
                    PackedRowParams params;
                    params.x0 = -37, params.y0 = -5, params.f16 = 40000;
                    params.sx = 7, params.sy = 9, params.sz = 3;
                    params.octaves = octaves, params.passShiftExtra = extra, params.yMode = yMode;
                    params.direct = direct;
                    const noise::RowLattice row = noise::MakePackedRowLattice(params.x0, params.y0, params.f16, params.sx,
                                                                              params.sy, params.sz, yMode);
                    for (const kernels::RowKernels* table16 : {&portable, &lanes, &widest}) {
                        std::vector<std::int32_t> sums(20, 0);
                        const std::unique_ptr<kernels::RowMemory> memory(new kernels::RowMemory());
                        (direct ? table16->packedDirect : table16->packedIncremental)(
                            table, row, {octaves, extra, yMode}, 20, sums.data(), *memory);
                        table16->clearPackedState();
                        for (std::int32_t j = 0; j < 20; ++j) {
                            ASSERT_EQ(PackedReferenceSum(table, params, j), sums[j])
                                << (table16 == &portable ? "portable" : table16 == &lanes ? "MMX" : "widest") << (direct ? " direct" : " incremental")
                                << " octaves " << octaves << " extra " << extra << " column " << j << " seed " << seed;
                        }
                    }
                }
            }
        }
    }
    }
    EXPECT_GT(negativeAtFixedPoint, 0) << "no seed with a negative value where the halving stops";
}

TEST(HostileOctaves, RenderingWithIntMaxOctavesFinishes)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, color->Initialize(4, 18, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(40, 8, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(40, 8, 8));
    ASSERT_HR(S_OK, color->SetAmplitude(9));
    ASSERT_HR(S_OK, color->SetOctaves(INT_MAX));
    Surface source(40, 8), target(40, 8);
    EXPECT_HR(S_OK, color->Render(3, target.row0(), 40, source.row0(), 40));
    EXPECT_TRUE(target.GuardsIntact());
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    ASSERT_HR(S_OK, warp->Initialize(4, 18, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(40, 8, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(40, 8, 8));
    ASSERT_HR(S_OK, warp->SetOctaves(INT_MAX));
    ASSERT_HR(S_OK, warp->SetAmplitude(3, 5));
    EXPECT_HR(S_OK, warp->Render(3, target.row0(), 40, source.row0(), 40));
    EXPECT_TRUE(target.GuardsIntact());
    // The point form: 16-bit targets and SampleTexel.
    ASSERT_HR(S_OK, color->SetSourceFormat(8, 4, 16));
    ASSERT_HR(S_OK, color->SetTargetFormat(8, 4, 16));
    const std::vector<std::uint8_t> table16(512, 1);
    ASSERT_HR(S_OK, color->SetColorTable(512, table16.data()));
    Surface source16(16, 4), target16(16, 4);
    EXPECT_HR(S_OK, color->Render(3, target16.row0(), 8, source16.row0(), 8));
    EXPECT_TRUE(target16.GuardsIntact());
    std::uint32_t texel = 0;
    EXPECT_HR(S_OK, color->SampleTexel(2, 1, 3, source16.row0(), 8, &texel));
}

// ---- Key-image sizes -------------------------------------------------------------------------

TEST(HostileKeyImage, SizesThatDoNotFitAreRefused)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    const std::vector<std::uint8_t> image(64, 9);
    ASSERT_HR(S_OK, color->SetKeyImage(image.data(), 4, 4, 32));
    struct Case {
        std::int32_t width, height, bits;
    };
    const Case refused[] = {
        {536870912, 0, 32},          // key pitch 4 x width is 2^31
        {536870912, 1073741824, 32}, // 2^64 bits
        {INT_MAX, INT_MAX, 32},
        {INT_MAX, 1, 1},             // pitch overflows, size does not
        {65536, 65536, 8},           // 2^32 bytes
        {32768, 65536, 8},           // exactly 2^31 bytes
        {1, INT_MAX, 16},
    };
    for (const Case& c : refused) {
        EXPECT_HR(E_INVALIDARG, color->SetKeyImage(image.data(), c.width, c.height, c.bits))
            << c.width << " x " << c.height << " x " << c.bits;
    }
    // Sizes at the limit that describe no bytes, or few, are fine.
    EXPECT_HR(S_OK, color->SetKeyImage(image.data(), 536870911, 0, 32)) << "pitch 2^31 - 4, no rows";
    EXPECT_HR(S_OK, color->SetKeyImage(image.data(), 0, INT_MAX, 32));
    EXPECT_HR(S_OK, color->SetKeyImage(image.data(), 16, 4, 8));
}

// ---- Interface objects: one count, nothing reused -----------------------------------------

// A host that takes a reference through one interface and gives it back through another (one
// shared count allows it) still holds both pointers: the next request for the same interface
// is a new object, and the one it holds keeps its state.
TEST(HostileQueryInterface, CountsBalancedAcrossInterfacesKeepEveryObjectAndItsState)
{
    Ptr<IUnknown> texture = MakeTexture();
    const std::int32_t base = object::LiveInterfaceObjects();
    INoiseColor* color = nullptr;
    INoise* noise = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseColor, reinterpret_cast<void**>(&color)));
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoise, reinterpret_cast<void**>(&noise)));
    ASSERT_HR(S_OK, color->Initialize(5, 18, 0));
    ASSERT_HR(S_OK, color->SetOctaves(3));
    ASSERT_HR(S_OK, color->SetOffset(77));
    EXPECT_EQ(4u, noise->AddRef()) << "texture, colour, noise twice";
    EXPECT_EQ(3u, color->Release()) << "the reference taken through INoise, given back here";
    Ptr<INoiseColor> next = Query<INoiseColor>(texture.get(), IID_INoiseColor);
    Ptr<INoiseColor> throughHeld = Query<INoiseColor>(color, IID_INoiseColor);
    EXPECT_NE(color, next.get()) << "an interface object is never handed out twice";
    EXPECT_NE(color, throughHeld.get());
    EXPECT_NE(next.get(), throughHeld.get());
    EXPECT_EQ(base + 4, object::LiveInterfaceObjects());
    std::int32_t offset = -1, octaves = -1;
    EXPECT_HR(S_OK, color->GetOffset(&offset));
    EXPECT_HR(S_OK, color->GetOctaves(&octaves));
    EXPECT_EQ(77, offset) << "the held object keeps its offset";
    EXPECT_EQ(3, octaves);
    ASSERT_HR(S_OK, next->SetOffset(5));
    EXPECT_HR(S_OK, color->GetOffset(&offset));
    EXPECT_EQ(77, offset) << "the new object shares nothing with it";
    EXPECT_HR(S_OK, throughHeld->GetOffset(&offset));
    EXPECT_EQ(0, offset) << "a new object starts with the defaults";
    EXPECT_HR(E_INVALIDARG, throughHeld->SetOctaves(2)) << "a new object has no noise type yet";
    // The two references the host counts as its own (colour and noise) go back through INoise.
    EXPECT_EQ(4u, noise->Release());
    EXPECT_EQ(3u, noise->Release());
    EXPECT_EQ(base + 4, object::LiveInterfaceObjects()) << "nothing is freed before the texture object";
    next.reset();
    throughHeld.reset();
    EXPECT_EQ(0u, texture.release()->Release());
    EXPECT_EQ(base, object::LiveInterfaceObjects()) << "all of them are freed with it";
}

// What grows: one interface object per request, until the texture object is freed.
TEST(HostileQueryInterface, QueryingPerFrameGrowsUntilTheTextureObjectIsFreed)
{
    const std::int32_t before = object::LiveInterfaceObjects();
    Ptr<IUnknown> texture = MakeTexture();
    const GUID* iids[] = {&IID_INoise, &IID_INoiseColor, &IID_INoiseWarp};
    constexpr int kQueries = 300;
    std::vector<void*> seen;
    for (int i = 0; i < kQueries; ++i) {
        SCOPED_TRACE(testing::Message() << "query " << i);
        void* face = nullptr;
        ASSERT_HR(S_OK, texture->QueryInterface(*iids[i % 3], &face));
        seen.push_back(face);
        EXPECT_EQ(3u, static_cast<IUnknown*>(face)->AddRef());
        EXPECT_EQ(2u, static_cast<IUnknown*>(face)->Release());
        EXPECT_EQ(1u, static_cast<IUnknown*>(face)->Release()) << "the texture object's count";
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end())) << "an interface object handed out twice";
    EXPECT_EQ(before + kQueries, object::LiveInterfaceObjects());
    texture.reset();
    EXPECT_EQ(before, object::LiveInterfaceObjects()) << "all of them are freed with the texture object";
}

TEST(HostileQueryInterface, TheTextureObjectFreesWhatIsLeftWhenItsCountEnds)
{
    // A host that gives an interface reference back through the texture object's IUnknown: the
    // interface object goes with the texture object, when its count ends.
    const std::int32_t base = object::LiveInterfaceObjects();
    Ptr<IUnknown> texture = MakeTexture();
    void* face = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseWarp, &face));
    EXPECT_EQ(base + 1, object::LiveInterfaceObjects());
    EXPECT_EQ(1u, texture->Release());
    EXPECT_EQ(0u, texture->Release());
    texture.release();
    EXPECT_EQ(base, object::LiveInterfaceObjects());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

} // namespace
} // namespace zorvane::test
