// INoise through the component's objects.
#include <random>

#include "noise/lattice.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

using noise::CentredTerm;
using noise::LatticeValue;
using noise::PointNoise;
using noise::ValueTable;

// Each call has to give a separate object that has no type yet: the tests hold two at once with
// different types, and two of them rely on the untouched state.
Ptr<INoise> MakeNoise() { return MakeInterface<INoise>(IID_INoise); }

TEST(INoiseFresh, NoTypeGivesZeroWhileTheInterpolationsWork)
{
    Ptr<INoise> noise = MakeNoise();
    std::mt19937 random(1);
    for (int i = 0; i < 100; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(random()), y = static_cast<std::int32_t>(random()),
                           z = static_cast<std::int32_t>(random());
        EXPECT_EQ(0u, noise->Noise(x, y, z));
        EXPECT_EQ(0, noise->Turbulence(x, y, z));
        // Operands and weight stay within 16 bits, so the two products sum to at most 65535 *
        // 65535 = 4294836225, which still fits in 32 bits. The sum is not divided back: equal
        // operands a give a * 65535.
        const std::uint32_t a = random() & 0xFFFF, b = random() & 0xFFFF, t = random() & 0xFFFF;
        EXPECT_EQ(a * (65535 - t) + b * t, noise->Lerp(a, b, t));
        EXPECT_EQ(noise::FadeLerp(a, b, t), noise->SmoothLerp(a, b, t));
    }
    // Lerp wraps for wide operands and weights above 65535.
    EXPECT_EQ(0x12345678u * (65535u - 70000u) + 0x9ABCDEF0u * 70000u, noise->Lerp(0x12345678u, 0x9ABCDEF0u, 70000u));
    // SmoothLerp reads a weight above 65535 by its low 16 bits.
    EXPECT_EQ(noise->SmoothLerp(100, 200, 0x8000), noise->SmoothLerp(100, 200, 0x18000));
}

TEST(INoiseValues, UnshiftedPointsArePeriodicLatticeValues)
{
    Ptr<INoise> noise = MakeNoise();
    const ValueTable table = FilledTable(31);
    // No SetScale has been called yet, so every integer point lies on the lattice and the
    // interpolation has nothing to blend. That is why all four types must give the same number.
    for (std::int32_t type : {1, 2, 17, 18}) {
        ASSERT_HR(S_OK, noise->Initialize(31, type, 0));
        std::mt19937 random(static_cast<unsigned>(type));
        for (int i = 0; i < 200; ++i) {
            const std::int32_t x = static_cast<std::int32_t>(random() % 65536);
            const std::int32_t y = static_cast<std::int32_t>(random() % 65536), z = static_cast<std::int32_t>(random() % 65536);
            const std::uint32_t v = LatticeValue(table, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                                 static_cast<std::uint32_t>(z));
            // The two lowest table values collapse to zero before scaling: v = 1 and v = 2 both
            // give 0, while v = 3 gives 65535.
            EXPECT_EQ((v >= 2 ? v - 2 : 0) * 65535u, noise->Noise(x, y, z)) << "type " << type;
        }
    }
    ASSERT_HR(S_OK, noise->SetScale(5, 7, 3));
    std::mt19937 random(9);
    for (int i = 0; i < 200; ++i) {
        // Only x is confined to 0..65535, because it is moved by 65536 both ways below and a
        // full-range value could overflow the signed addition.
        const std::int32_t x = static_cast<std::int32_t>(random() % 65536), y = static_cast<std::int32_t>(random()),
                           z = static_cast<std::int32_t>(random());
        EXPECT_EQ(noise->Noise(x, y, z), noise->Noise(x + 65536, y, z));
        EXPECT_EQ(noise->Noise(x, y, z), noise->Noise(x - 65536, y, z));
    }
    // The period carries across zero: -1 + 65536 = 65535, so both calls name the same point.
    EXPECT_EQ(noise->Noise(-1, 4, 5), noise->Noise(65535, 4, 5));
}

