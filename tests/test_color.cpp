// INoiseColor: properties, routine choice, Render and the 8-bit routines.
#include <functional>
#include <random>

#include "noise/lattice.h"
#include "reference.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

// MakeColor gives objects a 48 by 24 source and target unless told otherwise, and RenderFrame's
// targets are kH rows high whatever their pitch. The clip cases in SetterTable and the cut-down
// sources further down are one step away from these sizes, so they follow if the numbers change.
constexpr std::int32_t kW = 48;
constexpr std::int32_t kH = 24;

using Params = ColorParams;

// The object comes back ready to Render: the tests below draw with it at once. A test about the
// order of the setup calls itself must start from MakeInterface instead.
Ptr<INoiseColor> MakeColor(const Params& p, std::int32_t width = kW, std::int32_t height = kH)
{
    return MakeColorObject(p, 8, width, height, 8);
}

// A source index image, every byte of each row filled: a gradient with some texture.
Surface MakeSource(std::int32_t height = kH, std::int32_t pitch = kW)
{
    // The pitch serves as the surface's width, so with a pitch above kW the padding columns carry
    // gradient values too. A conversion that copies padding it should leave alone then writes
    // something other than the target's fill.
    Surface source(pitch, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // The sum reaches 47 * 5 + 23 * 3 = 304 at the last default pixel and wraps to 48, so one
        // image holds indices near both 0 and 255 and the clamps at both ends are reached.
        for (std::int32_t x = 0; x < pitch; ++x) source.at(x, y) = static_cast<std::uint8_t>((x * 5 + y * 3) & 0xFF);
    }
    return source;
}

// The test comes before the narrowing cast: 261 must become 255, whereas a bare cast would make it
// 5.
std::uint8_t Clamp(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The expected pixel: the source index plus the per-point term plus the offset, clamped.
std::uint8_t Expected(const noise::ValueTable& table, const Params& p, std::int32_t x, std::int32_t y,
                      std::int32_t frame, std::uint8_t source)
{
    // The sum is formed in 64 bits, so a large offset cannot overflow it, and it is clamped once
    // at the end. With source 250, offset 11 and term -20 the pixel is 241; clamping after the
    // offset would give 235.
    return Clamp(static_cast<std::int64_t>(source) + ReferenceTerm(table, ChannelOf(p), x, y, frame) + p.offset);
}

// ---- Properties ----------------------------------------------------------------------------

TEST(ColorObject, FreshObjectDefaults)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    // The variables start at values that differ from the defaults, so a getter that answers S_OK
    // without writing its result is noticed.
    std::int32_t amplitude = -1, octaves = -1, enable = -1, mode = -1;
    std::uint32_t key = 1;
    Rect clip {1, 1, 1, 1};
    EXPECT_HR(S_OK, color->GetAmplitude(&amplitude));
    EXPECT_HR(S_OK, color->GetOctaves(&octaves));
    EXPECT_HR(S_OK, color->GetClipRect(&clip));
    EXPECT_HR(S_OK, color->GetKeyEnable(&enable));
    EXPECT_HR(S_OK, color->GetKeyColor(&key));
    EXPECT_HR(S_OK, color->GetAlphaMode(&mode));
    EXPECT_EQ(0, amplitude);
    EXPECT_EQ(1, octaves);
    EXPECT_EQ(0, clip.left + clip.top + clip.right + clip.bottom);
    EXPECT_EQ(0, enable);
    EXPECT_EQ(0u, key);
    EXPECT_EQ(0, mode);
    std::uint8_t pixels[16] = {};
    // Amplitude is 0 here, which needs no Initialize, as
    // RoutinesAreChosenOnlyBySetTargetFormatAndSetKeyEnable shows. What this object lacks is a
    // target format, and so a routine.
    EXPECT_HR(E_FAIL, color->Render(0, pixels, 4, pixels, 4));
    // The 7 is a marker: a refused SampleTexel must leave the caller's texel as it was.
    std::uint32_t texel = 7;
    EXPECT_HR(E_FAIL, color->SampleTexel(0, 0, 0, pixels, 4, &texel)) << "no Initialize yet";
    EXPECT_EQ(7u, texel);
}

