// The packed path: the packed row evaluation against its formulas, the MMX kernels against the
// portable ones bit for bit, the packed renderers against a direct evaluation and against their
// scalar twins' amplitudes, the packed state cleared on every way out of Render, and the probe
// with its environment override.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/row_kernels.h"
#include "noise/packed_scanline.h"
#include "platform/platform.h"
#include "reference.h"
#include "render/packed_math.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

using kernels::RowKernels;
using noise::YMode;

// Puts back the kernel set chosen from LoadFeatures when the scope ends. A test that calls
// ReplaceKernels declares one first, so its replacement is undone even when an ASSERT macro
// returns from the test early, and later tests run with the normal kernels.
struct RestoreKernels {
    ~RestoreKernels() { kernels::SelectKernels(kernels::LoadFeatures); }
};

// ---- The packed row evaluation ---------------------------------------------------------------

// A random packed row as the renderers produce them: any start (negative and near the 16-bit
// wrap too), frames near 0, 32768 and 65535, shifts 0..40, spans of 1..70 columns, 1..40
// octaves, both pass shifts, both y modes.
struct RandomPackedRow {
    // The comma operator fixes the order of the draws below, so a given seed of the generator
    // produces the same rows on each run and a failing round number can be reproduced.
    explicit RandomPackedRow(std::mt19937& random)
    {
        // The four cases give -100..99, 32736..32799 (both sides of where the sign of a 16-bit
        // value flips), 65496..65535 (just below the 16-bit wrap), and any 32-bit word at all.
        auto coord = [&random]() {
            switch (random() % 4) {
            case 0: return static_cast<std::int32_t>(random() % 200) - 100;
            case 1: return 32768 + static_cast<std::int32_t>(random() % 64) - 32;
            case 2: return 65535 - static_cast<std::int32_t>(random() % 40);
            default: return static_cast<std::int32_t>(random());
            }
        };
        // A centre plus -20..20, masked to 16 bits so that the ends wrap into each other: 0 - 20
        // becomes 65516 and 65535 + 20 becomes 19. The result stays in 0..65535.
        auto frame = [&random]() {
            const std::int32_t centres[] = {0, 32768, 65535};
            return (centres[random() % 3] + static_cast<std::int32_t>(random() % 41) - 20) & 0xFFFF;
        };
        params.x0 = coord(), params.y0 = coord(), params.f16 = frame();
        params.sx = random() % 41, params.sy = random() % 41, params.sz = random() % 41;
        // With 40 octaves and an extra of 1, the last pass has a shift of 39 + 1 = 40. Shifts of
        // 32 and more are wanted here, because the two kernel forms treat them differently.
        params.octaves = 1 + static_cast<std::int32_t>(random() % 40);
        params.passShiftExtra = random() % 2;
        params.yMode = random() % 2 ? YMode::Signed : YMode::Unsigned;
        count = 1 + static_cast<std::int32_t>(random() % 70);
    }
    // The lattice row does not depend on params.direct, so the incremental and the direct kernel
    // start from identical input for the same random row.
    noise::RowLattice Lattice() const
    {
        return noise::MakePackedRowLattice(params.x0, params.y0, params.f16, params.sx, params.sy, params.sz,
                                           params.yMode);
    }
    noise::PackedPasses Passes() const { return {params.octaves, params.passShiftExtra, params.yMode}; }

    // The constructor does not set params.direct. A test that asks PackedReferenceSum for the
    // formula of one form must set it first; RunKernel takes no notice of it, since its caller
    // picks the kernel.
    PackedRowParams params;
    std::int32_t count;
};

// The sums of one packed kernel on a row, in a row with spare entries on both sides that start
// from a non-zero pattern (the kernel adds to them, and must leave the spares alone).
constexpr std::int32_t kSpare = 8;
// Gives each entry its own value, and none is 0: entry 37 starts at -6997 and entry 38 at 922. A
// sum stored instead of added, or added to the wrong column, therefore shows up in a comparison.
std::int32_t StartValue(std::int32_t at) { return at * 7919 - 300000; }

// Returns the whole vector, spares included, so comparing two results with each other also
// compares what the kernels left outside the span. Column i of the row is entry i + kSpare,
// because the kernel is handed a pointer past the first spares.
std::vector<std::int32_t> RunKernel(kernels::PackedRowKernel kernel, const noise::ValueTable& table,
                                    const RandomPackedRow& row)
{
    std::vector<std::int32_t> sums(row.count + 2 * kSpare);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(sums.size()); ++i) sums[i] = StartValue(i);
    const std::unique_ptr<kernels::RowMemory> memory(new kernels::RowMemory());
    kernel(table, row.Lattice(), row.Passes(), row.count, sums.data() + kSpare, *memory);
    return sums;
}

// A table whose entries are any 32-bit words: every pack saturates somewhere, which the
// kernels must do alike.
noise::ValueTable RawTable(std::mt19937& random)
{
    noise::ValueTable table;
    for (std::uint32_t& entry : table.entry) entry = random();
    return table;
}

// Checks the portable kernels against PackedReferenceSum, column by column. The MMX test further
// down compares with the portable kernels alone, so its worth rests on this one.
TEST(PackedEvaluation, PortableKernelsFollowTheLaneFormulasInBothForms)
{
    std::mt19937 random(71);
    const RowKernels portable = kernels::PortableKernels();
    for (int round = 0; round < 2000; ++round) {
        const noise::ValueTable table = FilledTable(round % 7 + 1, noise::TableForm::Bits15);
        RandomPackedRow row(random);
        for (bool direct : {false, true}) {
            // The reference must follow the same form as the kernel picked on the next lines,
            // otherwise rows with pass shifts of 32 or more would be compared with the wrong
            // formula.
            row.params.direct = direct;
            const std::vector<std::int32_t> sums =
                RunKernel(direct ? portable.packedDirect : portable.packedIncremental, table, row);
            // Runs over the spares as well: i is the column, from -8 to count + 7, and at is its
            // place in the vector. Inside the span the reference sum is added to the starting
            // value; outside it the starting value itself must still be there.
            for (std::int32_t i = -kSpare; i < row.count + kSpare; ++i) {
                const std::int32_t at = i + kSpare;
                const bool inside = i >= 0 && i < row.count;
                const std::int32_t expected =
                    inside ? noise::WrapAdd(StartValue(at), PackedReferenceSum(table, row.params, i)) : StartValue(at);
                ASSERT_EQ(expected, sums[at]) << (direct ? "direct" : "incremental") << " round " << round
                                              << " column " << i << " sx " << row.params.sx << " octaves "
                                              << row.params.octaves;
            }
        }
    }
}

// Runs the incremental and the direct kernel on the same rows. Equality is demanded up to a last
// pass shift of 31; beyond that a difference is allowed but must turn up at least once in the run.
TEST(PackedEvaluation, BothFormsAgreeWhilePassShiftsStayBelow32)
{
    // The two forms differ only in how a pass shift of 32 or more acts (the sign in a lane, the
    // count modulo 32 in a general register).
    std::mt19937 random(72);
    const RowKernels portable = kernels::PortableKernels();
    int beyond = 0;
    for (int round = 0; round < 1500; ++round) {
        const noise::ValueTable table = FilledTable(round % 5 + 3, noise::TableForm::Bits15);
        const RandomPackedRow row(random);
        // The shift of the last pass, the largest one: 32 octaves with an extra of 0 give 31 and
        // must agree, 32 octaves with an extra of 1 give 32 and need not.
        const bool below32 = static_cast<std::uint32_t>(row.params.octaves - 1) + row.params.passShiftExtra < 32;
        const auto incremental = RunKernel(portable.packedIncremental, table, row);
        const auto direct = RunKernel(portable.packedDirect, table, row);
        if (below32) {
            ASSERT_EQ(incremental, direct) << "round " << round;
        } else if (incremental != direct) {
            // The forms may still agree on a single row with large shifts, so differences are
            // counted over all rounds. A count of 0 at the end would mean that the rows never
            // exercised the distinction the test is about.
            ++beyond;
        }
    }
    EXPECT_GT(beyond, 0) << "passes shifted by 32 or more never told the forms apart";
}

