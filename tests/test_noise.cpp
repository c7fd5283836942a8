// The lattice noise core and the row evaluation.
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "noise/lattice.h"
#include "noise/scanline.h"
#include "test_support.h"

namespace zorvane::noise {
namespace {

using test::FilledTable;

TEST(Generator, ReproducesTheRuntimeSequence)
{
    struct Case {
        std::uint32_t seed;
        std::uint32_t draws[5];
    };
    const Case cases[] = {{1, {41, 18467, 6334, 26500, 19169}}, {12345, {7584, 19164, 25795, 22125, 5828}}};
    for (const Case& c : cases) {
        // A fresh generator for each case, so the five draws are the first ones after seeding and
        // their order counts.
        RuntimeRandom random(c.seed);
        for (std::uint32_t expected : c.draws) EXPECT_EQ(expected, random.Next()) << "seed " << c.seed;
    }
}

TEST(ValueTableFill, SameSeedSameTableAndTheHalvedFormIsTheFullOneShifted)
{
    const ValueTable a = FilledTable(777);
    const ValueTable b = FilledTable(777);
    const ValueTable half = FilledTable(777, TableForm::Bits15);
    const ValueTable other = FilledTable(778);
    bool differs = false;
    for (int i = 0; i < kValueTableSize; ++i) {
        EXPECT_EQ(a.entry[i], b.entry[i]);
        EXPECT_LE(a.entry[i], 0xFFFFu);
        // Both forms must consume the same draws: a full entry of 0xFFFF has to appear as 0x7FFF
        // in the 15-bit table.
        EXPECT_EQ(a.entry[i] >> 1, half.entry[i]) << i;
        // Single entries of two seeds may coincide, so one difference anywhere in the table is
        // enough.
        differs |= a.entry[i] != other.entry[i];
    }
    EXPECT_TRUE(differs);
    // Entry 0 of seed 1: draws 41 and 18467.
    EXPECT_EQ((41u * 18467u) & 0xFFFFu, FilledTable(1).entry[0]);
}

TEST(FadeTableValues, FollowTheSCurveFormula)
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        // This is 65536 * (3t^2 - 2t^3) with t = i / 256, in integers. For i = 128 it gives 32768,
        // the midpoint; for i = 255 it gives 8388225 / 128 = 65533, so the fade never reaches full
        // weight.
        EXPECT_EQ((384 * i * i - i * i * i) / 128, FadeTable[i]);
        if (i > 0) {
            EXPECT_GT(FadeTable[i], FadeTable[i - 1]);
        }
    }
    EXPECT_EQ(65533u, FadeTable[255]);
}

TEST(Lattice, RepeatsEvery256CellsOnEachAxis)
{
    const ValueTable table = FilledTable(99);
    std::mt19937 random(1);
    for (int i = 0; i < 500; ++i) {
        const std::uint32_t x = random(), y = random(), z = random();
        const std::uint32_t v = LatticeValue(table, x, y, z);
        // The coordinates are unsigned, so adding 256 near the top of the range wraps and the
        // period still has to hold.
        EXPECT_EQ(v, LatticeValue(table, x + 256, y, z));
        EXPECT_EQ(v, LatticeValue(table, x, y + 256, z));
        EXPECT_EQ(v, LatticeValue(table, x, y, z + 256));
    }
    // Converted to unsigned, -1 has 255 in its low eight bits, so the cell left of 0 is cell 255.
    EXPECT_EQ(LatticeValue(table, 255, 3, 4), LatticeValue(table, static_cast<std::uint32_t>(-1), 3, 4));
    EXPECT_EQ(LatticeValue(table, 3, 255, 255), LatticeValue(table, 3, static_cast<std::uint32_t>(-1),
                                                             static_cast<std::uint32_t>(-1)));
}

