/*
 * Computes the noise term of a single pixel in several independent ways, so that a row renderer's
 * output can be compared with plain arithmetic. ReferenceTerm and PointFormTerm take their samples
 * from noise::PointNoise and differ in how they scale and weight octaves. ModelTerm rebuilds the
 * row walk from 16.16 lattice coordinates with its own Lattice, Halved and ValueAt, while
 * PackedReferenceTerm sets up a row and hands it to PackedReferenceSum. Nothing is kept between
 * calls. The functions that take a frame reduce it to its low 16 bits before applying drift, so
 * frame 65536 gives the same term as frame 0.
 */
#include "reference.h"

namespace zorvane::test {

std::int32_t ReferenceTerm(const noise::ValueTable& table, const ChannelParams& c, std::int32_t x, std::int32_t y,
                           std::int32_t frame)
{
    const std::int32_t f = frame & 0xFFFF;
    const std::int32_t u = x + c.columnOffset + c.driftX * f, v = y + c.driftY * f;
    // Amplitude 8 gives s = 24: n >> 24 lies in 0..255, and subtracting 1 << 7 moves it to
    // -128..127. Amplitude 32 gives s = 0, which keeps the whole word less 2^31.
    const std::uint32_t s = static_cast<std::uint32_t>(32 - c.amplitude);
    const std::uint32_t sx = static_cast<std::uint32_t>(c.sx), sy = static_cast<std::uint32_t>(c.sy),
                        sz = static_cast<std::uint32_t>(c.sz);
    if (c.type == 1 || c.type == 2) {
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx, sy, sz);
        return static_cast<std::int32_t>((n >> s) - (1u << (31 - s)));
    }
    std::int32_t sum = 0;
    // With 3 octaves, n = 2 samples at sx and is shifted right by 2, n = 1 samples at sx + 1 and
    // is shifted by 1, and n = 0 samples at sx + 2 with full weight.
    for (std::int32_t n = c.octaves - 1; n >= 0; --n) {
        const std::uint32_t k = static_cast<std::uint32_t>(c.octaves - 1 - n);
        sum += noise::Asr(noise::CentredTerm(noise::PointNoise(table, u, v, f, sx + k, sy + k, sz + k)),
                          static_cast<std::uint32_t>(n));
    }
    return noise::Asr(sum, s);
}

namespace {

using noise::ShiftKind;

// Reduces an exact 64-bit result modulo 2^32. ModelTerm works out drift and column offsets in 64
// bits first, so extreme parameters wrap instead of overflowing a signed 32-bit step.
std::uint32_t Wrap(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// (u << 16) >> s on 32 bits, the count modulo 32, of the given kind.
std::uint32_t Lattice(std::int32_t u, std::uint32_t s, ShiftKind kind)
{
    // Only the low 16 bits of u survive, so coordinates 65536 apart coincide. For u = 12 and s =
    // 3, 0x000C0000 becomes 0x00018000, which is cell 1 and a half. From u = 32768 to 65535 the
    // top bit is set, and there the two kinds fill differently.
    const std::uint32_t raised = static_cast<std::uint32_t>(u) << 16;
    if (kind == ShiftKind::Logical) return raised >> (s & 31);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(raised) >> (s & 31));
}

// Halved k times: logically, or arithmetically for a word read as signed. Past 31 halvings a
// logical word is 0 and a signed one 0 or -1.
std::uint32_t Halved(std::uint32_t v, std::int64_t k, ShiftKind kind)
{
    // C++ leaves shifting a 32-bit word by 32 or more undefined, and k gets there with 33 octaves,
    // so those results are spelled out.
    if (kind == ShiftKind::Logical) return k >= 32 ? 0 : v >> k;
    const std::int32_t s = static_cast<std::int32_t>(v);
    return static_cast<std::uint32_t>(k >= 32 ? (s < 0 ? -1 : 0) : s >> k);
}

// The trilinear noise value at 16.16 lattice coordinates: cells are the top 16 bits (only their
// low 8 matter), fade weights come from the top 8 bits of each fraction; z, then y, then x.
std::uint32_t ValueAt(const noise::ValueTable& table, std::uint32_t lx, std::uint32_t ly, std::uint32_t lz)
{
    const std::uint32_t cx = lx >> 16, cy = ly >> 16, cz = lz >> 16;
    const std::uint32_t wx = noise::FadeTable[(lx >> 8) & 255], wy = noise::FadeTable[(ly >> 8) & 255],
                        wz = noise::FadeTable[(lz >> 8) & 255];
    // The two weights add up to 65535, not 65536, so blending equal values loses a little: 1000
    // and 1000 give 65535000, and >> 16 makes that 999. Changing the pair to sum to 65536 would
    // change results.
    auto blend = [](std::uint32_t a, std::uint32_t b, std::uint32_t w) { return a * (65535u - w) + b * w; };
    std::uint32_t alongY[2];
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::uint32_t alongZ[2];
        for (std::uint32_t j = 0; j < 2; ++j) {
            alongZ[j] = blend(noise::LatticeValue(table, cx + i, cy + j, cz),
                              noise::LatticeValue(table, cx + i, cy + j, cz + 1), wz) >> 16;
        }
        alongY[i] = blend(alongZ[0], alongZ[1], wy) >> 16;
    }
    // The x blend is not shifted back, so the value spans nearly the full 32 bits that Single and
    // Centred expect.
    return blend(alongY[0], alongY[1], wx);
}

