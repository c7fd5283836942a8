// The kernel table: the portable kernels fill exactly their span with the noise core's values,
// every instruction set compiled in gives the portable kernels' results bit for bit, the
// renderers evaluate through the table, and forcing it to portable changes no frame.
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "kernels/lanes.h"
#include "kernels/row_kernels.h"
#include "noise/scanline.h"
#include "render/row_evaluators.h"
#include "kernel_rows.h"
#include "mapped_surface.h"
#include "test_support.h"

namespace zorvane::kernels {
// The kernel-set tests' parameter by its name in test output.
void PrintTo(const KernelSet* set, std::ostream* os) { *os << set->name; }
} // namespace zorvane::kernels

namespace zorvane::test {
namespace {

using kernels::RowKernels;

// Restores the processor's selection at the end of a test that changed the table.
struct RestoreKernels {
    ~RestoreKernels() { kernels::SelectKernels(kernels::LoadFeatures); }
};

// Both forms of every choice the kernel tuning makes, whatever this processor's tuning is:
// hardware gathers with the permute windows at every step that allows them, and loads lane by
// lane with windows only for passes whose blocks cross a cell at least every other time.
const kernels::KernelTuning kTunings[] = {{true, 0}, {false, 32768}};

std::string TuningText(const kernels::KernelTuning& tuning)
{
    return std::string(tuning.hardwareGathers ? " (gathers, " : " (lane loads, ") +
           (tuning.windowSpan == 0 ? "windows)" : "windows from span " + std::to_string(tuning.windowSpan) + ")");
}

// Installs a tuning for its scope, then restores the one in use before.
class TuningScope {
public:
    explicit TuningScope(const kernels::KernelTuning& tuning) : previous_(kernels::ReplaceTuning(tuning)) {}
    ~TuningScope() { kernels::ReplaceTuning(previous_); }
    TuningScope(const TuningScope&) = delete;
    TuningScope& operator=(const TuningScope&) = delete;

private:
    kernels::KernelTuning previous_;
};

constexpr std::uint32_t kRowSentinel = 0xC0DEF00Du;

using Memory = KernelMemory;

// A sum row's start before a kernel adds to it: not zero, so that a kernel that overwrites shows.
std::int32_t StartSum(std::size_t at) { return static_cast<std::int32_t>(at) * 7919 - 300000; }

// The four kernels of `table` on one row, each into a row with room to spare on both sides,
// prefilled with a sentinel (the sums with a non-zero start, which they must add to). The
// memory is forgotten first unless the row continues the rows it was used for.
struct KernelRows {
    // Columns of room on each side of the span. A kernel is given the address of element 8, so its
    // column i is element i + 8 here: a row of 5 columns takes 21 elements, with the span in 8 to
    // 12. A store that runs up to eight 32-bit elements over either end still lands inside the
    // vector, where a comparison finds it.
    static constexpr std::int32_t kSpare = 8;
    // Runs the four kernels in a fixed order on one memory and keeps their rows whole, spare
    // columns included. `forget` is false only for rows that continue earlier ones, such as the
    // next row of a frame.
    KernelRows(const RowKernels& table, const noise::ValueTable& values, const RandomRow& row,
               kernels::RowMemory& memory, bool forget = true)
        : pass(row.count + 2 * kSpare, kRowSentinel), point(row.count + 2 * kSpare, kRowSentinel),
          sums(row.count + 2 * kSpare, 0), pointSums(row.count + 2 * kSpare, 0)
    {
        // The start depends on the element, spare columns included: the first column, element 8,
        // starts at 8 * 7919 - 300000 = -236648, and its neighbour 7919 higher. So a kernel that
        // adds into the wrong column is seen as well as one that overwrites. Both sum rows get the
        // same start, because the checks work it out again from StartSum.
        for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = pointSums[i] = StartSum(i);
        // Forgotten once, before the first kernel only. The three that follow find the memory as
        // the kernels before them left it, so a kernel must not take another kernel's leavings for
        // its own.
        if (forget) memory.Forget();
        table.scanlinePass(values, row.Lattice(), row.count, pass.data() + kSpare, memory);
        table.scanlineAccumulate(values, row.Lattice(), row.count, row.octaves, sums.data() + kSpare, memory);
        table.pointRow(values, row.Point(), row.count, point.data() + kSpare, memory);
        table.pointOctaves(values, row.Point(), row.count, row.octaves, pointSums.data() + kSpare, memory);
    }
    // Whole rows, with the spare columns still around the span: index them with column + kSpare.
    std::vector<std::uint32_t> pass, point;
    std::vector<std::int32_t> sums, pointSums;
};

// Checks the point kernels' rows of `out` against PointNoise and OctaveSum per column, and
// that nothing beside the span changed.
void ExpectPointRowsMatchThePointForm(const noise::ValueTable& values, const RandomRow& row, const KernelRows& out,
                                      const std::string& what)
{
    // Walks the spare columns too: for a count of 5, i runs from -8 to 12 and `at` from 0 to 20.
    // Outside the span the expected value is what the row was prefilled with.
    for (std::int32_t i = -KernelRows::kSpare; i < row.count + KernelRows::kSpare; ++i) {
        const std::size_t at = static_cast<std::size_t>(i + KernelRows::kSpare);
        const bool inside = i >= 0 && i < row.count;
        // Wrapped, because rows may run past INT_MAX, where a plain signed addition would be
        // undefined. It is worked out for the spare columns as well, but used only inside the
        // span.
        const std::int32_t x = noise::WrapAdd(row.x, i);
        const std::uint32_t point = inside ? noise::PointNoise(values, x, row.y, row.z, row.sx, row.sy, row.sz) : kRowSentinel;
        // A failed ASSERT returns from this function only, not from the test that called it, so
        // callers have to look at HasFatalFailure afterwards.
        ASSERT_EQ(point, out.point[at]) << what << " column " << i;
        // The kernel adds to what the row held, so the expected sum is this column's start plus
        // the octave sum, wrapped to 32 bits as the kernels' sums are.
        const std::int32_t sum =
            inside ? noise::WrapAdd(StartSum(at), noise::OctaveSum(values, x, row.y, row.z, row.sx, row.sy, row.sz, row.octaves))
                   : StartSum(at);
        ASSERT_EQ(sum, out.pointSums[at]) << what << " column " << i;
    }
}

TEST(Kernels, PortableKernelsFillExactlyTheirSpanWithTheNoiseCoresValues)
{
    // The standard fixes the sequence mt19937 gives for a seed, so the round number in a failure
    // message is enough to come back to the same input.
    std::mt19937 random(61);
    const RowKernels portable = kernels::PortableKernels();
    Memory memory;
    for (int round = 0; round < 3000; ++round) {
        const noise::ValueTable values = FilledTable(round % 7 + 1);
        const RandomRow row(random);
        const KernelRows out(portable, values, row, *memory);
        std::vector<std::uint32_t> pass(row.count);
        // The reference row comes straight from the noise core, column by column through the
        // callback. It has no spare columns, so here column i is simply element i.
        noise::ScanlinePass(values, row.Lattice(), {0, row.count}, [&](std::int32_t j, std::uint32_t v) { pass[j] = v; });
        std::vector<std::int32_t> sums(row.count);
        // The reference sums must start where KernelRows started its own. Those were counted from
        // the first spare element, hence the shift by kSpare; without it each column would differ
        // by 8 * 7919 although the kernel is right.
        for (std::int32_t i = 0; i < row.count; ++i) sums[i] = StartSum(static_cast<std::size_t>(i + KernelRows::kSpare));
        noise::ScanlineAccumulate(values, row.Lattice(), {0, row.count}, row.octaves, sums.data());
        for (std::int32_t i = -KernelRows::kSpare; i < row.count + KernelRows::kSpare; ++i) {
            const std::size_t at = static_cast<std::size_t>(i + KernelRows::kSpare);
            const bool inside = i >= 0 && i < row.count;
            // The choice also guards the index: pass[i] and sums[i] exist only for columns inside
            // the span, and i is negative in the left spare columns.
            ASSERT_EQ(inside ? pass[i] : kRowSentinel, out.pass[at]) << "round " << round << " column " << i;
            ASSERT_EQ(inside ? sums[i] : StartSum(at), out.sums[at]) << "round " << round << " column " << i;
        }
        ExpectPointRowsMatchThePointForm(values, row, out, "round " + std::to_string(round));
        // Stops at the first bad round. The ASSERTs inside the helper end only the helper, and the
        // loop would otherwise go on to report the rounds that follow.
        if (HasFatalFailure()) return;
    }
}

// Where (x << 16) crosses 2^31 the point form's lattice x jumps to a distant cell; the row
// kernels form it per column and follow. Rows straddling that seam (from either side of zero),
// at every x shift that reaches it, with octave counts that push the coarsest shift past 16.
TEST(Kernels, PointKernelsFollowThePointFormAcrossTheSixteenBitSeam)
{
    // A row by its first column and its length. In {32768 - 40, 80} the seam at 32768 is column
    // 40; {32767, 2} has one column on each side of it; 98301 with 6 columns meets it again at
    // 98304, whose low 16 bits are 32768 too. In the last case column 20 is INT_MAX and column 21
    // wraps to INT_MIN.
    struct Case {
        std::int32_t x;
        std::int32_t count;
    };
    // The last: columns whose x passes INT_MAX, where every sum of coordinates wraps.
    const Case cases[] = {{32768 - 40, 80}, {-32768 - 40, 80}, {32767, 2}, {65536 + 32768 - 3, 6}, {-100, 200},
                          {0x7FFFFFFF - 20, 48}};
    // The portable kernels, then every instruction set the build has and the processor offers.
    struct Table {
        const char* name;
        RowKernels kernels;
    };
    // The portable kernels are tested like the others, since the reference is the point form
    // itself (PointNoise and OctaveSum) and not a kernel.
    std::vector<Table> tables = {{"portable", kernels::PortableKernels()}};
    const KernelCandidates candidates = CandidateKernelSets();
    for (const kernels::KernelSet* set : candidates.usable) tables.push_back({set->name, kernels::KernelsOf(*set)});
    ReportSkippedSets(candidates);
    Memory memory;
    for (const Table& table : tables) {
        // Seeded again for each table, so all of them are put through the same rows and value
        // tables, and a failure of one set can be compared with the portable run.
        std::mt19937 random(63);
        for (const Case& c : cases) {
            for (std::uint32_t sx = 0; sx <= 20; ++sx) {
                for (std::int32_t octaves : {1, 3, 7, 64}) {
                    RandomRow row(random);
                    // Overrides what RandomRow drew. This has to come before KernelRows asks the
                    // row for its lattice and its point form, or the kernels and the reference
                    // would be given different rows.
                    row.x = c.x, row.count = c.count, row.sx = sx, row.octaves = octaves;
                    // The comma operator fixes the order of the two draws, so the same shifts (0
                    // to 11) go to the same axes with each compiler.
                    row.sy = random() % 12, row.sz = random() % 12;
                    const noise::ValueTable values = FilledTable(static_cast<std::int32_t>(sx) + 1);
                    // Leaves `forget` at its default: rows in this loop jump in x, y and z and are
                    // no continuation of one another.
                    const KernelRows out(table.kernels, values, row, *memory);
                    ExpectPointRowsMatchThePointForm(values, row, out,
                                                     std::string(table.name) + " x " + std::to_string(c.x) + " sx " +
                                                         std::to_string(sx) + " octaves " + std::to_string(octaves));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// The vector kernels divide the point octaves' terms by k (2..64) as a truncated product with
// ReciprocalAbove(k): that must be the integer quotient for every 32-bit term, which is where it
// is tightest (whole quotients, remainders of k - 1, the ends of the range) and at random.
TEST(Kernels, TheReciprocalProductIsTheTruncatedQuotient)
{
    std::mt19937 random(65);
    // Starts at 2, because dividing by 1 needs no product, and ends at the largest divisor the
    // kernels use.
    for (std::int32_t k = 2; k <= 64; ++k) {
        // An ordinary rounded reciprocal will not do. In double arithmetic 49 * (1.0 / 49) comes
        // out just below 1 and truncates to 0 instead of 1. A reciprocal a little too large has
        // the opposite danger: a term with remainder k - 1 might be lifted to the next whole
        // quotient. The terms below probe both sides.
        const double reciprocal = kernels::ReciprocalAbove(k);
        // Held in 64 bits, so that the products and sums formed below cannot overflow before they
        // are checked against the 32-bit range.
        std::vector<std::int64_t> terms = {0, 1, -1, k, -k, k - 1, 1 - k, INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
        // Quotients near zero and at both ends of the range. For k = 7, INT32_MAX / k is
        // 306783378, and with remainder 0 the term is 2147483646, one short of INT32_MAX.
        const std::int64_t quotients[] = {1, 7, INT32_MAX / k - 1, INT32_MAX / k, INT32_MIN / k, -7};
        const std::int64_t remainders[] = {0, k - 1, 1 - k};
        for (std::int64_t q : quotients) {
            for (std::int64_t r : remainders) terms.push_back(q * k + r);
        }
        for (int n = 0; n < 20000; ++n) terms.push_back(static_cast<std::int32_t>(random()));
        for (const std::int64_t wide : terms) {
            // Some combinations leave the range and are no 32-bit terms: with k = 7, 306783378 * 7
            // + 6 is 2147483652, beyond INT32_MAX. Casting them would test some other term than
            // the one meant.
            if (wide < INT32_MIN || wide > INT32_MAX) continue;
            const std::int32_t term = static_cast<std::int32_t>(wide);
            // Converting a double to an integer drops the fraction towards zero, which is also how
            // integer division rounds in C++: -7 / 2 and the cast of -3.5 are both -3. So one
            // product serves terms of either sign.
            const std::int32_t product = static_cast<std::int32_t>(static_cast<double>(term) * reciprocal);
            ASSERT_EQ(term / k, product) << term << " / " << k;
        }
    }
}

// Where a set divides by a magnitude's product (the point octaves' terms, -(2^30 - 1)..2^30),
// the high word of a m shifted by the divisor's shift must be floor(a / k) for every magnitude
// below 2^31 and k 2..64: tightest at whole quotients, remainders of k - 1 and the top of the
// range; the sign goes back on, so t / k truncates toward zero.
TEST(Kernels, TheMagnitudeProductIsTheTruncatedQuotient)
{
    std::mt19937 random(67);
    for (std::int32_t k = 2; k <= 64; ++k) {
        const kernels::MagnitudeDivisor divisor = kernels::MagnitudeDivisorOf(k);
        std::vector<std::int64_t> magnitudes = {0, 1, k - 1, k, k + 1, 1 << 30, (1 << 30) - 1, INT32_MAX, INT32_MAX - 1};
        const std::int64_t quotients[] = {1, 7, (1 << 30) / k, INT32_MAX / k - 1, INT32_MAX / k};
        for (std::int64_t q : quotients) {
            for (std::int64_t r : {std::int64_t {0}, std::int64_t {k - 1}, std::int64_t {-1}}) magnitudes.push_back(q * k + r);
        }
        for (int n = 0; n < 20000; ++n) magnitudes.push_back(static_cast<std::int64_t>(random() & 0x7FFFFFFFu));
        for (const std::int64_t wide : magnitudes) {
            if (wide < 0 || wide > INT32_MAX) continue;
            const std::uint64_t product = static_cast<std::uint64_t>(wide) * divisor.multiplier;
            const std::uint32_t quotient = static_cast<std::uint32_t>(product >> 32) >> divisor.shift;
            ASSERT_EQ(static_cast<std::uint32_t>(wide / k), quotient) << wide << " / " << k << " (multiplier "
                                                                       << divisor.multiplier << ", shift " << divisor.shift << ")";
            const std::int32_t negative = static_cast<std::int32_t>(-wide);
            ASSERT_EQ(negative / k, -static_cast<std::int32_t>(quotient)) << negative << " / " << k;
        }
    }
}

// The 8-bit index pixels of one row: through `table`'s fused kernel, or (without one) the scanline
// pass, single terms and index pixels of `table` one after the other, as a renderer runs them.
// The target has room on both sides, prefilled; source and target start at `align`.
std::vector<std::uint8_t> Index8Pixels(const RowKernels& table, const noise::ValueTable& values, const RandomRow& row,
                                       const std::vector<std::uint8_t>& source, std::int32_t align,
                                       std::int32_t offset, std::uint32_t shift, kernels::RowMemory& memory)
{
    // The source holds align + count + 8 bytes, so the target has 8 + align bytes before the span
    // and 16 after it. The fill value shows a store on either side of the row.
    std::vector<std::uint8_t> target(source.size() + 16, 0xA5);
    const std::uint8_t* from = source.data() + align;
    std::uint8_t* to = target.data() + 8 + align;
    // A null entry says that the table has no fused kernel, so it must be tested before the call.
    if (table.scanlineIndex8 != nullptr) {
        table.scanlineIndex8(values, row.Lattice(), row.count, {from, offset, shift, to}, memory);
    } else {
        std::vector<std::uint32_t> pass(static_cast<std::size_t>(row.count));
        table.scanlinePass(values, row.Lattice(), row.count, pass.data(), memory);
        // The terms overwrite the pass values in place. That is allowed, because an object may be
        // accessed through the signed or unsigned form of its own type, and singleTerms has to
        // work with its input and output in the same row.
        std::int32_t* terms = reinterpret_cast<std::int32_t*>(pass.data());
        table.singleTerms(pass.data(), row.count, shift, terms);
        table.index8Row(terms, from, offset, row.count, to);
    }
    // Returned whole, margins and all, so that the caller's comparison also covers the bytes
    // beside the span.
    return target;
}

// Every instruction set this build compiled in against the portable kernels, bit for bit: one
// test per family of kernels, instantiated per set and kernel tuning and named by them
// (KernelSets/AVX2_lane_loads/..., so that --gtest_filter picks a set); a set the processor lacks
// is skipped and named. Failures name the set with its tuning.
using SetAndTuning = std::tuple<const kernels::KernelSet*, int>;
class KernelSets : public testing::TestWithParam<SetAndTuning> {
protected:
    // The set's table is made only once the processor is known to run it: its installer is
    // compiled for the set's instructions too.
    void SetUp() override
    {
        if ((kernels::ProcessorFeatures() & set.features) != set.features) {
            GTEST_SKIP() << set.name << ": the processor lacks it";
        }
        candidate = kernels::KernelsOf(set);
        previousTuning = kernels::ReplaceTuning(tuning);
        tuned = true;
    }
    void TearDown() override
    {
        if (tuned) kernels::ReplaceTuning(previousTuning);
    }
    const kernels::KernelSet& entry = *std::get<0>(GetParam());
    const kernels::KernelTuning tuning = kTunings[std::get<1>(GetParam())];
    const std::string named = std::string(entry.name) + TuningText(tuning);
    const kernels::KernelSet set = {named.c_str(), entry.features, entry.install, entry.chosenAtLoad};
    kernels::KernelTuning previousTuning = tuning;
    bool tuned = false;
    const RowKernels portable = kernels::PortableKernels();
    RowKernels candidate = kernels::PortableKernels();
    Memory memory, portableMemory;
};

std::vector<const kernels::KernelSet*> CompiledSets()
{
    std::vector<const kernels::KernelSet*> sets;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (set.install != nullptr) sets.push_back(&set);
    }
    return sets;
}

// "AVX-512" with the first tuning -> "AVX_512_gathers", with the second "AVX_512_lane_loads".
std::string SetTestName(const testing::TestParamInfo<SetAndTuning>& info)
{
    std::string name = std::string(std::get<0>(info.param)->name) +
                       (kTunings[std::get<1>(info.param)].hardwareGathers ? "_gathers" : "_lane_loads");
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Compiled, KernelSets,
                         testing::Combine(testing::ValuesIn(CompiledSets()),
                                          testing::Range(0, static_cast<int>(std::size(kTunings)))),
                         SetTestName);
// A build without instruction-set kernels has no set to instantiate the tests with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelSets);

TEST_P(KernelSets, SingleRowsAndFramesMatch)
{
    std::mt19937 random(62);
    // Single rows, each with the memory forgotten.
    for (int round = 0; round < 5000; ++round) {
        const noise::ValueTable values = FilledTable(round % 5 + 1);
        const RandomRow row(random);
        const KernelRows expected(portable, values, row, *portableMemory);
        const KernelRows actual(candidate, values, row, *memory);
        ASSERT_TRUE(SameRow(expected.pass, actual.pass, KernelRows::kSpare)) << set.name << " scanline pass, round " << round << ", " << row.Describe();
        ASSERT_TRUE(SameRow(expected.sums, actual.sums, KernelRows::kSpare)) << set.name << " accumulation, round " << round << ", " << row.Describe();
        ASSERT_TRUE(SameRow(expected.point, actual.point, KernelRows::kSpare)) << set.name << " point row, round " << round << ", " << row.Describe();
        ASSERT_TRUE(SameRow(expected.pointSums, actual.pointSums, KernelRows::kSpare)) << set.name << " point octaves, round " << round << ", " << row.Describe();
    }
    // Frames: the rows of a frame one after the other with the memory kept, as a renderer
    // calls them (the same columns and z, y one row further each time, across y-cells),
    // then another frame (z changed) still without forgetting.
    for (int round = 0; round < 300; ++round) {
        const noise::ValueTable values = FilledTable(round % 5 + 1);
        RandomRow row(random);
        (*memory).Forget();
        const int rows = 1 + static_cast<int>(random() % 40);
        for (int frame = 0; frame < 2; ++frame, row.z = noise::WrapAdd(row.z, 1 + static_cast<std::int32_t>(random() % 3))) {
            for (int r = 0; r < rows; ++r) {
                RandomRow at = row;
                at.y = noise::WrapAdd(row.y, r);
                const KernelRows expected(portable, values, at, *portableMemory);
                const KernelRows actual(candidate, values, at, *memory, false);
                ASSERT_TRUE(SameRow(expected.pass, actual.pass, KernelRows::kSpare)) << set.name << " scanline pass, frame round " << round << " row " << r;
                ASSERT_TRUE(SameRow(expected.sums, actual.sums, KernelRows::kSpare)) << set.name << " accumulation, frame round " << round << " row " << r;
                ASSERT_TRUE(SameRow(expected.point, actual.point, KernelRows::kSpare)) << set.name << " point row, frame round " << round << " row " << r;
            }
        }
    }
}

TEST_P(KernelSets, ScanlinePassIntoIndex8PixelsMatches)
{
    std::mt19937 random(63);
    if (candidate.scanlineIndex8 == nullptr) GTEST_SKIP() << set.name << " has no fused 8-bit pass";
    // The scanline pass into 8-bit index pixels (the fused kernel where the set has one) against
    // the portable pass, terms and pixels: single rows with the memory forgotten and runs of a
    // frame's rows with it kept, every shift 0..40, offsets pushing the sums past both ends.
    for (int round = 0; round < 3000; ++round) {
        const noise::ValueTable values = FilledTable(round % 5 + 1);
        RandomRow row(random);
        if (round % 4 == 0) row.count = 1 + static_cast<std::int32_t>(random() % 300);
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        std::vector<std::uint8_t> source(static_cast<std::size_t>(align + row.count + 8));
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        const std::uint32_t shift = random() % 41;
        const std::int32_t offset = random() % 4 == 0 ? static_cast<std::int32_t>(random())
                                                      : static_cast<std::int32_t>(random() % 600) - 300;
        Memory fusedMemory;
        (*portableMemory).Forget();
        const int rows = round % 3 == 0 ? 1 + static_cast<int>(random() % 40) : 1;
        for (int r = 0; r < rows; ++r) {
            RandomRow at = row;
            at.y = noise::WrapAdd(row.y, r);
            ASSERT_TRUE(SameRow(Index8Pixels(portable, values, at, source, align, offset, shift, *portableMemory),
                                Index8Pixels(candidate, values, at, source, align, offset, shift, *fusedMemory),
                                8 + align))
                << set.name << " scanline pass into 8-bit pixels, round " << round << " row " << r << " count "
                << at.count << " shift " << shift;
        }
    }
}

TEST_P(KernelSets, AccumulationIntoIndex8PixelsMatches)
{
    std::mt19937 random(64);
    if (candidate.accumulateIndex8 == nullptr && candidate.packedIncrementalIndex8 == nullptr) {
        GTEST_SKIP() << set.name << " has neither fused form";
    }
    // The octave accumulation and the packed incremental passes straight into 8-bit index
    // pixels, against the passes, the final shift and the pixels one after the other: the
    // pixels and the sums left behind (at zero), single rows and runs of a frame's rows, final
    // shifts -3..40, sums starting at zero as a renderer's do.
    for (int round = 0; round < 2000; ++round) {
        const bool packed = round % 2 != 0;
        noise::ValueTable values = FilledTable(round % 5 + 1, packed ? noise::TableForm::Bits15 : noise::TableForm::Bits16);
        if (packed && round % 8 == 7) {
            for (std::uint32_t& entry : values.entry) entry = static_cast<std::uint32_t>(random());
        }
        RandomRow row(random);
        if (round % 4 < 2) row.count = 1 + static_cast<std::int32_t>(random() % 300);
        if (round % 16 == 0) row.octaves = 65 + static_cast<std::int32_t>(random() % 40); // past the direct limit
        if (round % 4 == 1) row.octaves = 1; // the single pass, which the packed kernels shift once
        const noise::PackedPasses passes {row.octaves, static_cast<std::uint32_t>(random() % 2),
                                          random() % 2 ? noise::YMode::Signed : noise::YMode::Unsigned};
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        std::vector<std::uint8_t> source(static_cast<std::size_t>(align + row.count + 8));
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        const std::int32_t finalShift = static_cast<std::int32_t>(random() % 44) - 3;
        const std::int32_t offset = static_cast<std::int32_t>(random() % 600) - 300;
        KernelMemory fusedMemory, stepMemory;
        const int rows = round % 3 == 0 ? 1 + static_cast<int>(random() % 20) : 1;
        std::vector<std::int32_t> stepSums(static_cast<std::size_t>(row.count), 0), fusedSums = stepSums;
        for (int r = 0; r < rows; ++r) {
            const std::int32_t y = noise::WrapAdd(row.y, r);
            const noise::RowLattice lattice = packed ? noise::MakePackedRowLattice(row.x, y, row.z, row.sx, row.sy, row.sz, passes.yMode)
                                                     : noise::MakeRowLattice(row.x, y, row.z, row.sx, row.sy, row.sz, row.xKind, row.zKind);
            std::vector<std::uint8_t> expected(source.size() + 16, 0xA5), actual = expected;
            const kernels::Index8Sums pixels {source.data() + align, offset, finalShift, actual.data() + 8 + align};
            // The steps, as a renderer runs them without a fused kernel.
            std::vector<std::int32_t> terms(static_cast<std::size_t>(row.count));
            if (packed) {
                portable.packedIncremental(values, lattice, passes, row.count, stepSums.data(), *stepMemory);
            } else {
                portable.scanlineAccumulate(values, lattice, row.count, row.octaves, stepSums.data(), *stepMemory);
            }
            for (std::int32_t i = 0; i < row.count; ++i) {
                const std::int32_t sum = stepSums[static_cast<std::size_t>(i)];
                terms[static_cast<std::size_t>(i)] =
                    finalShift >= 0 ? noise::Asr(sum, static_cast<std::uint32_t>(finalShift))
                                    : static_cast<std::int32_t>(noise::Shl(static_cast<std::uint32_t>(sum), static_cast<std::uint32_t>(-finalShift)));
                stepSums[static_cast<std::size_t>(i)] = 0;
            }
            portable.index8Row(terms.data(), source.data() + align, offset, row.count, expected.data() + 8 + align);
            if (packed && candidate.packedIncrementalIndex8 != nullptr) {
                candidate.packedIncrementalIndex8(values, lattice, passes, row.count, fusedSums.data(), pixels, *fusedMemory);
                candidate.clearPackedState();
            } else if (!packed && candidate.accumulateIndex8 != nullptr) {
                candidate.accumulateIndex8(values, lattice, row.count, row.octaves, fusedSums.data(), pixels, *fusedMemory);
            } else {
                break;
            }
            const std::string what = std::string(set.name) + (packed ? " packed passes" : " accumulation") +
                                     " into 8-bit pixels, round " + std::to_string(round) + " row " + std::to_string(r) +
                                     " final shift " + std::to_string(finalShift) + ", " + row.Describe();
            ASSERT_TRUE(SameRow(expected, actual, 8 + align)) << what;
            ASSERT_TRUE(SameRow(stepSums, fusedSums)) << what << " (the sums left behind)";
        }
    }
}

TEST_P(KernelSets, OneOctaveAccumulationIntoIndex8PixelsMatches)
{
    if (candidate.accumulateIndex8 == nullptr) GTEST_SKIP() << set.name << " has no fused accumulation";
    // The accumulation of a single octave takes a pass of its own into the pixels: its pixels
    // against the portable accumulation, the final shift and the pixels one after the other, for
    // every final shift -3..40 (the amplitude shifts 0..32 among them, left shifts below 0),
    // offsets to both ends and offsets that leave the row's middle unclamped, with and without a
    // period, widths ending inside a block and inside a group of four blocks at every lane count,
    // steps from one cell per column to a few cells per row, runs of a frame's rows with the
    // memory kept across y-cells. The sums must stay at zero.
    struct Case {
        std::uint32_t sx, sy;
        noise::LatticePeriod period;
    };
    const Case cases[] = {
        {0, 0, {}}, {4, 4, {}}, {3, 5, {64, 64, 32}}, {8, 2, {}}, {1, 7, {256, 16, 8}}, {16, 16, {}}, {4, 4, {16, 16, 2}},
    };
    const std::int32_t counts[] = {1, 3, 7, 15, 17, 33, 63, 65, 95, 129, 200, 256, 257, 319, 400};
    const std::int32_t offsets[] = {0, -300, -1, 5, 131, 300, INT32_MIN, INT32_MAX};
    std::mt19937 random(66);
    for (std::int32_t finalShift = -3; finalShift <= 40; ++finalShift) {
        for (const Case& c : cases) {
            const noise::ValueTable values = FilledTable(finalShift & 3 ? 2 : 5);
            const std::int32_t count = counts[random() % std::size(counts)];
            // Or an offset that brings each row's middle column to the middle of the pixel range,
            // so that with the small shifts too some columns escape the clamp.
            const bool centred = random() % 3 == 0;
            const std::int32_t drawn = offsets[random() % std::size(offsets)];
            const std::int32_t x = static_cast<std::int32_t>(random()), y = static_cast<std::int32_t>(random() % 4000) - 2000;
            const std::int32_t z = static_cast<std::int32_t>(random());
            const std::uint32_t sz = random() % 9;
            const std::int32_t align = static_cast<std::int32_t>(random() % 32);
            std::vector<std::uint8_t> source(static_cast<std::size_t>(align + count + 8));
            for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
            KernelMemory fusedMemory, stepMemory;
            std::vector<std::int32_t> stepSums(static_cast<std::size_t>(count), 0), fusedSums = stepSums;
            for (std::int32_t r = 0; r < 40; ++r) {
                const noise::RowLattice lattice =
                    noise::MakeRowLattice(x, noise::WrapAdd(y, r), z, c.sx, c.sy, sz, noise::ShiftKind::Arithmetic,
                                          noise::ShiftKind::Logical, c.period);
                std::vector<std::uint8_t> expected(source.size() + 16, 0xA5), actual = expected;
                portable.scanlineAccumulate(values, lattice, count, 1, stepSums.data(), *stepMemory);
                std::vector<std::int32_t> terms(static_cast<std::size_t>(count));
                for (std::size_t i = 0; i < terms.size(); ++i) {
                    terms[i] = render::FinalShift(stepSums[i], finalShift);
                    stepSums[i] = 0;
                }
                const std::size_t middle = static_cast<std::size_t>(count / 2);
                const std::int32_t offset =
                    centred ? noise::WrapAdd(128 - source[static_cast<std::size_t>(align) + middle], -terms[middle]) : drawn;
                portable.index8Row(terms.data(), source.data() + align, offset, count, expected.data() + 8 + align);
                candidate.accumulateIndex8(values, lattice, count, 1, fusedSums.data(),
                                           {source.data() + align, offset, finalShift, actual.data() + 8 + align},
                                           *fusedMemory);
                const std::string what = std::string(set.name) + " accumulateIndex8, one octave, final shift " +
                                         std::to_string(finalShift) + ", offset " + std::to_string(offset) + ", shifts " +
                                         std::to_string(c.sx) + "/" + std::to_string(c.sy) + "/" + std::to_string(sz) +
                                         ", period x " + std::to_string(c.period.x) + ", count " + std::to_string(count) +
                                         ", row " + std::to_string(r);
                ASSERT_TRUE(SameRow(expected, actual, 8 + align)) << what;
                ASSERT_TRUE(SameRow(stepSums, fusedSums)) << what << " (the sums left behind)";
            }
        }
    }
}

TEST_P(KernelSets, NarrowRowsIntoIndex8PixelsMatchAtTheEdgesOfTheirCells)
{
    if (candidate.scanlineIndex8 == nullptr && candidate.accumulateIndex8 == nullptr &&
        candidate.packedIncrementalIndex8 == nullptr) {
        GTEST_SKIP() << set.name << " has no fused 8-bit kernel";
    }
    // Rows of a few dozen cells at most, where a wide set may keep the row's column values in
    // registers: rows of exactly one and two blocks of cells and one cell more, rows ending at
    // cell 255 and wrapping past it by one cell, steps with and without windows, widths ending
    // in a group, a block and between them. Every row of a frame's run of rows across y-cells,
    // the memory kept; the scanline pass into pixels, the one-octave accumulation (its raised
    // form, a left and a large right shift) and the single packed pass into pixels (total
    // shifts below and above 16, its lowered and plain forms) against the portable kernels.
    const std::uint32_t steps[] = {2048, 3000, 4096, 8192, 16000};
    const std::int32_t counts[] = {16, 64, 65, 100, 127, 128, 200, 255, 256, 272, 300, 320, 400, 512, 528};
    const std::int32_t packedShifts[] = {0, 7, 14, 15, 16, 21};
    const noise::ValueTable packedValues = FilledTable(4, noise::TableForm::Bits15);
    const std::uint32_t fractions[] = {0, 0x8000, 0xFFFF};
    const std::uint32_t firstCells[] = {0, 200, 223, 224, 225, 239, 240, 250, 255};
    const std::int32_t finalShifts[] = {-2, 5, 30, 31};
    const noise::ValueTable values = FilledTable(4);
    std::mt19937 random(71);
    for (const std::uint32_t step : steps) {
        for (const std::int32_t count : counts) {
            for (const std::uint32_t fraction : fractions) {
                for (const std::uint32_t cell : firstCells) {
                    const std::int32_t finalShift = finalShifts[random() % std::size(finalShifts)];
                    std::vector<std::uint8_t> source(static_cast<std::size_t>(count + 8));
                    for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
                    const std::int32_t offset = static_cast<std::int32_t>(random() % 400) - 200;
                    const std::uint32_t shift = 12 + random() % 8;
                    const std::int32_t packedShift = packedShifts[random() % std::size(packedShifts)];
                    const noise::PackedPasses passes {1, static_cast<std::uint32_t>(random() % 2), noise::YMode::Unsigned};
                    KernelMemory fusedMemory, stepMemory, packedMemory, packedStepMemory;
                    std::vector<std::int32_t> stepSums(static_cast<std::size_t>(count), 0), fusedSums = stepSums;
                    std::vector<std::int32_t> packedSums = stepSums, packedStepSums = stepSums;
                    for (std::int32_t r = 0; r < 6; ++r) {
                        const noise::RowLattice lattice {(cell << 16) | fraction, step, 0x2F000 + r * 0x5000, 0x1234567u, {}};
                        const std::string what = std::string(set.name) + ", step " + std::to_string(step) + ", count " +
                                                 std::to_string(count) + ", first cell " + std::to_string(cell) +
                                                 ", fraction " + std::to_string(fraction) + ", row " + std::to_string(r);
                        if (candidate.scanlineIndex8 != nullptr) {
                            // The portable steps: the pass, its terms, the pixels.
                            std::vector<std::uint8_t> expected(source.size() + 16, 0xA5), actual = expected;
                            std::vector<std::uint32_t> pass(static_cast<std::size_t>(count));
                            portable.scanlinePass(values, lattice, count, pass.data(), *stepMemory);
                            std::int32_t* terms = reinterpret_cast<std::int32_t*>(pass.data());
                            portable.singleTerms(pass.data(), count, shift, terms);
                            portable.index8Row(terms, source.data(), offset, count, expected.data() + 8);
                            candidate.scanlineIndex8(values, lattice, count, {source.data(), offset, shift, actual.data() + 8},
                                                     *fusedMemory);
                            ASSERT_TRUE(SameRow(expected, actual, 8)) << what << ": scanlineIndex8, shift " << shift;
                        }
                        if (candidate.accumulateIndex8 != nullptr) {
                            std::vector<std::uint8_t> expected(source.size() + 16, 0xA5), actual = expected;
                            portable.scanlineAccumulate(values, lattice, count, 1, stepSums.data(), *stepMemory);
                            std::vector<std::int32_t> terms(static_cast<std::size_t>(count));
                            for (std::size_t i = 0; i < terms.size(); ++i) {
                                terms[i] = render::FinalShift(stepSums[i], finalShift);
                                stepSums[i] = 0;
                            }
                            portable.index8Row(terms.data(), source.data(), offset, count, expected.data() + 8);
                            candidate.accumulateIndex8(values, lattice, count, 1, fusedSums.data(),
                                                       {source.data(), offset, finalShift, actual.data() + 8}, *fusedMemory);
                            ASSERT_TRUE(SameRow(expected, actual, 8))
                                << what << ": accumulateIndex8, one octave, final shift " << finalShift;
                            ASSERT_TRUE(SameRow(stepSums, fusedSums)) << what << " (the sums left behind)";
                        }
                        if (candidate.packedIncrementalIndex8 != nullptr) {
                            std::vector<std::uint8_t> expected(source.size() + 16, 0xA5), actual = expected;
                            portable.packedIncremental(packedValues, lattice, passes, count, packedStepSums.data(),
                                                       *packedStepMemory);
                            std::vector<std::int32_t> terms(static_cast<std::size_t>(count));
                            for (std::size_t i = 0; i < terms.size(); ++i) {
                                terms[i] = noise::Asr(packedStepSums[i], static_cast<std::uint32_t>(packedShift));
                                packedStepSums[i] = 0;
                            }
                            portable.index8Row(terms.data(), source.data(), offset, count, expected.data() + 8);
                            candidate.packedIncrementalIndex8(packedValues, lattice, passes, count, packedSums.data(),
                                                              {source.data(), offset, packedShift, actual.data() + 8},
                                                              *packedMemory);
                            candidate.clearPackedState();
                            ASSERT_TRUE(SameRow(expected, actual, 8))
                                << what << ": packedIncrementalIndex8, one pass, pass shift " << passes.passShiftExtra
                                << ", final shift " << packedShift;
                            ASSERT_TRUE(SameRow(packedStepSums, packedSums)) << what << " (the packed sums left behind)";
                        }
                    }
                }
            }
        }
    }
}

TEST_P(KernelSets, PackedRowsOfOnePassAndOfMoreShareOneMemory)
{
    if (candidate.packedIncrementalIndex8 == nullptr) GTEST_SKIP() << set.name << " has no fused packed pixels";
    // The single packed pass into 8-bit pixels keeps more per frame than a pass's weights (the
    // places of its windows); rows of other pass counts in between, on the same memory and the
    // same columns, must neither read what it kept nor leave it stale. Total shifts below and
    // above 16 (the two forms of the single pass), steps that take windows and steps that do
    // not, whole groups and a ragged end.
    struct Case {
        std::vector<std::int32_t> octaves;
        std::uint32_t sx;
        std::int32_t count;
        std::int32_t finalShift;
    };
    const Case cases[] = {
        {{1, 2, 1}, 6, 256, 20}, {{1, 4, 1, 1}, 4, 256, 3},   {{3, 1, 3, 1}, 9, 200, 18},
        {{1, 8, 1}, 7, 131, 9},  {{2, 1, 1, 2}, 12, 64, 24}, {{1, 1, 5, 1}, 2, 257, 15},
    };
    std::mt19937 random(91);
    const noise::ValueTable values = FilledTable(3, noise::TableForm::Bits15);
    for (const Case& c : cases) {
        KernelMemory fusedMemory, stepMemory;
        RandomRow row(random);
        row.sx = c.sx;
        row.count = c.count;
        std::vector<std::uint8_t> source(static_cast<std::size_t>(c.count));
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        std::vector<std::int32_t> fusedSums(static_cast<std::size_t>(c.count), 0), stepSums = fusedSums;
        for (std::size_t r = 0; r < c.octaves.size(); ++r) {
            const noise::PackedPasses passes {c.octaves[r], 1, noise::YMode::Unsigned};
            const noise::RowLattice lattice = noise::MakePackedRowLattice(
                row.x, noise::WrapAdd(row.y, static_cast<std::int32_t>(r)), row.z, row.sx, row.sy, row.sz, passes.yMode);
            std::vector<std::uint8_t> expected(source.size(), 0xA5), actual = expected;
            // The steps, as a renderer runs them without a fused kernel.
            portable.packedIncremental(values, lattice, passes, c.count, stepSums.data(), *stepMemory);
            std::vector<std::int32_t> terms(static_cast<std::size_t>(c.count));
            for (std::size_t i = 0; i < terms.size(); ++i) {
                terms[i] = noise::Asr(stepSums[i], static_cast<std::uint32_t>(c.finalShift));
                stepSums[i] = 0;
            }
            portable.index8Row(terms.data(), source.data(), 7, c.count, expected.data());
            candidate.packedIncrementalIndex8(values, lattice, passes, c.count, fusedSums.data(),
                                              {source.data(), 7, c.finalShift, actual.data()}, *fusedMemory);
            candidate.clearPackedState();
            ASSERT_TRUE(SameRow(expected, actual)) << set.name << " packed passes into 8-bit pixels, row " << r << " of "
                                                   << c.octaves[r] << " octaves after others, x shift " << c.sx
                                                   << " count " << c.count << " final shift " << c.finalShift;
            ASSERT_TRUE(SameRow(stepSums, fusedSums)) << set.name << " packed passes into 8-bit pixels, row " << r
                                                      << " (the sums left behind)";
        }
    }
}

TEST_P(KernelSets, PackedPassesMatch)
{
    std::mt19937 random(65);
    // The packed kernels, both forms, both y modes, pass shifts 0 and 1 more, on single rows
    // and on frame-like runs of rows with the memory kept; tables of 15-bit entries and of
    // any 32-bit words (every pack saturates somewhere).
    for (int round = 0; round < 3000; ++round) {
        noise::ValueTable values = FilledTable(round % 5 + 1, noise::TableForm::Bits15);
        if (round % 4 == 3) {
            for (std::uint32_t& entry : values.entry) entry = static_cast<std::uint32_t>(random());
        }
        RandomRow row(random);
        const noise::PackedPasses passes {row.octaves, static_cast<std::uint32_t>(random() % 2), random() % 2 ? noise::YMode::Signed
                                                                                : noise::YMode::Unsigned};
        const bool direct = random() % 2 != 0;
        (*memory).Forget();
        const int rows = round % 3 == 0 ? 1 + static_cast<int>(random() % 20) : 1;
        for (int r = 0; r < rows; ++r) {
            const noise::RowLattice lattice = noise::MakePackedRowLattice(
                row.x, noise::WrapAdd(row.y, r), row.z, row.sx, row.sy, row.sz, passes.yMode);
            std::vector<std::int32_t> expected(row.count + 16), actual(row.count + 16);
            for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = actual[i] = StartSum(i);
            (direct ? portable.packedDirect : portable.packedIncremental)(values, lattice, passes, row.count,
                                                                          expected.data() + 8, *portableMemory);
            (direct ? candidate.packedDirect : candidate.packedIncremental)(values, lattice, passes, row.count,
                                                                            actual.data() + 8, *memory);
            candidate.clearPackedState();
            ASSERT_TRUE(SameRow(expected, actual, 8)) << set.name << (direct ? " packed direct" : " packed incremental")
                                        << ", round " << round << " row " << r;
        }
    }
}

TEST_P(KernelSets, PackedPassesIntoTermsMatch)
{
    std::mt19937 random(71);
    if (candidate.packedIncrementalTerms == nullptr || candidate.packedDirectTerms == nullptr) {
        GTEST_SKIP() << set.name << " has no fused packed terms";
    }
    // The packed passes with their final shift straight into terms (both forms, both y modes,
    // pass shifts 0 and 1 more, final shifts -3..40), against the portable passes and the final
    // shift of the sums one after the other: the terms (nothing written beside the span) and the
    // sums left behind at zero, on single rows and on runs of a frame's rows with the memory
    // kept. Rows long enough for whole groups of the widest blocks, rows too long for the frame
    // columns, one octave, the frame columns' pass count and past it, and octave counts past
    // the direct limit.
    constexpr std::int32_t kSpare = 8;
    constexpr std::int32_t kTermSentinel = 0x5EA7C0DE;
    for (int round = 0; round < 3000; ++round) {
        noise::ValueTable values = FilledTable(round % 5 + 1, noise::TableForm::Bits15);
        if (round % 8 == 7) {
            for (std::uint32_t& entry : values.entry) entry = static_cast<std::uint32_t>(random());
        }
        RandomRow row(random);
        switch (round % 6) {
        case 0: row.count = 1 + static_cast<std::int32_t>(random() % 300); break;
        case 1: row.octaves = 1; break;
        case 2: row.octaves = 1 + static_cast<std::int32_t>(random() % 9); break;
        case 3: row.count = static_cast<std::int32_t>(KernelMemory::kColumns) + 1 + static_cast<std::int32_t>(random() % 80); break;
        default: break;
        }
        if (round % 32 == 5) row.octaves = 65 + static_cast<std::int32_t>(random() % 40);
        const noise::PackedPasses passes {row.octaves, static_cast<std::uint32_t>(random() % 2),
                                          random() % 2 ? noise::YMode::Signed : noise::YMode::Unsigned};
        const bool direct = random() % 2 != 0;
        const std::int32_t finalShift = static_cast<std::int32_t>(random() % 44) - 3;
        KernelMemory fusedMemory, stepMemory;
        const int rows = round % 3 == 0 ? 1 + static_cast<int>(random() % 20) : 1;
        std::vector<std::int32_t> stepSums(static_cast<std::size_t>(row.count), 0), fusedSums = stepSums;
        for (int r = 0; r < rows; ++r) {
            const noise::RowLattice lattice = noise::MakePackedRowLattice(
                row.x, noise::WrapAdd(row.y, r), row.z, row.sx, row.sy, row.sz, passes.yMode);
            std::vector<std::int32_t> expected(static_cast<std::size_t>(row.count + 2 * kSpare), kTermSentinel),
                actual = expected;
            (direct ? portable.packedDirect : portable.packedIncremental)(values, lattice, passes, row.count,
                                                                          stepSums.data(), *stepMemory);
            for (std::int32_t i = 0; i < row.count; ++i) {
                std::int32_t& sum = stepSums[static_cast<std::size_t>(i)];
                expected[static_cast<std::size_t>(i + kSpare)] =
                    finalShift >= 0 ? noise::Asr(sum, static_cast<std::uint32_t>(finalShift))
                                    : static_cast<std::int32_t>(noise::Shl(static_cast<std::uint32_t>(sum), static_cast<std::uint32_t>(-finalShift)));
                sum = 0;
            }
            (direct ? candidate.packedDirectTerms : candidate.packedIncrementalTerms)(
                values, lattice, passes, row.count, fusedSums.data(), {finalShift, actual.data() + kSpare}, *fusedMemory);
            candidate.clearPackedState();
            const std::string what = std::string(set.name) + (direct ? " packed direct" : " packed incremental") +
                                     " passes into terms, round " + std::to_string(round) + " row " + std::to_string(r) +
                                     " final shift " + std::to_string(finalShift) + " pass shift extra " +
                                     std::to_string(passes.passShiftExtra) + ", " + row.Describe();
            ASSERT_TRUE(SameRow(expected, actual, kSpare)) << what;
            ASSERT_TRUE(SameRow(stepSums, fusedSums)) << what << " (the sums left behind)";
        }
    }
}

TEST_P(KernelSets, TermsAndIndex8PixelsMatch)
{
    std::mt19937 random(66);
    // The term and pixel kernels: random values, sums, sources and offsets (the sums reaching
    // past both ends of 0..255 and wrapping), every shift 0..40, every start alignment.
    for (int round = 0; round < 4000; ++round) {
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 70);
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        const std::uint32_t shift = random() % 41;
        const std::int32_t offset = random() % 3 == 0 ? static_cast<std::int32_t>(random())
                                                      : static_cast<std::int32_t>(random() % 600) - 300;
        const std::size_t size = static_cast<std::size_t>(align + count + 8);
        std::vector<std::uint32_t> values(size);
        std::vector<std::int32_t> sums(size), terms(size);
        std::vector<std::uint8_t> source(size);
        for (std::size_t i = 0; i < size; ++i) {
            values[i] = static_cast<std::uint32_t>(random());
            sums[i] = static_cast<std::int32_t>(random());
            terms[i] = random() % 2 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 700) - 350;
            source[i] = static_cast<std::uint8_t>(random());
        }
        auto run = [&](const RowKernels& table) {
            std::vector<std::uint32_t> inPlace = values;
            std::vector<std::int32_t> single(size, 0x5A5A5A5A), taken(size, 0x5A5A5A5A), left = sums;
            std::vector<std::uint8_t> pixels(size, 0xA5);
            table.singleTerms(values.data() + align, count, shift, single.data() + align);
            table.singleTerms(inPlace.data() + align, count, shift, reinterpret_cast<std::int32_t*>(inPlace.data()) + align);
            table.takeSums(left.data() + align, count, shift, taken.data() + align);
            table.index8Row(terms.data() + align, source.data() + align, offset, count, pixels.data() + align);
            return std::make_tuple(single, inPlace, taken, left, pixels);
        };
        const auto expected = run(portable);
        const auto actual = run(candidate);
        const std::string at = ", round " + std::to_string(round) + " count " + std::to_string(count) + " shift " +
                               std::to_string(shift) + " offset " + std::to_string(offset);
        ASSERT_TRUE(SameRow(std::get<0>(expected), std::get<0>(actual), align)) << set.name << " single terms" << at;
        ASSERT_TRUE(SameRow(std::get<1>(expected), std::get<1>(actual), align)) << set.name << " single terms in place" << at;
        ASSERT_TRUE(SameRow(std::get<2>(expected), std::get<2>(actual), align)) << set.name << " taken sums" << at;
        ASSERT_TRUE(SameRow(std::get<3>(expected), std::get<3>(actual), align)) << set.name << " sums left after taking" << at;
        ASSERT_TRUE(SameRow(std::get<4>(expected), std::get<4>(actual), align)) << set.name << " 8-bit index pixels" << at;
    }
}

TEST_P(KernelSets, Composed32PixelsMatch)
{
    std::mt19937 random(67);
    // The 32-bit composition: with and without a source (table entries or greys), with and
    // without a key row (about half its pixels matching), any alpha, any byte alignment.
    int keyPixelsMatching = 0, keyPixelsMissing = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 70);
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        const std::size_t size = static_cast<std::size_t>(align + count + 8);
        std::vector<std::int32_t> terms(size);
        // The key row starts one byte past a word, as a host's may; its pixels are laid out from there.
        std::vector<std::uint8_t> source(size), table(1024), key(4 * size + 1);
        for (std::size_t i = 0; i < size; ++i) {
            terms[i] = random() % 4 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 700) - 350;
            source[i] = static_cast<std::uint8_t>(random());
        }
        for (std::uint8_t& b : table) b = static_cast<std::uint8_t>(random());
        const std::uint32_t match = random() % 4 == 0 ? static_cast<std::uint32_t>(random()) : random() & 0xFFFFFFu;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t pixel = random() % 2 ? (match & 0xFFFFFFu) | (random() << 24) : static_cast<std::uint32_t>(random());
            std::memcpy(key.data() + 1 + 4 * i, &pixel, 4);
        }
        const bool withSource = random() % 3 != 0;
        const bool withKey = random() % 2 != 0;
        if (withKey) {
            for (std::int32_t i = align; i < align + count; ++i) {
                std::uint32_t pixel;
                std::memcpy(&pixel, key.data() + 1 + 4 * i, 4);
                ((pixel & 0xFFFFFFu) == match ? keyPixelsMatching : keyPixelsMissing)++;
            }
        }
        auto run = [&](const RowKernels& table32) {
            std::vector<std::uint8_t> target(4 * size + 3, 0xA5);
            const kernels::Composed32Row row {terms.data() + align,
                                              withSource ? source.data() + align : nullptr,
                                              static_cast<std::int32_t>(random() % 2 ? 0x50 : 0),
                                              static_cast<std::int32_t>(random() % 600) - 300,
                                              table.data(),
                                              random() % 2 ? 0xFF000000u : 0x80000000u,
                                              withKey ? key.data() + 1 + 4 * align : nullptr,
                                              match,
                                              count,
                                              target.data() + 4 * align + (round & 3)};
            table32.composed32Row(row);
            return target;
        };
        std::mt19937 replay = random;
        const std::vector<std::uint8_t> expected = run(portable);
        random = replay;
        ASSERT_TRUE(SameRow(expected, run(candidate))) << set.name << " 32-bit composition (bytes), round " << round;
    }
    // Without key pixels that match, and others that do not, a kernel that ignored the key
    // would pass the comparison above.
    EXPECT_GT(keyPixelsMatching, 0) << "no key pixel matched the key colour";
    EXPECT_GT(keyPixelsMissing, 0) << "every key pixel matched the key colour";
}

TEST_P(KernelSets, Composed32LongRowsLookUpEveryEntry)
{
    // Rows long enough for the sets that hold or copy the whole table per row: every index 0..255
    // once in each row, started at each of 16 lane positions, keyed and not, so that each entry
    // is looked up through every lane and every part of the table.
    std::vector<std::uint8_t> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) * 11 + 5);
    const std::uint32_t match = 0x123456u;
    for (const bool withKey : {false, true}) {
        for (std::int32_t shift = 0; shift < 16; ++shift) {
            const std::int32_t count = 256 + 16 + shift;
            const std::size_t size = static_cast<std::size_t>(count);
            std::vector<std::int32_t> terms(size);
            std::vector<std::uint8_t> source(size), key(4 * size);
            for (std::int32_t i = 0; i < count; ++i) {
                // Index (i - shift) mod 256 for the first 256 columns past the shift, clamped ends after.
                const std::int32_t index = (i - shift) & 255;
                source[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index / 2);
                terms[static_cast<std::size_t>(i)] = index - index / 2 - 3 + (i >= 256 + shift ? (i % 2 ? 400 : -400) : 0);
                const std::uint32_t keyPixel = i % 3 == 0 ? static_cast<std::uint32_t>(i) << 20 : match | 0x7F000000u;
                std::memcpy(key.data() + 4 * i, &keyPixel, 4);
            }
            auto run = [&](const RowKernels& table32) {
                std::vector<std::uint8_t> target(4 * size, 0xA5);
                const kernels::Composed32Row row {terms.data(), source.data(), 0, 3, table.data(), 0x80000000u,
                                                  withKey ? key.data() : nullptr, match, count, target.data()};
                table32.composed32Row(row);
                return target;
            };
            ASSERT_TRUE(SameRow(run(portable), run(candidate)))
                << set.name << " composed32Row of a " << count << "-pixel row (bytes), every entry from lane " << shift
                << (withKey ? ", keyed" : "");
        }
    }
}