TEST(Interpolation, FadeAndLinearEndpoints)
{
    std::mt19937 random(2);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t a = random() & 0xFFFF, b = random() & 0xFFFF, t = random() & 0xFFFF;
        // The two weights add up to 65535, not 65536, so equal ends give a * 65535 whatever t is.
        EXPECT_EQ(a * 65535u, FadeLerp(a, a, t));
        // Since a * 65535 = a * 65536 - a, taking the high half loses one for every nonzero a: 10
        // comes back as 9, while 0 stays 0.
        EXPECT_EQ(a == 0 ? 0u : a - 1, FadeLerp(a, a, t) >> 16);
        EXPECT_EQ(a * 65535u, FadeLerp(a, b, t & 0xFF)) << "t below 256 gives weight 0";
        // The fade index is the high byte of t. From 65280 on it is 255, which gives b the weight
        // 65533 and leaves 2 for a.
        EXPECT_EQ(2 * a + 65533u * b, FadeLerp(a, b, 65280 + (t & 0xFF)));
        EXPECT_EQ(a * 65535u, LinearLerp(a, b, 0));
        // The linear form uses t itself as the weight of b, so unlike the fade it reaches b
        // completely at 65535.
        EXPECT_EQ(b * 65535u, LinearLerp(a, b, 65535));
    }
}

TEST(PointNoiseValues, UnshiftedPointsAreTheLatticeValue)
{
    const ValueTable table = FilledTable(5);
    std::mt19937 random(3);
    for (int i = 0; i < 500; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(random() % 1000) - 500;
        const std::int32_t y = static_cast<std::int32_t>(random() % 1000) - 500;
        const std::int32_t z = static_cast<std::int32_t>(random() % 1000);
        const std::uint32_t v = LatticeValue(table, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                             static_cast<std::uint32_t>(z));
        // With shift 0 the fractions are zero, so the interpolation stays on one corner. The first
        // two rounds each lose one when the high half is taken, and the last keeps its full
        // product: v = 10 gives 8 * 65535 = 524280. Values below 2 end at 0.
        EXPECT_EQ((v >= 2 ? v - 2 : 0) * 65535u, PointNoise(table, x, y, z, 0, 0, 0));
    }
}

TEST(PointNoiseValues, PeriodAndShiftCountsModulo32)
{
    const ValueTable table = FilledTable(6);
    std::mt19937 random(4);
    for (int i = 0; i < 500; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(random()), y = static_cast<std::int32_t>(random()),
                           z = static_cast<std::int32_t>(random());
        const std::uint32_t s = random() % 16;
        const std::uint32_t n = PointNoise(table, x, y, z, s, s + 1, 3);
        EXPECT_EQ(n, PointNoise(table, x + 65536, y, z, s, s + 1, 3));
        EXPECT_EQ(n, PointNoise(table, x, y - 65536, z + 65536, s, s + 1, 3));
        // Shift counts act modulo 32, so adding 32 to each must change nothing.
        EXPECT_EQ(n, PointNoise(table, x, y, z, s + 32, s + 33, 35));
    }
    EXPECT_EQ(PointNoise(table, 7, 8, 9, 0, 1, 0), PointNoise(table, 7, 8, 9, 32, 33, 32));
}

TEST(PointNoiseValues, SmallShiftsCrossTheSignSeamSmoothlyLargeOnesJump)
{
    const ValueTable table = FilledTable(8);
    // Shift 4: 32767 and 32768 are neighbouring lattice positions, so the values are close.
    const std::int64_t closeBy = static_cast<std::int64_t>(PointNoise(table, 32767, 0, 0, 4, 0, 0)) -
                              static_cast<std::int64_t>(PointNoise(table, 32768, 0, 0, 4, 0, 0));
    // At shift 4 the lattice position of 32767 is cell 255 with fraction 0xF000, and 32768 lands
    // on cell 0, its neighbour after wrapping. The fade at index 240 is 64800 of 65535, so most of
    // the way is already covered and the remaining change stays within a sixteenth of the 32-bit
    // range.
    EXPECT_LT(std::llabs(closeBy), 1ll << 28);
    // Shift 12: 32768 reads as -32768, a distant cell equal to the one at 32768 - 65536.
    EXPECT_EQ(PointNoise(table, 32768, 0, 0, 12, 0, 0), PointNoise(table, -32768, 0, 0, 12, 0, 0));
    // At shift 12, 32767 falls in cell 7, but the sign bit carries 32768 to a cell whose low byte
    // is 0xF8 instead of 8.
    EXPECT_NE(LatticeCoordinate(32768, 12, ShiftKind::Arithmetic) >> 16,
              (LatticeCoordinate(32767, 12, ShiftKind::Arithmetic) >> 16) + 1);
}