std::int32_t Centred(std::uint32_t n) { return static_cast<std::int32_t>((n >> 1) - 0x3FFFFFFFu); }

std::int32_t Single(std::uint32_t n, std::uint32_t s)
{
    return static_cast<std::int32_t>((n >> (s & 31)) - (1u << ((31 - s) & 31)));
}

} // namespace

std::int32_t ModelTerm(const noise::ValueTable& table, const ChannelParams& c, RowModel model, std::int32_t x,
                       std::int32_t y, std::int32_t frame, std::int32_t left)
{
    const std::int32_t f = frame & 0xFFFF;
    const std::uint32_t s = static_cast<std::uint32_t>(32 - c.amplitude);
    const std::uint32_t sx = static_cast<std::uint32_t>(c.sx), sy = static_cast<std::uint32_t>(c.sy),
                        sz = static_cast<std::uint32_t>(c.sz);
    const std::int32_t v = static_cast<std::int32_t>(Wrap(static_cast<std::int64_t>(y) + static_cast<std::int64_t>(c.driftY) * f));
    auto column = [&](std::int32_t at) {
        return static_cast<std::int32_t>(Wrap(static_cast<std::int64_t>(at) + c.columnOffset + static_cast<std::int64_t>(c.driftX) * f));
    };
    if (model == RowModel::PerPoint) {
        return Single(ValueAt(table, Lattice(column(x), sx, ShiftKind::Arithmetic), Lattice(v, sy, ShiftKind::Arithmetic),
                              Lattice(f, sz, ShiftKind::Arithmetic)),
                      s);
    }
    // The two walks use opposite shift kinds for x and frame. This shows only when bit 15 of the
    // coordinate is set and the shift plus the halvings reach 9, because only then do the fill
    // bits enter the low 8 bits of the cell.
    const bool single = model == RowModel::SinglePass;
    const ShiftKind xKind = single ? ShiftKind::Logical : ShiftKind::Arithmetic;
    const ShiftKind zKind = single ? ShiftKind::Arithmetic : ShiftKind::Logical;
    const std::uint32_t x0 = Lattice(column(left), sx, xKind);
    // One column in 16.16 cells: sx = 3 gives 8192, eight columns to a cell. Shifts 17..31 give 0,
    // so the whole row keeps the lattice x of its first column.
    const std::uint32_t step = 65536u >> (sx & 31);
    const std::uint32_t ly = Lattice(v, sy, ShiftKind::Arithmetic);
    const std::uint32_t lz = Lattice(f, sz, zKind);
    const std::int64_t offset = x - left;
    if (single) return Single(ValueAt(table, Wrap(x0 + offset * step), ly, lz), s);
    std::uint32_t sum = 0;
    for (std::int64_t k = 0; k < c.octaves; ++k) {
        const std::int64_t n = c.octaves - 1 - k;
        // Start and step are halved separately, and each loses its own low bits. With x0 = 1, step
        // = 1 and offset = 1, pass 1 gives 0 + 0 = 0, where halving the column's own coordinate
        // would give (1 + 1) >> 1 = 1.
        const std::uint32_t lx = Wrap(Halved(x0, k, ShiftKind::Logical) + offset * Halved(step, k, ShiftKind::Logical));
        const std::uint32_t value =
            ValueAt(table, lx, Halved(ly, k, ShiftKind::Arithmetic), Halved(lz, k, ShiftKind::Logical));
        // The pass shift counts modulo 32: with 40 octaves the first pass has n = 39 and is
        // shifted by 7. The sum is unsigned so that it can wrap.
        sum += static_cast<std::uint32_t>(Centred(value) >> (n & 31));
    }
    return static_cast<std::int32_t>(sum) >> (s & 31);
}