// Compares complete sum vectors from both kernel sets, spares included, over 6000 random rows. It
// is skipped unless the MMX kernels are both compiled in and supported by the processor, as
// running them without either is impossible.
TEST(PackedEvaluation, MmxKernelsMatchThePortableOnesBitForBit)
{
    if ((kernels::CompiledFeatures() & kernels::kFeatureMmx) == 0) GTEST_SKIP() << "MMX kernels not built";
    if ((kernels::ProcessorFeatures() & kernels::kFeatureMmx) == 0) GTEST_SKIP() << "the processor has no MMX";
    const RowKernels portable = kernels::PortableKernels();
    const RowKernels mmx = kernels::KernelsFor(kernels::kFeatureMmx);
    // If KernelsFor handed back the portable functions, every comparison below would pass by
    // comparing a function with itself, so the pointers must differ first.
    ASSERT_NE(portable.packedIncremental, mmx.packedIncremental);
    ASSERT_NE(portable.packedDirect, mmx.packedDirect);
    std::mt19937 random(73);
    for (int round = 0; round < 6000; ++round) {
        // Cycles through 15-bit tables, 16-bit tables and tables of random words, 2000 rounds
        // each. As 3 and 11 share no factor, both filled kinds go through all eleven seeds.
        const int kind = round % 3;
        const noise::ValueTable table = kind == 0   ? FilledTable(round % 11 + 1, noise::TableForm::Bits15)
                                        : kind == 1 ? FilledTable(round % 11 + 1, noise::TableForm::Bits16)
                                                    : RawTable(random);
        const RandomPackedRow row(random);
        ASSERT_EQ(RunKernel(portable.packedIncremental, table, row), RunKernel(mmx.packedIncremental, table, row))
            << "incremental, round " << round << " table kind " << kind;
        ASSERT_EQ(RunKernel(portable.packedDirect, table, row), RunKernel(mmx.packedDirect, table, row))
            << "direct, round " << round << " table kind " << kind;
        // The MMX registers are the x87 registers under another name, and the packed kernels leave
        // them in use. They have to be released before any x87 code runs again.
        mmx.clearPackedState();
    }
}

// A count of 0 must leave the sums alone in each available kernel set, in both forms, and in the
// two scanline functions as well.
TEST(PackedEvaluation, EmptySpanTouchesNothing)
{
    const noise::ValueTable table = FilledTable(3, noise::TableForm::Bits15);
    // The portable set is tested on every machine; the MMX set joins it when it is both built and
    // supported, which is what the AND of the two feature words with the MMX bit tells.
    std::vector<RowKernels> sets = {kernels::PortableKernels()};
    if ((kernels::CompiledFeatures() & kernels::ProcessorFeatures() & kernels::kFeatureMmx) != 0) {
        sets.push_back(kernels::KernelsFor(kernels::kFeatureMmx));
    }
    for (const RowKernels& set : sets) {
        for (kernels::PackedRowKernel kernel : {set.packedIncremental, set.packedDirect}) {
            // The kernel gets a pointer to the middle of four distinct values. A kernel that
            // handled a pair or a group of columns before looking at the count would change an
            // entry after the pointer, and one that stepped back would change an entry before it.
            std::int32_t sums[4] = {1, 2, 3, 4};
            const std::unique_ptr<kernels::RowMemory> memory(new kernels::RowMemory());
            kernel(table, noise::MakePackedRowLattice(5, 6, 7, 2, 2, 2, YMode::Unsigned), {3, 1, YMode::Unsigned}, 0,
                   sums + 2, *memory);
            EXPECT_EQ(1, sums[0]);
            EXPECT_EQ(2, sums[1]);
            EXPECT_EQ(3, sums[2]);
            EXPECT_EQ(4, sums[3]);
        }
        set.clearPackedState();
    }
    std::int32_t sums[2] = {9, 9};
    // The same demand on the scanline functions, one for each form: called with the pair {5, 5},
    // they must leave both entries at 9.
    noise::PackedScanlineNoise(table, {0, 0, 0, 0}, {5, 5}, {2, 1, YMode::Signed}, sums);
    noise::PackedScanlineNoiseDirect(table, {0, 0, 0, 0}, {5, 5}, {2, 1, YMode::Signed}, sums);
    EXPECT_EQ(9, sums[0]);
    EXPECT_EQ(9, sums[1]);
}

// Pins down with fixed numbers where the y mode matters, first when a row is set up and then when
// it is halved for the next octave. Cell bits are taken from bits 16 to 23 and the fraction from
// the low 16 bits.
TEST(PackedEvaluation, YModesSplitANegativeRowDifferently)
{
    // y0 = -1 at scale 9: the unsigned mode lands in cell 0x7F, the signed one in 0xFF, with the
    // same fraction; x and z are always logical.
    const noise::RowLattice u = noise::MakePackedRowLattice(0, -1, 0, 0, 9, 0, YMode::Unsigned);
    // The coordinate sits in the high half before the scale shift. For y0 = -1 that is 0xFFFF0000:
    // shifted right by 9 it gives 0x007FFF80 logically and 0xFFFFFF80 arithmetically, so the cells
    // are 0x7F and 0xFF and the fraction is 0xFF80 in both.
    const noise::RowLattice s = noise::MakePackedRowLattice(0, -1, 0, 0, 9, 0, YMode::Signed);
    EXPECT_EQ(0x7Fu, (static_cast<std::uint32_t>(u.y) >> 16) & 255);
    EXPECT_EQ(0xFFu, (static_cast<std::uint32_t>(s.y) >> 16) & 255);
    EXPECT_EQ(u.y & 0xFFFF, s.y & 0xFFFF);
    // 32768 in the high half is 0x80000000, and a logical shift by 9 makes it 0x00400000. An
    // arithmetic shift would give 0xFFC00000, so this value tells the two apart even though the
    // mode passed in is Signed.
    EXPECT_EQ(0x400000u, noise::MakePackedRowLattice(32768, 0, 0, 9, 0, 0, YMode::Signed).x);
    EXPECT_EQ(0x400000u, noise::MakePackedRowLattice(0, 0, 32768, 0, 0, 9, YMode::Signed).z);
    // Halving: logical for x, step and z; y as its mode says.
    const noise::RowLattice top {0xFFFFFFFFu, 0x10000u, -2, 0x80000000u};
    const noise::RowLattice halfU = noise::HalvedPackedRow(top, YMode::Unsigned);
    const noise::RowLattice halfS = noise::HalvedPackedRow(top, YMode::Signed);
    EXPECT_EQ(0x7FFFFFFFu, halfU.x);
    EXPECT_EQ(0x8000u, halfU.step);
    EXPECT_EQ(0x40000000u, halfU.z);
    EXPECT_EQ(0x7FFFFFFF, halfU.y);
    EXPECT_EQ(-1, halfS.y);
}

// Checks the bounds that the pass sums rely on, using random lattice positions. The column values
// must fit 0..32766, and the centred value must lie about evenly around 0.
TEST(PackedEvaluation, ColumnValuesAndCentredValuesStayInTheirRanges)
{
    std::mt19937 random(74);
    noise::ValueTable full;
    // The largest 15-bit value in every entry drives the interpolations to their upper end. Round
    // 0 uses this table; the other rounds use filled ones.
    for (std::uint32_t& entry : full.entry) entry = 0x7FFF;
    for (int round = 0; round < 200; ++round) {
        const noise::ValueTable table = round == 0 ? full : FilledTable(round, noise::TableForm::Bits15);
        const noise::PackedColumnValues columns(table, random(), random(), round % 2 ? YMode::Signed : YMode::Unsigned);
        for (std::uint32_t x = 0; x < 256; ++x) {
            // Neighbouring columns are read for all 256 cells, so x = 255 also asks for column
            // 256, past the last cell number that fits in eight bits.
            const std::int16_t c0 = columns.At(x), c1 = columns.At(x + 1);
            ASSERT_GE(c0, 0);
            ASSERT_LE(c0, 32766);
            const std::int32_t centred = noise::PackedCentredValue(c0, c1, random());
            // Two column values of 0 give the lower bound, 0 - 0x1FFFFFFF. At the upper end, 32766
            // * 32767 - 0x1FFFFFFF = 536772611, which is just under 1 << 29 = 536870912.
            ASSERT_GE(centred, -0x1FFFFFFF);
            ASSERT_LE(centred, 1 << 29);
        }
    }
}