TEST(OctaveSumValues, CountsAndTruncationTowardZero)
{
    const ValueTable table = FilledTable(9);
    // A zero or negative octave count is an empty sum, not an error.
    EXPECT_EQ(0, OctaveSum(table, 1, 2, 3, 4, 4, 4, 0));
    EXPECT_EQ(0, OctaveSum(table, 1, 2, 3, 4, 4, 4, -5));
    std::mt19937 random(5);
    int negativeOddSeen = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t x = static_cast<std::int32_t>(random() % 4000), y = static_cast<std::int32_t>(random() % 4000);
        const std::int32_t one = OctaveSum(table, x, y, 0, 2, 2, 2, 1);
        // One octave is sampled at the given shift plus one: 2 passed in means 3 in PointNoise.
        EXPECT_EQ(CentredTerm(PointNoise(table, x, y, 0, 3, 3, 3)), one);
        // n = 2: the coarse term at s + 2 with weight 1, the fine one at s + 1 halved toward zero.
        const std::int32_t fine = CentredTerm(PointNoise(table, x, y, 0, 3, 3, 3));
        const std::int32_t coarse = CentredTerm(PointNoise(table, x, y, 0, 4, 4, 4));
        std::int32_t halved = fine / 2;
        if (fine < 0 && (fine & 1)) {
            ++negativeOddSeen;
            // For fine = -3 the division gives -1 and so does (-3 + 1) >> 1, whereas a plain -3 >>
            // 1 would give -2.
            EXPECT_EQ((fine + 1) >> 1, halved) << "rounds toward zero, not down";
        }
        EXPECT_EQ(coarse + halved, OctaveSum(table, x, y, 0, 2, 2, 2, 2));
    }
    // Guards the test itself: without a negative odd term the two ways of rounding could not be
    // told apart.
    EXPECT_GT(negativeOddSeen, 0);
}

// t / k summed term by term over k = first, first + 32, ... up to last, wrapped to 32 bits.
std::int32_t TermByTermQuotients(std::int32_t t, std::int64_t first, std::int64_t last)
{
    // The magnitude is taken in 64 bits because INT_MIN has no positive counterpart in 32.
    const std::int64_t m = t < 0 ? -static_cast<std::int64_t>(t) : t;
    std::int64_t sum = 0;
    // Divisors above m give a quotient of 0, so the loop can stop at m. The sign is put back on
    // the finished sum, which matches division that truncates toward zero.
    for (std::int64_t k = first; k <= std::min(last, m); k += 32) sum += m / k;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t < 0 ? -sum : sum)));
}

// The same sum by runs of k with equal quotients (2 sqrt(m) runs at most): the reference for
// sums too long to add term by term in a test.
std::int32_t QuotientsByRuns(std::int32_t t, std::int64_t first, std::int64_t last)
{
    const std::int64_t m = t < 0 ? -static_cast<std::int64_t>(t) : t;
    last = std::min(last, m);
    std::int64_t sum = 0;
    // For m = 100, first = 1, last = 100: k = 1 adds 100, k = 33 adds 3, and k = 65 has quotient 1
    // up to 100, so 65 and 97 are added together as 2, giving 105. As k stays at or below m, q is
    // at least 1 and m / q is valid.
    for (std::int64_t k = first; k <= last;) {
        const std::int64_t q = m / k;
        const std::int64_t runEnd = std::min(last, m / q);
        const std::int64_t terms = (runEnd - k) / 32 + 1;
        sum += q * terms;
        k += terms * 32;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t < 0 ? -sum : sum)));
}

