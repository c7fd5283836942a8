// INoiseColor with 16-bit targets (Color16Single, Color16Octaves) and SampleTexel.
#include <random>
#include <string>
#include <vector>

#include "color/noise_color.h"
#include "reference.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

// Renders small 29 by 13 images of 16-bit values through INoiseColor and checks the pixels against
// a value worked out one point at a time. For a pixel the expected index is source value plus
// noise term plus offset, and TableEntry turns it into the clamped colour-table entry. The helpers
// build the table, the source and the object, and hand back a freshly filled target, so an
// untouched pixel keeps the fill. The later tests ask SampleTexel for single values and compare
// them with the same formula or with a rendered pixel. An object needs its colour table and source
// format set to match the source surface before it renders.
constexpr std::int32_t kW = 29;
constexpr std::int32_t kH = 13;
// The three extra columns make the source pitch differ from the target pitch, so a renderer that
// mixes the two up, or counts bytes instead of values, reads the wrong pixels.
constexpr std::int32_t kSourcePitch = kW + 3; // in 16-bit values

// A guarded surface of 16-bit values, `pitch` values per row.
class Surface16 {
public:
    // Surface counts bytes, so the row length is doubled here, while pitch_ keeps the count of
    // 16-bit values that Render and SampleTexel take. The members must stay consistent: bytes per
    // row are always 2 * pitch_.
    Surface16(std::int32_t pitch, std::int32_t rows, std::uint8_t fill = Surface::kFill) : bytes_(2 * pitch, rows, fill), pitch_(pitch) {}
    std::uint16_t get(std::int32_t x, std::int32_t y)
    {
        // The value goes through memcpy because the storage is bytes: this needs no alignment and
        // breaks no aliasing rule.
        std::uint16_t v;
        std::memcpy(&v, &bytes_.at(2 * x, y), 2);
        return v;
    }
    void set(std::int32_t x, std::int32_t y, std::uint16_t v) { std::memcpy(&bytes_.at(2 * x, y), &v, 2); }
    std::uint8_t* row0() { return bytes_.row0(); }
    std::int32_t pitch() const { return pitch_; }
    bool GuardsIntact() const { return bytes_.GuardsIntact(); }
    std::vector<std::uint8_t> Bytes() const { return bytes_.Bytes(); }

private:
    Surface bytes_;
    std::int32_t pitch_;
};

// A fixed seed keeps runs repeatable. The object and the reference table must be filled from the
// same seed, or no noise term would agree.
struct Params : ColorParams {
    Params() { seed = 11; }
};

// A colour table of `bytes` bytes whose entry i is 0x8000 + 97 * i (every entry distinct, the
// top bit set so that a pixel written as a byte shows).
std::vector<std::uint8_t> TableBytes(std::size_t bytes)
{
    std::vector<std::uint8_t> table(bytes);
    // The condition i + 1 < bytes leaves an odd last byte at 0 and never writes past the end: 513
    // bytes give 256 entries, 1 byte gives none. Writing it as i < bytes - 1 would wrap for an
    // empty table.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        // For 256 entries the last is 0x8000 + 97 * 255 = 57503, still with the top bit set. In
        // the 65536-entry table the sums wrap at 16 bits, yet entries stay distinct because 97 is
        // odd.
        const std::uint16_t v = static_cast<std::uint16_t>(0x8000u + 97u * (i / 2));
        std::memcpy(&table[i], &v, 2);
    }
    return table;
}

// Mirrors the lookup expected from the renderers: an index below 0 takes the first entry, one past
// the end takes the last. With 256 entries, index 300 becomes 255 and gives 57503.
std::uint16_t TableEntry(std::int64_t index, std::uint32_t entries)
{
    // Must come first: entries is unsigned, so entries - 1 would wrap to a huge bound for an empty
    // table and the clamp below would let everything through.
    if (entries == 0) return 0;
    if (index < 0) index = 0;
    if (index > entries - 1) index = entries - 1;
    return static_cast<std::uint16_t>(0x8000u + 97u * static_cast<std::uint32_t>(index));
}