// ---- The packed renderers ---------------------------------------------------------------------

constexpr std::int32_t kW = 29;
constexpr std::int32_t kH = 9;

// A colour object set up from one channel's parameters; the arithmetic from `math` ("0", "1").
// How a 32-bit colour target is composed in these tests: colour-table entry i has i in its low
// byte, so that byte of a noise pixel is the index; with the key on, the key image (w x h) lets
// the noise through where it shows the key colour and is drawn itself elsewhere.
constexpr std::uint32_t kKeyColor = 0x00123456u;
constexpr std::uint32_t kOtherKeyPixel = 0x00ABCDEFu;
// Entry 3 is 0x0003FC03. The middle byte runs opposite to the other two, so swapped bytes or a
// grey pixel written in place of a table entry are noticed.
std::uint32_t TableEntry(std::uint32_t i) { return (i << 16) | ((255 - i) << 8) | i; }
// One pixel in five shows the key image itself, moved along from row to row: columns 0, 5, 10 in
// row 0 and 3, 8, 13 in row 1. A row thus switches between key and noise many times.
std::uint32_t KeyPixel(std::int32_t x, std::int32_t y) { return (x + 2 * y) % 5 == 0 ? kOtherKeyPixel : kKeyColor; }

// Bits32 and Bits32Keyed get the same colour table, key image and key colour from MakeColor and
// differ in SetKeyEnable alone. The unkeyed tests therefore also show that a key image which is
// present but disabled has no effect.
enum class Target { Bits8, Bits32, Bits32Keyed };

// Builds and configures a colour object ready for Render. The helper returns a value, so it has to
// use the EXPECT form: the ASSERT macros return without one and compile in void functions alone.
Ptr<INoiseColor> MakeColor(const char* math, std::int32_t seed, const ChannelParams& c, std::int32_t w, std::int32_t h,
                           std::int32_t offset = 0, Target target = Target::Bits8)
{
    // The override has to be in place while Initialize runs, because that is where it is read. It
    // ends with this function, and the object keeps the choice it made for its later renders.
    PackedMathScope scope(math);
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_HR(S_OK, color->Initialize(seed, c.type, 0));
    // The source has 8 bits per pixel for each kind of target. The 32-bit targets are reached
    // through the colour table or as greys, so callers pass a source pitch of w, not 4 * w.
    EXPECT_HR(S_OK, color->SetSourceFormat(w, h, 8));
    EXPECT_HR(S_OK, color->SetTargetFormat(w, h, target == Target::Bits8 ? 8 : 32));
    if (target != Target::Bits8) {
        std::vector<std::uint32_t> table(256), key(static_cast<std::size_t>(w) * h);
        for (std::uint32_t i = 0; i < 256; ++i) table[i] = TableEntry(i);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) key[static_cast<std::size_t>(y) * w + x] = KeyPixel(x, y);
        }
        EXPECT_HR(S_OK, color->SetColorTable(4 * 256, table.data()));
        EXPECT_HR(S_OK, color->SetKeyImage(key.data(), w, h, 32));
        EXPECT_HR(S_OK, color->SetKeyColor(kKeyColor));
        EXPECT_HR(S_OK, color->SetKeyEnable(target == Target::Bits32Keyed ? 1 : 0));
    }
    EXPECT_HR(S_OK, color->SetAmplitude(c.amplitude));
    EXPECT_HR(S_OK, color->SetOffset(offset));
    EXPECT_HR(S_OK, color->SetScale(static_cast<std::int32_t>(c.sx), static_cast<std::int32_t>(c.sy),
                                    static_cast<std::int32_t>(c.sz)));
    EXPECT_HR(S_OK, color->SetDrift(c.driftX, c.driftY));
    EXPECT_HR(S_OK, color->SetOctaves(c.octaves));
    return color;
}

// The warp's two channels.
struct WarpParams {
    ChannelParams x, y;
    std::int32_t offsetX = 0, offsetY = 0;
};

// The type and the octave count are set once for the whole warp and taken from p.x. A test that
// evaluates the reference with p.y must give both channels the same type and octaves, or the y
// axis would be compared with different noise.
Ptr<INoiseWarp> MakeWarp(const char* math, std::int32_t seed, const WarpParams& p, std::int32_t w, std::int32_t h,
                         std::int32_t sourceW, std::int32_t sourceH, std::int32_t bits = 8)
{
    PackedMathScope scope(math);
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    EXPECT_HR(S_OK, warp->Initialize(seed, p.x.type, 0));
    EXPECT_HR(S_OK, warp->SetSourceFormat(sourceW, sourceH, bits));
    EXPECT_HR(S_OK, warp->SetTargetFormat(w, h, bits));
    EXPECT_HR(S_OK, warp->SetAmplitude(p.x.amplitude, p.y.amplitude));
    EXPECT_HR(S_OK, warp->SetOffset(p.offsetX, p.offsetY));
    EXPECT_HR(S_OK, warp->SetScale(p.x.sx, p.x.sy, p.x.sz, p.y.sx, p.y.sy, p.y.sz));
    EXPECT_HR(S_OK, warp->SetDrift(p.x.driftX, p.x.driftY, p.y.driftX, p.y.driftY));
    EXPECT_HR(S_OK, warp->SetOctaves(p.x.octaves));
    return warp;
}