TEST(OctaveSumValues, QuotientSumsEqualTheTermByTermSum)
{
    // Magnitudes around the split of the two loops (squares and their neighbours), the
    // extremes of the centred terms and of int32, every first term of a shift, and ends below,
    // at and above the magnitude.
    std::vector<std::int32_t> ts = {0, 1, -1, 2, 31, 32, 33, 1023, 1024, 1025, -4095, 65535, 65536, -65537,
                                    999999, 0x3FFFFFFF, -0x3FFFFFFF, 0x40000000, INT_MAX, INT_MIN, -INT_MAX};
    std::mt19937 random(22);
    // The random right shift of 0 to 23 bits spreads the values over many magnitudes; unshifted
    // draws would nearly all be huge.
    for (int i = 0; i < 40; ++i) ts.push_back(static_cast<std::int32_t>(random()) >> (random() % 24));
    for (const std::int32_t t : ts) {
        const std::int64_t m = t < 0 ? -static_cast<std::int64_t>(t) : t;
        const std::int64_t r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(m)));
        const std::int64_t split = static_cast<std::int64_t>(std::sqrt(32.0 * static_cast<double>(m)));
        for (const std::int64_t first : {1, 2, 17, 31, 32}) {
            // Ends below first, such as 0 and first - 1, must give an empty sum.
            std::vector<std::int64_t> lasts = {0,         first - 1, first, 32,    64,    r - 1, r,     r + 1,
                                               split - 1, split,     split + 1, 31 * r, m - 1, m,     m + 1, INT_MAX};
            for (const std::int64_t last : lasts) {
                // Above 2^22 a direct sum may need more than 131072 divisions for each
                // combination, so the run-based reference takes over.
                const bool longSum = std::min(last, m) > (1 << 22);
                const std::int32_t expected =
                    longSum ? QuotientsByRuns(t, first, last) : TermByTermQuotients(t, first, last);
                ASSERT_EQ(expected, QuotientSumEvery32(t, first, last))
                    << "QuotientSumEvery32(" << t << ", " << first << ", " << last << ")";
            }
        }
    }
}

TEST(Shifts, CountsActModulo32AndTheTwoKindsDiffer)
{
    EXPECT_EQ(0x80000000u, Shl(1, 31));
    EXPECT_EQ(1u, Shl(1, 32));
    EXPECT_EQ(2u, Shl(1, 33));
    // A count of 33 acts as 1: the arithmetic shift keeps the sign and gives -1, while the logical
    // one below brings in a zero bit.
    EXPECT_EQ(-1, Asr(-2, 33));
    EXPECT_EQ(0x7FFFFFFFu, Lsr(0xFFFFFFFFu, 33));
    // u = 32768 with shift 9: the arithmetic form lands in cell 0xC0, the logical in 0x40.
    EXPECT_EQ(0xC0u, (LatticeCoordinate(32768, 9, ShiftKind::Arithmetic) >> 16) & 255);
    EXPECT_EQ(0x40u, (LatticeCoordinate(32768, 9, ShiftKind::Logical) >> 16) & 255);
    // The step is 65536 shifted right by the count: 17 leaves nothing, and 32 acts as 0 and leaves
    // it whole.
    EXPECT_EQ(0u, LatticeStep(17));
    EXPECT_EQ(65536u, LatticeStep(32));
}

// Single-value walk of one row, gathered.
std::vector<std::uint32_t> WalkRow(const ValueTable& table, const RowLattice& row, ColumnRange span)
{
    std::vector<std::uint32_t> values;
    std::int32_t expectedColumn = span.left;
    ScanlinePass(table, row, span, [&](std::int32_t j, std::uint32_t n) {
        // Columns must arrive one by one from span.left, which is what lets callers treat
        // values[i] as column left + i.
        EXPECT_EQ(expectedColumn++, j);
        values.push_back(n);
    });
    return values;
}

TEST(Scanline, SingleValuesEqualPointNoiseForShiftsUpTo16)
{
    const ValueTable table = FilledTable(11);
    std::mt19937 random(6);
    // Up to shift 16 the step 65536 >> sx is exact, at least 1, so repeated adding gives the same
    // position as shifting u + j directly.
    for (std::uint32_t sx = 0; sx <= 16; ++sx) {
        for (int trial = 0; trial < 6; ++trial) {
            // Spans stay inside 0..32767, on one side of the sign seam.
            const std::int32_t u = static_cast<std::int32_t>(random() % 30000);
            const std::int32_t v = static_cast<std::int32_t>(random() % 65536) - 32768;
            const std::int32_t w = static_cast<std::int32_t>(random() % 30000);
            const std::uint32_t sy = random() % 12, sz = random() % 12;
            const std::int32_t width = 1 + static_cast<std::int32_t>(random() % 700);
            const RowLattice row = MakeRowLattice(u, v, w, sx, sy, sz, ShiftKind::Arithmetic, ShiftKind::Arithmetic);
            // The span starts at 3 to show that the row's position belongs to the left column of
            // the span, not to column 0.
            const std::vector<std::uint32_t> values = WalkRow(table, row, {3, 3 + width});
            ASSERT_EQ(static_cast<std::size_t>(width), values.size());
            for (std::int32_t j = 0; j < width; ++j) {
                ASSERT_EQ(PointNoise(table, u + j, v, w, sx, sy, sz), values[j]) << "sx " << sx << " column " << j;
            }
        }
    }
}

