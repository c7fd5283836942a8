// Every renderer against a model of its own shifts and halving (ModelTerm in the test support),
// in the ranges where arithmetic and logical shifts give different lattice cells: negative
// columns and rows (through drift), coordinates of 32768 and above, frames of 32768 and above,
// scales plus octave counts of 9 and more, spans that start past column 0. The warp's two
// channels get different parameters, and its default type 18 runs through the octave routine.
#include "noise/lattice.h"
#include "reference.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

constexpr std::int32_t kW = 40, kH = 12;

noise::ValueTable TableOf(std::int32_t seed)
{
    noise::ValueTable table;
    noise::FillValueTable(table, static_cast<std::uint32_t>(seed), noise::TableForm::Bits16);
    return table;
}

RowModel ModelOf(std::int32_t type) { return type == 1 || type == 2 ? RowModel::SinglePass : RowModel::Accumulated; }

struct ShiftCase {
    const char* what;
    std::int32_t type;
    std::int32_t octaves;
    std::int32_t dx, dy;
    std::int32_t sx, sy, sz;
    std::int32_t frame;
    Rect clip;
};

// Ranges where the kinds differ: for u mod 65536 >= 32768 a scale shift above 0 fills the top
// with ones arithmetically and zeros logically; a negative lattice y halves to -1, not 0; the
// walk halves its start and step, not each column's coordinate.
const ShiftCase kCases[] = {
    {"negative columns, single", 2, 1, -3, 0, 4, 2, 1, 100, {0, 0, kW, kH}},
    {"negative columns, octaves", 18, 4, -3, 0, 4, 2, 1, 100, {0, 0, kW, kH}},
    {"negative rows, single", 1, 1, 0, -5, 3, 5, 2, 9, {0, 0, kW, kH}},
    {"negative rows, octaves", 17, 6, 0, -5, 3, 5, 2, 9, {0, 0, kW, kH}},
    {"columns above 32767, single", 2, 1, 700, 0, 6, 3, 0, 50, {0, 0, kW, kH}},
    {"columns above 32767, octaves", 18, 3, 700, 0, 6, 3, 0, 50, {0, 0, kW, kH}},
    {"frame 32768, single", 2, 1, 0, 0, 3, 3, 4, 32768, {0, 0, kW, kH}},
    {"frame 40000, octaves", 18, 5, 0, 0, 3, 3, 4, 40000, {0, 0, kW, kH}},
    {"frame 65535, octaves", 18, 2, 1, 1, 2, 2, 1, 65535, {0, 0, kW, kH}},
    {"scale 6 and 9 octaves", 18, 9, 2, -1, 6, 6, 3, 77, {0, 0, kW, kH}},
    {"scale 12 and 12 octaves", 18, 12, -1, 3, 12, 9, 5, 3000, {0, 0, kW, kH}},
    {"scale 20 and 14 octaves", 18, 14, 5, 5, 20, 18, 17, 12345, {0, 0, kW, kH}},
    {"40 octaves, shifts past 32", 18, 40, -7, -7, 9, 9, 9, 33333, {0, 0, kW, kH}},
    {"span starting at column 13", 18, 7, -9, 4, 5, 4, 2, 41000, {13, 2, 37, 11}},
    {"single, span at 5, scale 31", 2, 1, -2, 1, 31, 30, 33, 60000, {5, 1, 30, 12}},
    // A single pass never halves, so its kinds show only with scales of 9 and more, where the
    // filled bits reach the cell's low byte: coordinates and frames with bit 15 set.
    {"single, scale 10, columns and frame past 32767", 2, 1, 1, 1, 10, 9, 11, 40000, {0, 0, kW, kH}},
    {"single linear, scale 12, negative columns", 1, 1, -1, -1, 12, 9, 9, 100, {3, 0, kW, kH}},
};