Surface Pattern(std::int32_t w, std::int32_t h)
{
    Surface source(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        // Neighbouring pixels differ by 7 along a row and by 13 down a column, modulo 256, so a
        // warp that fetches from the next column or row is found out.
        for (std::int32_t x = 0; x < w; ++x) source.at(x, y) = static_cast<std::uint8_t>(x * 7 + y * 13 + 40);
    }
    return source;
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The recipe tells PackedReferenceTerm how a particular renderer combines its passes. The colour
// recipes use the unsigned y mode and the warp recipes the signed one, so the two kinds of
// renderer read different cells for a negative row.
constexpr PackedRecipe kColor8Recipe {1, YMode::Unsigned, false, 0};
constexpr PackedRecipe kWarp8Recipe {1, YMode::Signed, false, 0};

// Renders each case and recomputes every pixel from the reference: source plus noise term plus
// offset, clamped to a byte. Pixels outside the clip must still hold the fill value.
TEST(PackedRenderers, Color8PackedMatchesTheDirectEvaluation)
{
    struct Case {
        const char* what;
        ChannelParams c;
        std::int32_t offset;
        Rect clip;
        std::int32_t frame;
    };
    const Case cases[] = {
        {"type 2, one octave", {2, 8, 1, 0, 1, -1, 3, 2, 2}, 0, {0, 0, kW, kH}, 40},
        {"type 1, the same as 2", {1, 8, 1, 0, 1, -1, 3, 2, 2}, 0, {0, 0, kW, kH}, 40},
        {"type 18, 4 octaves", {18, 9, 4, 0, 2, 1, 2, 3, 1}, -20, {0, 0, kW, kH}, 7},
        {"type 17, clip inside", {17, 10, 3, 0, -3, 2, 1, 1, 2}, 30, {4, 2, 23, 8}, 65535},
        {"frame past 32767: logical x and z", {18, 9, 2, 0, 1, 0, 9, 4, 9}, 0, {0, 0, kW, kH}, 40000},
        {"scale 0: every column a new cell", {18, 8, 2, 0, 0, 0, 0, 0, 0}, 5, {0, 0, kW, kH}, 3},
        {"step 0 past scale 16", {18, 8, 3, 0, 0, 0, 17, 2, 2}, 0, {0, 0, kW, kH}, 3},
        {"amplitude 32: the full sum", {18, 32, 3, 0, 0, 0, 3, 3, 3}, 0, {0, 0, kW, kH}, 11},
    };
    for (const Case& k : cases) {
        const std::int32_t seed = 21;
        // The reference table is built from the same seed as the object and in the 15-bit form,
        // which is the one the packed renderers use.
        const noise::ValueTable table = FilledTable(seed, noise::TableForm::Bits15);
        Ptr<INoiseColor> color = MakeColor("1", seed, k.c, kW, kH, k.offset);
        ASSERT_HR(S_OK, color->SetClipRect(&k.clip));
        Surface source = Pattern(kW, kH);
        Surface target(kW, kH);
        ASSERT_HR(S_OK, color->Render(k.frame, target.row0(), kW, source.row0(), kW)) << k.what;
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                const bool inside = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
                std::int32_t expected = Surface::kFill;
                if (inside) {
                    // The clip's left edge is an input because a row starts there and is stepped
                    // from it. At scale 17 the step 0x10000 >> 17 is 0, so every column repeats
                    // the value of the row's first column, and the result depends on where that
                    // is.
                    const std::int32_t term = PackedReferenceTerm(table, k.c, kColor8Recipe, k.clip.left, x, y, k.frame);
                    expected = Clamp(source.at(x, y) + term + k.offset, 0, 255);
                }
                ASSERT_EQ(expected, target.at(x, y)) << k.what << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(target.GuardsIntact()) << k.what;
    }
}

TEST(PackedRenderers, Color8PackedAtScaleZeroGivesTheLatticeValueLessTwo)
{
    // With every shift 0 every fraction is 0, so each weight pair is (0, 32767): both 15-bit
    // interpolations give V - 1 and then V - 2 (0 below 2), v = (V - 2) * 32767, and one octave
    // with pass shift 1 adds (v - 0x1FFFFFFF) >> 1, then shifted by the amplitude shift 24.
    const std::int32_t seed = 8;
    const noise::ValueTable table = FilledTable(seed, noise::TableForm::Bits15);
    const ChannelParams c {2, 8, 1, 0, 0, 0, 0, 0, 0};
    Ptr<INoiseColor> color = MakeColor("1", seed, c, kW, kH);
    Surface source(kW, kH, 100);
    Surface target(kW, kH);
    const std::int32_t frame = 5;
    ASSERT_HR(S_OK, color->Render(frame, target.row0(), kW, source.row0(), kW));
    // With all shifts and the drift at 0, the pixel's x and y and the frame are the lattice cell
    // itself, so LatticeValue can be asked directly without any interpolation.
    for (const auto& [x, y] : {std::pair {0, 0}, std::pair {1, 0}, std::pair {7, 3}, std::pair {28, 8}}) {
        const std::int64_t v = noise::LatticeValue(table, x, y, frame);
        const std::int64_t packed = (v < 2 ? 0 : v - 2) * 32767;
        // Floor matches the right shift of a negative number, where integer division would round
        // towards 0. V = 0 gives -536870911 / 2^25, which floors to -16, and V = 32767 gives 15.
        // The expected pixels thus lie in 84..115 and need no clamping.
        const std::int64_t term = static_cast<std::int64_t>(std::floor((packed - 0x1FFFFFFF) / 2.0 / 16777216.0));
        EXPECT_EQ(100 + term, target.at(x, y)) << x << "," << y << " V " << v;
    }
}

// A 32-bit pixel of a surface whose rows are 4 * width bytes.
std::uint32_t Pixel32(Surface& s, std::int32_t x, std::int32_t y)
{
    std::uint32_t pixel;
    std::memcpy(&pixel, &s.at(4 * x, y), 4);
    return pixel;
}
void SetPixel32(Surface& s, std::int32_t x, std::int32_t y, std::uint32_t pixel) { std::memcpy(&s.at(4 * x, y), &pixel, 4); }

// A 32-bit source in which every pixel differs, the alpha byte included.
Surface Pattern32(std::int32_t w, std::int32_t h)
{
    Surface source(4 * w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        // Pixel (1, 0) is 0x5A010101 and pixel (0, 1) is 0x5A100000. The lowest byte is the column
        // itself and the row goes into the bits from 20 up, so a mismatch shows which pixel was
        // fetched.
        for (std::int32_t x = 0; x < w; ++x) SetPixel32(source, x, y, 0x5A000000u ^ (static_cast<std::uint32_t>(y) << 20) ^ (static_cast<std::uint32_t>(x) * 0x10101u));
    }
    return source;
}

// In the 32-bit recipes the last number is 1 more than the first, in the 8-bit ones 1 less. That
// is a difference of two powers of two, in step with the multi-octave terms being a quarter of the
// scalar size at 8 bits and the full size at 32.
constexpr PackedRecipe kWarp32Recipe {0, YMode::Signed, false, 1};
constexpr PackedRecipe kColor32Recipe {1, YMode::Unsigned, false, 2};
constexpr PackedRecipe kColor32KeyedRecipe {0, YMode::Unsigned, true, 1};

// Runs the same cases through the unkeyed and the keyed renderer. Each pixel falls into one of
// three groups: outside the clip and untouched, showing the key image, or composed from the noise
// index.
TEST(PackedRenderers, Color32PackedAndKeyedMatchTheDirectEvaluation)
{
    struct Case {
        const char* what;
        ChannelParams c;
        std::int32_t offset;
        Rect clip;
        std::int32_t frame;
        bool withSource;
    };
    const Case cases[] = {
        {"type 18, 4 octaves", {18, 9, 4, 0, 2, 1, 2, 3, 1}, -20, {0, 0, kW, kH}, 7, true},
        {"type 17, clip inside", {17, 10, 3, 0, -3, 2, 1, 1, 2}, 30, {4, 2, 23, 8}, 65535, true},
        {"frame past 32767", {18, 9, 2, 0, 1, 0, 9, 4, 9}, 0, {0, 0, kW, kH}, 40000, true},
        {"without a source: greys from 0x50", {18, 8, 3, 0, 1, 1, 3, 2, 2}, 4, {0, 0, kW, kH}, 12, false},
        {"36 octaves: pass shifts past 31", {18, 8, 36, 0, 1, 1, 0, 0, 0}, 0, {0, 0, kW, kH}, 3, true},
        {"amplitude 30", {18, 30, 3, 0, 1, 0, 2, 2, 2}, 0, {0, 0, kW, kH}, 5, true},
        {"amplitude 31", {18, 31, 3, 0, 1, 0, 2, 2, 2}, 0, {0, 0, kW, kH}, 5, true},
        {"amplitude 32", {18, 32, 3, 0, 1, 0, 2, 2, 2}, 0, {0, 0, kW, kH}, 5, true},
        // The single-octave rows of Color32Packed (the keyed routine has none).
        {"type 2, one octave", {2, 9, 1, 0, 1, -1, 3, 2, 2}, 3, {0, 0, kW, kH}, 40, true},
        {"type 1, one octave, clip inside", {1, 10, 1, 0, -2, 1, 2, 3, 1}, -5, {3, 1, 20, 8}, 9, true},
    };
    for (const bool keyed : {false, true}) {
        const PackedRecipe& recipe = keyed ? kColor32KeyedRecipe : kColor32Recipe;
        for (const Case& k : cases) {
            // The keyed packed routine handles multi-octave types, so the one-octave cases are
            // left to the unkeyed half of the test.
            if (keyed && !noise::IsMultiOctaveType(k.c.type)) continue;
            const std::string what = std::string(keyed ? "Color32KeyedPacked " : "Color32Packed ") + k.what;
            const std::int32_t seed = 21;
            const noise::ValueTable table = FilledTable(seed, noise::TableForm::Bits15);
            Ptr<INoiseColor> color =
                MakeColor("1", seed, k.c, kW, kH, k.offset, keyed ? Target::Bits32Keyed : Target::Bits32);
            ASSERT_HR(S_OK, color->SetClipRect(&k.clip));
            Surface source = Pattern(kW, kH);
            Surface target(4 * kW, kH);
            ASSERT_HR(S_OK, color->Render(k.frame, target.row0(), 4 * kW, k.withSource ? source.row0() : nullptr, kW))
                << what;
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
                    const std::uint32_t pixel = Pixel32(target, x, y);
                    if (!inside) {
                        // The fill byte four times over: no byte of a pixel outside the clip may
                        // change.
                        ASSERT_EQ(0xA5A5A5A5u, pixel) << what << " at " << x << "," << y;
                    } else if (keyed && KeyPixel(x, y) != kKeyColor) {
                        // Where the key image differs from the key colour, its pixel is drawn as
                        // it is with the top byte set to 0xFF. No noise, source or offset goes
                        // into it.
                        ASSERT_EQ(KeyPixel(x, y) | 0xFF000000u, pixel) << what << " at " << x << "," << y;
                    } else {
                        const std::int32_t term = PackedReferenceTerm(table, k.c, recipe, k.clip.left, x, y, k.frame);
                        // Without a source, every pixel starts from 0x50 in place of a source
                        // byte.
                        const std::int32_t base = k.withSource ? source.at(x, y) : 0x50;
                        const std::uint32_t index = static_cast<std::uint32_t>(
                            Clamp(noise::WrapAdd(noise::WrapAdd(base, term), k.offset), 0, 255));
                        // With a source the index selects a colour-table entry; without one it is
                        // written as a grey, so index 0x50 gives 0x505050. The top byte is masked
                        // off on both sides and is not part of this check.
                        ASSERT_EQ(k.withSource ? TableEntry(index) & 0xFFFFFF : index * 0x010101u, pixel & 0xFFFFFF)
                            << what << " at " << x << "," << y;
                    }
                }
            }
            EXPECT_TRUE(target.GuardsIntact()) << what;
        }
    }
}