TEST_P(KernelSets, Table16PixelsMatch)
{
    std::mt19937 random(68);
    // The 16-bit table pixels: tables of 0, 1, 2, a few, 256 and 65536 entries, sums far past
    // both ends, unaligned rows.
    for (int round = 0; round < 3000; ++round) {
        const std::uint32_t sizes[] = {0, 1, 2, 3, 17, 256, 65536};
        const std::uint32_t entries = sizes[round % 7];
        std::vector<std::uint8_t> table(2 * entries + 1);
        for (std::uint8_t& b : table) b = static_cast<std::uint8_t>(random());
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 70);
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        std::vector<std::int32_t> terms(static_cast<std::size_t>(align + count));
        std::vector<std::uint8_t> source(2 * terms.size() + 1);
        for (std::int32_t& t : terms) {
            t = random() % 4 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 140000) - 70000;
        }
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        const std::int32_t offset = static_cast<std::int32_t>(random() % 2001) - 1000;
        auto run = [&](const RowKernels& table16) {
            std::vector<std::uint8_t> target(2 * static_cast<std::size_t>(count) + 5, 0xA5);
            table16.table16Row(terms.data() + align, source.data() + 2 * align + 1, offset, table.data() + 1, entries,
                               count, target.data() + 1 + (round & 1));
            return target;
        };
        ASSERT_TRUE(SameRow(run(portable), run(candidate))) << set.name << " 16-bit table (bytes), round " << round << " entries " << entries;
    }
}