TEST(ColorObject, NullOutParametersOfSingleValueGetters)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_HR(E_INVALIDARG, color->GetAmplitude(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetOffset(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetOctaves(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetClipRect(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetKeyEnable(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetKeyColor(nullptr));
    EXPECT_HR(E_INVALIDARG, color->GetAlphaMode(nullptr));
    // The getters of several values accept null for any value the caller does not want and still
    // answer S_OK, unlike the single-value getters above. The height asked for alone below must
    // still be written.
    EXPECT_HR(S_OK, color->GetSourceFormat(nullptr, nullptr, nullptr));
    EXPECT_HR(S_OK, color->GetDrift(nullptr, nullptr));
    std::int32_t height = -1;
    EXPECT_HR(S_OK, color->GetTargetFormat(nullptr, &height, nullptr));
    EXPECT_EQ(0, height);
}

// Everything a setter may change, read back through the getters.
struct Snapshot {
    std::int32_t sw, sh, sb, tw, th, tb, amplitude, offset, dx, dy, sx, sy, sz, octaves, enable, mode;
    std::uint32_t key;
    Rect clip;
    // memcmp compares every byte, any padding included, so both sides must come from Read, which
    // zeroes the whole structure first. A member that owns memory, such as a string or vector,
    // could not be compared or zeroed this way.
    bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Snapshot Read(INoiseColor* c)
{
    Snapshot s;
    // The getters' results are not checked here. A getter that wrote nothing would leave this zero
    // in place, so FreshObjectDefaults and the success rows of SetterTable are what show that the
    // getters do write.
    std::memset(&s, 0, sizeof s);
    c->GetSourceFormat(&s.sw, &s.sh, &s.sb);
    c->GetTargetFormat(&s.tw, &s.th, &s.tb);
    c->GetAmplitude(&s.amplitude);
    c->GetOffset(&s.offset);
    c->GetDrift(&s.dx, &s.dy);
    c->GetScale(&s.sx, &s.sy, &s.sz);
    c->GetOctaves(&s.octaves);
    c->GetKeyEnable(&s.enable);
    c->GetAlphaMode(&s.mode);
    c->GetKeyColor(&s.key);
    c->GetClipRect(&s.clip);
    return s;
}

TEST(ColorObject, SetterTable)
{
    struct Case {
        const char* what;
        std::function<HRESULT(INoiseColor*)> call;
        HRESULT expected;
        // Left null when the snapshot must stay the same: for refusals, and for a success that no
        // getter reports, such as the empty colour table.
        std::function<void(Snapshot&)> change; // the change a success makes to the snapshot
    };
    // Each bad rectangle breaks one rule: right is 49 for a width of 48, bottom is 25 for a height
    // of 24, left is -1, left 5 passes right 4, or top 5 passes bottom 4. The lambdas capture
    // these by reference, so they must outlive the loop over the cases.
    const Rect inside {2, 3, 10, 12};
    const Rect whole {0, 0, kW, kH};
    const Rect wider {0, 0, kW + 1, kH};
    const Rect inverted {5, 0, 4, kH};
    const Rect negative {-1, 0, 4, kH};
    const Rect taller {0, 0, 4, kH + 1};
    const Rect upside {0, 5, 4, 4};
    // Four bytes are far fewer than most of the key image cases announce, so those must be refused
    // before anything is copied. The pitch case has height 0 and thus no bytes in total, yet
    // 0x20000000 pixels of 4 bytes make a row of 2^31 bytes, one more than a signed 32-bit pitch
    // can hold.
    const std::uint8_t image[4] = {};
    const Case cases[] = {
        {"source 24 bits", [](INoiseColor* c) { return c->SetSourceFormat(4, 4, 24); }, E_INVALIDARG, nullptr},
        {"source 32 bits", [](INoiseColor* c) { return c->SetSourceFormat(4, 4, 32); }, E_INVALIDARG, nullptr},
        {"source negative width", [](INoiseColor* c) { return c->SetSourceFormat(-4, 4, 8); }, E_INVALIDARG, nullptr},
        {"source 16 bits", [](INoiseColor* c) { return c->SetSourceFormat(5, 6, 16); }, S_OK,
         [](Snapshot& s) { s.sw = 5, s.sh = 6, s.sb = 16; }},
        {"target 12 bits", [](INoiseColor* c) { return c->SetTargetFormat(4, 4, 12); }, E_INVALIDARG, nullptr},
        {"target negative height", [](INoiseColor* c) { return c->SetTargetFormat(4, -1, 8); }, E_INVALIDARG, nullptr},
        {"amplitude 33", [](INoiseColor* c) { return c->SetAmplitude(33); }, E_INVALIDARG, nullptr},
        {"amplitude -1", [](INoiseColor* c) { return c->SetAmplitude(-1); }, E_INVALIDARG, nullptr},
        {"amplitude 32", [](INoiseColor* c) { return c->SetAmplitude(32); }, S_OK, [](Snapshot& s) { s.amplitude = 32; }},
        {"offset", [](INoiseColor* c) { return c->SetOffset(-9); }, S_OK, [](Snapshot& s) { s.offset = -9; }},
        {"drift", [](INoiseColor* c) { return c->SetDrift(-3, 4); }, S_OK, [](Snapshot& s) { s.dx = -3, s.dy = 4; }},
        {"scale negative", [](INoiseColor* c) { return c->SetScale(1, -1, 1); }, E_INVALIDARG, nullptr},
        {"scale large", [](INoiseColor* c) { return c->SetScale(40, 0, 7); }, S_OK,
         [](Snapshot& s) { s.sx = 40, s.sy = 0, s.sz = 7; }},
        {"octaves 0", [](INoiseColor* c) { return c->SetOctaves(0); }, E_INVALIDARG, nullptr},
        {"octaves 3 under type 18", [](INoiseColor* c) { return c->SetOctaves(3); }, S_OK, [](Snapshot& s) { s.octaves = 3; }},
        {"clip null", [](INoiseColor* c) { return c->SetClipRect(nullptr); }, E_INVALIDARG, nullptr},
        {"clip inside", [&](INoiseColor* c) { return c->SetClipRect(&inside); }, S_OK, [&](Snapshot& s) { s.clip = inside; }},
        {"clip whole", [&](INoiseColor* c) { return c->SetClipRect(&whole); }, S_OK, [&](Snapshot& s) { s.clip = whole; }},
        {"clip right past width", [&](INoiseColor* c) { return c->SetClipRect(&wider); }, E_INVALIDARG, nullptr},
        {"clip bottom past height", [&](INoiseColor* c) { return c->SetClipRect(&taller); }, E_INVALIDARG, nullptr},
        {"clip negative left", [&](INoiseColor* c) { return c->SetClipRect(&negative); }, E_INVALIDARG, nullptr},
        {"clip left past right", [&](INoiseColor* c) { return c->SetClipRect(&inverted); }, E_INVALIDARG, nullptr},
        {"clip top past bottom", [&](INoiseColor* c) { return c->SetClipRect(&upside); }, E_INVALIDARG, nullptr},
        {"key enable 2", [](INoiseColor* c) { return c->SetKeyEnable(2); }, E_INVALIDARG, nullptr},
        {"alpha mode 2", [](INoiseColor* c) { return c->SetAlphaMode(2); }, E_INVALIDARG, nullptr},
        {"alpha mode 1", [](INoiseColor* c) { return c->SetAlphaMode(1); }, S_OK, [](Snapshot& s) { s.mode = 1; }},
        {"key colour", [](INoiseColor* c) { return c->SetKeyColor(0x1FF00FFu); }, S_OK, [](Snapshot& s) { s.key = 0x1FF00FFu; }},
        {"key image 12 bits", [&](INoiseColor* c) { return c->SetKeyImage(image, 10, 4, 12); }, E_INVALIDARG, nullptr},
        {"key image null", [](INoiseColor* c) { return c->SetKeyImage(nullptr, 1, 1, 32); }, E_INVALIDARG, nullptr},
        {"key image negative", [&](INoiseColor* c) { return c->SetKeyImage(image, -1, 1, 32); }, E_INVALIDARG, nullptr},
        // A width of 0 makes a size of 0 whatever the height: the sign of the height must be tested itself.
        {"key image of negative height and no width", [&](INoiseColor* c) { return c->SetKeyImage(image, 0, -1, 32); }, E_INVALIDARG, nullptr},
        {"key image over 2 GiB", [&](INoiseColor* c) { return c->SetKeyImage(image, 65536, 32768, 8); }, E_INVALIDARG,
         nullptr},
        {"key image whose pitch does not fit", [&](INoiseColor* c) { return c->SetKeyImage(image, 0x20000000, 0, 32); },
         E_INVALIDARG, nullptr},
        // bits x width x height is 2^64 + 32 here: a 64-bit product would wrap to a 4-byte image.
        {"key image of 2^64 + 32 bits, 32 per pixel",
         [&](INoiseColor* c) { return c->SetKeyImage(image, 315916329, 1824726041, 32); }, E_INVALIDARG, nullptr},
        {"key image of 2^64 + 32 bits, 24 per pixel",
         [&](INoiseColor* c) { return c->SetKeyImage(image, 421221772, 1824726041, 24); }, E_INVALIDARG, nullptr},
        {"colour table null", [](INoiseColor* c) { return c->SetColorTable(16, nullptr); }, E_INVALIDARG, nullptr},
        {"colour table empty", [](INoiseColor* c) { return c->SetColorTable(0, nullptr); }, S_OK, nullptr},
    };
    Params p;
    // A multi-octave type is needed for the case that sets 3 octaves; a single-octave type would
    // refuse it, as OctavesFollowTheType shows.
    p.type = 18;
    for (const Case& c : cases) {
        // Each case gets a new object, so the rows do not depend on one another and can be added
        // or moved freely.
        Ptr<INoiseColor> color = MakeColor(p);
        Snapshot expected = Read(color.get());
        EXPECT_EQ(c.expected, c.call(color.get())) << c.what;
        if (c.change) c.change(expected);
        // The whole snapshot is compared, not just the property being set. A refusal must
        // therefore change nothing readable, and a success must have no side effect: setting a 5
        // by 6 source, for example, leaves the clip at 48 by 24.
        EXPECT_TRUE(expected == Read(color.get())) << c.what;
    }
}

TEST(ColorObject, OctavesFollowTheType)
{
    Params p;
    p.type = 18;
    Ptr<INoiseColor> color = MakeColor(p);
    std::int32_t octaves = 0;
    ASSERT_HR(S_OK, color->SetOctaves(4));
    ASSERT_HR(S_OK, color->Initialize(3, 17, 0));
    color->GetOctaves(&octaves);
    EXPECT_EQ(4, octaves) << "a multi-octave type keeps the count";
    // Going to a single-octave type drops the count from 4 to 1. Without that the object would
    // hold a count that SetOctaves itself refuses for this type.
    ASSERT_HR(S_OK, color->Initialize(3, 1, 0));
    color->GetOctaves(&octaves);
    EXPECT_EQ(1, octaves);
    EXPECT_HR(E_INVALIDARG, color->SetOctaves(2));
    color->GetOctaves(&octaves);
    EXPECT_EQ(1, octaves);
}

// ---- Routine choice and Render's tests -------------------------------------------------------

TEST(ColorRender, ArgumentTestsInOrder)
{
    Params p;
    Ptr<INoiseColor> color = MakeColor(p);
    Surface source = MakeSource();
    Surface target(kW, kH);
    // Each refused call has one bad argument and is otherwise valid, so it can fail for that
    // reason alone. A pitch of 47 is one byte short of a 48-pixel row at 8 bits.
    EXPECT_HR(E_INVALIDARG, color->Render(0, nullptr, kW, source.row0(), kW));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW, nullptr, kW));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW - 1, source.row0(), kW));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW, source.row0(), kW - 1));
    EXPECT_TRUE(SameImage(Surface(kW, kH), target)) << "refusals write nothing";
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kW));
    EXPECT_TRUE(target.GuardsIntact());
}

