// The kernel table: the portable kernels fill exactly their span with the noise core's values,
// every instruction set compiled in gives the portable kernels' results bit for bit, the
// renderers evaluate through the table, and forcing it to portable changes no frame.
#include <random>
#include <string>
#include <vector>

#include "kernels/row_kernels.h"
#include "noise/scanline.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

using kernels::RowKernels;

// Restores the processor's selection at the end of a test that changed the table.
struct RestoreKernels {
    ~RestoreKernels() { kernels::SelectKernels(kernels::ProcessorFeatures); }
};

constexpr std::uint32_t kRowSentinel = 0xC0DEF00Du;

// A random row as the renderers produce them: any start (negative and near the 16-bit wrap
// too), shifts 0..40, spans of 1..70 columns, 1..40 octaves.
struct RandomRow {
    explicit RandomRow(std::mt19937& random)
    {
        auto coord = [&random]() {
            switch (random() % 4) {
            case 0: return static_cast<std::int32_t>(random() % 200) - 100;
            case 1: return 32768 + static_cast<std::int32_t>(random() % 64) - 32;
            case 2: return 65535 - static_cast<std::int32_t>(random() % 40);
            default: return static_cast<std::int32_t>(random());
            }
        };
        x = coord(), y = coord(), z = coord();
        sx = random() % 41, sy = random() % 41, sz = random() % 41;
        count = 1 + static_cast<std::int32_t>(random() % 70);
        octaves = 1 + static_cast<std::int32_t>(random() % 40);
        xKind = random() % 2 ? noise::ShiftKind::Logical : noise::ShiftKind::Arithmetic;
        zKind = random() % 2 ? noise::ShiftKind::Logical : noise::ShiftKind::Arithmetic;
    }
    noise::RowLattice Lattice() const { return noise::MakeRowLattice(x, y, z, sx, sy, sz, xKind, zKind); }
    kernels::PointRow Point() const { return {x, y, z, sx, sy, sz}; }

    std::int32_t x, y, z;
    std::uint32_t sx, sy, sz;
    std::int32_t count, octaves;
    noise::ShiftKind xKind, zKind;
};

// A sum row's start before a kernel adds to it: not zero, so that a kernel that overwrites shows.
std::int32_t StartSum(std::size_t at) { return static_cast<std::int32_t>(at) * 7919 - 300000; }

// The four kernels of `table` on one row, each into a row with room to spare on both sides,
// prefilled with a sentinel (the sums with a non-zero start, which they must add to).
struct KernelRows {
    static constexpr std::int32_t kSpare = 8;
    KernelRows(const RowKernels& table, const noise::ValueTable& values, const RandomRow& row)
        : pass(row.count + 2 * kSpare, kRowSentinel), point(row.count + 2 * kSpare, kRowSentinel),
          sums(row.count + 2 * kSpare, 0), pointSums(row.count + 2 * kSpare, 0)
    {
        for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = pointSums[i] = StartSum(i);
        table.scanlinePass(values, row.Lattice(), row.count, pass.data() + kSpare);
        table.scanlineAccumulate(values, row.Lattice(), row.count, row.octaves, sums.data() + kSpare);
        table.pointRow(values, row.Point(), row.count, point.data() + kSpare);
        table.pointOctaves(values, row.Point(), row.count, row.octaves, pointSums.data() + kSpare);
    }
    std::vector<std::uint32_t> pass, point;
    std::vector<std::int32_t> sums, pointSums;
};

// Checks the point kernels' rows of `out` against PointNoise and OctaveSum per column, and
// that nothing beside the span changed.
void ExpectPointRowsMatchThePointForm(const noise::ValueTable& values, const RandomRow& row, const KernelRows& out,
                                      const std::string& what)
{
    for (std::int32_t i = -KernelRows::kSpare; i < row.count + KernelRows::kSpare; ++i) {
        const std::size_t at = static_cast<std::size_t>(i + KernelRows::kSpare);
        const bool inside = i >= 0 && i < row.count;
        const std::int32_t x = noise::WrapAdd(row.x, i);
        const std::uint32_t point = inside ? noise::PointNoise(values, x, row.y, row.z, row.sx, row.sy, row.sz) : kRowSentinel;
        ASSERT_EQ(point, out.point[at]) << what << " column " << i;
        const std::int32_t sum =
            inside ? noise::WrapAdd(StartSum(at), noise::OctaveSum(values, x, row.y, row.z, row.sx, row.sy, row.sz, row.octaves))
                   : StartSum(at);
        ASSERT_EQ(sum, out.pointSums[at]) << what << " column " << i;
    }
}