// The 16-bit colour-table pixels of a point row: through `table`'s fused kernel, or (without
// one) the point row, single terms and table pixels of `table` one after the other, as the
// single-octave 16-bit renderer runs them. Source, table and target are unaligned (odd bytes);
// the target has prefilled room on both sides.
std::vector<std::uint8_t> Table16PointPixels(const RowKernels& table, const noise::ValueTable& values,
                                             const kernels::PointRow& point, std::int32_t count,
                                             const std::vector<std::uint8_t>& source, std::int32_t offset,
                                             std::uint32_t shift, const std::vector<std::uint8_t>& colors,
                                             std::uint32_t entries, kernels::RowMemory& memory)
{
    std::vector<std::uint8_t> target(2 * static_cast<std::size_t>(count) + 16, 0xA5);
    std::vector<std::uint32_t> room(static_cast<std::size_t>(count), 0x5A5A5A5Au);
    const std::uint8_t* from = source.data() + 1;
    std::uint8_t* to = target.data() + 7;
    if (table.pointTable16 != nullptr) {
        table.pointTable16(values, point, count, {from, offset, shift, colors.data() + 1, entries, to, room.data()}, memory);
    } else {
        table.pointRow(values, point, count, room.data(), memory);
        std::int32_t* terms = reinterpret_cast<std::int32_t*>(room.data());
        table.singleTerms(room.data(), count, shift, terms);
        table.table16Row(terms, from, offset, colors.data() + 1, entries, count, to);
    }
    return target;
}