// Recomputes for each pixel which source position the warp should fetch and compares the fetched
// value. The cases are run for 8-bit and 32-bit pixels, which differ in recipe, pitch and source
// pattern.
TEST(PackedRenderers, WarpPackedMatchesTheDirectEvaluation)
{
    struct Case {
        const char* what;
        WarpParams p;
        Rect clip;
        std::int32_t frame;
    };
    const Case cases[] = {
        {"type 18, both axes", {{18, 6, 3, 0, 1, 0, 2, 3, 1}, {18, 5, 3, 123, -1, 2, 3, 2, 2}, 2, -1}, {0, 0, kW, kH}, 9},
        {"type 2, both axes", {{2, 6, 1, 0, 0, 1, 3, 3, 2}, {2, 6, 1, 123, 2, 0, 2, 2, 2}, 0, 0}, {0, 0, kW, kH}, 70},
        {"type 1, both axes", {{1, 7, 1, 0, 1, -1, 2, 3, 2}, {1, 5, 1, 123, -1, 1, 3, 2, 1}, 1, 2}, {1, 0, kW, kH}, 33},
        {"x axis only", {{17, 7, 2, 0, 1, 1, 2, 2, 2}, {17, 0, 2, 123, 0, 0, 2, 2, 2}, -3, 4}, {3, 1, 20, 8}, 65535},
        {"y axis only", {{18, 0, 2, 0, 1, 1, 2, 2, 2}, {18, 7, 2, 123, 0, 0, 2, 2, 2}, 5, -2}, {0, 0, kW, kH}, 40000},
        {"amplitude 31", {{18, 31, 2, 0, 1, 0, 2, 2, 2}, {18, 3, 2, 123, 0, 0, 2, 2, 2}, 3, 0}, {0, 0, kW, kH}, 5},
        {"amplitude 32", {{18, 4, 2, 0, 1, 0, 2, 2, 2}, {18, 32, 2, 123, 0, 0, 2, 2, 2}, 0, 2}, {0, 0, kW, kH}, 5},
        // Negative lattice rows with a y scale shift and 9 or more octaves: the halved row's
        // sign reaches the cell bits.
        {"negative rows, 9 octaves", {{18, 6, 9, 0, 1, -3, 2, 3, 1}, {18, 6, 9, 123, 0, -2, 3, 2, 2}, 1, -1},
         {0, 0, kW, kH}, 9},
        {"negative rows, 12 octaves", {{17, 7, 12, 0, 0, -5, 1, 4, 2}, {17, 6, 12, 123, -1, -4, 2, 5, 2}, 0, 0},
         {2, 1, kW, kH}, 11},
    };
    for (const std::int32_t bits : {8, 32}) {
        const PackedRecipe& recipe = bits == 8 ? kWarp8Recipe : kWarp32Recipe;
        const std::int32_t pitch = bits / 8 * kW;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << bits << "-bit " << k.what);
            // The cases with 9 or more octaves are there for negative rows, so their parameters
            // are checked before use. In the 9-octave case the last row of the x channel is 8 - 3
            // * 9 = -19.
            if (k.p.x.octaves >= 9) {
                ASSERT_LT(k.clip.bottom - 1 + k.p.x.driftY * k.frame, 0) << "every row of the x channel is negative";
                ASSERT_LT(k.clip.bottom - 1 + k.p.y.driftY * k.frame, 0) << "every row of the y channel is negative";
                ASSERT_GT(k.p.x.sy + k.p.y.sy, 0) << "a y scale shift";
            }
            const std::int32_t seed = 33;
            const noise::ValueTable table = FilledTable(seed, noise::TableForm::Bits15);
            Ptr<INoiseWarp> warp = MakeWarp("1", seed, k.p, kW, kH, kW, kH, bits);
            ASSERT_HR(S_OK, warp->SetClipRect(&k.clip));
            Surface source = bits == 8 ? Pattern(kW, kH) : Pattern32(kW, kH);
            Surface target(pitch, kH);
            ASSERT_HR(S_OK, warp->Render(k.frame, target.row0(), pitch, source.row0(), pitch)) << k.what;
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
                    std::uint32_t expected = bits == 8 ? Surface::kFill : 0xA5A5A5A5u;
                    if (inside) {
                        // An axis with amplitude 0 keeps the pixel's own coordinate and drops its
                        // offset too. In the case with the x axis alone, the y offset of 4 must
                        // have no effect.
                        std::int32_t sx = x, sy = y;
                        if (k.p.x.amplitude != 0) {
                            sx = noise::WrapAdd(sx, noise::WrapAdd(PackedReferenceTerm(table, k.p.x, recipe, k.clip.left, x, y, k.frame), k.p.offsetX));
                        }
                        if (k.p.y.amplitude != 0) {
                            sy = noise::WrapAdd(sy, noise::WrapAdd(PackedReferenceTerm(table, k.p.y, recipe, k.clip.left, x, y, k.frame), k.p.offsetY));
                        }
                        // Positions outside the source are moved to its nearest edge. The clamp
                        // comes after term and offset have been added, so an offset can bring a
                        // position back inside.
                        sx = Clamp(sx, 0, kW - 1), sy = Clamp(sy, 0, kH - 1);
                        expected = bits == 8 ? source.at(sx, sy) : Pixel32(source, sx, sy);
                    }
                    const std::uint32_t actual = bits == 8 ? target.at(x, y) : Pixel32(target, x, y);
                    ASSERT_EQ(expected, actual) << bits << "-bit " << k.what << " at " << x << "," << y;
                }
            }
            EXPECT_TRUE(target.GuardsIntact()) << bits << "-bit " << k.what;
        }
    }
}

// Spread of b and correlation of a and b over matching samples.
struct Comparison {
    double ratio; // spread of a over spread of b
    double correlation;
};

// Both vectors must have the same length and must not be constant, as the spread of b and the
// product of the spreads are divisors. The sums are not divided by the number of samples because
// that factor cancels in both results.
Comparison Compare(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(a.size()), mb /= static_cast<double>(b.size());
    double va = 0, vb = 0, cov = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        va += (a[i] - ma) * (a[i] - ma), vb += (b[i] - mb) * (b[i] - mb), cov += (a[i] - ma) * (b[i] - mb);
    }
    return {std::sqrt(va / vb), cov / std::sqrt(va * vb)};
}

