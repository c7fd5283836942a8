// Random sequences of calls, valid and not, on the rendering objects, with host buffers of
// exactly the size the formats describe. Whatever the results, nothing may be read or written
// outside them: under the address sanitizer and valgrind a stray access fails the run, and the
// guard bytes around each buffer catch it in a plain build.
#include <random>

#include "test_support.h"

namespace zorvane::test {
namespace {

constexpr std::uint8_t kGuardByte = 0x5A;

// Row 0 of a surface of `rows` rows `pitch` bytes apart whose rows hold `rowBytes` bytes: the
// buffer spans (rows - 1) * |pitch| + rowBytes bytes, and a negative pitch starts at its end.
struct HostSurface {
    // With 3 rows of 8 bytes and a pitch of -10 the buffer holds 2 * 10 + 8 = 28 bytes and row0
    // sits at offset 20, so row 2 lands on offset 0. The last row in memory has no padding behind
    // it, so a renderer that touches a full pitch there leaves the buffer. With no rows the buffer
    // is empty and row0 is simply its data pointer.
    HostSurface(std::int32_t rows, std::int32_t pitch, std::int32_t rowBytes)
        : buffer(rows > 0 ? static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(pitch < 0 ? -pitch : pitch) +
                                static_cast<std::size_t>(rowBytes)
                          : 0,
                 kGuardByte),
          row0(buffer.data() +
               (pitch < 0 && rows > 0 ? static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(-pitch) : 0))
    {
    }
    // Must be declared before row0: members are initialised in declaration order, and row0 is
    // computed from buffer.data().
    GuardedBuffer buffer;
    std::uint8_t* row0;
};

// The list must not be empty, since its size is the divisor.
std::int32_t Pick(std::mt19937& random, std::initializer_list<std::int32_t> values)
{
    return *(values.begin() + random() % values.size());
}

// Both ends are included: lo = -3 and hi = 40 give 44 possible values, a remainder of 0 to 43 and
// a result of -3 to 40. hi must not be below lo; hi = lo - 1 would make the divisor zero.
std::int32_t Small(std::mt19937& random, std::int32_t lo, std::int32_t hi)
{
    return lo + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(hi - lo + 1));
}

// The four values are drawn independently from two below zero to two past the size, so a rectangle
// may be empty, inverted or partly or wholly outside the surface. The braces fix the order of the
// draws from left to right.
Rect RandomRect(std::mt19937& random, std::int32_t w, std::int32_t h)
{
    return {Small(random, -2, w + 2), Small(random, -2, h + 2), Small(random, -2, w + 2), Small(random, -2, h + 2)};
}

// The seed is fixed, so a failing round can be repeated with the same build. Each round drives a
// new object through 30 random steps, and no object state passes from one round to the next.
TEST(Robustness, ColorObjectStaysInsideTheBuffersItIsGiven)
{
    std::mt19937 random(2024);
    int rendered = 0;
    for (int round = 0; round < 300; ++round) {
        Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
        // Start from a working set-up, then change it at random.
        color->Initialize(round, Pick(random, {1, 2, 17, 18}), 0);
        const std::int32_t w = Small(random, 0, 40), h = Small(random, 0, 30);
        // The source starts out at least as large as the target, by up to four pixels each way;
        // later steps may break that relation.
        color->SetSourceFormat(w + Small(random, 0, 4), h + Small(random, 0, 4), 8);
        color->SetTargetFormat(w, h, 8);
        color->SetAmplitude(Small(random, 0, 12));
        color->SetOctaves(Small(random, 1, 5));
        for (int step = 0; step < 30; ++step) {
            // Values 0 to 10 change a setting and the other nine of the twenty render, so 300 * 30
            // = 9000 steps give about 4050 render calls. Results of the setters are ignored,
            // because a refused call is as valid a step here as an accepted one.
            switch (random() % 20) {
            case 0: color->Initialize(static_cast<std::int32_t>(random()), Pick(random, {0, 1, 2, 3, 17, 18, 19}), 0); break;
            case 1: color->SetSourceFormat(Small(random, -3, 40), Small(random, -3, 30), Pick(random, {8, 16, 24, 32, 7})); break;
            case 2: color->SetTargetFormat(Small(random, -3, 40), Small(random, -3, 30), Pick(random, {8, 16, 24, 32, 9})); break;
            case 3: color->SetAmplitude(Small(random, -2, 34)); break;
            case 4: color->SetOffset(Pick(random, {0, 5, -300, 1 << 30, -(1 << 30)})); break;
            case 5: color->SetDrift(static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random())); break;
            case 6: color->SetScale(Small(random, -1, 40), Small(random, -1, 40), Small(random, -1, 40)); break;
            case 7: color->SetOctaves(Small(random, -1, 40)); break;
            case 8: {
                // These hide the w and h of the round: the clip rectangle is drawn around the
                // format the object holds now, which earlier steps may have changed.
                std::int32_t w = 0, h = 0;
                color->GetTargetFormat(&w, &h, nullptr);
                const Rect rect = RandomRect(random, w, h);
                color->SetClipRect(&rect);
                break;
            }
            case 9: color->SetKeyEnable(Small(random, -1, 2)); break;
            case 10: {
                // A length of 0 is passed together with a null table.
                const std::int32_t bytes = Small(random, 0, 64);
                std::vector<std::uint8_t> table(static_cast<std::size_t>(bytes), 7);
                color->SetColorTable(static_cast<std::uint32_t>(bytes), table.empty() ? nullptr : table.data());
                break;
            }
            default: {
                // The formats are read back from the object instead of being remembered, because a
                // format call with bad values may have been refused. The buffers have to match
                // what the renderer will go by.
                std::int32_t sw = 0, sh = 0, tw = 0, th = 0, tb = 0;
                color->GetSourceFormat(&sw, &sh, nullptr);
                color->GetTargetFormat(&tw, &th, &tb);
                // The target is rows of targetPitch bytes; the source rows of sourceWidth bytes.
                const std::int32_t targetPitch = tw + Small(random, -1, 3);
                // The pitch runs from one byte less than the width to three more. At one less,
                // neighbouring source rows overlap by a byte, and the buffer is (sh - 1) * (sw -
                // 1) + sw bytes.
                const std::int32_t sourcePitch = sw + Small(random, -1, 3);
                HostSurface target(th, targetPitch, targetPitch > 0 ? targetPitch : 0);
                HostSurface source(sh, sourcePitch, sw);
                // About one call in eight passes no source. The source surface is built all the
                // same, so its guards can be checked either way.
                const bool withSource = random() % 8 != 0;
                rendered += S_OK == color->Render(static_cast<std::int32_t>(random()), target.row0, targetPitch,
                                                  withSource ? source.row0 : nullptr, sourcePitch);
                // Checked after each call, successful or not, so that the first stray write ends
                // the test in the round that made it.
                ASSERT_TRUE(target.buffer.GuardsIntact()) << "round " << round;
                ASSERT_TRUE(source.buffer.GuardsIntact()) << "round " << round;
            }
            }
        }
    }
    // Without this the test would also pass if every Render call were refused and no pixel were
    // ever touched.
    EXPECT_GT(rendered, 1000) << "most rounds must reach the renderers";
}

