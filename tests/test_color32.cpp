// INoiseColor on 32-bit targets: the composition of a pixel (alpha, colour table, grey without a
// source, colour key), Color32Octaves and Color32KeyedOctaves against the 8-bit index, the
// conversions at amplitude 0, and the reads of short colour tables and key images.
#include <cstring>
#include <vector>

#include "test_support.h"

namespace zorvane::test {
namespace {

// Renders pixels through INoiseColor into 32-bit surfaces and compares them one by one with values
// computed here. The expected index of a pixel comes from an 8-bit render with the same settings,
// or straight from the source byte when amplitude 0 turns rendering into a conversion. That index
// is then looked up in a synthetic colour table, combined with the alpha bits and, if keying is
// on, replaced by the key pixel where the key does not match. Targets start out filled with a
// known byte and have guarded edges, so skipped pixels and stray writes both show.
constexpr std::int32_t kW = 40;
constexpr std::int32_t kH = 18;
constexpr std::uint32_t kKeyColor = 0x123456;

// Shared starting point of the tests: a multi-octave type with different movement in x and y, so
// swapped axes or a lost sign would change the indices. Tests override single fields before the
// object is made, because MakeColor32 passes the values on at that moment.
struct Params : ColorParams {
    Params()
    {
        seed = 11;
        type = 18;
        dx = 2, dy = -1;
        sy = 2;
    }
};

// Applies p with another type, on a copy so that the caller's settings stay as they were. It
// returns void because ASSERT_TRUE leaves the function with a bare return; MakeColor32 and
// ReferenceIndices return values and so could not hold the assertion themselves.
void Configure(INoiseColor* color, const Params& p, std::int32_t type, std::int32_t bits, std::int32_t w, std::int32_t h)
{
    ColorParams typed = p;
    typed.type = type;
    ASSERT_TRUE(ConfigureColor(color, typed, bits, w, h, 8));
}

Ptr<INoiseColor> MakeColor32(const Params& p, std::int32_t w = kW, std::int32_t h = kH)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    Configure(color.get(), p, p.type, 32, w, h);
    return color;
}

// The table entry of index i: the index in bits 16..23 (so a pixel tells its index), other
// colour bits that differ between neighbours, and `top` in the alpha byte.
std::uint32_t Entry(std::uint32_t i, std::uint32_t top) { return top << 24 | i << 16 | (255 - i) << 8 | (i ^ 0x5A); }

// Builds the full table of 256 entries first and cuts it afterwards, so a short table can end in
// the middle of an entry. With 513 bytes, entries 0 to 127 are whole and entry 128 keeps just its
// first byte.
std::vector<std::uint8_t> TableBytes(std::uint32_t top, std::size_t bytes = 1024)
{
    std::vector<std::uint8_t> table(1024);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t e = Entry(i, top);
        std::memcpy(&table[4 * i], &e, 4);
    }
    table.resize(bytes);
    return table;
}

// An empty table goes in as size 0 with a null pointer, since data() of an empty vector has no
// defined value to rely on.
void SetTable(INoiseColor* color, const std::vector<std::uint8_t>& table)
{
    ASSERT_HR(S_OK, color->SetColorTable(static_cast<std::uint32_t>(table.size()), table.empty() ? nullptr : table.data()));
}

// A source of indices with some texture; pitch w + 5 unless told.
Surface MakeSource(std::int32_t w = kW, std::int32_t h = kH, std::int32_t pitch = kW + 5)
{
    Surface source(pitch, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < pitch; ++x) source.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
    }
    (void)w;
    return source;
}

// x counts pixels while Surface::at counts bytes, hence 4 * x. The copy through memcpy reads four
// bytes as one value without any demand on alignment or aliasing.
std::uint32_t Pixel(Surface& s, std::int32_t x, std::int32_t y)
{
    std::uint32_t v;
    std::memcpy(&v, &s.at(4 * x, y), 4);
    return v;
}

// The pixels compared against this value have alpha 0xFF when written, so an untouched pixel
// cannot pass for a written one.
constexpr std::uint32_t kSentinel = 0xA5A5A5A5u; // Surface::kFill in every byte