// The noise terms of a colour frame over a flat source of 128: the index - 128 (the key image
// holds the key colour where it is read).
std::vector<double> ColorTerms(const char* math, std::int32_t type, std::int32_t octaves, std::int32_t w,
                               std::int32_t h, Target kind = Target::Bits8)
{
    const ChannelParams c {type, 8, octaves, 0, 1, 1, 3, 3, 2};
    Ptr<INoiseColor> color = MakeColor(math, 77, c, w, h, 0, kind);
    const std::int32_t bytes = kind == Target::Bits8 ? 1 : 4;
    Surface source(w, h, 128);
    Surface target(bytes * w, h);
    EXPECT_HR(S_OK, color->Render(12, target.row0(), bytes * w, source.row0(), w));
    std::vector<double> terms;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // These pixels show the key image and hold no noise. The pattern depends on the
            // position alone, so the packed and the scalar run leave out the same pixels and their
            // samples stay paired.
            if (kind == Target::Bits32Keyed && KeyPixel(x, y) != kKeyColor) continue;
            // The index can be read from the low byte of a 32-bit pixel because TableEntry(i) has
            // i there. Subtracting the flat source value leaves the noise term.
            const std::uint32_t index = bytes == 1 ? target.at(x, y) : Pixel32(target, x, y) & 0xFF;
            terms.push_back(index - 128.0);
        }
    }
    return terms;
}

// The x displacements of a warp frame: the source holds its column in every pixel. 8-bit
// frames at amplitude 7, 32-bit ones (whose sources can be wider) at 8.
std::vector<double> WarpDisplacements(const char* math, std::int32_t type, std::int32_t octaves, std::int32_t w,
                                      std::int32_t h, std::int32_t bits = 8)
{
    // Moves the fetched columns away from the edges, where clamping would flatten the
    // displacements. For a frame 96 wide, columns 0..95 land around 100..195 of 256 at 8 bits and
    // 200..295 of 512 at 32 bits.
    const std::int32_t offset = bits == 8 ? 100 : 200;
    // An 8-bit pixel can name no more than 256 columns, so that is the widest source whose columns
    // can all be told apart by their value.
    const std::int32_t sourceW = bits == 8 ? 256 : 512;
    const std::int32_t amplitude = bits == 8 ? 7 : 8;
    // The y channel has amplitude 0, so each pixel is fetched from its own row and the value read
    // back depends on the x displacement alone.
    WarpParams p {{type, amplitude, octaves, 0, 1, 0, 3, 3, 2}, {type, 0, octaves, 123, 0, 0, 3, 3, 2}, offset, 0};
    Ptr<INoiseWarp> warp = MakeWarp(math, 78, p, w, h, sourceW, h, bits);
    Surface source(sourceW * bits / 8, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < sourceW; ++x) {
            if (bits == 8) {
                source.at(x, y) = static_cast<std::uint8_t>(x);
            } else {
                SetPixel32(source, x, y, static_cast<std::uint32_t>(x));
            }
        }
    }
    Surface target(w * bits / 8, h);
    EXPECT_HR(S_OK, warp->Render(12, target.row0(), w * bits / 8, source.row0(), sourceW * bits / 8));
    std::vector<double> d;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const double fetched = bits == 8 ? target.at(x, y) : Pixel32(target, x, y);
            // Takes away the pixel's own column and the constant offset, which leaves the noise
            // displacement.
            d.push_back(fetched - x - offset);
        }
    }
    return d;
}

// Renders each scene twice, with the override at 1 and at 0, and compares the noise terms as two
// samples. The ratio checks their size and the correlation checks that they follow the same
// pattern.
TEST(PackedRenderers, TermsAreAQuarterOrAnEighthOfTheScalarOnesAt8BitsAndTheSameAt32)
{
    struct Case {
        const char* what;
        bool warp;
        std::int32_t type, octaves;
        double ratio;
        std::int32_t bits = 8;
        Target target = Target::Bits8;
    };
    const Case cases[] = {
        {"Color8Packed / Color8Octaves, type 18", false, 18, 3, 0.25},
        {"Color8Packed / Color8Octaves, type 17", false, 17, 2, 0.25},
        {"Color8Packed / Color8Single, type 2", false, 2, 1, 0.125},
        {"Color8Packed / Color8Single, type 1", false, 1, 1, 0.125},
        {"Warp8Packed / Warp8Octaves, type 18", true, 18, 3, 0.25},
        {"Warp8Packed / Warp8Single, type 2", true, 2, 1, 0.125},
        {"Color32Packed / Color32Octaves, type 18", false, 18, 3, 1.0, 32, Target::Bits32},
        {"Color32Packed / Color32Octaves, type 2", false, 2, 1, 1.0, 32, Target::Bits32},
        {"Color32KeyedPacked / Color32KeyedOctaves, type 17", false, 17, 4, 1.0, 32, Target::Bits32Keyed},
        {"Warp32Packed / Warp32Octaves, type 18", true, 18, 3, 1.0, 32},
        {"Warp32Packed / Warp32Octaves, type 1", true, 1, 1, 1.0, 32},
    };
    const std::int32_t w = 96, h = 64;
    for (const Case& k : cases) {
        const auto packed =
            k.warp ? WarpDisplacements("1", k.type, k.octaves, w, h, k.bits) : ColorTerms("1", k.type, k.octaves, w, h, k.target);
        const auto scalar =
            k.warp ? WarpDisplacements("0", k.type, k.octaves, w, h, k.bits) : ColorTerms("0", k.type, k.octaves, w, h, k.target);
        const Comparison cmp = Compare(packed, scalar);
        // The allowance is 5 percent of the expected ratio: 0.2375..0.2625 for a quarter. Exact
        // equality is out of reach because the terms are read back as whole index or column steps,
        // and the two paths use different tables.
        EXPECT_NEAR(k.ratio, cmp.ratio, k.ratio * 0.05) << k.what;
        EXPECT_GT(cmp.correlation, 0.98) << k.what;
    }
}

// ---- Clips, accumulators, frames ------------------------------------------------------------

// One packed renderer, set up on a small frame, rendering into fresh guarded surfaces.
enum class Kind { Color8, Color32, Color32Keyed, Warp8, Warp32 };
struct Named {
    const char* what;
    Kind kind;
};
const Named kPackedRenderers[] = {{"Color8Packed", Kind::Color8},
                                  {"Color32Packed", Kind::Color32},
                                  {"Color32KeyedPacked", Kind::Color32Keyed},
                                  {"Warp8Packed", Kind::Warp8},
                                  {"Warp32Packed", Kind::Warp32}};

// Gives the tests below one interface to all five packed renderers. One of c_ and w_ is set,
// depending on the kind, and a null w_ sends the calls to the colour object.
class PackedObject {
public:
    explicit PackedObject(Kind kind, const char* math = "1") : kind_(kind)
    {
        const ChannelParams c {18, 9, 3, 0, 2, -1, 2, 3, 2};
        switch (kind) {
        case Kind::Color8: c_ = MakeColor(math, 4, c, kW, kH, 3); break;
        case Kind::Color32: c_ = MakeColor(math, 4, c, kW, kH, 3, Target::Bits32); break;
        case Kind::Color32Keyed: c_ = MakeColor(math, 4, c, kW, kH, 3, Target::Bits32Keyed); break;
        case Kind::Warp8:
        case Kind::Warp32:
            w_ = MakeWarp(math, 4, {c, {18, 7, 3, 123, 1, 1, 3, 2, 2}, 1, -2}, kW, kH, kW, kH, Bits());
            break;
        }
    }
    std::int32_t Bits() const { return kind_ == Kind::Color8 || kind_ == Kind::Warp8 ? 8 : 32; }
    HRESULT SetClip(const Rect& r) { return w_ ? w_->SetClipRect(&r) : c_->SetClipRect(&r); }
    // Source and target are built anew for each call, so the returned bytes depend on the object's
    // state, its clip and the frame alone. Two equal renders must return equal vectors.
    std::vector<std::uint8_t> Render(std::int32_t frame, bool* guardsIntact = nullptr)
    {
        const std::int32_t pitch = kW * Bits() / 8;
        const bool source32 = kind_ == Kind::Warp32; // the colour object's sources are 8-bit
        Surface source = source32 ? Pattern32(kW, kH) : Pattern(kW, kH);
        Surface target(pitch, kH);
        const HRESULT hr = w_ ? w_->Render(frame, target.row0(), pitch, source.row0(), pitch)
                              : c_->Render(frame, target.row0(), pitch, source.row0(), kW);
        EXPECT_HR(S_OK, hr);
        if (guardsIntact != nullptr) *guardsIntact = target.GuardsIntact();
        return target.Bytes();
    }

private:
    Kind kind_;
    Ptr<INoiseColor> c_;
    Ptr<INoiseWarp> w_;
};