// Builds an object ready to render a kW by kH image from a 16-bit source. SetColorTable takes its
// size in bytes, not entries, so the default 512 means 256 entries. A size of 0 passes a null
// pointer and is expected to succeed.
Ptr<INoiseColor> MakeColor16(const Params& p, std::size_t tableBytes = 512)
{
    Ptr<INoiseColor> color = MakeColorObject(p, 16, kW, kH, 16);
    const std::vector<std::uint8_t> table = TableBytes(tableBytes);
    EXPECT_HR(S_OK, color->SetColorTable(static_cast<std::uint32_t>(table.size()), table.empty() ? nullptr : table.data()));
    return color;
}

// 16-bit source values spread over the table and past both of its ends.
Surface16 MakeSource()
{
    Surface16 source(kSourcePitch, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        // Values run from 0 to 299, so 256 to 299 lie past a 256-entry table even before noise is
        // added. The padding columns are filled too, with values that differ from the next row:
        // pixel (0, 1) is 23, but reading it with pitch 29 would land on (29, 0) and give 19.
        for (std::int32_t x = 0; x < kSourcePitch; ++x) source.set(x, y, static_cast<std::uint16_t>((x * 11 + y * 23) % 300));
    }
    return source;
}

// Each call renders into a new surface, so results never carry over between frames or clips. Both
// pitches count 16-bit values, and the guard check catches writes outside the target's rows.
Surface16 Render16(INoiseColor* color, Surface16& source, std::int32_t frame)
{
    Surface16 target(kW, kH);
    EXPECT_HR(S_OK, color->Render(frame, target.row0(), kW, source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
    return target;
}

// Returns the index before clamping, in 64 bits, so that callers can pass it to TableEntry or
// count how often it leaves the table. PointFormTerm gets the table whose form matches the
// object's arithmetic.
std::int64_t ExpectedIndex(const noise::ValueTable& table, const Params& p, std::int32_t x, std::int32_t y,
                           std::int32_t frame, std::uint16_t source)
{
    return static_cast<std::int64_t>(source) + PointFormTerm(table, ChannelOf(p), x, y, frame) + p.offset;
}

TEST(Color16, BothRenderersMatchThePointFormWithPitchesCountingValues)
{
    struct Case {
        const char* what;
        Params p;
    };
    std::vector<Case> cases;
    Params single;
    cases.push_back({"single", single});
    Params drifting = single;
    // The drift is multiplied by the frame number, so frame 0 is undisturbed and the later frames
    // carry the row to negative coordinates.
    drifting.type = 1, drifting.dx = -3, drifting.dy = -2, drifting.offset = 5, drifting.amplitude = 10;
    cases.push_back({"single drifting to negative coordinates", drifting});
    Params octaves = single;
    octaves.type = 18, octaves.octaves = 3, octaves.amplitude = 9, octaves.dx = -4, octaves.dy = -5;
    cases.push_back({"3 octaves at negative coordinates", octaves});
    // The cases are built by copying, so this one keeps amplitude 9 and the drift of -4, -5 from
    // octaves. Changing an earlier case changes those copied from it.
    Params linear = octaves;
    linear.type = 17, linear.octaves = 5, linear.sx = 0, linear.sy = 1, linear.sz = 0, linear.offset = -20;
    cases.push_back({"5 linear octaves, fine", linear});
    Params seam = octaves;
    // In frame 1 the row starts at 32758 and ends at 32786, so the pixel at x = 10 is the first
    // one at 32768.
    seam.dx = 32768 - 10, seam.sx = 9; // in frame 1 the row crosses the seam where x << 16 turns negative
    cases.push_back({"octaves across the 16-bit seam", seam});
    Params seamSingle = single;
    seamSingle.dx = 32768 - 10, seamSingle.sx = 11;
    cases.push_back({"single across the 16-bit seam", seamSingle});
    // Both arithmetics, so that every row of the routine table renders through Render: the
    // packed rows choose the same renderers, which then read the object's 15-bit table.
    for (const char* math : {"0", "1"}) {
        const bool packed = math[0] == '1';
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (packed ? ", packed arithmetic" : ", scalar arithmetic"));
            Ptr<INoiseColor> color;
            {
                // The scope ends before anything is rendered, so the arithmetic has to be settled
                // while the object is being created. Rendering below then shows that the object
                // keeps that choice.
                const PackedMathScope scope(math);
                color = MakeColor16(c.p);
            }
            Surface16 source = MakeSource();
            // The reference table takes the same form as the object's own: 15-bit values for the
            // packed arithmetic, 16-bit for the scalar one. With the wrong form the terms would
            // differ.
            const noise::ValueTable table =
                FilledTable(c.p.seed, packed ? noise::TableForm::Bits15 : noise::TableForm::Bits16);
            for (std::int32_t frame : {0, 1, 77, -5}) {
                Surface16 target = Render16(color.get(), source, frame);
                for (std::int32_t y = 0; y < kH; ++y) {
                    for (std::int32_t x = 0; x < kW; ++x) {
                        ASSERT_EQ(TableEntry(ExpectedIndex(table, c.p, x, y, frame, source.get(x, y)), 256),
                                  target.get(x, y))
                            << "frame " << frame << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(Color16, TableSizesAndClamps)
{
    struct Case {
        std::size_t bytes;
        std::uint32_t entries;
        std::int32_t offset;
    };
    // 513 bytes still hold 256 entries; 1 byte and none hold no entry: every pixel 0, nothing
    // read (the object's copy is exactly that size, so a read shows under the sanitizers).
    const Case cases[] = {{512, 256, 0},    {512, 256, -100000}, {512, 256, 100000}, {513, 256, 40},
                          {513, 256, -290}, {2, 1, 7},           {1, 0, 0},          {0, 0, 0}};
    Params p;
    // One table serves all cases, since only the offset changes between them and the seed does
    // not.
    const noise::ValueTable table = FilledTable(p.seed);
    for (const Case& c : cases) {
        p.offset = c.offset;
        Ptr<INoiseColor> color = MakeColor16(p, c.bytes);
        Surface16 source = MakeSource();
        Surface16 target = Render16(color.get(), source, 3);
        int low = 0, high = 0;
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                const std::int64_t index = ExpectedIndex(table, p, x, y, 3, source.get(x, y));
                low += index < 0, high += index > 255;
                ASSERT_EQ(TableEntry(index, c.entries), target.get(x, y)) << c.bytes << " bytes, offset " << c.offset;
            }
        }
        // Guards against a case that passes without testing the clamp. The bounds 0 and 255 only
        // fit the 256-entry tables, and offset 0 is the plain case that need not reach them.
        if (c.entries == 256 && c.offset != 0) { EXPECT_GT(low + high, 0) << "the case reaches a clamp"; }
    }
}

TEST(Color16, AmplitudeOneLowersByOneOrNothing)
{
    Params p;
    p.amplitude = 1;
    p.offset = 3;
    // With 65536 entries nothing is clamped: indices run from 0 + 2 to 299 + 3. A clamp would
    // merge neighbouring indices and hide whether a pixel was lowered.
    Ptr<INoiseColor> color = MakeColor16(p, 2 * 65536);
    Surface16 source = MakeSource();
    int lowered = 0, kept = 0;
    for (std::int32_t frame : {0, 9}) {
        Surface16 target = Render16(color.get(), source, frame);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                const std::int64_t s = source.get(x, y);
                const std::uint16_t t = target.get(x, y);
                // After the offset of 3, s + 2 means a noise term of -1 and s + 3 a term of 0. The
                // entries are distinct, so the pixel tells which of the two it was.
                ASSERT_TRUE(t == TableEntry(s + 2, 65536) || t == TableEntry(s + 3, 65536)) << x << "," << y;
                (t == TableEntry(s + 2, 65536) ? lowered : kept) += 1;
            }
        }
    }
    EXPECT_GT(lowered, 0);
    EXPECT_GT(kept, 0);
}

// With the packed arithmetic the lattice values have 15 bits, so no noise term is positive:
// the pixels are never above the source value plus the offset, while the scalar arithmetic
// moves them both ways.
TEST(Color16, ThePackedArithmeticOnlyLowersTheSourceValues)
{
    // Entry i holds i itself, so a rendered pixel is the index it was looked up with and the noise
    // term can be read back by subtraction.
    std::vector<std::uint8_t> ramp(2 * 65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(i);
        std::memcpy(&ramp[2 * i], &v, 2);
    }
    Surface16 source = MakeSource();
    for (const char* math : {"0", "1"}) {
        const PackedMathScope scope(math);
        for (std::int32_t type : {2, 18}) {
            Params p;
            p.type = type;
            p.octaves = type == 18 ? 3 : 1;
            p.offset = 300; // keeps every index inside the ramp
            p.dx = 7, p.dy = 5; // the frames below cover many lattice cells
            // The table size of 0 is a placeholder, replaced by the ramp on the next line before
            // anything is rendered.
            Ptr<INoiseColor> color = MakeColor16(p, 0);
            ASSERT_HR(S_OK, color->SetColorTable(static_cast<std::uint32_t>(ramp.size()), ramp.data()));
            int raised = 0, lowered = 0;
            for (std::int32_t frame : {0, 5, 40, 97, 300}) {
                Surface16 target = Render16(color.get(), source, frame);
                for (std::int32_t y = 0; y < kH; ++y) {
                    for (std::int32_t x = 0; x < kW; ++x) {
                        // Both 16-bit values are promoted to int, so the difference can be
                        // negative. A source of 100 rendered as 396 gives 396 - 100 - 300 = -4, a
                        // lowered pixel.
                        const std::int32_t term = target.get(x, y) - source.get(x, y) - p.offset;
                        raised += term > 0;
                        lowered += term < 0;
                    }
                }
            }
            const std::string what = std::string("math ") + math + ", type " + std::to_string(type);
            EXPECT_GT(lowered, 0) << what;
            if (math[0] == '1') {
                EXPECT_EQ(0, raised) << what;
            } else {
                EXPECT_GT(raised, 0) << what;
            }
        }
    }
}

TEST(Color16, FramesRepeatEvery65536AndClipsWriteOnlyInside)
{
    for (std::int32_t type : {1, 18}) {
        Params p;
        p.type = type;
        p.octaves = type == 18 ? 3 : 1;
        p.dx = 5, p.dy = -7;
        Ptr<INoiseColor> color = MakeColor16(p);
        Surface16 source = MakeSource();
        for (std::int32_t frame : {0, 123, 40000}) {
            // The repeat is checked from frame numbers above 65535 as well, such as 40000 + 65536
            // = 105536, and holds with a drift in both axes.
            EXPECT_TRUE(SameImage(Render16(color.get(), source, frame).Bytes(), Render16(color.get(), source, frame + 65536).Bytes(),
                                  2 * kW, 2))
                << "frames " << frame << " and " << frame << " + 65536";
        }
        // Has to be rendered before the first SetClipRect, as it is the unclipped image that every
        // clipped one is compared with.
        Surface16 full = Render16(color.get(), source, 8);
        // The second and third rectangles are empty, one at the origin and one at the right edge.
        // Both are accepted, Render still returns S_OK, and no pixel may change.
        const Rect clips[] = {{4, 2, 17, 9}, {0, 0, 0, 0}, {kW, 0, kW, kH}};
        for (const Rect& clip : clips) {
            ASSERT_HR(S_OK, color->SetClipRect(&clip));
            Surface16 out = Render16(color.get(), source, 8);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    // Inside the clip the pixels equal those of the full image, so clipping must
                    // not shift the pattern to the clip's corner. Outside, 0xA5A5 is two untouched
                    // fill bytes.
                    ASSERT_EQ(inside ? full.get(x, y) : 0xA5A5, out.get(x, y)) << type << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(Color16, RenderRefusesSourcesThatDoNotCoverTheClipAndHasNoConversion)
{
    Params p;
    Ptr<INoiseColor> color = MakeColor16(p);
    Surface16 source = MakeSource();
    Surface16 target(kW, kH);
    struct Case {
        const char* what;
        std::int32_t width, height, bits;
        HRESULT expected;
    };
    // No clip has been set yet, so the source has to cover the whole 29 by 13 image. An 8-bit
    // source is refused for a 16-bit target even though its size fits.
    const Case cases[] = {
        {"a column short", kW - 1, kH, 16, E_INVALIDARG},
        {"a row short", kW, kH - 1, 16, E_INVALIDARG},
        {"8-bit source", kW, kH, 8, E_INVALIDARG},
        {"covering", kW, kH, 16, S_OK},
    };
    for (const Case& c : cases) {
        ASSERT_HR(S_OK, color->SetSourceFormat(c.width, c.height, c.bits));
        Surface16 out(kW, kH);
        EXPECT_EQ(c.expected, color->Render(0, out.row0(), kW, source.row0(), kSourcePitch)) << c.what;
        // A refused call must leave the target alone, which is checked against a surface that was
        // never rendered to.
        if (c.expected != S_OK) { EXPECT_TRUE(SameImage(Surface16(kW, kH).Bytes(), out.Bytes(), 2 * kW, 2)) << c.what << ": nothing written"; }
    }
    // A clip inside a smaller source is fine.
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH - 1, 16));
    const Rect inside {0, 0, kW, kH - 1};
    ASSERT_HR(S_OK, color->SetClipRect(&inside));
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kSourcePitch));
    // The same call with a target pitch of 28, one value less than the clip is wide, is refused.
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW - 1, source.row0(), kSourcePitch));
    // No conversion for 16 bits, and no keyed 16-bit renderer.
    ASSERT_HR(S_OK, color->SetAmplitude(0));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kSourcePitch));
    // The amplitude is restored first, so that the next failure can only come from the key.
    ASSERT_HR(S_OK, color->SetAmplitude(4));
    ASSERT_HR(S_OK, color->SetKeyEnable(1));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kSourcePitch));
    EXPECT_TRUE(target.GuardsIntact());
}