// The indices that Color8Octaves writes for the same settings: from the source, or without a
// source from a flat source of the 32-bit renderers' base 0x50.
Surface ReferenceIndices(const Params& p, Surface* source, std::int32_t frame)
{
    Ptr<INoiseColor> color8 = MakeInterface<INoiseColor>(IID_INoiseColor);
    // The renderers read no type: the multi-octave type of the same kind walks the same rows.
    const std::int32_t type = p.type == 1 ? 17 : (p.type == 2 ? 18 : p.type);
    Configure(color8.get(), p, type, 8, kW, kH);
    Surface flat(kW, kH, 0x50);
    Surface& from = source != nullptr ? *source : flat;
    Surface indices(kW, kH);
    // EXPECT rather than ASSERT, because this function returns a value. After a failure the
    // surface is still handed back and the pixel comparison of the caller fails too.
    EXPECT_HR(S_OK, color8->Render(frame, indices.row0(), kW, from.row0(), from.pitch()));
    return indices;
}

// A key image as bytes of a 32-bit image of kW x kH: along each row key pixels that match
// kKeyColor in their colour bits with three different top bytes, and pixels that differ in one
// colour bit.
std::vector<std::uint8_t> KeyBytes()
{
    std::vector<std::uint8_t> key(4 * kW * kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) {
            const std::int32_t n = x + y;
            const std::uint32_t tops[] = {0x00, 0x37, 0xFF};
            const std::uint32_t k = n % 2 == 0 ? (tops[n / 2 % 3] << 24 | kKeyColor)
                                               : (static_cast<std::uint32_t>(n % 5) << 24 | (kKeyColor ^ (1u << (n % 24))));
            std::memcpy(&key[4 * (y * kW + x)], &k, 4);
        }
    }
    return key;
}

// The key pixel at (x, y) as the routines read it: missing bytes of the copy are zero.
std::uint32_t KeyPixel(const std::vector<std::uint8_t>& copy, std::int32_t x, std::int32_t y)
{
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = 4 * static_cast<std::size_t>(y * kW + x) + i;
        if (at < copy.size()) b[i] = copy[at];
    }
    std::uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// ---- The composition rules -------------------------------------------------------------------

enum class Routine { Renderer, Conversion };

