#include "reference.h"

namespace zorvane::test {

std::int32_t ReferenceTerm(const noise::ValueTable& table, const ChannelParams& c, std::int32_t x, std::int32_t y,
                           std::int32_t frame)
{
    const std::int32_t f = frame & 0xFFFF;
    const std::int32_t u = x + c.columnOffset + c.driftX * f, v = y + c.driftY * f;
    const std::uint32_t s = static_cast<std::uint32_t>(32 - c.amplitude);
    const std::uint32_t sx = static_cast<std::uint32_t>(c.sx), sy = static_cast<std::uint32_t>(c.sy),
                        sz = static_cast<std::uint32_t>(c.sz);
    if (c.type == 1 || c.type == 2) {
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx, sy, sz);
        return static_cast<std::int32_t>((n >> s) - (1u << (31 - s)));
    }
    std::int32_t sum = 0;
    for (std::int32_t n = c.octaves - 1; n >= 0; --n) {
        const std::uint32_t k = static_cast<std::uint32_t>(c.octaves - 1 - n);
        sum += noise::Asr(noise::CentredTerm(noise::PointNoise(table, u, v, f, sx + k, sy + k, sz + k)),
                          static_cast<std::uint32_t>(n));
    }
    return noise::Asr(sum, s);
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
        const std::uint32_t extra = static_cast<std::uint32_t>(c.octaves + 1 - k);
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx + extra, sy + extra, sz + extra);
        const std::int32_t centred = static_cast<std::int32_t>((n >> 1) - 0x3FFFFFFFu);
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
        const std::uint32_t value = column((x >> 16) + 1) * (wx >> 1) + column(x >> 16) * ((0xFFFF - wx) >> 1);
        const std::int32_t centred = static_cast<std::int32_t>(value) - 0x1FFFFFFF;
        const std::uint32_t k = static_cast<std::uint32_t>(n) + row.passShiftExtra;
        std::int32_t term;
        if (row.direct) {
            term = centred >> (k & 31);
        } else {
            term = k >= 32 ? (centred < 0 ? -1 : 0) : centred >> k;
        }
        sum += static_cast<std::uint32_t>(term);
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
    const std::int32_t count = 32 - c.amplitude - recipe.finalCompensation;
    if (count >= 0) return sum >> count;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) << -count);
}

} // namespace zorvane::test