TEST(ColorRender, RoutinesAreChosenOnlyBySetTargetFormatAndSetKeyEnable)
{
    Surface source = MakeSource();
    Surface target(kW, kH);
    // Built by hand rather than with MakeColor, because the order of SetTargetFormat and
    // Initialize is what is being tested.
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    // Amplitude 0 converts without any Initialize.
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kW));
    ASSERT_HR(S_OK, color->Initialize(1, 18, 0));
    ASSERT_HR(S_OK, color->SetAmplitude(8));
    // The routine was picked while no type was set, and neither Initialize nor SetAmplitude picks
    // again. Callers who set the type late must repeat SetTargetFormat, as the next lines do.
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kW)) << "chosen before the type was set";
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kW));

    // The key has no 8-bit routine at any amplitude; switching it off brings them back.
    ASSERT_HR(S_OK, color->SetKeyEnable(1));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kW));
    ASSERT_HR(S_OK, color->SetAmplitude(0));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kW));
    // Switching the key off picks the routines again by itself; no new SetTargetFormat is needed
    // before the Render below.
    ASSERT_HR(S_OK, color->SetKeyEnable(0));
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kW));

    // A 24-bit target resets the clip and has no routine.
    const Rect small {1, 1, 3, 3};
    // The small clip is there to be replaced: after the 20 by 10 format it must read 0, 0, 20, 10,
    // not 1, 1, 3, 3.
    ASSERT_HR(S_OK, color->SetClipRect(&small));
    ASSERT_HR(S_OK, color->SetTargetFormat(20, 10, 24));
    Rect clip {};
    color->GetClipRect(&clip);
    EXPECT_EQ(20, clip.right);
    EXPECT_EQ(10, clip.bottom);
    EXPECT_EQ(0, clip.left + clip.top);
    // Amplitude is still 0 here, so this shows that 24 bits has no conversion; the repeat at
    // amplitude 8 shows that it has no noise routine either.
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kW));
    ASSERT_HR(S_OK, color->SetAmplitude(8));
    EXPECT_HR(E_FAIL, color->Render(0, target.row0(), kW, source.row0(), kW));
}