// Looks for state carried from one render to the next. The expected picture comes from a separate
// object in its first render, and the tested object must reproduce it after empty and partial
// clips.
TEST(PackedRenderers, EmptyClipsWriteNothingAndTheAccumulatorsStayZero)
{
    for (const Named& r : kPackedRenderers) {
        const std::vector<std::uint8_t> fresh = PackedObject(r.kind).Render(500);
        PackedObject object(r.kind);
        const std::vector<std::uint8_t> untouched = Surface(kW * object.Bits() / 8, kH).Bytes();
        // No width and no height, no width inside the target, no width at its right edge, and no
        // height: in each case the target must keep its fill and the guards around it must stay
        // intact.
        for (const Rect& clip : {Rect {0, 0, 0, 0}, Rect {3, 2, 3, 9}, Rect {kW, 0, kW, kH}, Rect {0, 4, kW, 4}}) {
            ASSERT_HR(S_OK, object.SetClip(clip));
            bool guards = false;
            EXPECT_EQ(untouched, object.Render(500, &guards)) << r.what << " clip " << clip.left << "," << clip.top;
            EXPECT_TRUE(guards) << r.what;
        }
        // A partial clip, then the whole target: entries left over from either would show.
        ASSERT_HR(S_OK, object.SetClip({5, 2, 20, 7}));
        object.Render(123);
        ASSERT_HR(S_OK, object.SetClip({0, 0, kW, kH}));
        bool guards = false;
        EXPECT_EQ(fresh, object.Render(500, &guards)) << r.what;
        // The second render of the same frame fails if the first one left anything behind in the
        // sums that the kernels add to.
        EXPECT_EQ(fresh, object.Render(500)) << r.what;
        EXPECT_TRUE(guards) << r.what;
    }
}

// The frame enters the lattice with its low 16 bits, so frame and frame + 65536 are the same
// picture, also from 32768 on where the 16-bit value has its top bit set.
TEST(PackedRenderers, FramesSixtyFiveThousandFiveHundredThirtySixApartAreEqual)
{
    for (const Named& r : kPackedRenderers) {
        PackedObject object(r.kind);
        for (std::int32_t frame : {0, 123, 32767, 40000, 65535}) {
            EXPECT_EQ(object.Render(frame), object.Render(frame + 65536)) << r.what << " frame " << frame;
        }
        // The equalities above would hold for a renderer that ignored the frame, so two
        // neighbouring frames must differ.
        EXPECT_NE(object.Render(10), object.Render(11)) << r.what;
    }
}

TEST(PackedRenderers, AmplitudesOf31And32KeepTheScalarTermsSize)
{
    // The final count goes below 0 there; shifting left by it keeps the terms as large as the
    // scalar renderer's (where a count taken modulo 32 would leave 0 or -1). The colour indices
    // and the fetched columns, clamped to their ranges, mostly agree with the scalar renderer's.
    const std::int32_t w = 64, h = 32;
    struct Case {
        const char* what;
        Target color; // Bits8: the 32-bit warp
    };
    const Case cases[] = {{"Warp32Packed", Target::Bits8}, {"Color32Packed", Target::Bits32},
                          {"Color32KeyedPacked", Target::Bits32Keyed}};
    for (const Case& k : cases) {
        for (std::int32_t amplitude : {31, 32}) {
            std::vector<std::uint32_t> values[2];
            std::uint32_t top = 0;
            for (int packed = 0; packed < 2; ++packed) {
                const char* math = packed ? "1" : "0";
                Surface target(4 * w, h);
                if (k.color == Target::Bits8) {
                    const WarpParams p {{18, amplitude, 3, 0, 1, 0, 3, 3, 2}, {18, 0, 3, 123, 0, 0, 3, 3, 2}, 0, 0};
                    Ptr<INoiseWarp> warp = MakeWarp(math, 5, p, w, h, w, h, 32);
                    Surface source(4 * w, h);
                    for (std::int32_t y = 0; y < h; ++y) {
                        for (std::int32_t x = 0; x < w; ++x) SetPixel32(source, x, y, static_cast<std::uint32_t>(x));
                    }
                    ASSERT_HR(S_OK, warp->Render(2, target.row0(), 4 * w, source.row0(), 4 * w));
                    // The last value a clamped result can have: column 63 for the warp, whose
                    // source holds its column in every pixel, and index 255 for the colour
                    // renderers.
                    top = w - 1;
                } else {
                    Ptr<INoiseColor> color = MakeColor(math, 5, {18, amplitude, 3, 0, 1, 0, 3, 3, 2}, w, h, 0, k.color);
                    Surface source(w, h, 128);
                    ASSERT_HR(S_OK, color->Render(2, target.row0(), 4 * w, source.row0(), w));
                    top = 255;
                }
                for (std::int32_t y = 0; y < h; ++y) {
                    for (std::int32_t x = 0; x < w; ++x) {
                        if (k.color == Target::Bits32Keyed && KeyPixel(x, y) != kKeyColor) continue;
                        const std::uint32_t pixel = Pixel32(target, x, y);
                        values[packed].push_back(k.color == Target::Bits8 ? pixel : pixel & 0xFF);
                    }
                }
            }
            int same = 0, edges = 0;
            for (std::size_t i = 0; i < values[0].size(); ++i) {
                same += values[0][i] == values[1][i];
                // Counts the packed results at either end of the range. Full-size terms at these
                // amplitudes are far larger than the range and end up clamped, while terms of 0 or
                // -1 would leave the results spread over the middle.
                edges += values[1][i] == 0 || values[1][i] == top;
            }
            const double n = static_cast<double>(values[0].size());
            EXPECT_GT(same / n, 0.95) << k.what << " amplitude " << amplitude;
            EXPECT_GT(edges / n, 0.95) << k.what << " amplitude " << amplitude << ": the terms are not full size";
        }
    }
}

// ---- The packed state -----------------------------------------------------------------------

// Counts the clearing of the packed state.
struct Clears {
    static inline int count = 0;
    static void Clear() { ++count; }
};

// The whole target first, then clips without anything to draw: no height, no width inside the
// target, no width at its right edge, and neither.
const Rect kClipsWithAndWithoutRows[] = {{0, 0, kW, kH}, {0, 3, kW, 3}, {5, 0, 5, kH}, {kW, 0, kW, kH}, {0, 0, 0, 0}};