TEST_P(KernelSets, PointRowsIntoTable16PixelsMatch)
{
    if (candidate.pointTable16 == nullptr) GTEST_SKIP() << set.name << " has no fused 16-bit point pixels";
    std::mt19937 random(69);
    // The fused point row into 16-bit table pixels against the portable point row, terms and
    // lookups: tables of 0, 1, 2, a few, 256 (held in registers where the set can), 257 and
    // 65536 entries; rows of 1..40 columns and long ones; shifts 0..40; offsets that push the
    // sums past both ends of the table; rows with and without a period; single rows with the
    // memory forgotten and runs of a frame's rows with it kept.
    const std::uint32_t sizes[] = {0, 1, 2, 3, 17, 256, 257, 65536};
    for (int round = 0; round < 3000; ++round) {
        const noise::ValueTable values = FilledTable(round % 5 + 1);
        RandomRow row(random);
        row.count = round % 3 == 0 ? 256 + static_cast<std::int32_t>(random() % 80) : 1 + static_cast<std::int32_t>(random() % 40);
        if (round % 2 == 1) {
            const std::int32_t periods[] = {1, 2, 16, 256, 65536};
            row.period = {periods[random() % 5], periods[random() % 5], periods[random() % 5]};
        }
        const std::uint32_t entries = sizes[round % 8];
        std::vector<std::uint8_t> colors(2 * entries + 1);
        for (std::uint8_t& b : colors) b = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> source(2 * static_cast<std::size_t>(row.count) + 1);
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        const std::uint32_t shift = random() % 41;
        const std::int32_t offset = random() % 4 == 0 ? static_cast<std::int32_t>(random())
                                                      : static_cast<std::int32_t>(random() % 140001) - 70000;
        Memory fusedMemory;
        (*portableMemory).Forget();
        const int rows = round % 4 == 0 ? 1 + static_cast<int>(random() % 20) : 1;
        for (int r = 0; r < rows; ++r) {
            RandomRow at = row;
            at.y = noise::WrapAdd(row.y, r);
            ASSERT_TRUE(SameRow(Table16PointPixels(portable, values, at.Point(), at.count, source, offset, shift, colors,
                                                   entries, *portableMemory),
                                Table16PointPixels(candidate, values, at.Point(), at.count, source, offset, shift, colors,
                                                   entries, *fusedMemory),
                                7))
                << set.name << " pointTable16, round " << round << " row " << r << " entries " << entries << " shift "
                << shift << " offset " << offset << ", " << at.Describe();
        }
    }
}

