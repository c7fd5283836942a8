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

namespace {

using noise::ShiftKind;

std::uint32_t Wrap(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// (u << 16) >> s on 32 bits, the count modulo 32, of the given kind.
std::uint32_t Lattice(std::int32_t u, std::uint32_t s, ShiftKind kind)
{
    const std::uint32_t raised = static_cast<std::uint32_t>(u) << 16;
    if (kind == ShiftKind::Logical) return raised >> (s & 31);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(raised) >> (s & 31));
}

// Halved k times: logically, or arithmetically for a word read as signed. Past 31 halvings a
// logical word is 0 and a signed one 0 or -1.
std::uint32_t Halved(std::uint32_t v, std::int64_t k, ShiftKind kind)
{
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
    const bool single = model == RowModel::SinglePass;
    const ShiftKind xKind = single ? ShiftKind::Logical : ShiftKind::Arithmetic;
    const ShiftKind zKind = single ? ShiftKind::Arithmetic : ShiftKind::Logical;
    const std::uint32_t x0 = Lattice(column(left), sx, xKind);
    const std::uint32_t step = 65536u >> (sx & 31);
    const std::uint32_t ly = Lattice(v, sy, ShiftKind::Arithmetic);
    const std::uint32_t lz = Lattice(f, sz, zKind);
    const std::int64_t offset = x - left;
    if (single) return Single(ValueAt(table, Wrap(x0 + offset * step), ly, lz), s);
    std::uint32_t sum = 0;
    for (std::int64_t k = 0; k < c.octaves; ++k) {
        const std::int64_t n = c.octaves - 1 - k;
        const std::uint32_t lx = Wrap(Halved(x0, k, ShiftKind::Logical) + offset * Halved(step, k, ShiftKind::Logical));
        const std::uint32_t value =
            ValueAt(table, lx, Halved(ly, k, ShiftKind::Arithmetic), Halved(lz, k, ShiftKind::Logical));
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
        const std::uint32_t extra = static_cast<std::uint32_t>(c.octaves + 1 - k);
        const std::uint32_t n = noise::PointNoise(table, u, v, f, sx + extra, sy + extra, sz + extra);
        const std::int32_t centred = static_cast<std::int32_t>((n >> 1) - 0x3FFFFFFFu);
        sum = noise::WrapAdd(sum, centred / k);
    }
    return noise::Asr(sum, s);
}

} // namespace zorvane::test