// Replaces the clearing function with a counter and expects one call per packed render, whatever
// the clip. An early return for an empty clip that skipped the clearing would show here as 0.
TEST(PackedRenderers, EveryRenderClearsThePackedStateOnceAlsoWithoutRows)
{
    RestoreKernels restore;
    // The portable kernels are enough, because the test counts calls and does not look at
    // registers. It therefore runs on machines without MMX too.
    RowKernels watched = kernels::PortableKernels();
    watched.clearPackedState = Clears::Clear;
    kernels::ReplaceKernels(watched);
    for (const char* math : {"1", "0"}) {
        const int expected = math[0] == '1' ? 1 : 0; // the scalar renderers have no packed state
        for (const Named& r : kPackedRenderers) {
            PackedObject object(r.kind, math);
            for (const Rect& clip : kClipsWithAndWithoutRows) {
                ASSERT_HR(S_OK, object.SetClip(clip));
                Clears::count = 0;
                object.Render(1);
                EXPECT_EQ(expected, Clears::count) << r.what << ", math " << math << ", clip " << clip.left << ","
                                                   << clip.top << "," << clip.right << "," << clip.bottom;
            }
        }
    }
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// The x87 tag word: 0xFFFF when every register is empty, as floating-point code expects it.
std::uint32_t FpuTagWord()
{
    // The 32-bit layout of the x87 environment: seven words, 28 bytes. The tag word takes the low
    // half of the third one, and the upper half is masked off on return.
    struct {
        std::uint32_t control, status, tag, ip, cs, dp, ds;
    } env;
    asm volatile("fnstenv %0" : "=m"(env));
    asm volatile("fldenv %0" : : "m"(env)); // fnstenv masked the exceptions; put them back
    return env.tag & 0xFFFF;
}

// An x87 computation with an exact result; it turns to NaN when the packed state is left in use.
bool FloatingPointWorks()
{
    // The volatile operands keep the compiler from working out the results in advance. All values
    // are exact in binary: 1.5 * 2.25 + 0.625 = 4 and 3 / 4 = 0.75, so comparing for equality is
    // right, and a NaN fails it.
    volatile long double a = 1.5L, b = 2.25L;
    const long double c = a * b + 0.625L;
    volatile double d = 3.0, e = 4.0;
    const double f = d / e;
    return c == 4.0L && f == 0.75;
}

// Reads the real registers after each render, where the counting test sees the calls alone. The
// tag word shows registers still in use, and the small computation shows the effect on ordinary
// floating-point code.
TEST(PackedRenderers, FloatingPointWorksAfterEveryPackedRender)
{
    const bool mmx = (kernels::CompiledFeatures() & kernels::ProcessorFeatures() & kernels::kFeatureMmx) != 0;
    // Without MMX kernels the checks below pass easily, so the output says which kernels were in
    // use.
    std::printf("kernels: %s\n", mmx ? "MMX" : "portable (no MMX)");
#if defined(__i386__)
    // The check can see the state: a packed kernel leaves it in use until it is cleared.
    if (mmx) {
        const RowKernels set = kernels::KernelsFor(kernels::kFeatureMmx);
        const noise::ValueTable table = FilledTable(1, noise::TableForm::Bits15);
        std::int32_t sums[8] = {};
        const std::unique_ptr<kernels::RowMemory> memory(new kernels::RowMemory());
        set.packedIncremental(table, {0, 4096, 0, 0}, {2, 1, YMode::Unsigned}, 8, sums, *memory);
        EXPECT_NE(0xFFFFu, FpuTagWord()) << "the packed kernel left no trace to detect";
        // Empties the registers again after the deliberate trace, otherwise the check that follows
        // would fail.
        set.clearPackedState();
    }
#endif
    // The starting point must be clean, so that a tag word other than 0xFFFF inside the loop is
    // due to the render just before it.
    ASSERT_EQ(0xFFFFu, FpuTagWord());
    for (const Named& r : kPackedRenderers) {
        PackedObject object(r.kind);
        for (const Rect& clip : kClipsWithAndWithoutRows) {
            ASSERT_HR(S_OK, object.SetClip(clip));
            object.Render(3);
            EXPECT_EQ(0xFFFFu, FpuTagWord()) << r.what << ", clip " << clip.left << "," << clip.top << "," << clip.right
                                             << "," << clip.bottom;
            EXPECT_TRUE(FloatingPointWorks()) << r.what << ", clip " << clip.left << "," << clip.top;
        }
    }
}
#endif

// ---- The probe ------------------------------------------------------------------------------

// The environment reader takes a value whole, with its terminator, or refuses it, and writes
// nothing past the buffer's capacity.
TEST(PackedProbe, AnEnvironmentValueIsReadWholeOrNotAtAll)
{
    struct Case {
        const char* value;
        std::size_t capacity;
        bool read;
    };
    // (An empty value is no value on Windows, so none is used.)
    const Case cases[] = {{"abcdefg", 8, true}, {"abcdefgh", 8, false}, {"a", 2, true}, {"a", 1, false},
                          {"abcdefg", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.value << "\" into " << c.capacity << " bytes");
        SetEnv("ZORVANE_TEST_VALUE", c.value);
        char buffer[16];
        // The fill shows which bytes were written. The buffer is larger than any tested capacity,
        // so a write past the capacity lands in memory that belongs to the test and is found by
        // the loop below.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(c.read, platform::ReadEnvironment("ZORVANE_TEST_VALUE", buffer, c.capacity));
        if (c.read) {
            EXPECT_STREQ(c.value, buffer);
        }
        // Nothing is written past the capacity, whatever the answer.
        for (std::size_t i = c.capacity; i < sizeof buffer; ++i) ASSERT_EQ('X', buffer[i]) << "byte " << i << " written";
    }
    UnsetEnv("ZORVANE_TEST_VALUE");
    char buffer[8] = "unset";
    EXPECT_FALSE(platform::ReadEnvironment("ZORVANE_TEST_VALUE", buffer, sizeof buffer));
}

// Checks the parsed override and the final answer of the probe for each value. An override of -1
// means that nothing is forced and the platform's own probe decides.
TEST(PackedProbe, TheEnvironmentForcesTheAnswerOnlyWithZeroOrOne)
{
    struct Case {
        const char* value; // null: not set
        std::int32_t override;
    };
    // Values that begin like a valid one, and values longer than the reader's buffer whose
    // first bytes are valid, force nothing.
    const std::string longOne = "1" + std::string(300, '0');
    const Case cases[] = {{"0", 0},      {"1", 1},       {nullptr, -1},   {"2", -1},       {"", -1},
                          {"01", -1},    {"yes", -1},    {"10", -1},      {"1 ", -1},      {" 1", -1},
                          {"0\n", -1},  {"1000000", -1}, {"10000000", -1}, {longOne.c_str(), -1}};
    for (const Case& c : cases) {
        // Sets the variable for one pass of the loop; a null value stands for a variable that is
        // not set.
        PackedMathScope scope(c.value);
        EXPECT_EQ(c.override, render::PackedMathOverride()) << (c.value ? c.value : "(unset)");
        const std::int32_t expected = c.override >= 0 ? c.override : platform::ProbePackedFacility();
        EXPECT_EQ(expected, render::ProbePackedMath()) << (c.value ? c.value : "(unset)");
    }
#if !defined(_WIN32)
    // The shared library's packed evaluation is plain integer code: every machine can run it.
    PackedMathScope unset(nullptr);
    EXPECT_EQ(1, render::ProbePackedMath());
#endif
}

// Both directions of the change are covered, and the second round at 1 and at 0 shows that nothing
// of the other mode is left in the object. The reference uses the table that belongs to the mode,
// so a table kept from the round before would give other pixels.
TEST(PackedProbe, EveryInitializeReadsTheOverrideAndFillsTheTableItsWay)
{
    // One object, initialised again and again: at 1 it renders with the packed renderer from the
    // 15-bit table, at 0 with the scalar one from the 16-bit table.
    const std::int32_t seed = 91;
    const ChannelParams c {18, 8, 3, 0, 1, 1, 2, 2, 2};
    const noise::ValueTable table15 = FilledTable(seed, noise::TableForm::Bits15);
    const noise::ValueTable table16 = FilledTable(seed, noise::TableForm::Bits16);
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    Surface source = Pattern(kW, kH);
    for (const char* math : {"1", "0", "1", "0"}) {
        {
            // The scope closes before the formats are set and the frame is rendered. The choice
            // between packed and scalar must therefore have been made in Initialize and remembered
            // by the object.
            PackedMathScope scope(math);
            ASSERT_HR(S_OK, color->Initialize(seed, c.type, 0));
        }
        ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
        ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
        ASSERT_HR(S_OK, color->SetAmplitude(c.amplitude));
        ASSERT_HR(S_OK, color->SetScale(c.sx, c.sy, c.sz));
        ASSERT_HR(S_OK, color->SetDrift(c.driftX, c.driftY));
        ASSERT_HR(S_OK, color->SetOctaves(c.octaves));
        Surface target(kW, kH);
        ASSERT_HR(S_OK, color->Render(6, target.row0(), kW, source.row0(), kW));
        const bool packed = math[0] == '1';
        for (std::int32_t y = 0; y < kH; ++y) {
            for (std::int32_t x = 0; x < kW; ++x) {
                // The row start is 0 because no clip is set. The scalar reference takes no row
                // start, as it evaluates each pixel from its own position.
                const std::int32_t term = packed ? PackedReferenceTerm(table15, c, kColor8Recipe, 0, x, y, 6)
                                                 : ReferenceTerm(table16, c, x, y, 6);
                ASSERT_EQ(Clamp(source.at(x, y) + term, 0, 255), target.at(x, y))
                    << "math " << math << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace zorvane::test