std::int32_t PointFormTerm(const noise::ValueTable& table, const ChannelParams& c, std::int32_t x, std::int32_t y,
                           std::int32_t frame)
{
    const std::int32_t f = frame & 0xFFFF;
    const std::int32_t u = noise::WrapAdd(noise::WrapAdd(x, c.columnOffset), noise::WrapMul(c.driftX, f));
    const std::int32_t v = noise::WrapAdd(y, noise::WrapMul(c.driftY, f));
    const std::uint32_t s = static_cast<std::uint32_t>(32 - c.amplitude);
    const std::uint32_t sx = static_cast<std::uint32_t>(c.sx), sy = static_cast<std::uint32_t>(c.sy),
                        sz = static_cast<std::uint32_t>(c.sz);
    if (c.type == 1 || c.type == 2) {
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx, sy, sz);
        return static_cast<std::int32_t>((n >> s) - (1u << (31 - s)));
    }
    std::int32_t sum = 0;
    for (std::int32_t k = 1; k <= c.octaves; ++k) {
        // Even the finest pass is sampled above the channel's own shifts: with 3 octaves, k = 1,
        // 2, 3 add 3, 2, 1.
        const std::uint32_t extra = static_cast<std::uint32_t>(c.octaves + 1 - k);
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx + extra, sy + extra, sz + extra);
        const std::int32_t centred = static_cast<std::int32_t>((n >> 1) - 0x3FFFFFFFu);
        // Division rounds toward zero where a shift rounds down: -7 / 2 is -3, but -7 >> 1 is -4.
        // The weights 1, 1/2, 1/3, 1/4 already sum to more than 2, so from four octaves extreme
        // terms near 2^30 can pass 2^31, hence the wrapping add.
        sum = noise::WrapAdd(sum, centred / k);
    }
    return noise::Asr(sum, s);
}

namespace {

std::uint32_t ShiftY(std::uint32_t y, std::uint32_t count, noise::YMode mode)
{
    return mode == noise::YMode::Signed ? static_cast<std::uint32_t>(static_cast<std::int32_t>(y) >> count) : y >> count;
}

} // namespace