TEST(ColorRender, ASourceThatDoesNotCoverWhatIsReadIsRefused)
{
    Params p;
    Ptr<INoiseColor> color = MakeColor(p);
    Surface source = MakeSource();
    Surface target(kW, kH);
    // The clip still spans the whole 48 by 24 target, so a source one column narrower, and then
    // one row shorter, does not cover what would be read.
    ASSERT_HR(S_OK, color->SetSourceFormat(kW - 1, kH, 8));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW, source.row0(), kW));
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH - 1, 8));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW, source.row0(), kW));
    // A clip inside the smaller source is fine.
    const Rect inside {0, 0, kW, kH - 1};
    ASSERT_HR(S_OK, color->SetClipRect(&inside));
    EXPECT_HR(S_OK, color->Render(0, target.row0(), kW, source.row0(), kW));
    // The conversion reads every target row.
    ASSERT_HR(S_OK, color->SetAmplitude(0));
    EXPECT_HR(E_INVALIDARG, color->Render(0, target.row0(), kW, source.row0(), kW));
    EXPECT_TRUE(target.GuardsIntact());
}

TEST(ColorRender, KeyImageCopiesExactlyItsSize)
{
    // Exactly-sized host buffers: a copy that read past them shows under the address sanitizer.
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    // The size is the total of the bits, not a sum of rows rounded up to bytes: 10 * 4 pixels at 1
    // bit are 40 bits, or 5 bytes, where rounded rows would take 8. At 32 bits the same image is
    // 160 bytes.
    const std::vector<std::uint8_t> bits1(5, 1);
    const std::vector<std::uint8_t> bits32(160, 2);
    EXPECT_HR(S_OK, color->SetKeyImage(bits1.data(), 10, 4, 1));
    EXPECT_HR(S_OK, color->SetKeyImage(bits32.data(), 10, 4, 32));
    // A width of 0 is accepted and makes an empty image, so nothing may be read from the pointer
    // whatever the height.
    EXPECT_HR(S_OK, color->SetKeyImage(bits1.data(), 0, 4, 32));
    // SetColorTable takes its size in bytes: 1024 is 256 entries of 4 bytes.
    const std::vector<std::uint8_t> table(1024, 3);
    EXPECT_HR(S_OK, color->SetColorTable(static_cast<std::uint32_t>(table.size()), table.data()));
}