// Turns a table of cases into runs, renders one frame for each run and hands every pixel to the
// check of its case together with the index and key pixel it was made from. The checks spell out
// the expected composition again, so a rule changed in the routines has to be changed here as
// well.
TEST(Color32Composition, RulesTable)
{
    struct Case {
        const char* what;
        Routine routine;
        // 0 ORs 0xFF into the top byte and 1 ORs 0x80. Because it is an OR, an entry top of 0x12
        // still shows with mode 1, as 0x12 | 0x80 = 0x92, but vanishes in 0xFF with mode 0.
        std::int32_t alphaMode;
        std::uint32_t top; // top byte of every table entry
        bool source;
        std::int32_t offset;
        bool keyed;
        std::uint32_t keyColor;
        // Checks every pixel: index i (the 8-bit index of the same settings, or the source byte
        // for a conversion), key pixel k, written pixel.
        void (*check)(std::uint32_t i, std::uint32_t k, std::uint32_t pixel);
    };
    const Case cases[] = {
        {"alpha 0, entry top 0", Routine::Renderer, 0, 0x00, true, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) { ASSERT_EQ(Entry(i, 0) | 0xFF000000u, px); }},
        {"alpha 1, entry top 0", Routine::Renderer, 1, 0x00, true, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) { ASSERT_EQ(Entry(i, 0) | 0x80000000u, px); }},
        {"alpha 0, entry top 0x12", Routine::Renderer, 0, 0x12, true, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) { ASSERT_EQ(Entry(i, 0) | 0xFF000000u, px); }},
        {"alpha 1, entry top 0x12: its bits survive", Routine::Renderer, 1, 0x12, true, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) { ASSERT_EQ(Entry(i, 0) | 0x92000000u, px); }},
        {"no source, offset 0: grey 16..143", Routine::Renderer, 0, 0x12, false, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) {
             // Without a source the table is left out: the index itself becomes red, green and
             // blue, so index 16 gives 0xFF101010.
             ASSERT_EQ(0xFF000000u | i * 0x010101u, px);
             // The bounds lie 64 below and 63 above the base 0x50, which is 80. They also catch a
             // reference that is wrong in the same way as the renderer.
             ASSERT_TRUE(i >= 16 && i <= 143) << i;
         }},
        {"no source, offset 200: grey 216..255", Routine::Renderer, 1, 0x00, false, 200, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) {
             ASSERT_EQ(0x80000000u | i * 0x010101u, px);
             // Offset 200 moves 16..143 to 216..343, and the upper part is held at 255 instead of
             // wrapping round to dark values.
             ASSERT_TRUE(i >= 216 && i <= 255) << i;
         }},
        {"keyed: low 24 bits equal show the texture", Routine::Renderer, 1, 0x00, true, 0, true, kKeyColor,
         [](std::uint32_t i, std::uint32_t k, std::uint32_t px) {
             // Alpha mode 1 applies to texture pixels only. Where the key does not match, the key
             // pixel is written with a full 0xFF on top, so 0x01123454 becomes 0xFF123454.
             ASSERT_EQ((k & 0xFFFFFF) == kKeyColor ? (Entry(i, 0) | 0x80000000u) : (k | 0xFF000000u), px);
         }},
        {"keyed, no source", Routine::Renderer, 0, 0x00, false, 0, true, kKeyColor,
         [](std::uint32_t i, std::uint32_t k, std::uint32_t px) {
             ASSERT_EQ((k & 0xFFFFFF) == kKeyColor ? (0xFF000000u | i * 0x010101u) : (k | 0xFF000000u), px);
         }},
        {"keyed, key colour above 0xFFFFFF matches nothing", Routine::Renderer, 1, 0x00, true, 0, true,
         0x01000000u | kKeyColor, [](std::uint32_t, std::uint32_t k, std::uint32_t px) { ASSERT_EQ(k | 0xFF000000u, px); }},
        {"conversion: entry of the source byte OR alpha", Routine::Conversion, 1, 0x12, true, 0, false, 0,
         [](std::uint32_t i, std::uint32_t, std::uint32_t px) { ASSERT_EQ(Entry(i, 0) | 0x92000000u, px); }},
        {"conversion, no source: grey 0x808080", Routine::Conversion, 1, 0x12, false, 0, false, 0,
         [](std::uint32_t, std::uint32_t, std::uint32_t px) { ASSERT_EQ(0x80808080u, px); }},
        {"keyed conversion, key colour above 0xFFFFFF matches by its low 24 bits", Routine::Conversion, 0, 0x00, true,
         0, true, 0x01000000u | kKeyColor, [](std::uint32_t i, std::uint32_t k, std::uint32_t px) {
             // The conversion masks both sides to 24 bits, so 0x01123456 still matches. The
             // renderer case above masks the key pixel alone and compares it with the whole key
             // colour, which therefore can never be equal. Keep the two apart when changing
             // either.
             ASSERT_EQ((k & 0xFFFFFF) == kKeyColor ? (Entry(i, 0) | 0xFF000000u) : (k | 0xFF000000u), px);
         }},
        {"keyed conversion, no source", Routine::Conversion, 1, 0x00, false, 0, true, kKeyColor,
         [](std::uint32_t, std::uint32_t k, std::uint32_t px) {
             ASSERT_EQ((k & 0xFFFFFF) == kKeyColor ? 0x80808080u : (k | 0xFF000000u), px);
         }},
    };
    const std::vector<std::uint8_t> key = KeyBytes();
    // Each keyed renderer row of the routine table (types 17 and 18) gets its own check, with
    // one octave and with several.
    struct Variant {
        std::int32_t type, octaves;
    };
    const Variant unkeyed[] = {{18, 1}};
    const Variant keyedRows[] = {{18, 1}, {17, 1}, {17, 3}, {18, 4}};
    // The entries point into cases, which must stay in place while runs is in use. The 3 keyed
    // renderer cases take 4 variants each and the other 10 take one, 22 runs in total.
    std::vector<std::pair<const Case*, Variant>> runs;
    for (const Case& c : cases) {
        const bool eachRow = c.keyed && c.routine == Routine::Renderer;
        for (const Variant& v : eachRow ? std::vector<Variant>(std::begin(keyedRows), std::end(keyedRows))
                                        : std::vector<Variant>(std::begin(unkeyed), std::end(unkeyed))) {
            runs.emplace_back(&c, v);
        }
    }
    for (const auto& [casePointer, v] : runs) {
        const Case& c = *casePointer;
        SCOPED_TRACE(testing::Message() << c.what << ", type " << v.type << ", " << v.octaves << " octaves");
        Params p;
        p.type = v.type;
        p.octaves = v.octaves;
        p.alphaMode = c.alphaMode;
        p.offset = c.offset;
        if (c.routine == Routine::Conversion) p.amplitude = 0;
        Ptr<INoiseColor> color = MakeColor32(p);
        SetTable(color.get(), TableBytes(c.top));
        // Key colour and key image are set even when the case leaves keying off, so the unkeyed
        // cases also prove that a key that is present but disabled has no effect.
        ASSERT_HR(S_OK, color->SetKeyColor(c.keyColor));
        ASSERT_HR(S_OK, color->SetKeyImage(key.data(), kW, kH, 32));
        ASSERT_HR(S_OK, color->SetKeyEnable(c.keyed ? 1 : 0));
        Surface source = MakeSource();
        Surface target(4 * kW, kH);
        const std::int32_t frame = 21;
        ASSERT_HR(S_OK, color->Render(frame, target.row0(), 4 * kW, c.source ? source.row0() : nullptr, source.pitch()));
        ASSERT_TRUE(target.GuardsIntact());
        Params reference = p;
        // A conversion case has amplitude 0 in p, which would make the reference a conversion too.
        // Renderer cases leave the default amplitude in place, and the indices agree only if that
        // default equals this 8.
        reference.amplitude = 8;
        Surface indices = ReferenceIndices(reference, c.source ? &source : nullptr, frame);
        std::int32_t matched = 0;
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                // A conversion looks up the source byte directly, so the reference render plays no
                // part in its expected value.
                const std::uint32_t i = c.routine == Routine::Conversion ? source.at(x, y) : indices.at(x, y);
                const std::uint32_t k = KeyPixel(key, x, y);
                matched += (k & 0xFFFFFF) == kKeyColor;
                c.check(i, k, Pixel(target, x, y));
                // An ASSERT inside the check leaves only the check, not this test. Without this
                // test the loop would go on and report up to 720 pixels; here it adds the position
                // of the first one and stops.
                if (testing::Test::HasFatalFailure()) {
                    ADD_FAILURE() << "at " << x << "," << y;
                    return;
                }
            }
        }
        if (c.keyed) {
            // Guards against a key image that hardly matches, with which the texture half of the
            // rule would go untested. 360 pixels match and more than 240 are asked for.
            EXPECT_GT(matched, kW * kH / 3) << "the key image has matching pixels to show";
        }
    }
}