Ptr<INoiseColor> MakeColor(std::int32_t seed, const ShiftCase& c)
{
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    EXPECT_HR(S_OK, color->Initialize(seed, c.type, 0));
    EXPECT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    EXPECT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, color->SetAmplitude(6));
    EXPECT_HR(S_OK, color->SetDrift(c.dx, c.dy));
    EXPECT_HR(S_OK, color->SetScale(c.sx, c.sy, c.sz));
    EXPECT_HR(S_OK, color->SetOctaves(c.octaves));
    EXPECT_HR(S_OK, color->SetClipRect(&c.clip));
    return color;
}

TEST(ShiftKinds, ColorRenderersFollowTheirShiftsEverywhere)
{
    constexpr std::int32_t seed = 29;
    const noise::ValueTable table = TableOf(seed);
    for (const ShiftCase& c : kCases) {
        Ptr<INoiseColor> color = MakeColor(seed, c);
        Surface source(kW, kH, 128); // 128 plus a 6-bit term never clamps
        Surface target(kW, kH);
        ASSERT_HR(S_OK, color->Render(c.frame, target.row0(), kW, source.row0(), kW)) << c.what;
        ChannelParams channel;
        channel.type = c.type, channel.amplitude = 6, channel.octaves = c.octaves;
        channel.driftX = c.dx, channel.driftY = c.dy, channel.sx = c.sx, channel.sy = c.sy, channel.sz = c.sz;
        int wrong = 0;
        for (std::int32_t y = c.clip.top; y < c.clip.bottom; ++y) {
            for (std::int32_t x = c.clip.left; x < c.clip.right; ++x) {
                const std::int32_t expected =
                    128 + ModelTerm(table, channel, ModelOf(c.type), x, y, c.frame, c.clip.left);
                if (target.at(x, y) != expected && wrong++ < 3) {
                    ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): " << int(target.at(x, y)) << " != "
                                  << expected;
                }
            }
        }
        EXPECT_EQ(0, wrong) << c.what;
        EXPECT_TRUE(target.GuardsIntact()) << c.what;
    }
}

// A source of 16 x 16 pixels whose every value names its position, x + 16 y.
Surface Coded()
{
    Surface source(16, 16);
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) source.at(x, y) = static_cast<std::uint8_t>(x + 16 * y);
    }
    return source;
}

std::int32_t Clamp15(std::int64_t v) { return v < 0 ? 0 : (v > 15 ? 15 : static_cast<std::int32_t>(v)); }