TEST(Scanline, ShiftsAbove16GiveEveryColumnTheFirstValue)
{
    const ValueTable table = FilledTable(12);
    for (std::uint32_t sx = 17; sx <= 31; ++sx) {
        const RowLattice row = MakeRowLattice(1234, 55, 7, sx, 3, 2, ShiftKind::Arithmetic, ShiftKind::Logical);
        EXPECT_EQ(0u, row.step);
        const std::vector<std::uint32_t> values = WalkRow(table, row, {0, 50});
        // With a step of 0 the position never moves along the row.
        for (std::uint32_t n : values) EXPECT_EQ(values[0], n) << "sx " << sx;
    }
}

TEST(Scanline, AccumulationWithTwoOctavesAddsAFineHalfAndACoarseWhole)
{
    const ValueTable table = FilledTable(13);
    const std::int32_t u = 100, v = 200, w = 300;
    const std::uint32_t sx = 3, sy = 4, sz = 2;
    const RowLattice row = MakeRowLattice(u, v, w, sx, sy, sz, ShiftKind::Arithmetic, ShiftKind::Logical);
    std::vector<std::int32_t> acc(80, 0);
    ScanlineAccumulate(table, row, {10, 70}, 2, acc.data());
    for (std::int32_t j = 0; j < 80; ++j) {
        // The span is half open and acc is indexed by absolute column, so 10 is the first entry
        // written and 70 is not touched.
        if (j < 10 || j >= 70) {
            EXPECT_EQ(0, acc[j]) << "outside the span";
            continue;
        }
        // Here the fine term is halved by an arithmetic shift, which rounds down: -3 becomes -2,
        // where OctaveSum would give -1.
        const std::int32_t fine = Asr(CentredTerm(PointNoise(table, u + j - 10, v, w, sx, sy, sz)), 1);
        const std::int32_t coarse = CentredTerm(PointNoise(table, u + j - 10, v, w, sx + 1, sy + 1, sz + 1));
        EXPECT_EQ(fine + coarse, acc[j]) << j;
    }
}

TEST(Scanline, PassIndex32ShiftsByZero)
{
    const ValueTable table = FilledTable(14);
    // A negative row: after eight or more halvings the arithmetic halving of y shows in its cell.
    RowLattice row = MakeRowLattice(40, -50, 60, 1, 1, 1, ShiftKind::Arithmetic, ShiftKind::Logical);
    const ColumnRange span {0, 20};
    std::vector<std::int32_t> acc(20, 0);
    // A count of 33 makes the passes run from index 32 down to 0. The reference below starts from
    // the same row, so the call must leave the caller's row unhalved.
    ScanlineAccumulate(table, row, span, 33, acc.data());
    std::vector<std::int32_t> expected(20, 0);
    for (std::int32_t n = 32; n >= 0; --n) {
        const std::vector<std::uint32_t> values = WalkRow(table, row, span);
        // Shifting a 32-bit value by 32 is undefined in C++, so the wrapped count of 0 is written
        // out; pass 32 therefore enters at full weight, like pass 0.
        const std::uint32_t weightShift = n == 32 ? 0 : static_cast<std::uint32_t>(n);
        for (std::size_t j = 0; j < values.size(); ++j) {
            expected[j] = WrapAdd(expected[j], CentredTerm(values[j]) >> weightShift);
        }
        // Halving position and step together after each pass equals raising the shifts by one, so
        // the finest pass comes first and the coarsest last.
        row.x >>= 1;
        row.y >>= 1;
        row.z >>= 1;
        row.step >>= 1;
    }
    EXPECT_EQ(expected, acc);
}

TEST(Scanline, EmptySpanTouchesNothing)
{
    const ValueTable table = FilledTable(15);
    std::vector<std::int32_t> acc(8, 77);
    const RowLattice row = MakeRowLattice(0, 0, 0, 0, 0, 0, ShiftKind::Arithmetic, ShiftKind::Logical);
    // The empty span sits one past the end of acc, and the 77s would reveal a write to any of the
    // eight entries.
    ScanlineAccumulate(table, row, {8, 8}, 3, acc.data());
    EXPECT_EQ(std::vector<std::int32_t>(8, 77), acc);
    EXPECT_TRUE(WalkRow(table, row, {5, 5}).empty());
}

} // namespace
} // namespace zorvane::noise