TEST(Kernels, PortableKernelsFillExactlyTheirSpanWithTheNoiseCoresValues)
{
    std::mt19937 random(61);
    const RowKernels portable = kernels::PortableKernels();
    for (int round = 0; round < 3000; ++round) {
        const noise::ValueTable values = FilledTable(round % 7 + 1);
        const RandomRow row(random);
        const KernelRows out(portable, values, row);
        std::vector<std::uint32_t> pass(row.count);
        noise::ScanlinePass(values, row.Lattice(), {0, row.count}, [&](std::int32_t j, std::uint32_t v) { pass[j] = v; });
        std::vector<std::int32_t> sums(row.count);
        for (std::int32_t i = 0; i < row.count; ++i) sums[i] = StartSum(static_cast<std::size_t>(i + KernelRows::kSpare));
        noise::ScanlineAccumulate(values, row.Lattice(), {0, row.count}, row.octaves, sums.data());
        for (std::int32_t i = -KernelRows::kSpare; i < row.count + KernelRows::kSpare; ++i) {
            const std::size_t at = static_cast<std::size_t>(i + KernelRows::kSpare);
            const bool inside = i >= 0 && i < row.count;
            ASSERT_EQ(inside ? pass[i] : kRowSentinel, out.pass[at]) << "round " << round << " column " << i;
            ASSERT_EQ(inside ? sums[i] : StartSum(at), out.sums[at]) << "round " << round << " column " << i;
        }
        ExpectPointRowsMatchThePointForm(values, row, out, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Where (x << 16) crosses 2^31 the point form's lattice x jumps to a distant cell; the row
// kernels form it per column and follow. Rows straddling that seam (from either side of zero),
// at every x shift that reaches it, with octave counts that push the coarsest shift past 16.
TEST(Kernels, PointKernelsFollowThePointFormAcrossTheSixteenBitSeam)
{
    struct Case {
        std::int32_t x;
        std::int32_t count;
    };
    const Case cases[] = {{32768 - 40, 80}, {-32768 - 40, 80}, {32767, 2}, {65536 + 32768 - 3, 6}, {-100, 200}};
    const RowKernels portable = kernels::PortableKernels();
    std::mt19937 random(63);
    for (const Case& c : cases) {
        for (std::uint32_t sx = 0; sx <= 20; ++sx) {
            for (std::int32_t octaves : {1, 3, 7}) {
                RandomRow row(random);
                row.x = c.x, row.count = c.count, row.sx = sx, row.octaves = octaves;
                row.sy = random() % 12, row.sz = random() % 12;
                const noise::ValueTable values = FilledTable(static_cast<std::int32_t>(sx) + 1);
                const KernelRows out(portable, values, row);
                ExpectPointRowsMatchThePointForm(values, row, out,
                                                 "x " + std::to_string(c.x) + " sx " + std::to_string(sx) + " octaves " +
                                                     std::to_string(octaves));
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(Kernels, EveryCompiledInstructionSetMatchesThePortableKernels)
{
    struct Set {
        const char* name;
        std::uint32_t feature;
    };
    const Set sets[] = {{"SSE2", kernels::kFeatureSse2}, {"AVX2", kernels::kFeatureAvx2}};
    const std::uint32_t compiled = kernels::CompiledFeatures();
    const std::uint32_t offered = kernels::ProcessorFeatures();
    const RowKernels portable = kernels::PortableKernels();
    std::string skipped;
    int compared = 0;
    for (const Set& set : sets) {
        if ((compiled & set.feature) == 0 || (offered & set.feature) == 0) {
            skipped += std::string(" ") + set.name + ((compiled & set.feature) == 0 ? " (not built)" : " (not offered)");
            continue;
        }
        const RowKernels candidate = kernels::KernelsFor(set.feature);
        std::mt19937 random(62);
        for (int round = 0; round < 5000; ++round) {
            const noise::ValueTable values = FilledTable(round % 5 + 1);
            const RandomRow row(random);
            const KernelRows expected(portable, values, row);
            const KernelRows actual(candidate, values, row);
            ASSERT_EQ(expected.pass, actual.pass) << set.name << " scanline pass, round " << round;
            ASSERT_EQ(expected.sums, actual.sums) << set.name << " accumulation, round " << round;
            ASSERT_EQ(expected.point, actual.point) << set.name << " point row, round " << round;
            ASSERT_EQ(expected.pointSums, actual.pointSums) << set.name << " point octaves, round " << round;
        }
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no instruction-set kernel to compare:" << skipped;
    if (!skipped.empty()) std::printf("skipped:%s\n", skipped.c_str());
}

// Counts the calls of each kernel, then runs the portable one.
struct Calls {
    static inline int pass = 0, accumulate = 0, point = 0, pointOctaves = 0;
    static void Pass(const noise::ValueTable& t, const noise::RowLattice& r, std::int32_t n, std::uint32_t* v)
    {
        ++pass;
        kernels::PortableKernels().scanlinePass(t, r, n, v);
    }
    static void Accumulate(const noise::ValueTable& t, const noise::RowLattice& r, std::int32_t n, std::int32_t o,
                           std::int32_t* s)
    {
        ++accumulate;
        kernels::PortableKernels().scanlineAccumulate(t, r, n, o, s);
    }
    static void Point(const noise::ValueTable& t, const kernels::PointRow& r, std::int32_t n, std::uint32_t* v)
    {
        ++point;
        kernels::PortableKernels().pointRow(t, r, n, v);
    }
    static void PointOctaves(const noise::ValueTable& t, const kernels::PointRow& r, std::int32_t n, std::int32_t o,
                             std::int32_t* s)
    {
        ++pointOctaves;
        kernels::PortableKernels().pointOctaves(t, r, n, o, s);
    }
};

constexpr std::int32_t kW = 37;
constexpr std::int32_t kH = 11;

Ptr<INoiseColor> MakeColor(std::int32_t type)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_EQ(S_OK, color->Initialize(5, type, 0));
    EXPECT_EQ(S_OK, color->SetSourceFormat(kW, kH, 8));
    EXPECT_EQ(S_OK, color->SetTargetFormat(kW, kH, 8));
    EXPECT_EQ(S_OK, color->SetAmplitude(9));
    EXPECT_EQ(S_OK, color->SetScale(2, 3, 1));
    EXPECT_EQ(S_OK, color->SetDrift(3, -2));
    if (type > 16) {
        EXPECT_EQ(S_OK, color->SetOctaves(3));
    }
    return color;
}

Ptr<INoiseWarp> MakeWarp(std::int32_t type, std::int32_t ampY)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    EXPECT_EQ(S_OK, warp->Initialize(5, type, 0));
    EXPECT_EQ(S_OK, warp->SetSourceFormat(kW, kH, 8));
    EXPECT_EQ(S_OK, warp->SetTargetFormat(kW, kH, 8));
    EXPECT_EQ(S_OK, warp->SetAmplitude(4, ampY));
    EXPECT_EQ(S_OK, warp->SetScale(2, 2, 1, 3, 2, 1));
    EXPECT_EQ(S_OK, warp->SetDrift(1, 0, -1, 2));
    if (type > 16) {
        EXPECT_EQ(S_OK, warp->SetOctaves(3));
    }
    return warp;
}

Surface Source()
{
    Surface source(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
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
        EXPECT_EQ(S_OK, MakeWarp(type, ampY)->Render(frame, target.row0(), kW, source.row0(), kW));
    } else {
        EXPECT_EQ(S_OK, MakeColor(type)->Render(frame, target.row0(), kW, source.row0(), kW));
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
            kernels::SelectKernels(kernels::ProcessorFeatures);
            const std::vector<std::uint8_t> chosen = RenderOne(c.warp, c.type, c.ampY, frame);
            kernels::SelectKernels(kernels::PortableOnly);
            EXPECT_EQ(chosen, RenderOne(c.warp, c.type, c.ampY, frame)) << c.what << " frame " << frame;
        }
    }
    // The forced table is the portable one, whatever the processor offers.
    const RowKernels portable = kernels::PortableKernels();
    EXPECT_EQ(portable.scanlinePass, kernels::Kernels().scanlinePass);
    EXPECT_EQ(portable.scanlineAccumulate, kernels::Kernels().scanlineAccumulate);
    EXPECT_EQ(portable.pointRow, kernels::Kernels().pointRow);
    EXPECT_EQ(portable.pointOctaves, kernels::Kernels().pointOctaves);
}

} // namespace
} // namespace zorvane::test