// Checks the selection table directly, without rendering: types 1 and 2 share one renderer, 17 and
// 18 the other, for either arithmetic. With the colour key on, the lookup gives null.
TEST(Color16, TheSameRenderersServeThePackedArithmetic)
{
    using render::Math;
    using render::SelectionKey;
    struct Case {
        std::int32_t type;
        color::Renderer expected;
    };
    const Case cases[] = {{1, color::Color16Single},
                          {2, color::Color16Single},
                          {17, color::Color16Octaves},
                          {18, color::Color16Octaves}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, color::RendererFor(SelectionKey(16, c.type, Math::Scalar))) << c.type;
        EXPECT_EQ(c.expected, color::RendererFor(SelectionKey(16, c.type, Math::Packed))) << c.type;
        EXPECT_EQ(nullptr, color::RendererFor(SelectionKey(16, c.type, Math::Scalar, render::ColorKey::On))) << c.type;
    }
}

// ---- SampleTexel ------------------------------------------------------------------------------

TEST(SampleTexel, RefusalsInOrder)
{
    // A value to recognise afterwards: if a refused call writes its result, the comparison at the
    // end of the loop shows it.
    constexpr std::uint32_t kUnwritten = 0xFEEDFACEu;
    Surface16 source = MakeSource();
    const void* s = source.row0();
    struct Case {
        const char* what;
        bool initialized;
        std::int32_t x, y;
        const void* source;
        std::int32_t pitch;
        bool nullResult;
        HRESULT expected;
    };
    // Bad arguments are reported before a missing Initialize: the rows that have both expect
    // E_INVALIDARG, and only the row whose arguments are all good expects E_FAIL. The limits are
    // exclusive, so x = 29 is refused while texel (28, 12) succeeds.
    const Case cases[] = {
        {"null source, pitch short too", true, 0, 0, nullptr, kW - 1, false, E_INVALIDARG},
        {"pitch short, null result too", true, 0, 0, s, kW - 1, true, E_INVALIDARG},
        {"null result, outside too", true, -1, 0, s, kW, true, E_INVALIDARG},
        {"x below 0", true, -1, 0, s, kW, false, E_INVALIDARG},
        {"x at the width", true, kW, 0, s, kW, false, E_INVALIDARG},
        {"y below 0", true, 0, -1, s, kW, false, E_INVALIDARG},
        {"y at the height", true, 0, kH, s, kW, false, E_INVALIDARG},
        {"outside before Initialize", false, kW, 0, s, kW, false, E_INVALIDARG},
        {"null result before Initialize", false, 0, 0, s, kW, true, E_INVALIDARG},
        {"no Initialize", false, kW - 1, kH - 1, s, kW, false, E_FAIL},
        {"last texel", true, kW - 1, kH - 1, s, kSourcePitch, false, S_OK},
        // Each refusal on its own, so that each one is seen.
        {"null source alone", true, 0, 0, nullptr, kW, false, E_INVALIDARG},
        {"pitch short alone", true, 0, 0, s, kW - 1, false, E_INVALIDARG},
        {"null result alone", true, 0, 0, s, kW, true, E_INVALIDARG},
        {"null source alone before Initialize", false, 0, 0, nullptr, kW, false, E_INVALIDARG},
    };
    // Every refusal has a row where it is the only test that fails.
    struct Refusal {
        const char* name;
        bool (*applies)(const Case&);
    };
    const Refusal refusals[] = {
        {"null source", [](const Case& c) { return c.source == nullptr; }},
        {"short pitch", [](const Case& c) { return c.pitch < kW; }},
        {"null result", [](const Case& c) { return c.nullResult; }},
        {"outside", [](const Case& c) { return c.x < 0 || c.x >= kW || c.y < 0 || c.y >= kH; }},
    };
    // Checks the case table itself rather than SampleTexel. The first row has a null source and a
    // short pitch, so it counts 2 and proves neither; the row with only a null source counts 1. A
    // refusal without such a row could vanish unnoticed, so keep one when editing the cases.
    for (const Refusal& r : refusals) {
        bool alone = false;
        for (const Case& c : cases) {
            int applying = 0;
            for (const Refusal& other : refusals) applying += other.applies(c) ? 1 : 0;
            alone = alone || (r.applies(c) && applying == 1);
        }
        EXPECT_TRUE(alone) << "no row where the " << r.name << " refusal is the only one that applies";
    }
    for (const Case& c : cases) {
        // The object is created bare because MakeColor16 would hide the uninitialized state.
        // SetSourceFormat and SetAmplitude must succeed even without Initialize, and no colour
        // table is set in any row.
        Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
        if (c.initialized) { ASSERT_HR(S_OK, color->Initialize(3, 2, 0)); }
        ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 16));
        ASSERT_HR(S_OK, color->SetAmplitude(6));
        std::uint32_t result = kUnwritten;
        EXPECT_HR(c.expected, color->SampleTexel(c.x, c.y, 0, c.source, c.pitch, c.nullResult ? nullptr : &result))
            << c.what;
        if (c.expected != S_OK) { EXPECT_EQ(kUnwritten, result) << c.what; }
    }
}