TEST(INoiseValues, TypesShareTheirInterpolationAndDifferBetweenThem)
{
    Ptr<INoise> linear = MakeNoise();
    Ptr<INoise> other = MakeNoise();
    std::int32_t agreeOffGrid = 0;
    for (std::int32_t pair = 0; pair < 2; ++pair) {
        ASSERT_HR(S_OK, linear->Initialize(5, pair == 0 ? 1 : 2, 0));
        // Pairs type 1 with 17 and type 2 with 18 on the same seed, so any mismatch comes from the
        // type alone.
        ASSERT_HR(S_OK, other->Initialize(5, pair == 0 ? 17 : 18, 0));
        for (INoise* n : {linear.get(), other.get()}) ASSERT_HR(S_OK, n->SetScale(8, 8, 8));
        for (std::int32_t x = 0; x < 2000; x += 7) EXPECT_EQ(linear->Noise(x, 3 * x, x / 2), other->Noise(x, 3 * x, x / 2));
    }
    // Types 1 and 2 agree where every fraction is 0 or one half, and differ elsewhere.
    ASSERT_HR(S_OK, linear->Initialize(5, 1, 0));
    ASSERT_HR(S_OK, other->Initialize(5, 2, 0));
    for (INoise* n : {linear.get(), other.get()}) ASSERT_HR(S_OK, n->SetScale(8, 8, 8));
    // With shift 8 a cell is 256 wide. x = 384 is one cell plus 128, a fraction of one half; y =
    // 256 + x has the same fraction and z = 128 is always one half.
    for (std::int32_t x = 0; x < 4096; x += 128) {
        EXPECT_EQ(linear->Noise(x, 256 + x, 128), other->Noise(x, 256 + x, 128)) << x;
    }
    // z = 9 keeps its fraction at 9/256, so none of the 111 samples falls wholly on the agreeing
    // positions. A few chance matches are tolerated.
    for (std::int32_t x = 1; x < 4096; x += 37) agreeOffGrid += linear->Noise(x, x + 5, 9) == other->Noise(x, x + 5, 9);
    EXPECT_LT(agreeOffGrid, 5);
}

TEST(INoiseValues, SmoothTypeIsPointNoiseUpToShift8AndDiffersBeyondOnTheSeam)
{
    Ptr<INoise> noise = MakeNoise();
    ASSERT_HR(S_OK, noise->Initialize(77, 2, 0));
    const ValueTable table = FilledTable(77);
    std::mt19937 random(3);
    for (std::int32_t s = 0; s <= 8; ++s) {
        ASSERT_HR(S_OK, noise->SetScale(s, s, s));
        for (int i = 0; i < 300; ++i) {
            const std::int32_t x = static_cast<std::int32_t>(random()), y = static_cast<std::int32_t>(random()),
                               z = static_cast<std::int32_t>(random());
            const std::uint32_t su = static_cast<std::uint32_t>(s);
            ASSERT_EQ(PointNoise(table, x, y, z, su, su, su), noise->Noise(x, y, z)) << "shift " << s;
        }
    }
    // Shift 12 with bit 15 of x set: the signed reading of the point form lands elsewhere.
    ASSERT_HR(S_OK, noise->SetScale(12, 0, 0));
    int differ = 0;
    // Steps of 1024 visit each quarter of the 4096-wide cells. Some samples may still coincide, so
    // only one difference is required, whereas the lower half of the range must match exactly.
    for (std::int32_t x = 32768; x < 65536; x += 1024) differ += noise->Noise(x, 3, 4) != PointNoise(table, x, 3, 4, 12, 0, 0);
    EXPECT_GT(differ, 0);
    for (std::int32_t x = 0; x < 32768; x += 1024) EXPECT_EQ(PointNoise(table, x, 3, 4, 12, 0, 0), noise->Noise(x, 3, 4));
}

