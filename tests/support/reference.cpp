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

} // namespace zorvane::test