TEST_P(KernelSets, FetchesMatch)
{
    std::mt19937 random(69);
    // The warp fetches of 1, 2 and 4-byte pixels: displacements far out of the source on
    // every side and wrapping, rows upward and downward, one axis or both.
    for (int round = 0; round < 3000; ++round) {
        const std::int32_t bytes = 1 << (round % 3);
        const std::int32_t width = 1 + static_cast<std::int32_t>(random() % 40);
        const std::int32_t height = 1 + static_cast<std::int32_t>(random() % 20);
        const std::int32_t rowBytes = bytes * width + static_cast<std::int32_t>(random() % 5);
        std::vector<std::uint8_t> source(static_cast<std::size_t>(rowBytes) * height);
        for (std::uint8_t& b : source) b = static_cast<std::uint8_t>(random());
        const bool upward = random() % 2 != 0;
        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 140);
        const std::int32_t align = static_cast<std::int32_t>(random() % 32);
        std::vector<std::int32_t> dx(static_cast<std::size_t>(align + count)), dy(dx.size());
        for (std::size_t i = 0; i < dx.size(); ++i) {
            dx[i] = random() % 8 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 120) - 60;
            dy[i] = random() % 8 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 60) - 30;
        }
        const int axes = static_cast<int>(random() % 4);
        // Half the rounds take their terms from rows as evaluators leave them: sums to shift and
        // leave at zero, or values to flip and shift, counts past 31 included.
        const bool taking = random() % 2 == 0;
        const bool sums = taking && random() % 2 == 0;
        const std::uint32_t flip = !taking ? 0u : (random() % 4 == 0 ? static_cast<std::uint32_t>(random()) : (sums ? 0u : 0x80000000u));
        std::uint32_t right[2] = {0, 0}, left[2] = {0, 0};
        if (taking) {
            for (int a = 0; a < 2; ++a) {
                right[a] = static_cast<std::uint32_t>(random() % 40);
                left[a] = random() % 3 == 0 ? static_cast<std::uint32_t>(random() % 40) : 0u;
            }
            // Rows whose terms come out near the displacements above, as well as far off.
            for (std::size_t i = 0; i < dx.size(); ++i) {
                if (random() % 2 == 0) continue;
                dx[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(dx[i]) << (right[0] & 31u)) - flip);
                dy[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(dy[i]) << (right[1] & 31u)) - flip);
            }
        }
        kernels::FetchRow row {axes & 1 ? dx.data() + align : nullptr,
                               axes & 2 ? dy.data() + align : nullptr,
                               static_cast<std::int32_t>(random() % 21) - 10,
                               static_cast<std::int32_t>(random() % 21) - 10,
                               random() % 5 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(random() % 80) - 20,
                               static_cast<std::int32_t>(random() % 40) - 10,
                               count,
                               upward ? source.data() + static_cast<std::size_t>(rowBytes) * (height - 1) : source.data(),
                               upward ? -rowBytes : rowBytes,
                               width - 1,
                               height - 1,
                               nullptr};
        row.flip = flip;
        row.takeSums = sums;
        for (int a = 0; a < 2; ++a) row.right[a] = right[a], row.left[a] = left[a];
        // The fetched pixels, then the rows of terms as the fetch left them (sums at zero).
        struct Fetched {
            std::vector<std::uint8_t> target;
            std::vector<std::int32_t> dx, dy;
        };
        auto run = [&](const RowKernels& table) {
            Fetched out {std::vector<std::uint8_t>(static_cast<std::size_t>(bytes) * (count + 2) + 3, 0xA5), dx, dy};
            kernels::FetchRow at = row;
            if (at.dx != nullptr) at.dx = out.dx.data() + align;
            if (at.dy != nullptr) at.dy = out.dy.data() + align;
            at.target = out.target.data() + bytes + (round & 3);
            (bytes == 1 ? table.fetch8Row : bytes == 2 ? table.fetch16Row : table.fetch32Row)(at);
            return out;
        };
        const Fetched expected = run(portable), actual = run(candidate);
        std::ostringstream what;
        what << set.name << " fetch of " << bytes << "-byte pixels, " << count << " columns, round " << round;
        if (taking) what << ", terms taken (" << (sums ? "sums" : "values") << ", flip " << flip << ", shifts " << right[0] << "/" << left[0] << " and " << right[1] << "/" << left[1] << ")";
        ASSERT_TRUE(SameRow(expected.target, actual.target)) << what.str() << ": pixels (bytes)";
        ASSERT_TRUE(SameRow(expected.dx, actual.dx, align)) << what.str() << ": x terms row after the fetch";
        ASSERT_TRUE(SameRow(expected.dy, actual.dy, align)) << what.str() << ": y terms row after the fetch";
    }
}