std::int32_t PackedReferenceSum(const noise::ValueTable& table, const PackedRowParams& row, std::int32_t j)
{
    std::uint32_t X = (static_cast<std::uint32_t>(row.x0) << 16) >> (row.sx & 31);
    std::uint32_t Y = ShiftY(static_cast<std::uint32_t>(row.y0) << 16, row.sy & 31, row.yMode);
    std::uint32_t Z = (static_cast<std::uint32_t>(row.f16) << 16) >> (row.sz & 31);
    std::uint32_t step = 65536u >> (row.sx & 31);
    std::uint32_t sum = 0;
    for (std::int32_t n = row.octaves - 1; n >= 0; --n) {
        // Halving the fade weight leaves a 15-bit pair that sums to 32767. With 15-bit table
        // values each blend stays below 2^30, and >> 15 brings it back to 15 bits.
        const std::uint32_t wz1 = noise::FadeTable[(Z >> 8) & 255] >> 1, wz0 = 32767 - wz1;
        const std::uint32_t wy1 = noise::FadeTable[(Y >> 8) & 255] >> 1, wy0 = 32767 - wy1;
        const std::uint32_t yi = ShiftY(Y, 16, row.yMode), zi = Z >> 16;
        auto column = [&](std::uint32_t cx) {
            auto v = [&](std::uint32_t a, std::uint32_t b) { return noise::LatticeValue(table, cx, yi + a, zi + b); };
            const std::uint32_t l0 = (v(0, 1) * wz1 + v(0, 0) * wz0) >> 15;
            const std::uint32_t l1 = (v(1, 1) * wz1 + v(1, 0) * wz0) >> 15;
            return (l1 * wy1 + l0 * wy0) >> 15;
        };
        const std::uint32_t x = X + static_cast<std::uint32_t>(j) * step;
        const std::uint32_t wx = noise::FadeTable[(x & 0xFFFF) >> 8];
        // One of wx and 0xFFFF - wx is odd, so the halves also sum to 32767. The result is at most
        // 32767 * 32767 = 0x3FFF0001, and the centring constant is about half of that.
        const std::uint32_t value = column((x >> 16) + 1) * (wx >> 1) + column(x >> 16) * ((0xFFFF - wx) >> 1);
        const std::int32_t centred = static_cast<std::int32_t>(value) - 0x1FFFFFFF;
        const std::uint32_t k = static_cast<std::uint32_t>(n) + row.passShiftExtra;
        std::int32_t term;
        // The branches part once k reaches 32: for k = 33 the direct form shifts by 1, while the
        // other leaves only the sign, 0 or -1.
        if (row.direct) {
            term = centred >> (k & 31);
        } else {
            term = k >= 32 ? (centred < 0 ? -1 : 0) : centred >> k;
        }
        sum += static_cast<std::uint32_t>(term);
        // Halving in place by one bit per pass never needs a count of 32 or more, however many
        // octaves there are.
        X >>= 1;
        Y = ShiftY(Y, 1, row.yMode);
        Z >>= 1;
        step >>= 1;
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t PackedReferenceTerm(const noise::ValueTable& table, const ChannelParams& c, const PackedRecipe& recipe,
                                 std::int32_t left, std::int32_t x, std::int32_t y, std::int32_t frame)
{
    PackedRowParams row;
    row.f16 = frame & 0xFFFF;
    row.x0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(left + c.columnOffset) +
                                       static_cast<std::uint32_t>(c.driftX) * static_cast<std::uint32_t>(row.f16));
    row.y0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) +
                                       static_cast<std::uint32_t>(c.driftY) * static_cast<std::uint32_t>(row.f16));
    row.sx = static_cast<std::uint32_t>(c.sx), row.sy = static_cast<std::uint32_t>(c.sy);
    row.sz = static_cast<std::uint32_t>(c.sz);
    row.octaves = (c.type == 1 || c.type == 2) ? 1 : c.octaves;
    row.passShiftExtra = recipe.passShiftExtra;
    row.yMode = recipe.yMode;
    row.direct = recipe.direct;
    const std::int32_t sum = PackedReferenceSum(table, row, x - left);
    // Amplitude 8 with a compensation of 2 shifts right by 22. Amplitude 32 with the same
    // compensation gives -2, a left shift by 2, done unsigned so that high bits drop out.
    const std::int32_t count = 32 - c.amplitude - recipe.finalCompensation;
    if (count >= 0) return sum >> count;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) << -count);
}

} // namespace zorvane::test