// ---- Color32Octaves and Color32KeyedOctaves ----------------------------------------------------

TEST(Color32, IndexIsTheByteOfColor8OctavesForEveryType)
{
    struct Case {
        std::int32_t type, octaves, amplitude, offset;
    };
    for (const Case& c : {Case{1, 1, 8, 0}, Case{2, 1, 10, -20}, Case{17, 3, 9, 5}, Case{18, 4, 8, 0}}) {
        Params p;
        p.type = c.type, p.octaves = c.octaves, p.amplitude = c.amplitude, p.offset = c.offset;
        Ptr<INoiseColor> color = MakeColor32(p);
        // The 0 is the top byte of the entries, not a size: the table has its full 1024 bytes. The
        // alpha 0xFF in the expected value thus comes from the renderer and not from the table.
        SetTable(color.get(), TableBytes(0));
        Surface source = MakeSource();
        for (std::int32_t frame : {0, 7, 300}) {
            Surface target(4 * kW, kH);
            ASSERT_HR(S_OK, color->Render(frame, target.row0(), 4 * kW, source.row0(), source.pitch()));
            Surface indices = ReferenceIndices(p, &source, frame);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    ASSERT_EQ(Entry(indices.at(x, y), 0xFF), Pixel(target, x, y))
                        << "type " << c.type << " frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Color32, TargetPitchInBytes)
{
    Params p;
    Ptr<INoiseColor> color = MakeColor32(p);
    SetTable(color.get(), TableBytes(0));
    Surface source = MakeSource();
    // 4 w - 1 bytes cannot hold a row; the refusal writes nothing.
    Surface small(4 * kW, kH);
    EXPECT_HR(E_INVALIDARG, color->Render(0, small.row0(), 4 * kW - 1, source.row0(), source.pitch()));
    // 40 would be enough if the pitch counted pixels. In bytes a row needs 160, so this call tells
    // the two units apart.
    EXPECT_HR(E_INVALIDARG, color->Render(0, small.row0(), kW, source.row0(), source.pitch()));
    // Compares with a fresh surface, still at its fill value. This has to come before the next
    // Render, which does write to small.
    EXPECT_TRUE(SameImage(Surface(4 * kW, kH), small, 4));
    EXPECT_HR(S_OK, color->Render(0, small.row0(), 4 * kW, nullptr, source.pitch())) << "32-bit targets need no source";
    // 4 w + 3 bytes: rows 4 w bytes (w pixels) apart, and the surface is no larger than that.
    Surface tight(4 * kW, kH);
    for (std::int32_t keyed : {0, 1}) {
        ASSERT_HR(S_OK, color->SetKeyEnable(keyed));
        std::vector<std::uint8_t> key = KeyBytes();
        ASSERT_HR(S_OK, color->SetKeyImage(key.data(), kW, kH, 32));
        ASSERT_HR(S_OK, color->SetKeyColor(keyed ? kKeyColor : 0));
        // The pitch of 163 bytes is cut down to 40 whole pixels, so rows start 160 bytes apart and
        // 2880 bytes are enough. With steps of 163 the last row would start at 2771 and end at
        // 2931, inside the guard.
        GuardedBuffer pitched(static_cast<std::size_t>(4 * kW * kH), 0xA5);
        ASSERT_HR(S_OK, color->Render(3, pitched.data(), 4 * kW + 3, source.row0(), source.pitch()));
        ASSERT_HR(S_OK, color->Render(3, tight.row0(), 4 * kW, source.row0(), source.pitch()));
        EXPECT_TRUE(pitched.GuardsIntact());
        EXPECT_TRUE(SameImage(tight.Bytes(), pitched.Bytes(), 4 * kW, 4)) << "keyed " << keyed;
    }
}

// Two objects with equal settings render the same frame: color gets one clip after another, while
// reference is never clipped and supplies the expected pixels. Since color lives through the whole
// list, anything a clipped render leaves behind would spoil a later comparison.
TEST(Color32, ClipsWriteOnlyInsideAndLeaveTheAccumulatorAtZero)
{
    for (std::int32_t keyed : {0, 1}) {
        Params p;
        p.octaves = 3;
        Ptr<INoiseColor> color = MakeColor32(p);
        Ptr<INoiseColor> reference = MakeColor32(p);
        const std::vector<std::uint8_t> key = KeyBytes();
        for (INoiseColor* c : {color.get(), reference.get()}) {
            SetTable(c, TableBytes(0x12));
            ASSERT_HR(S_OK, c->SetKeyImage(key.data(), kW, kH, 32));
            ASSERT_HR(S_OK, c->SetKeyColor(kKeyColor));
            ASSERT_HR(S_OK, c->SetKeyEnable(keyed));
        }
        Surface source = MakeSource();
        Surface full(4 * kW, kH);
        ASSERT_HR(S_OK, reference->Render(5, full.row0(), 4 * kW, source.row0(), source.pitch()));
        // A normal clip, then four without area: at the origin, at the right edge, with no width
        // and with no height. The last one holds just the bottom right pixel.
        const Rect clips[] = {{5, 2, 17, 9}, {0, 0, 0, 0}, {kW, 0, kW, kH}, {3, 4, 3, 10}, {0, 7, kW, 7}, {kW - 1, kH - 1, kW, kH}};
        for (const Rect& clip : clips) {
            ASSERT_HR(S_OK, color->SetClipRect(&clip));
            for (const bool withSource : {true, false}) {
                Surface out(4 * kW, kH);
                Surface fullOut(4 * kW, kH);
                ASSERT_HR(S_OK, color->Render(5, out.row0(), 4 * kW, withSource ? source.row0() : nullptr, source.pitch()));
                ASSERT_TRUE(out.GuardsIntact());
                // The render with a source was done once before the loop; the one without has to
                // be made here, because its pixels are grey and not table entries.
                if (!withSource) {
                    ASSERT_HR(S_OK, reference->Render(5, fullOut.row0(), 4 * kW, nullptr, source.pitch()));
                }
                Surface& expected = withSource ? full : fullOut;
                for (std::int32_t y = 0; y < kH; ++y) {
                    for (std::int32_t x = 0; x < kW; ++x) {
                        // Right and bottom are exclusive. The clip {5, 2, 17, 9} covers x 5..16
                        // and y 2..8, 84 pixels, and the rest must keep the fill value.
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        ASSERT_EQ(inside ? Pixel(expected, x, y) : kSentinel, Pixel(out, x, y))
                            << "keyed " << keyed << " source " << withSource << " at " << x << "," << y;
                    }
                }
            }
        }
        // Whatever the clips were, the accumulator is back at zero: a whole render still matches.
        const Rect whole {0, 0, kW, kH};
        // Needed before the whole render: the last clip of the list would otherwise still be in
        // force and let a single pixel through.
        ASSERT_HR(S_OK, color->SetClipRect(&whole));
        Surface again(4 * kW, kH);
        ASSERT_HR(S_OK, color->Render(5, again.row0(), 4 * kW, source.row0(), source.pitch()));
        EXPECT_TRUE(SameImage(full, again, 4));
    }
}

// Walks through which settings lead to a renderer, a conversion or E_FAIL. The order of the calls
// is the subject of the test, so lines cannot be moved around freely.
TEST(Color32, RoutineChoice)
{
    Surface source = MakeSource();
    Surface target(4 * kW, kH);
    Params p;
    p.type = 1;
    Ptr<INoiseColor> color = MakeColor32(p);
    // The key has no renderer for the single-octave types, but converts at amplitude 0.
    ASSERT_HR(S_OK, color->SetKeyEnable(1));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    ASSERT_HR(S_OK, color->SetAmplitude(0));
    // Works although neither a key image nor a colour table has been set on this object.
    EXPECT_HR(S_OK, color->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    ASSERT_HR(S_OK, color->SetKeyEnable(0));
    ASSERT_HR(S_OK, color->SetAmplitude(8));
    EXPECT_HR(S_OK, color->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    // A fresh object converts without any Initialize; with the target set before the type, no
    // renderer until the format is set again.
    Ptr<INoiseColor> fresh = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, fresh->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, fresh->SetTargetFormat(kW, kH, 32));
    SetTable(fresh.get(), TableBytes(0));
    EXPECT_HR(S_OK, fresh->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    // The source byte at (3, 2) is 47, or 0x2F, so the pixel must be 0xFF2FD075.
    EXPECT_EQ(Entry(source.at(3, 2), 0xFF), Pixel(target, 3, 2));
    ASSERT_HR(S_OK, fresh->Initialize(1, 18, 0));
    ASSERT_HR(S_OK, fresh->SetAmplitude(8));
    EXPECT_HR(E_FAIL, fresh->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    // The same format as before, but set after the type this time. That alone turns the E_FAIL
    // above into a successful render.
    ASSERT_HR(S_OK, fresh->SetTargetFormat(kW, kH, 32));
    EXPECT_HR(S_OK, fresh->Render(0, target.row0(), 4 * kW, source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
}

// ---- Conversions at amplitude 0 ----------------------------------------------------------------

TEST(PassThrough32Conversion, WritesEveryRowWhateverTheClip)
{
    // The target pitch is 2 pixels and 3 bytes wider than a row: rows of kW + 2 pixels.
    constexpr std::int32_t kPitch = 4 * (kW + 2) + 3;
    constexpr std::int32_t kRowPixels = kW + 2;
    const std::vector<std::uint8_t> key = KeyBytes();
    for (const std::int32_t keyed : {0, 1}) {
        for (const bool withSource : {true, false}) {
            SCOPED_TRACE(testing::Message() << "keyed " << keyed << " source " << withSource);
            Params p;
            p.amplitude = 0;
            Ptr<INoiseColor> color = MakeColor32(p);
            SetTable(color.get(), TableBytes(0));
            // The key image is as wide as the target rows, so every converted pixel has its own.
            std::vector<std::uint8_t> wideKey(4 * kRowPixels * kH);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kRowPixels; ++x) {
                    // Columns 40 and 41 repeat the key pixels of columns 0 and 1, as KeyBytes has
                    // no more than kW per row.
                    const std::uint32_t k = KeyPixel(key, x % kW, y);
                    std::memcpy(&wideKey[4 * (y * kRowPixels + x)], &k, 4);
                }
            }
            ASSERT_HR(S_OK, color->SetKeyImage(wideKey.data(), kRowPixels, kH, 32));
            ASSERT_HR(S_OK, color->SetKeyColor(kKeyColor));
            ASSERT_HR(S_OK, color->SetKeyEnable(keyed));
            const Rect empty {0, 0, 0, 0};
            // A renderer would write nothing with this clip, as the clip test above shows; the
            // conversion must fill the target all the same.
            ASSERT_HR(S_OK, color->SetClipRect(&empty));
            Surface source = MakeSource();
            GuardedBuffer target(static_cast<std::size_t>(4 * kRowPixels * kH), 0xA5);
            ASSERT_HR(S_OK, color->Render(0, target.data(), kPitch, withSource ? source.row0() : nullptr, source.pitch()));
            EXPECT_TRUE(target.GuardsIntact());
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kRowPixels; ++x) {
                    std::uint32_t px;
                    std::memcpy(&px, target.data() + 4 * (y * kRowPixels + x), 4);
                    // For x = 40 and 41 this reads the padding of the source, which its pitch of
                    // 45 allows. The value is thrown away further down.
                    std::uint32_t expected = withSource ? (Entry(source.at(x, y), 0xFF)) : 0xFF808080u;
                    std::uint32_t k;
                    std::memcpy(&k, &wideKey[4 * (y * kRowPixels + x)], 4);
                    if (keyed && (k & 0xFFFFFF) != kKeyColor) expected = k | 0xFF000000u;
                    // A source row gives no more than the source's width.
                    if (withSource && x >= kW) expected = kSentinel;
                    ASSERT_EQ(expected, px) << x << "," << y;
                }
            }
        }
    }
}

// With a height of 0 the call succeeds and does nothing. The target still has one row of real
// storage, so that a write would be noticed.
TEST(PassThrough32Conversion, NoRowsNoWrites)
{
    Params p;
    p.amplitude = 0;
    Ptr<INoiseColor> color = MakeColor32(p, kW, 0);
    Surface source = MakeSource();
    Surface target(4 * kW, 1);
    EXPECT_HR(S_OK, color->Render(0, target.row0(), 4 * kW, nullptr, source.pitch()));
    EXPECT_TRUE(SameImage(Surface(4 * kW, 1), target, 4));
}

// ---- Short colour tables and key images ----------------------------------------------------------

// Every 32-bit routine over a table and a key image that may fall short of what is read: no read
// past the object's copies (the sanitizers and valgrind watch the exact-size copies), and the
// missing bytes read as zero.
TEST(Color32ShortCopies, MissingBytesReadAsZero)
{
    struct Case {
        const char* what;
        // 0 and -1 are different cases: 0 calls SetColorTable with no bytes, -1 never calls it.
        std::int64_t tableBytes; // -1: no table set
        std::int32_t keyBits;    // 0: no key image set
    };
    const Case cases[] = {
        {"table of 0 bytes", 0, 32},      {"table of 4 bytes", 4, 32},    {"table of 513 bytes", 513, 32},
        {"table of 1023 bytes", 1023, 32}, {"no table", -1, 32},          {"key of 8 bits", 1024, 8},
        {"key of 16 bits", 1024, 16},      {"key of 24 bits", 1024, 24},  {"key of 1 bit", 1024, 1},
        {"no key image", 1024, 0},         {"short both", 513, 24},
    };
    const std::vector<std::uint8_t> fullKey = KeyBytes();
    for (const Case& c : cases) {
        for (const Routine routine : {Routine::Renderer, Routine::Conversion}) {
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << (routine == Routine::Renderer ? " renderer" : " conversion")
                                                << (keyed ? " keyed" : ""));
                Params p;
                p.amplitude = routine == Routine::Renderer ? 8 : 0;
                Ptr<INoiseColor> color = MakeColor32(p);
                std::vector<std::uint8_t> table;
                if (c.tableBytes >= 0) {
                    table = TableBytes(0x12, static_cast<std::size_t>(c.tableBytes));
                    // An exact-size host buffer: the copy is made of these bytes only.
                    std::vector<std::uint8_t> host(table);
                    ASSERT_HR(S_OK, color->SetColorTable(static_cast<std::uint32_t>(host.size()),
                                                        host.empty() ? nullptr : host.data()));
                }
                std::vector<std::uint8_t> key;
                if (c.keyBits != 0) {
                    // The byte count follows from the depth: 24 bits give 2160 bytes, 1 bit gives
                    // 90. Without a key image the vector stays empty and KeyPixel returns 0
                    // throughout.
                    key.assign(fullKey.begin(), fullKey.begin() + c.keyBits * kW * kH / 8);
                    std::vector<std::uint8_t> host(key);
                    ASSERT_HR(S_OK, color->SetKeyImage(host.data(), kW, kH, c.keyBits));
                }
                ASSERT_HR(S_OK, color->SetKeyColor(kKeyColor));
                ASSERT_HR(S_OK, color->SetKeyEnable(keyed ? 1 : 0));
                Surface source = MakeSource();
                Surface target(4 * kW, kH);
                ASSERT_HR(S_OK, color->Render(9, target.row0(), 4 * kW, source.row0(), source.pitch()));
                ASSERT_TRUE(target.GuardsIntact());
                Params reference = p;
                reference.amplitude = 8;
                Surface indices = ReferenceIndices(reference, &source, 9);
                for (std::int32_t y = 0; y < kH; ++y) {
                    for (std::int32_t x = 0; x < kW; ++x) {
                        const std::uint32_t i = routine == Routine::Conversion ? source.at(x, y) : indices.at(x, y);
                        std::uint8_t entry[4] = {};
                        for (std::uint32_t b = 0; b < 4; ++b) {
                            // With 513 bytes, index 128 finds only byte 512, which is 0xDA, so the
                            // pixel becomes 0xFF0000DA after the alpha is added. Higher indices
                            // give opaque black.
                            if (4 * i + b < table.size()) entry[b] = table[4 * i + b];
                        }
                        std::uint32_t expected;
                        std::memcpy(&expected, entry, 4);
                        expected |= 0xFF000000u;
                        const std::uint32_t k = KeyPixel(key, x, y);
                        // A key pixel cut short no longer matches. With 90 bytes, pixel (22, 0)
                        // keeps two of its bytes and reads 0x00003456 instead of 0xFF123456, so
                        // 0xFF003456 is written.
                        if (keyed && (k & 0xFFFFFF) != kKeyColor) expected = k | 0xFF000000u;
                        ASSERT_EQ(expected, Pixel(target, x, y)) << "at " << x << "," << y;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace zorvane::test