// ---- 8-bit renderers -------------------------------------------------------------------------

Surface RenderFrame(INoiseColor* color, Surface& source, std::int32_t frame, std::int32_t pitch = kW)
{
    // Every call draws into a new surface holding Surface::kFill, so pixels that Render leaves
    // alone can be recognised. The checks are EXPECT forms because googletest's ASSERT macros
    // return without a value and do not compile in a function that returns one; after a failed
    // Render the caller still gets the filled surface.
    Surface target(pitch, kH);
    EXPECT_HR(S_OK, color->Render(frame, target.row0(), pitch, source.row0(), source.pitch()));
    EXPECT_TRUE(target.GuardsIntact());
    return target;
}

TEST(Color8, MatchesThePerPointFormulaForBothRenderers)
{
    struct Case {
        const char* what;
        Params p;
    };
    std::vector<Case> cases;
    // The later cases are copies of earlier ones with a few fields changed: rising starts from
    // octaves, which starts from single. A change to single therefore reaches all of them.
    Params single;
    cases.push_back({"single", single});
    Params drifting = single;
    drifting.type = 1, drifting.dx = 3, drifting.dy = -2, drifting.offset = 5, drifting.amplitude = 10;
    cases.push_back({"single drifting", drifting});
    Params fine = single;
    fine.sx = 0, fine.sy = 1, fine.sz = 0, fine.amplitude = 6;
    cases.push_back({"single fine", fine});
    Params octaves = single;
    octaves.type = 18, octaves.octaves = 4, octaves.amplitude = 9, octaves.dx = 1;
    cases.push_back({"octaves", octaves});
    Params rising = octaves;
    rising.dy = -3; // rows above 0 on the lattice: y is halved arithmetically
    cases.push_back({"octaves at negative rows", rising});
    Params one = single;
    one.type = 17, one.octaves = 1;
    cases.push_back({"one octave", one});
    for (const Case& c : cases) {
        Ptr<INoiseColor> color = MakeColor(c.p);
        Surface source = MakeSource();
        // The reference table depends on the seed alone, so one serves all the frames. It is built
        // apart from the object, which keeps the expected pixels independent of the renderer's own
        // state.
        const noise::ValueTable table = FilledTable(c.p.seed);
        for (std::int32_t frame : {0, 1, 17, 200}) {
            Surface target = RenderFrame(color.get(), source, frame);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    ASSERT_EQ(Expected(table, c.p, x, y, frame, source.at(x, y)), target.at(x, y))
                        << c.what << " frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Color8, AmplitudeOneAndClamps)
{
    Params p;
    // At amplitude 1 the noise term is -1 or 0, so with an offset of 1 a pixel either keeps its
    // index or rises by one. An index of 255 stays 255 in both cases, hence the min below.
    p.amplitude = 1;
    p.offset = 1;
    Ptr<INoiseColor> color = MakeColor(p);
    Surface source = MakeSource();
    Surface target = RenderFrame(color.get(), source, 3);
    int raised = 0;
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) {
            const int s = source.at(x, y), t = target.at(x, y);
            ASSERT_TRUE(t == s || t == std::min(s + 1, 255)) << x << "," << y;
            raised += t != s;
        }
    }
    // A renderer that simply copied the source would satisfy the loop above; at least one raised
    // pixel rules that out.
    EXPECT_GT(raised, 0);
    // 250 + 11 clamps to 255, 3 - 11 to 0, -500 makes everything 0.
    struct Case {
        std::uint8_t fill;
        std::int32_t amplitude, offset;
        std::uint8_t expected;
    };
    // The numbers leave the noise no say in the result. At amplitude 8 the term lies in -128..127,
    // so 200 - 500 + 127 is still below 0 and 10 + 600 - 128 = 482 is still above 255.
    for (const Case& c : {Case{250, 1, 11, 255}, Case{3, 1, -10, 0}, Case{200, 8, -500, 0}, Case{10, 8, 600, 255}}) {
        Surface flat(kW, kH, c.fill);
        ASSERT_HR(S_OK, color->SetAmplitude(c.amplitude));
        ASSERT_HR(S_OK, color->SetOffset(c.offset));
        Surface out = RenderFrame(color.get(), flat, 9);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) ASSERT_EQ(c.expected, out.at(x, y));
        }
    }
}

