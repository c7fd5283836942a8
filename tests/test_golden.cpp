// Absolute values worked out from the lattice's definition, not from the component's tables:
// a change to the permutation, the fade curve, the generator, the centring constant or the
// order of interpolation changes one of them.
//
// How they were derived. The generator is the runtime's: state = state * 214013 + 2531011
// (mod 2^32), each draw (state >> 16) & 0x7FFF; seed 1 draws 41, 18467, 6334, 26500, ... A
// 16-bit value-table entry i is (r1 * r2) & 0xFFFF of draws 2i + 1 and 2i + 2, so entry 0 of
// seed 1 is (41 * 18467) & 0xFFFF = 757147 - 11 * 65536 = 36251. A lattice point (X, Y, Z) reads
// entry P[(X + P[(Y + P[Z & 255]) & 255]) & 255] of the permutation P, which begins 225, 155,
// 210, 108; P[225] = 79, P[79] = 218, P[80] = 170, P[247] = 0. With all shifts 0 every fraction
// is 0, each interpolation step a * 65535 >> 16 = a - 1 for a >= 1, so the noise at a point of
// entry v is (v - 2) * 65535:
//   (0, 0, 0):   entry P[P[P[0]]] = P[P[225]] = P[79] = 218; seed 1 gives it 36764, so
//                Noise = 36762 * 65535 = 2409197670.
//   (168, 0, 0): entry P[(168 + 79) & 255] = P[247] = 0, value 36251: 36249 * 65535 = 2375578215.
//   (1, 0, 0) with an x shift of 1: lattice x 0x8000, cell 0, fraction one half, where the fade
//                weight FadeTable[128] = 32768 equals the linear one; corner values 36764 - 2 and
//                (entry P[(1 + 79) & 255] = P[80] = 170, value 54443) 54443 - 2:
//                36762 * 32767 + 54441 * 32768 = 2988503142 for both interpolations.
// Turbulence with 3 octaves sums T / i, T = (N >> 1) - 0x3FFFFFFF: at (0, 0, 0) of seed 1,
// T = 1204598835 - 1073741823 = 130857012, and 130857012 + 65428506 + 43619004 = 239904522.
// The general points below (every axis fractional, coordinates at and past 32768) were evaluated
// by a separate script from these definitions and the whole permutation, not from this code.
#include "test_support.h"