// Works like the colour test, but with pixel depths above 8 bits and pitches of both signs. Nine
// of the eighteen step values render, so about 4500 calls are made.
TEST(Robustness, WarpObjectStaysInsideTheBuffersItIsGiven)
{
    std::mt19937 random(99);
    int rendered = 0;
    for (int round = 0; round < 300; ++round) {
        Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
        warp->Initialize(round, Pick(random, {1, 2, 17, 18}), 0);
        // Source and target sizes are drawn independently, so the source may be smaller or larger
        // than the target from the start.
        warp->SetSourceFormat(Small(random, 0, 40), Small(random, 0, 30), 8);
        warp->SetTargetFormat(Small(random, 0, 40), Small(random, 0, 30), 8);
        warp->SetAmplitude(Small(random, 0, 8), Small(random, 0, 8));
        warp->SetOctaves(Small(random, 1, 5));
        for (int step = 0; step < 30; ++step) {
            switch (random() % 18) {
            case 0: warp->Initialize(static_cast<std::int32_t>(random()), Pick(random, {0, 1, 2, 3, 17, 18, 19}), 0); break;
            case 1: warp->SetSourceFormat(Small(random, -3, 40), Small(random, -3, 30), Pick(random, {8, 16, 24, 32})); break;
            case 2: warp->SetTargetFormat(Small(random, -3, 40), Small(random, -3, 30), Pick(random, {8, 16, 24, 32})); break;
            case 3: warp->SetAmplitude(Small(random, -2, 34), Small(random, -2, 34)); break;
            case 4: warp->SetOffset(Pick(random, {0, 7, -500, 1 << 30}), Pick(random, {0, -7, 500, -(1 << 30)})); break;
            case 5:
                warp->SetDrift(static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()),
                               static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()));
                break;
            case 6:
                warp->SetScale(Small(random, -1, 40), Small(random, 0, 40), Small(random, 0, 40), Small(random, 0, 40),
                               Small(random, 0, 40), Small(random, 0, 40));
                break;
            case 7: warp->SetOctaves(Small(random, -1, 40)); break;
            case 8: {
                std::int32_t w = 0, h = 0;
                warp->GetTargetFormat(&w, &h, nullptr);
                const Rect rect = RandomRect(random, w, h);
                warp->SetClipRect(&rect);
                break;
            }
            default: {
                std::int32_t sw = 0, sh = 0, sb = 0, tw = 0, th = 0, tb = 0;
                warp->GetSourceFormat(&sw, &sh, &sb);
                warp->GetTargetFormat(&tw, &th, &tb);
                // Row widths in bytes: 10 pixels at 24 bits take 10 * 3 = 30. The lower limit of 1
                // counts a depth under 8 bits as one byte per pixel.
                const std::int32_t sbytes = sw * std::max(sb / 8, 1), tbytes = tw * std::max(tb / 8, 1);
                // Pitches of either sign, the rows exactly as wide as the format says.
                const std::int32_t targetPitch = (tbytes + Small(random, 0, 3)) * Pick(random, {1, -1});
                // The padding is added before the sign is chosen, so 30 row bytes with 2 of
                // padding give 32 or -32, and the pitch is never shorter than a row. HostSurface
                // moves row0 to the end for the negative case.
                const std::int32_t sourcePitch = (sbytes + Small(random, 0, 3)) * Pick(random, {1, -1});
                HostSurface target(th, targetPitch, tbytes);
                HostSurface source(sh, sourcePitch, sbytes);
                rendered += S_OK ==
                            warp->Render(static_cast<std::int32_t>(random()), target.row0, targetPitch, source.row0, sourcePitch);
                ASSERT_TRUE(target.buffer.GuardsIntact()) << "round " << round;
                ASSERT_TRUE(source.buffer.GuardsIntact()) << "round " << round;
            }
            }
        }
    }
    EXPECT_GT(rendered, 1000) << "most rounds must reach the renderers";
}

} // namespace
} // namespace zorvane::test