TEST(Color8, AmplitudeEightRanges)
{
    // Single octave: -128..127; one accumulated octave: -64..63.
    for (std::int32_t type : {2, 18}) {
        Params p;
        p.type = type;
        p.sx = p.sy = 1;
        Ptr<INoiseColor> color = MakeColor(p);
        // On a flat 128 the single-octave extremes land on 0 and 255 exactly, so no term is lost
        // to the clamp and each output minus 128 is the term itself.
        Surface flat(kW, kH, 128);
        int lo = 255, hi = 0;
        for (std::int32_t frame = 0; frame < 40; ++frame) {
            Surface out = RenderFrame(color.get(), flat, frame * 7);
            for (std::uint8_t v : out.Bytes()) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
        }
        // Type 2 may use the whole byte range, so a bound on it could not fail; the narrower range
        // of the octave type can be checked.
        if (type == 18) {
            EXPECT_GE(lo, 128 - 64);
            EXPECT_LE(hi, 128 + 63);
        }
        // The bounds above would also hold for a constant image, so the noise must also swing by
        // more than 20 levels each way.
        EXPECT_LT(lo, 128 - 20) << type;
        EXPECT_GT(hi, 128 + 20) << type;
    }
}

TEST(Color8, FramesRepeatEvery65536)
{
    for (std::int32_t type : {2, 18}) {
        Params p;
        p.type = type;
        // Type 2 takes a count of 1 and no more; a higher one would be refused during setup.
        p.octaves = type == 18 ? 3 : 1;
        // Drift is on so that the displaced pattern has to repeat as well, not just the noise of a
        // still image.
        p.dx = 5, p.dy = -7;
        Ptr<INoiseColor> color = MakeColor(p);
        Surface source = MakeSource();
        for (std::int32_t frame : {0, 123, 40000}) {
            EXPECT_TRUE(SameImage(RenderFrame(color.get(), source, frame), RenderFrame(color.get(), source, frame + 65536)))
                << "frames " << frame << " and " << frame << " + 65536";
            EXPECT_TRUE(SameImage(RenderFrame(color.get(), source, frame), RenderFrame(color.get(), source, frame - 65536)))
                << "frames " << frame << " and " << frame << " - 65536";
        }
    }
}