namespace zorvane::test {
namespace {

// The generator and the 16-bit table entries as defined above, written out here.
std::uint32_t TableEntry(std::uint32_t seed, int index)
{
    std::uint32_t state = seed;
    auto draw = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    std::uint32_t entry = 0;
    for (int i = 0; i <= index; ++i) {
        const std::uint32_t r1 = draw();
        const std::uint32_t r2 = draw();
        entry = (r1 * r2) & 0xFFFFu;
    }
    return entry;
}

TEST(Golden, GeneratorAndTableEntriesOfSeedOne)
{
    std::uint32_t state = 1;
    const std::uint32_t draws[] = {41, 18467, 6334, 26500};
    for (std::uint32_t expected : draws) {
        state = state * 214013u + 2531011u;
        EXPECT_EQ(expected, (state >> 16) & 0x7FFFu);
    }
    EXPECT_EQ(36251u, TableEntry(1, 0));
    EXPECT_EQ(36764u, TableEntry(1, 218));
    EXPECT_EQ(54443u, TableEntry(1, 170));
}

struct NoiseCase {
    const char* what;
    std::int32_t seed, type;
    std::int32_t sx, sy, sz;
    std::int32_t x, y, z;
    std::uint32_t noise;
};

TEST(Golden, NoiseValues)
{
    const NoiseCase cases[] = {
        {"origin, S-curve", 1, 2, 0, 0, 0, 0, 0, 0, 36762u * 65535u},
        {"origin, linear", 1, 1, 0, 0, 0, 0, 0, 0, 2409197670u},
        {"the point of entry 0", 1, 18, 0, 0, 0, 168, 0, 0, 2375578215u},
        {"half a cell along x, S-curve", 1, 2, 1, 0, 0, 1, 0, 0, 2988503142u},
        {"half a cell along x, linear", 1, 17, 1, 0, 0, 1, 0, 0, 36762u * 32767u + 54441u * 32768u},
        {"every axis fractional, S-curve", 7, 2, 3, 2, 1, 13, 6, 5, 2562837215u},
        {"every axis fractional, linear", 7, 1, 3, 2, 1, 13, 6, 5, 2553302495u},
        {"-1, 40000, 65535: read as unsigned", 7, 2, 9, 4, 2, -1, 40000, 65535, 2782191981u},
    };
    // The hand-derived cases from the definition's own entries.
    EXPECT_EQ(2409197670u, (TableEntry(1, 218) - 2) * 65535u);
    EXPECT_EQ(2375578215u, (TableEntry(1, 0) - 2) * 65535u);
    for (const NoiseCase& c : cases) {
        Ptr<INoise> noise = MakeInterface<INoise>(IID_INoise);
        ASSERT_HR(S_OK, noise->Initialize(c.seed, c.type, 0));
        ASSERT_HR(S_OK, noise->SetScale(c.sx, c.sy, c.sz));
        EXPECT_EQ(c.noise, noise->Noise(c.x, c.y, c.z)) << c.what;
    }
}

TEST(Golden, TurbulenceValues)
{
    struct Case {
        std::int32_t seed, sx, sy, sz, x, y, z, octaves;
        std::int32_t sum;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 1, 130857012},
        {1, 0, 0, 0, 0, 0, 0, 3, 239904522},
        {7, 3, 2, 1, 13, 6, 5, 5, 474195322},
    };
    for (const Case& c : cases) {
        Ptr<INoise> noise = MakeInterface<INoise>(IID_INoise);
        ASSERT_HR(S_OK, noise->Initialize(c.seed, 2, 0));
        ASSERT_HR(S_OK, noise->SetScale(c.sx, c.sy, c.sz));
        ASSERT_HR(S_OK, noise->SetOctaves(c.octaves));
        EXPECT_EQ(c.sum, noise->Turbulence(c.x, c.y, c.z)) << c.seed << " octaves " << c.octaves;
    }
}

// Rendered pixels of seed 1 with all shifts 0, amplitude 8 and a source of 100: the term is
// (N >> 24) - 128. (0, 0): N = 2409197670, 2409197670 >> 24 = 143, pixel 100 + 15 = 115. The
// others were evaluated with the script: (1, 0) N = 3567790935, pixel 184; (2, 3) N =
// 2868073740, pixel 142. The warp displaces x by (N >> 28) - 8 at amplitude 4: at (0, 0),
// 2409197670 >> 28 = 8, no move; at (1, 0), 3567790935 >> 28 = 13, a move of 5 to column 6.
TEST(Golden, RenderedPixels)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, color->Initialize(1, 2, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(8, 4, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(8, 4, 8));
    ASSERT_HR(S_OK, color->SetAmplitude(8));
    Surface source(8, 4, 100), target(8, 4);
    ASSERT_HR(S_OK, color->Render(0, target.row0(), 8, source.row0(), 8));
    EXPECT_EQ(115, target.at(0, 0));
    EXPECT_EQ(184, target.at(1, 0));
    EXPECT_EQ(142, target.at(2, 3));

    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    ASSERT_HR(S_OK, warp->Initialize(1, 2, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(8, 4, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(8, 4, 8));
    ASSERT_HR(S_OK, warp->SetScale(0, 0, 0, 0, 0, 0));
    ASSERT_HR(S_OK, warp->SetAmplitude(4, 0));
    Surface coded(8, 4);
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) coded.at(x, y) = static_cast<std::uint8_t>(x + 8 * y);
    }
    Surface moved(8, 4);
    ASSERT_HR(S_OK, warp->Render(0, moved.row0(), 8, coded.row0(), 8));
    EXPECT_EQ(0, moved.at(0, 0));
    EXPECT_EQ(6, moved.at(1, 0));
}

} // namespace
} // namespace zorvane::test