TEST(ShiftKinds, WarpRenderersFollowTheirShiftsWithTwoDifferentChannels)
{
    constexpr std::int32_t seed = 31;
    const noise::ValueTable table = TableOf(seed);
    Surface source = Coded();
    for (const ShiftCase& c : kCases) {
        // The y channel differs from the x one in every parameter: amplitude, offset, drift and
        // all three scales.
        const std::int32_t ampX = 3, ampY = 4, offX = 1, offY = -2;
        const std::int32_t d[4] = {c.dx, c.dy, c.dy - 2, c.dx + 3};
        const std::int32_t s[6] = {c.sx, c.sy, c.sz, c.sy + 1, c.sx == 0 ? 1 : c.sx - 1, c.sz + 2};
        Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
        ASSERT_HR(S_OK, warp->Initialize(seed, c.type, 0));
        ASSERT_HR(S_OK, warp->SetSourceFormat(16, 16, 8));
        ASSERT_HR(S_OK, warp->SetTargetFormat(kW, kH, 8));
        ASSERT_HR(S_OK, warp->SetAmplitude(ampX, ampY));
        ASSERT_HR(S_OK, warp->SetOffset(offX, offY));
        ASSERT_HR(S_OK, warp->SetDrift(d[0], d[1], d[2], d[3]));
        ASSERT_HR(S_OK, warp->SetScale(s[0], s[1], s[2], s[3], s[4], s[5]));
        ASSERT_HR(S_OK, warp->SetOctaves(c.octaves));
        ASSERT_HR(S_OK, warp->SetClipRect(&c.clip));
        Surface target(kW, kH);
        ASSERT_HR(S_OK, warp->Render(c.frame, target.row0(), kW, source.row0(), 16)) << c.what;

        ChannelParams channelX, channelY;
        channelX.type = channelY.type = c.type;
        channelX.octaves = channelY.octaves = c.octaves;
        channelX.amplitude = ampX, channelY.amplitude = ampY;
        channelX.driftX = d[0], channelX.driftY = d[1], channelY.driftX = d[2], channelY.driftY = d[3];
        channelX.sx = s[0], channelX.sy = s[1], channelX.sz = s[2];
        channelY.sx = s[3], channelY.sy = s[4], channelY.sz = s[5];
        channelY.columnOffset = 123;
        // The single-octave warp evaluates every pixel on its own; the octave one walks rows.
        const RowModel model = c.type == 1 || c.type == 2 ? RowModel::PerPoint : RowModel::Accumulated;
        int wrong = 0;
        for (std::int32_t y = c.clip.top; y < c.clip.bottom; ++y) {
            for (std::int32_t x = c.clip.left; x < c.clip.right; ++x) {
                const std::int64_t fx = static_cast<std::int64_t>(x) + offX +
                                        ModelTerm(table, channelX, model, x, y, c.frame, c.clip.left);
                const std::int64_t fy = static_cast<std::int64_t>(y) + offY +
                                        ModelTerm(table, channelY, model, x, y, c.frame, c.clip.left);
                const std::int32_t expected = Clamp15(fx) + 16 * Clamp15(fy);
                if (target.at(x, y) != expected && wrong++ < 3) {
                    ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): fetched " << int(target.at(x, y) % 16)
                                  << "," << int(target.at(x, y) / 16) << " != " << Clamp15(fx) << "," << Clamp15(fy);
                }
            }
        }
        EXPECT_EQ(0, wrong) << c.what;
        EXPECT_TRUE(target.GuardsIntact()) << c.what;
    }
}

TEST(ShiftKinds, WarpAmplitudesAreKeptPerAxisUpToThirtyTwoBits)
{
    Ptr<INoiseWarp> warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
    struct Case {
        std::int32_t x, y;
    };
    for (const Case c : {Case {32, 32}, Case {5, 9}, Case {0, 32}, Case {32, 1}}) {
        ASSERT_HR(S_OK, warp->SetAmplitude(c.x, c.y)) << c.x << ", " << c.y;
        std::int32_t x = -1, y = -1;
        ASSERT_HR(S_OK, warp->GetAmplitude(&x, &y));
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
    }
    // Amplitude 32 on both axes: a term of N - 2^31, far outside the source, clamped.
    ASSERT_HR(S_OK, warp->Initialize(8, 18, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(16, 16, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(16, 4, 8));
    ASSERT_HR(S_OK, warp->SetAmplitude(32, 32));
    Surface source = Coded(), target(16, 4);
    ASSERT_HR(S_OK, warp->Render(0, target.row0(), 16, source.row0(), 16));
    const noise::ValueTable table = TableOf(8);
    ChannelParams channel;
    channel.type = 18, channel.amplitude = 32, channel.sx = channel.sy = channel.sz = 0;
    for (std::int32_t x = 0; x < 16; ++x) {
        ChannelParams channelY = channel;
        channelY.columnOffset = 123;
        const std::int64_t fx = x + static_cast<std::int64_t>(ModelTerm(table, channel, RowModel::Accumulated, x, 2, 0, 0));
        const std::int64_t fy = 2 + static_cast<std::int64_t>(ModelTerm(table, channelY, RowModel::Accumulated, x, 2, 0, 0));
        EXPECT_EQ(Clamp15(fx) + 16 * Clamp15(fy), target.at(x, 2)) << x;
    }
}

} // namespace
} // namespace zorvane::test