TEST(INoiseInitialize, ReservedAndUnknownTypesStillRefill)
{
    Ptr<INoise> noise = MakeNoise();
    const ValueTable second = FilledTable(2002);
    ASSERT_HR(S_OK, noise->Initialize(1001, 2, 0));
    EXPECT_HR(E_NOTIMPL, noise->Initialize(2002, 3, 0));
    // The type stays 2 and the table is the new seed's.
    EXPECT_EQ(PointNoise(second, 10, 20, 30, 0, 0, 0), noise->Noise(10, 20, 30));
    EXPECT_HR(E_NOTIMPL, noise->Initialize(2002, 19, 0));
    // One lattice point can legitimately be 0, so two neighbours are summed to show that the
    // refused type 19 did not clear the current one.
    EXPECT_NE(0u, noise->Noise(10, 20, 30) + noise->Noise(11, 20, 30));
    for (std::int32_t bad : {0, 4, 7, 16, 20, -1}) {
        // Restoring type 2 on each pass makes the zero below the result of this bad type and not a
        // leftover from the previous one.
        ASSERT_HR(S_OK, noise->Initialize(1001, 2, 0));
        EXPECT_HR(E_INVALIDARG, noise->Initialize(1001, bad, 0)) << bad;
        EXPECT_EQ(0u, noise->Noise(10, 20, 30)) << bad;
    }
}

TEST(INoiseTurbulence, SumsTheSameTermWithTruncatedWeights)
{
    Ptr<INoise> noise = MakeNoise();
    ASSERT_HR(S_OK, noise->Initialize(4, 18, 0));
    ASSERT_HR(S_OK, noise->SetScale(4, 4, 4));
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(random() % 65536), y = static_cast<std::int32_t>(random() % 65536);
        const std::int32_t term = CentredTerm(noise->Noise(x, y, 7));
        ASSERT_HR(S_OK, noise->SetOctaves(1));
        EXPECT_EQ(term, noise->Turbulence(x, y, 7));
        ASSERT_HR(S_OK, noise->SetOctaves(2));
        // Both octaves use the same point, and the second is divided by 2 with truncation toward
        // zero: a term of -5 gives -5 + -2 = -7, where an arithmetic shift would give -8.
        EXPECT_EQ(term + term / 2, noise->Turbulence(x, y, 7));
        // A negative count is accepted with S_OK and sums no terms.
        ASSERT_HR(S_OK, noise->SetOctaves(-3));
        EXPECT_EQ(0, noise->Turbulence(x, y, 7));
    }
    // No type: every term is -0x3FFFFFFF / i, and four of them wrap past -2^31.
    Ptr<INoise> fresh = MakeNoise();
    ASSERT_HR(S_OK, fresh->SetOctaves(4));
    // Summed in 64 bits so the expected value itself cannot overflow: the total is -2236962130,
    // and keeping its low 32 bits gives 2058005166, hence the positive result checked last.
    const std::int64_t exact = -0x3FFFFFFFll - 0x3FFFFFFFll / 2 - 0x3FFFFFFFll / 3 - 0x3FFFFFFFll / 4;
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(exact)), fresh->Turbulence(1, 2, 3));
    EXPECT_GT(fresh->Turbulence(1, 2, 3), 0);
}

TEST(INoiseObjects, EachRequestGetsItsOwnTable)
{
    Ptr<IUnknown> texture = MakeTexture();
    Ptr<INoise> a = Query<INoise>(texture.get(), IID_INoise);
    Ptr<INoise> b = Query<INoise>(a.get(), IID_INoise);
    EXPECT_NE(a.get(), b.get());
    // One reference each for the texture, a and b. Asking a noise object for INoise creates
    // another object instead of returning itself.
    EXPECT_EQ(3, object::ObjectRefTotal());
    ASSERT_HR(S_OK, a->Initialize(1, 2, 0));
    ASSERT_HR(S_OK, b->Initialize(2, 2, 0));
    // A different seed and scale on b would both show in a's result if the two shared state; a
    // must still read seed 1 at shift 0.
    ASSERT_HR(S_OK, b->SetScale(3, 3, 3));
    EXPECT_EQ(PointNoise(FilledTable(1), 5, 6, 7, 0, 0, 0), a->Noise(5, 6, 7)) << "untouched by its sibling";
}

} // namespace
} // namespace zorvane::test