// The warp fetches on a source whose rows alone are mapped, each row ending where its page ends
// or starting where it starts, and inaccessible pages between rows (a column view, per-row
// mappings): every kernel set, portable included, must read only the pixels of the rows,
// whatever the displacements and whether the terms are given or taken from sums or values,
// for rows of 1 to 3 bytes too, upward and downward. A read past a row faults and names the case; the
// fetched pixels must equal the portable fetch from a contiguous copy.
TEST(Kernels, WarpFetchesReadOnlyThePixelsOfTheRowsGiven)
{
    std::vector<std::pair<std::string, RowKernels>> sets {{"portable", kernels::PortableKernels()}};
    const KernelCandidates candidates = CandidateKernelSets();
    for (const kernels::KernelSet* set : candidates.usable) sets.emplace_back(set->name, kernels::KernelsOf(*set));
    struct Shape {
        std::int32_t bytes, width;
    };
    const Shape shapes[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 37}, {2, 1}, {2, 2}, {2, 3}, {2, 17}, {4, 1}, {4, 3}};
    const RowKernels portable = kernels::PortableKernels();
    std::mt19937 random(20270102);
    int mapped = 0;
    for (const Shape& shape : shapes) {
        for (const std::int32_t height : {1, 2, 3}) {
            for (const RowPlacement placement : {RowPlacement::EndsItsPages, RowPlacement::StartsItsPages}) {
                for (const bool upward : {false, true}) {
                    const std::int32_t rowBytes = shape.bytes * shape.width;
                    MappedRows source(rowBytes, height, upward, placement);
                    if (!source.ok()) GTEST_SKIP() << "pages cannot be mapped one by one here (no page protection)";
                    ++mapped;
                    std::vector<std::uint8_t> contiguous(static_cast<std::size_t>(rowBytes) * height);
                    for (std::uint8_t& b : contiguous) b = static_cast<std::uint8_t>(random());
                    source.Fill(contiguous.data());
                    ASSERT_TRUE(source.MakeReadOnly());
                    for (int round = 0; round < 12; ++round) {
                        // Long rows reach every set's widest gathered block; displacements go past
                        // every edge of the source, or stay near the ends of the rows.
                        const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 200);
                        std::vector<std::int32_t> dx(static_cast<std::size_t>(count)), dy(dx.size());
                        for (std::size_t i = 0; i < dx.size(); ++i) {
                            dx[i] = static_cast<std::int32_t>(random() % (4 * shape.width + 9)) - 2 * shape.width - 4 - static_cast<std::int32_t>(i);
                            dy[i] = static_cast<std::int32_t>(random() % (height + 6)) - 3;
                        }
                        // A third of the rounds give the displacements as values to flip and
                        // shift, a third as sums to shift and leave at zero (the same positions).
                        const int form = round % 3;
                        const std::uint32_t flip = form == 1 ? 0x80000000u : 0u;
                        const std::uint32_t right = form == 1 ? 2u : (form == 2 ? 3u : 0u);
                        for (std::size_t i = 0; i < dx.size(); ++i) {
                            dx[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(dx[i]) << right) - flip);
                            dy[i] = static_cast<std::int32_t>((static_cast<std::uint32_t>(dy[i]) << right) - flip);
                        }
                        kernels::FetchRow base {round % 4 == 3 ? nullptr : dx.data(), round % 4 == 2 ? nullptr : dy.data(),
                                                static_cast<std::int32_t>(random() % 5) - 2, 0, 0, 0, count,
                                                nullptr, 0, shape.width - 1, height - 1, nullptr};
                        base.flip = flip;
                        base.right[0] = base.right[1] = right;
                        base.takeSums = form == 2;
                        auto fetchOf = [&](const RowKernels& table, const std::uint8_t* from, std::ptrdiff_t pitch) {
                            std::vector<std::uint8_t> target(static_cast<std::size_t>(shape.bytes) * count, 0xA5);
                            std::vector<std::int32_t> xs = dx, ys = dy; // sums are left at zero
                            kernels::FetchRow row = base;
                            if (row.dx != nullptr) row.dx = xs.data();
                            if (row.dy != nullptr) row.dy = ys.data();
                            row.source = from;
                            row.sourceRowBytes = pitch;
                            row.target = target.data();
                            (shape.bytes == 1 ? table.fetch8Row : shape.bytes == 2 ? table.fetch16Row : table.fetch32Row)(row);
                            return target;
                        };
                        // Row y of the copy holds row y of the source: the same pixels, rows downward.
                        const std::vector<std::uint8_t> expected = fetchOf(portable, contiguous.data(), rowBytes);
                        for (const auto& [name, table] : sets) {
                            for (const kernels::KernelTuning& tuning : kTunings) {
                                const TuningScope tuned(tuning);
                                std::ostringstream what;
                                what << name << TuningText(tuning) << " fetch of " << shape.bytes << "-byte pixels"
                                     << (form == 1 ? " (values taken)" : form == 2 ? " (sums taken)" : "") << ", source " << shape.width << " x " << height
                                     << ", pitch " << source.Pitch() << ", " << count << " columns, round " << round
                                     << (placement == RowPlacement::StartsItsPages ? ", rows starting their pages" : "");
                                const FaultNote note(what.str());
                                ASSERT_TRUE(SameRow(expected, fetchOf(table, source.Surface(), source.Pitch()))) << what.str();
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(mapped, 0);
    ReportSkippedSets(candidates);
}

// A 32-bit Windows host may call in with a stack aligned to 4 bytes only, and the instruction-set
// files are compiled to realign theirs. Each kernel of each set is called here through a helper
// that puts the stack 4, 8 and 12 bytes off a 16-byte boundary (and on it) at the call, and must
// give the portable results (a misaligned 16-byte spill or local would fault instead). Only a
// 32-bit x86 build can call that way; Wine does not misalign the stack by itself.
#if defined(__i386__) && defined(__GNUC__)
// Calls fn with the 8 words of args as its stack arguments (cdecl), the stack pointer at the
// call `misalign` bytes below a 16-byte boundary.
void CallMisaligned(const void* fn, const std::uint32_t (&args)[8], std::uint32_t misalign)
{
    const std::uint32_t* words = args;
    asm volatile("movl %%esp, %%ebx\n\t"
                 "andl $-16, %%esp\n\t"
                 "subl %%ecx, %%esp\n\t"
                 "subl $32, %%esp\n\t"
                 "movl 0(%%esi), %%eax\n\t"
                 "movl %%eax, 0(%%esp)\n\t"
                 "movl 4(%%esi), %%eax\n\t"
                 "movl %%eax, 4(%%esp)\n\t"
                 "movl 8(%%esi), %%eax\n\t"
                 "movl %%eax, 8(%%esp)\n\t"
                 "movl 12(%%esi), %%eax\n\t"
                 "movl %%eax, 12(%%esp)\n\t"
                 "movl 16(%%esi), %%eax\n\t"
                 "movl %%eax, 16(%%esp)\n\t"
                 "movl 20(%%esi), %%eax\n\t"
                 "movl %%eax, 20(%%esp)\n\t"
                 "movl 24(%%esi), %%eax\n\t"
                 "movl %%eax, 24(%%esp)\n\t"
                 "movl 28(%%esi), %%eax\n\t"
                 "movl %%eax, 28(%%esp)\n\t"
                 "call *%%edi\n\t"
                 "movl %%ebx, %%esp\n\t"
                 : "+S"(words), "+D"(fn), "+c"(misalign)
                 :
                 : "eax", "edx", "ebx", "memory", "cc");
}

// Loses nothing, because this is compiled only for 32-bit x86, where a pointer is one argument
// word.
std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
#endif

TEST(Kernels, InstructionSetKernelsRunOnAMisalignedStack)
{
#if !(defined(__i386__) && defined(__GNUC__))
    GTEST_SKIP() << "only a 32-bit x86 build is called with a misaligned stack";
#else
    const KernelCandidates candidates = CandidateKernelSets();
    ReportSkippedSets(candidates);
    const RowKernels portable = kernels::PortableKernels();
    const noise::ValueTable values = FilledTable(9);
    std::mt19937 random(64);
    int compared = 0;
    for (const kernels::KernelSet* entry : candidates.usable) {
        const kernels::KernelSet& set = *entry;
        const RowKernels wide = kernels::KernelsOf(set);
        // Zero is the control: a failure there as well points at the call or the kernel and not at
        // the alignment.
        for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
            for (int round = 0; round < 40; ++round) {
                RandomRow row(random);
                // From 40 to 69 columns, enough for wide loops to run several times and mostly
                // leave a remainder.
                row.count = 40 + static_cast<std::int32_t>(random() % 30);
                const noise::RowLattice lattice = row.Lattice();
                const kernels::PointRow point = row.Point();
                Memory memory, portableMemory;
                std::vector<std::uint32_t> expected(row.count), actual(row.count);
                std::vector<std::int32_t> expectedSums(row.count, 5), actualSums(row.count, 5);
                portable.scanlinePass(values, lattice, row.count, expected.data(), *portableMemory);
                // The words follow the kernel's parameter list: a parameter taken by reference is
                // passed as an address, the count by value, and zeros fill up the rest. The
                // compiler cannot check this, so a change to a kernel's signature has to be
                // carried over here by hand.
                CallMisaligned(reinterpret_cast<const void*>(wide.scanlinePass),
                               {Word(&values), Word(&lattice), static_cast<std::uint32_t>(row.count), Word(actual.data()),
                                Word(&*memory), 0, 0, 0},
                               misalign);
                ASSERT_EQ(expected, actual) << set.name << " scanline pass, stack off by " << misalign;
                portable.scanlineAccumulate(values, lattice, row.count, 4, expectedSums.data(), *portableMemory);
                CallMisaligned(reinterpret_cast<const void*>(wide.scanlineAccumulate),
                               {Word(&values), Word(&lattice), static_cast<std::uint32_t>(row.count), 4u,
                                Word(actualSums.data()), Word(&*memory), 0, 0},
                               misalign);
                ASSERT_EQ(expectedSums, actualSums) << set.name << " accumulation, stack off by " << misalign;
                // Writes over the rows of the scanline pass, which have been compared by now. The
                // sums of the accumulation are left alone and serve further down as terms and
                // displacements.
                portable.pointRow(values, point, row.count, expected.data(), *portableMemory);
                CallMisaligned(reinterpret_cast<const void*>(wide.pointRow),
                               {Word(&values), Word(&point), static_cast<std::uint32_t>(row.count), Word(actual.data()),
                                Word(&*memory), 0, 0, 0},
                               misalign);
                ASSERT_EQ(expected, actual) << set.name << " point row, stack off by " << misalign;
                if (wide.scanlineIndex8 != nullptr) {
                    std::vector<std::uint8_t> from(row.count + 8, 77), expectedIndexes(row.count), indexes(row.count);
                    // The two descriptions differ only in their target; source, offset -5 and
                    // shift 9 are the same.
                    const kernels::Index8Pass reference {from.data(), -5, 9, expectedIndexes.data()};
                    const kernels::Index8Pass pass {from.data(), -5, 9, indexes.data()};
                    // The pass has to be run again, since the point row has meanwhile replaced the
                    // contents of `expected`.
                    portable.scanlinePass(values, lattice, row.count, expected.data(), *portableMemory);
                    portable.singleTerms(expected.data(), row.count, reference.shift, reinterpret_cast<std::int32_t*>(expected.data()));
                    portable.index8Row(reinterpret_cast<const std::int32_t*>(expected.data()), from.data(), reference.offset,
                                       row.count, expectedIndexes.data());
                    CallMisaligned(reinterpret_cast<const void*>(wide.scanlineIndex8),
                                   {Word(&values), Word(&lattice), static_cast<std::uint32_t>(row.count), Word(&pass),
                                    Word(&*memory), 0, 0, 0},
                                   misalign);
                    ASSERT_EQ(expectedIndexes, indexes) << set.name << " scanline pass into 8-bit pixels, stack off by " << misalign;
                }

                // The fused octave and packed passes into 8-bit pixels, and the packed passes.
                {
                    const noise::ValueTable packedValues = FilledTable(9, noise::TableForm::Bits15);
                    const noise::PackedPasses passes {4, 1, noise::YMode::Unsigned};
                    std::vector<std::uint8_t> from(row.count + 8, 77), expectedIndexes(row.count), indexes(row.count);
                    // The same sum rows serve both turns of the loop below without being refilled.
                    // They have to be back at zero after the first turn, on the portable side
                    // through takeSums and on the other through the fused kernel.
                    std::vector<std::int32_t> zeros(row.count, 0), stepSums(row.count, 0), wideSums(row.count, 0);
                    const kernels::Index8Sums pass {from.data(), -5, 9, indexes.data()};
                    for (const bool packed : {false, true}) {
                        const void* fused = packed ? reinterpret_cast<const void*>(wide.packedIncrementalIndex8)
                                                   : reinterpret_cast<const void*>(wide.accumulateIndex8);
                        if (fused == nullptr) continue;
                        if (packed) {
                            portable.packedIncremental(packedValues, lattice, passes, row.count, stepSums.data(), *portableMemory);
                        } else {
                            portable.scanlineAccumulate(values, lattice, row.count, 4, stepSums.data(), *portableMemory);
                        }
                        std::vector<std::int32_t> terms(row.count);
                        portable.takeSums(stepSums.data(), row.count, 9, terms.data());
                        portable.index8Row(terms.data(), from.data(), -5, row.count, expectedIndexes.data());
                        // The two fused kernels take seven words each, but not in the same order.
                        // After the values and the lattice the packed one takes the passes and
                        // then the count, the other the count and then the octaves; sums, pixel
                        // description and memory follow in both.
                        CallMisaligned(fused,
                                       {Word(packed ? &packedValues : &values), Word(&lattice),
                                        packed ? Word(&passes) : static_cast<std::uint32_t>(row.count),
                                        packed ? static_cast<std::uint32_t>(row.count) : 4u, Word(wideSums.data()), Word(&pass),
                                        Word(&*memory), 0},
                                       misalign);
                        // Called in the ordinary way, outside the helper, and before the vectors
                        // are compared.
                        wide.clearPackedState();
                        ASSERT_EQ(expectedIndexes, indexes) << set.name << (packed ? " packed" : " octave")
                                                            << " passes into 8-bit pixels, stack off by " << misalign;
                        ASSERT_EQ(zeros, wideSums) << set.name << " sums left, stack off by " << misalign;
                    }
                    std::vector<std::int32_t> expectedPacked(row.count, 3), actualPacked(row.count, 3);
                    portable.packedIncremental(packedValues, lattice, passes, row.count, expectedPacked.data(), *portableMemory);
                    CallMisaligned(reinterpret_cast<const void*>(wide.packedIncremental),
                                   {Word(&packedValues), Word(&lattice), Word(&passes), static_cast<std::uint32_t>(row.count),
                                    Word(actualPacked.data()), Word(&*memory), 0, 0},
                                   misalign);
                    wide.clearPackedState();
                    ASSERT_EQ(expectedPacked, actualPacked) << set.name << " packed passes, stack off by " << misalign;
                }

                std::vector<std::uint8_t> source(row.count, 100), pixels(4 * row.count), expectedPixels(4 * row.count);
                // Each key pixel reads 0x11111111, whose low 24 bits equal the key colour 0x111111
                // given below, so all columns take the matching path.
                std::vector<std::uint8_t> table(1024, 0x42), key(4 * row.count, 0x11);
                // The accumulation's sums are used as terms here; any integers would do, as long
                // as both kernels get the same ones.
                const kernels::Composed32Row compose {expectedSums.data(), source.data(), 0x50, 3, table.data(),
                                                      0xFF000000u, key.data(), 0x111111u, row.count, expectedPixels.data()};
                kernels::Composed32Row wideCompose = compose;
                wideCompose.target = pixels.data();
                portable.composed32Row(compose);
                CallMisaligned(reinterpret_cast<const void*>(wide.composed32Row), {Word(&wideCompose), 0, 0, 0, 0, 0, 0, 0},
                               misalign);
                ASSERT_EQ(expectedPixels, pixels) << set.name << " 32-bit composition, stack off by " << misalign;
                std::vector<std::uint8_t> entries(2 * 300 + 2);
                // These bytes serve twice, as the source row and, from the second byte on, as the
                // 300-entry table, which takes 600 of the 602. Both are only inputs.
                for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<std::uint8_t>(k * 13 + 5);
                // Writes count / 2 pixels of two bytes, at most a quarter of the target. Behind
                // them both buffers still hold the composed pixels that were just found equal, so
                // the whole buffers can be compared.
                portable.table16Row(expectedSums.data(), entries.data(), 7, entries.data() + 1, 300, row.count / 2,
                                    expectedPixels.data());
                CallMisaligned(reinterpret_cast<const void*>(wide.table16Row),
                               {Word(expectedSums.data()), Word(entries.data()), 7u, Word(entries.data() + 1), 300u,
                                static_cast<std::uint32_t>(row.count / 2), Word(pixels.data()), 0},
                               misalign);
                ASSERT_EQ(expectedPixels, pixels) << set.name << " 16-bit table, stack off by " << misalign;
                // The pixels just compared are now the source: two columns by four rows of 4-byte
                // pixels at a pitch of 8, which takes 32 bytes. The last column is 1 and the last
                // row 3. The output goes to other buffers, so the second call reads the same
                // source as the first.
                const kernels::FetchRow fetch {expectedSums.data(), expectedSums.data(), 1, -1, 0, 3, row.count / 4,
                                               pixels.data(), 8, 1, 3, expectedPixels.data()};
                kernels::FetchRow wideFetch = fetch;
                std::vector<std::uint8_t> fetched(4 * row.count);
                wideFetch.target = fetched.data();
                portable.fetch32Row(fetch);
                CallMisaligned(reinterpret_cast<const void*>(wide.fetch32Row), {Word(&wideFetch), 0, 0, 0, 0, 0, 0, 0}, misalign);
                // Only the count / 4 fetched pixels are compared. Behind them one buffer still
                // holds older pixels and the other its initial zeros.
                ASSERT_EQ(std::vector<std::uint8_t>(expectedPixels.begin(), expectedPixels.begin() + 4 * (row.count / 4)),
                          std::vector<std::uint8_t>(fetched.begin(), fetched.begin() + 4 * (row.count / 4)))
                    << set.name << " fetch, stack off by " << misalign;
            }
        }
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no instruction-set kernel to call";
#endif
}

// Counts the calls of each kernel, then runs the portable one.
struct Calls {
    // Static, because the table holds plain function pointers and there is no object that could
    // carry the counts. They keep their values between frames, so a test has to set them to zero
    // before it counts.
    static inline int pass = 0, accumulate = 0, point = 0, pointOctaves = 0;
    static void Pass(const noise::ValueTable& t, const noise::RowLattice& r, std::int32_t n, std::uint32_t* v,
                     kernels::RowMemory& m)
    {
        ++pass;
        // Goes to the portable table by name. Kernels() would return the table in use, which holds
        // this very function while the counting test runs, and the call would never end.
        kernels::PortableKernels().scanlinePass(t, r, n, v, m);
    }
    static void Accumulate(const noise::ValueTable& t, const noise::RowLattice& r, std::int32_t n, std::int32_t o,
                           std::int32_t* s, kernels::RowMemory& m)
    {
        ++accumulate;
        kernels::PortableKernels().scanlineAccumulate(t, r, n, o, s, m);
    }
    static void Point(const noise::ValueTable& t, const kernels::PointRow& r, std::int32_t n, std::uint32_t* v,
                      kernels::RowMemory& m)
    {
        ++point;
        kernels::PortableKernels().pointRow(t, r, n, v, m);
    }
    static void PointOctaves(const noise::ValueTable& t, const kernels::PointRow& r, std::int32_t n, std::int32_t o,
                             std::int32_t* s, kernels::RowMemory& m)
    {
        ++pointOctaves;
        kernels::PortableKernels().pointOctaves(t, r, n, o, s, m);
    }
};

// 37 columns are no multiple of 4, 8 or 16, so whole rows leave a remainder for the vector kernels
// to finish.
constexpr std::int32_t kW = 37;
constexpr std::int32_t kH = 11;

Ptr<INoiseColor> MakeColor(std::int32_t type)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_HR(S_OK, color->Initialize(5, type, 0));
    EXPECT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    EXPECT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, color->SetAmplitude(9));
    EXPECT_HR(S_OK, color->SetScale(2, 3, 1));
    EXPECT_HR(S_OK, color->SetDrift(3, -2));
    if (type > 16) {
        EXPECT_HR(S_OK, color->SetOctaves(3));
    }
    return color;
}

Ptr<INoiseWarp> MakeWarp(std::int32_t type, std::int32_t ampY)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    EXPECT_HR(S_OK, warp->Initialize(5, type, 0));
    EXPECT_HR(S_OK, warp->SetSourceFormat(kW, kH, 8));
    EXPECT_HR(S_OK, warp->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, warp->SetAmplitude(4, ampY));
    EXPECT_HR(S_OK, warp->SetScale(2, 2, 1, 3, 2, 1));
    EXPECT_HR(S_OK, warp->SetDrift(1, 0, -1, 2));
    if (type > 16) {
        EXPECT_HR(S_OK, warp->SetOctaves(3));
    }
    return warp;
}

Surface Source()
{
    Surface source(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        // The steps of 7 and 13 make neighbouring pixels differ along both axes, so a pixel taken
        // from a wrong place tends to show. Values past 255 wrap: column 36 of row 10 gives 382,
        // stored as 126.
        for (std::int32_t x = 0; x < kW; ++x) source.at(x, y) = static_cast<std::uint8_t>(x * 7 + y * 13);
    }
    return source;
}

// One frame of a renderer of either family, through its interface.
std::vector<std::uint8_t> RenderOne(bool warp, std::int32_t type, std::int32_t ampY, std::int32_t frame)
{
    Surface source = Source();
    Surface target(kW, kH);
    if (warp) {
        EXPECT_HR(S_OK, MakeWarp(type, ampY)->Render(frame, target.row0(), kW, source.row0(), kW));
    } else {
        EXPECT_HR(S_OK, MakeColor(type)->Render(frame, target.row0(), kW, source.row0(), kW));
    }
    EXPECT_TRUE(target.GuardsIntact());
    return target.Bytes();
}

TEST(Kernels, RenderersEvaluateEveryRowThroughTheTable)
{
    RestoreKernels restore;
    RowKernels watched = kernels::PortableKernels();
    watched.scanlinePass = Calls::Pass;
    watched.scanlineAccumulate = Calls::Accumulate;
    watched.pointRow = Calls::Point;
    watched.pointOctaves = Calls::PointOctaves;
    kernels::ReplaceKernels(watched);
    struct Case {
        const char* what;
        bool warp;
        std::int32_t type, ampY;
        int pass, accumulate, point; // calls expected for one frame of kH rows
    };
    const Case cases[] = {
        {"Color8Single type 1", false, 1, 0, kH, 0, 0},
        {"Color8Single type 2", false, 2, 0, kH, 0, 0},
        {"Color8Octaves type 17", false, 17, 0, 0, kH, 0},
        {"Color8Octaves type 18", false, 18, 0, 0, kH, 0},
        {"Warp8Single, both axes", true, 2, 5, 0, 0, 2 * kH},
        {"Warp8Single, x axis only", true, 1, 0, 0, 0, kH},
        {"Warp8Octaves, both axes", true, 18, 5, 0, 2 * kH, 0},
        {"Warp8Octaves, x axis only", true, 17, 0, 0, kH, 0},
    };
    for (const Case& c : cases) {
        Calls::pass = Calls::accumulate = Calls::point = 0;
        RenderOne(c.warp, c.type, c.ampY, 40);
        EXPECT_EQ(c.pass, Calls::pass) << c.what;
        EXPECT_EQ(c.accumulate, Calls::accumulate) << c.what;
        EXPECT_EQ(c.point, Calls::point) << c.what;
    }
}

TEST(Kernels, ForcingPortableKernelsChangesNoFrame)
{
    RestoreKernels restore;
    struct Case {
        const char* what;
        bool warp;
        std::int32_t type, ampY;
    };
    const Case cases[] = {{"Color8Single", false, 2, 0},  {"Color8Octaves", false, 18, 0}, {"Warp8Single", true, 1, 5},
                          {"Warp8Octaves", true, 17, 6}};
    for (const Case& c : cases) {
        for (std::int32_t frame : {0, 333, 65535}) {
            // Has to be selected again for each frame, because the turn before ended with the
            // portable table in use.
            kernels::SelectKernels(kernels::ProcessorFeatures);
            const std::vector<std::uint8_t> chosen = RenderOne(c.warp, c.type, c.ampY, frame);
            kernels::SelectKernels(kernels::PortableOnly);
            EXPECT_EQ(chosen, RenderOne(c.warp, c.type, c.ampY, frame)) << c.what << " frame " << frame;
        }
    }
    // The forced table is the portable one, whatever the processor offers.
    const RowKernels portable = kernels::PortableKernels();
    // Relies on the loop above having ended with PortableOnly. The entries are function pointers,
    // so equality means the very same function and not merely the same results.
    EXPECT_EQ(portable.scanlinePass, kernels::Kernels().scanlinePass);
    EXPECT_EQ(portable.scanlineAccumulate, kernels::Kernels().scanlineAccumulate);
    EXPECT_EQ(portable.pointRow, kernels::Kernels().pointRow);
    EXPECT_EQ(portable.pointOctaves, kernels::Kernels().pointOctaves);
}

// Whole frames of every renderer with the table forced to each instruction set in turn, against
// the portable kernels: several frames of one object (so that what the kernels keep between rows
// and frames is exercised), clipped and whole, in both arithmetics.
TEST_P(KernelSets, RendersThePortableFrames)
{
    RestoreKernels restore;
    struct Case {
        const char* what;
        bool warp;
        std::int32_t type, ampY, bits;
        bool withSource, keyed;
    };
    const Case cases[] = {
        {"Color8Single", false, 2, 0, 8, true, false},
        {"Color8Octaves", false, 18, 0, 8, true, false},
        {"Color32Single", false, 1, 0, 32, true, false},
        {"Color32Single grey", false, 2, 0, 32, false, false},
        {"Color32Octaves", false, 18, 0, 32, true, false},
        {"Color32KeyedOctaves", false, 17, 0, 32, true, true},
        {"Color32KeyedOctaves grey", false, 18, 0, 32, false, true},
        {"Color16Single", false, 2, 0, 16, true, false},
        {"Color16Octaves", false, 18, 0, 16, true, false},
        {"Warp16Octaves", true, 18, 6, 16, true, false},
        {"Warp8Single", true, 1, 5, 8, true, false},
        {"Warp8Octaves", true, 17, 6, 8, true, false},
        {"Warp8Octaves x only", true, 18, 0, 8, true, false},
        {"Warp32Octaves", true, 18, 6, 32, true, false},
        {"Warp32Octaves single type", true, 2, 6, 32, true, false},
    };
    const std::int32_t frames[] = {0, 1, 2, 333, 65534, 65535, 65536, -1};
    auto renderAll = [&](const Case& c) {
        std::vector<std::vector<std::uint8_t>> out;
        const std::int32_t bytes = c.bits / 8;
        const std::int32_t sourceBytes = c.warp || c.bits == 16 ? bytes : 1;
        // A 16-bit colour target counts both pitches in 16-bit values.
        const std::int32_t pitchUnit = !c.warp && c.bits == 16 ? 2 : 1;
        Surface source(kW * sourceBytes, kH);
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW * sourceBytes; ++x) source.at(x, y) = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
        std::vector<std::uint32_t> table(256), key(kW * kH);
        for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x01030507u;
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = i % 3 ? 0x00FF00FFu : static_cast<std::uint32_t>(i * 0x9E3779B9u);
        Ptr<INoiseColor> color;
        Ptr<INoiseWarp> warp;
        if (c.warp) {
            warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
            EXPECT_HR(S_OK, warp->Initialize(5, c.type, 0));
            EXPECT_HR(S_OK, warp->SetSourceFormat(kW, kH, c.bits));
            EXPECT_HR(S_OK, warp->SetTargetFormat(kW, kH, c.bits));
            EXPECT_HR(S_OK, warp->SetAmplitude(4, c.ampY));
            EXPECT_HR(S_OK, warp->SetScale(2, 2, 1, 3, 2, 1));
            EXPECT_HR(S_OK, warp->SetDrift(1, 0, -1, 2));
            if (c.type > 16) {
                EXPECT_HR(S_OK, warp->SetOctaves(3));
            }
        } else {
            color = MakeInterface<INoiseColor>(IID_INoiseColor);
            EXPECT_HR(S_OK, color->Initialize(5, c.type, 0));
            EXPECT_HR(S_OK, color->SetSourceFormat(kW, kH, c.bits == 16 ? 16 : 8));
            EXPECT_HR(S_OK, color->SetTargetFormat(kW, kH, c.bits));
            EXPECT_HR(S_OK, color->SetAmplitude(c.bits == 16 ? 14 : 9));
            if (c.bits == 16) {
                std::vector<std::uint16_t> table16(300);
                for (std::size_t i = 0; i < table16.size(); ++i) table16[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
                EXPECT_HR(S_OK, color->SetColorTable(2 * 300, table16.data()));
            }
            EXPECT_HR(S_OK, color->SetScale(2, 3, 1));
            EXPECT_HR(S_OK, color->SetDrift(3, -2));
            if (c.type > 16) {
                EXPECT_HR(S_OK, color->SetOctaves(3));
            }
            if (c.bits == 32) {
                EXPECT_HR(S_OK, color->SetColorTable(4 * 256, table.data()));
                EXPECT_HR(S_OK, color->SetKeyImage(key.data(), kW, kH, 32));
                EXPECT_HR(S_OK, color->SetKeyColor(0xFF00FF));
                EXPECT_HR(S_OK, color->SetKeyEnable(c.keyed ? 1 : 0));
            }
        }
        for (bool clipped : {false, true}) {
            const Rect clip = clipped ? Rect {3, 2, 30, 9} : Rect {0, 0, kW, kH};
            for (std::int32_t frame : frames) {
                Surface target(kW * bytes, kH);
                const std::uint8_t* from = c.withSource ? source.row0() : nullptr;
                if (c.warp) {
                    EXPECT_HR(S_OK, warp->SetClipRect(&clip));
                    EXPECT_HR(S_OK, warp->Render(frame, target.row0(), kW * bytes, from, kW * sourceBytes));
                } else {
                    EXPECT_HR(S_OK, color->SetClipRect(&clip));
                    EXPECT_HR(S_OK, color->Render(frame, target.row0(), kW * bytes / pitchUnit, from, kW * sourceBytes / pitchUnit));
                }
                EXPECT_TRUE(target.GuardsIntact());
                out.push_back(target.Bytes());
            }
        }
        return out;
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> scalarFrames;
        for (const char* arithmetic : {"scalar", "packed"}) {
            // Objects take the arithmetic at Initialize, which renderAll calls.
            PackedMathScope math(arithmetic[0] == 'p' ? "1" : "0");
            kernels::SelectKernels(kernels::PortableOnly);
            const auto expected = renderAll(c);
            // The two arithmetics give other frames: the choice took effect.
            if (scalarFrames.empty()) {
                scalarFrames = expected;
            } else {
                EXPECT_NE(scalarFrames, expected) << c.what << ": the packed frames are the scalar ones";
            }
            kernels::ReplaceKernels(kernels::KernelsOf(set));
            const auto actual = renderAll(c);
            ASSERT_EQ(expected.size(), actual.size()) << set.name << " " << c.what;
            const std::int32_t rowBytes = kW * c.bits / 8;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                if (expected[k] == actual[k]) continue;
                std::size_t at = 0;
                while (at < expected[k].size() && expected[k][at] == actual[k][at]) ++at;
                ADD_FAILURE() << set.name << " " << c.what << " (" << arithmetic << " arithmetic), frame "
                              << frames[k % std::size(frames)]
                              << (k >= std::size(frames) ? " clipped" : " whole") << ": first differing pixel ("
                              << (at % static_cast<std::size_t>(rowBytes)) / static_cast<std::size_t>(c.bits / 8) << ", "
                              << at / static_cast<std::size_t>(rowBytes) << "), byte expected " << int(expected[k][at])
                              << ", actual " << int(actual[k][at]);
                break;
            }
        }
    }
}

} // namespace
} // namespace zorvane::test