TEST(Color8, ClipBoundsAndEmptyClipsWriteNothingElse)
{
    for (std::int32_t type : {2, 18}) {
        Params p;
        p.type = type;
        p.octaves = type == 18 ? 2 : 1;
        Ptr<INoiseColor> color = MakeColor(p);
        Ptr<INoiseColor> reference = MakeColor(p);
        Surface source = MakeSource();
        Surface full = RenderFrame(reference.get(), source, 5);
        // The first clip is an ordinary one and the other four are empty: all zeros, no width at
        // the right edge, no width inside, and no height. Empty clips are valid, and Render
        // answers S_OK for them.
        const Rect clips[] = {{5, 2, 17, 9}, {0, 0, 0, 0}, {kW, 0, kW, kH}, {3, 4, 3, 10}, {0, 7, kW, 7}};
        for (const Rect& clip : clips) {
            ASSERT_HR(S_OK, color->SetClipRect(&clip));
            Surface out = RenderFrame(color.get(), source, 5);
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    // Pixels inside the clip must equal those of the unclipped frame, so the noise
                    // is placed by target coordinates and not relative to the clip's corner.
                    ASSERT_EQ(inside ? full.at(x, y) : Surface::kFill, out.at(x, y)) << type << " " << x << "," << y;
                }
            }
        }
        // Whatever the clips were, the accumulator is back at zero: a whole render still matches.
        const Rect whole {0, 0, kW, kH};
        ASSERT_HR(S_OK, color->SetClipRect(&whole));
        EXPECT_TRUE(SameImage(full, RenderFrame(color.get(), source, 5)));
    }
}