TEST(SampleTexel, ResultKindsAndAmplitudeZero)
{
    Surface bytes(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        // The sum reaches 28 * 9 + 12 * 17 = 456 and wraps to a byte, here 200, so the values
        // spread over the whole 8-bit range.
        for (std::int32_t x = 0; x < kW; ++x) bytes.at(x, y) = static_cast<std::uint8_t>(x * 9 + y * 17);
    }
    Surface16 values = MakeSource();
    Params p;
    p.offset = 50;
    p.dx = 2, p.dy = -3;
    const noise::ValueTable table = FilledTable(p.seed);
    for (std::int32_t type : {2, 17}) {
        p.type = type;
        p.octaves = type == 17 ? 3 : 1;
        Ptr<INoiseColor> color = MakeColor16(p);
        for (std::int32_t amplitude : {0, 9}) {
            p.amplitude = amplitude;
            // The object's amplitude and p.amplitude have to change together, since the expected
            // term is computed from p.
            ASSERT_HR(S_OK, color->SetAmplitude(amplitude));
            for (std::int32_t y = 0; y < kH; y += 3) {
                for (std::int32_t x = 0; x < kW; x += 2) {
                    // At amplitude 0 the offset of 50 is left out along with the noise, so the
                    // source value alone decides the result.
                    const std::int64_t noise = amplitude == 0 ? 0 : PointFormTerm(table, ChannelOf(p), x, y, 5) + p.offset;
                    std::uint32_t result = 0;
                    // 8-bit source: the clamped index (at amplitude 0 the source value, no offset).
                    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
                    ASSERT_HR(S_OK, color->SampleTexel(x, y, 5, bytes.row0(), kW, &result));
                    const std::int64_t index = bytes.at(x, y) + noise;
                    EXPECT_EQ(static_cast<std::uint32_t>(index < 0 ? 0 : (index > 255 ? 255 : index)), result);
                    // 16-bit source: the colour-table entry at the clamped value.
                    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 16));
                    ASSERT_HR(S_OK, color->SampleTexel(x, y, 5, values.row0(), kSourcePitch, &result));
                    EXPECT_EQ(TableEntry(values.get(x, y) + noise, 256), result) << type << " " << x << "," << y;
                }
            }
        }
    }
    // Without a source format the coordinates are not bounded and nothing is read: the value is
    // the term plus the offset itself, unclamped.
    Ptr<INoiseColor> bare = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, bare->Initialize(p.seed, 2, 0));
    ASSERT_HR(S_OK, bare->SetAmplitude(12));
    ASSERT_HR(S_OK, bare->SetOffset(-1000));
    ASSERT_HR(S_OK, bare->SetScale(p.sx, p.sy, p.sz));
    std::uint16_t nothing = 0;
    std::uint32_t result = 0;
    // The source pointer must not be null even though nothing is read through it. A pitch of 0 and
    // the coordinates 5000 and -70 pass because no format sets a width or height.
    ASSERT_HR(S_OK, bare->SampleTexel(5000, -70, 2, &nothing, 0, &result));
    Params q = p;
    // Mirrors the state of the bare object: type 2, amplitude 12 and no drift, as it was never
    // given one. Seed and scales come from p, as they did above.
    q.type = 2, q.amplitude = 12, q.dx = q.dy = 0;
    // A negative sum is returned as its 32-bit pattern: a term of 0 would give -1000, which is
    // 4294966296 as unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(PointFormTerm(table, ChannelOf(q), 5000, -70, 2) - 1000), result);
    ASSERT_HR(S_OK, bare->SetAmplitude(0));
    ASSERT_HR(S_OK, bare->SampleTexel(5000, -70, 2, &nothing, 0, &result));
    EXPECT_EQ(0u, result);
}

// Ties the two paths together: the texel computed alone must equal the pixel drawn by Render,
// clamped ones included, since source values go up to 299. Table entries have the top bit set, so
// a sign-extended result would differ too.
TEST(SampleTexel, EqualsTheRendered16BitPixel)
{
    for (std::int32_t type : {1, 18}) {
        Params p;
        p.type = type;
        p.octaves = type == 18 ? 4 : 1;
        p.dx = 3, p.dy = -2, p.offset = 7, p.amplitude = 10;
        Ptr<INoiseColor> color = MakeColor16(p);
        Surface16 source = MakeSource();
        // The last frame is 65544, past the 16-bit range, so both paths must handle large frame
        // numbers in the same way.
        for (std::int32_t frame : {0, 41, 65535 + 9}) {
            Surface16 target = Render16(color.get(), source, frame);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    std::uint32_t texel = 0;
                    ASSERT_HR(S_OK, color->SampleTexel(x, y, frame, source.row0(), kSourcePitch, &texel));
                    ASSERT_EQ(target.get(x, y), texel) << type << " frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace zorvane::test