TEST(Color8, AccumulatorGrowsWithTheTargetAndNeverShrinks)
{
    Params p;
    p.type = 18;
    p.octaves = 3;
    // The target goes from 16 to 8, 48, 12 and back to 48 columns. The row of sums must fit the
    // widest after any such sequence, and the final frame must match that of an object that was 48
    // wide from the start.
    Ptr<INoiseColor> color = MakeColor(p, 16, kH);
    ASSERT_HR(S_OK, color->SetTargetFormat(8, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    // MakeColor gave this object a source 16 columns wide, which Render would refuse for a
    // 48-column clip.
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(12, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    Ptr<INoiseColor> fresh = MakeColor(p);
    Surface source = MakeSource();
    EXPECT_TRUE(SameImage(RenderFrame(fresh.get(), source, 2), RenderFrame(color.get(), source, 2)));
}

TEST(PassThrough8Conversion, CopiesEveryRowWhateverTheClip)
{
    Params p;
    p.amplitude = 0;
    Ptr<INoiseColor> color = MakeColor(p);
    // With noise this clip would write nothing, so any copied pixel shows that the conversion does
    // not look at it.
    const Rect empty {0, 0, 0, 0};
    ASSERT_HR(S_OK, color->SetClipRect(&empty));
    Surface source = MakeSource(kH, kW + 8);
    Surface target(kW + 4, kH);
    ASSERT_HR(S_OK, color->Render(0, target.row0(), kW + 4, source.row0(), kW + 8));
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW + 4; ++x) {
            // The row's padding beyond the source width is not the source's to give.
            ASSERT_EQ(x < kW ? source.at(x, y) : Surface::kFill, target.at(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(target.GuardsIntact());
    // A row copies the smaller of the source width and the target pitch. Before, that was 48 of 52
    // bytes, leaving 4 at the fill; with a 56-wide source it is all 52, past the target's own 48
    // columns, so a caller's row padding can be overwritten.
    ASSERT_HR(S_OK, color->SetSourceFormat(kW + 8, kH, 8));
    Surface padded(kW + 4, kH);
    ASSERT_HR(S_OK, color->Render(0, padded.row0(), kW + 4, source.row0(), kW + 8));
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW + 4; ++x) ASSERT_EQ(source.at(x, y), padded.at(x, y));
    }
}

TEST(Color8Animation, NeighbouringFramesDifferLittleAndTheSeedMatters)
{
    Params p;
    p.sz = 4;
    Ptr<INoiseColor> color = MakeColor(p);
    // A flat source leaves the noise as the one thing that can differ between two frames.
    Surface flat(kW, kH, 128);
    auto meanDifference = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        double total = 0;
        for (std::size_t i = 0; i < a.size(); ++i) total += std::abs(int(a[i]) - int(b[i]));
        return total / static_cast<double>(a.size());
    };
    // The auto variables hold copies of the bytes, which must outlive the temporary surface that
    // RenderFrame returns.
    const auto f10 = RenderFrame(color.get(), flat, 10).Bytes();
    const auto f11 = RenderFrame(color.get(), flat, 11).Bytes();
    const auto f500 = RenderFrame(color.get(), flat, 500).Bytes();
    // Needed beside the next check, which a picture that stood still from frame 10 to 11 would
    // also pass.
    EXPECT_NE(f10, f11);
    EXPECT_LT(meanDifference(f10, f11) * 4, meanDifference(f10, f500));
    Params other = p;
    other.seed = 8;
    Ptr<INoiseColor> reseeded = MakeColor(other);
    EXPECT_GT(meanDifference(f10, RenderFrame(reseeded.get(), flat, 10).Bytes()), 5.0);
}

TEST(ColorInitialize, ABadTypeStillReseeds)
{
    Params p;
    Ptr<INoiseColor> color = MakeColor(p);
    // Type 3 is refused, yet the new seed 99 is already in force and the old type and routines
    // stay in use. The object therefore renders without another SetTargetFormat, and its frame
    // matches one made with seed 99 from the start.
    EXPECT_HR(E_INVALIDARG, color->Initialize(99, 3, 0));
    Params reseeded = p;
    reseeded.seed = 99;
    Ptr<INoiseColor> reference = MakeColor(reseeded);
    Surface source = MakeSource();
    EXPECT_TRUE(SameImage(RenderFrame(reference.get(), source, 4), RenderFrame(color.get(), source, 4)));
}

} // namespace
} // namespace zorvane::test
