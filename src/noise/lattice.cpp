#include "noise/lattice.h"

#include <algorithm>
#include <cmath>

namespace zorvane::noise {

const std::uint32_t PermTable[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, //
    5,   82,  173, 133, 222, 139, 174, 27,  9,   71,  90,  246, 75,  130, 91,  191, //
    169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159, 205, 253, 134, 142, //
    248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129, //
    36,  8,   165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218, //
    170, 163, 51,  172, 157, 47,  80,  212, 176, 250, 87,  49,  99,  242, 136, 189, //
    162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223, 255, 72,  //
    53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202, //
    18,  215, 153, 24,  76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188, //
    106, 34,  187, 140, 164, 73,  112, 182, 244, 195, 227, 13,  35,  77,  196, 185, //
    26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180, //
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  //
    184, 149, 171, 178, 101, 66,  29,  59,  146, 61,  254, 107, 42,  86,  154, 4,   //
    236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,  206, 14,  118, 127, //
    48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109, //
    137, 214, 145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,  //
};

static_assert(FadeTable[0] == 0 && FadeTable[1] == 2 && FadeTable[2] == 11 && FadeTable[3] == 26);
static_assert(FadeTable[32] == 2816 && FadeTable[64] == 10240 && FadeTable[128] == 32768);
static_assert(FadeTable[192] == 55296 && FadeTable[224] == 62720 && FadeTable[254] == 65524 &&
              FadeTable[255] == 65533);

void FillValueTable(ValueTable& table, std::uint32_t seed, TableForm form)
{
    RuntimeRandom random(seed);
    for (std::uint32_t& entry : table.entry) {
        const std::uint32_t r1 = random.Next();
        const std::uint32_t r2 = random.Next();
        const std::uint32_t product = r1 * r2;
        entry = form == TableForm::Bits16 ? (product & 0xFFFFu) : ((product >> 1) & 0x7FFFu);
    }
}

namespace {

// One axis of a point: its cell index and fade weight.
struct AxisPoint {
    std::uint32_t cell;
    std::uint32_t weight;
};

AxisPoint SignedAxis(std::int32_t u, std::uint32_t shift)
{
    const std::uint32_t l = LatticeCoordinate(u, shift, ShiftKind::Arithmetic);
    return {static_cast<std::uint32_t>(Asr(l, 16)), FadeWeight(l & 0xFFFFu)};
}

// The weighted blend of two values, shifted back to 16 bits.
std::uint32_t Blend16(std::uint32_t a, std::uint32_t b, std::uint32_t w) { return (a * (65535u - w) + b * w) >> 16; }

} // namespace

std::uint32_t PointNoise(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z,
                         std::uint32_t shiftX, std::uint32_t shiftY, std::uint32_t shiftZ, const LatticePeriod& period)
{
    const AxisPoint ax = SignedAxis(x, shiftX);
    const AxisPoint ay = SignedAxis(y, shiftY);
    const AxisPoint az = SignedAxis(z, shiftZ);
    const CellMasks m = MasksOf(period, shiftX, shiftY, shiftZ);
    const std::uint32_t z0 = Reduced(az.cell, m.z), z1 = Reduced(az.cell + 1, m.z);
    std::uint32_t alongY[2];
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::uint32_t alongZ[2];
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t xi = Reduced(ax.cell + i, m.x), yj = Reduced(ay.cell + j, m.y);
            const std::uint32_t v0 = LatticeValue(table, xi, yj, z0);
            const std::uint32_t v1 = LatticeValue(table, xi, yj, z1);
            alongZ[j] = Blend16(v0, v1, az.weight);
        }
        alongY[i] = Blend16(alongZ[0], alongZ[1], ay.weight);
    }
    return alongY[0] * (65535u - ax.weight) + alongY[1] * ax.weight;
}

namespace {

// The number of k = first, first + 32, first + 64, ... up to x (first >= 1).
inline std::uint32_t TermsUpTo(std::uint32_t x, std::uint32_t first) { return x < first ? 0 : (x - first) / 32 + 1; }

// floor(sqrt(v)) for v below 2^40.
std::uint32_t FloorSqrt(std::uint64_t v)
{
    std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return static_cast<std::uint32_t>(r);
}

// floor(m / d) through double precision, exact for m < 2^32 and d < 2^21: a quotient that is
// not whole lies at least 1/d > 2^-21 from the next integer, more than the rounding error of a
// quotient below 2^32 (at most 2^-21), so truncating gives the integer quotient. A double
// division is several times quicker than an integer one, and the loops below are made of them.
inline std::uint32_t Quotient(double m, std::uint32_t d) { return static_cast<std::uint32_t>(m / static_cast<double>(d)); }

} // namespace

// With m = |t|, the sum of m / k over the terms is the number of pairs (k, q), q >= 1, k q <= m.
// The terms with k up to a split point are added one by one (one in 32 integers is a term);
// those above it are counted by quotient: for each q the terms k above the split with
// m / k >= q are those with k <= m / q. Splitting at sqrt(32 m) balances the two loops at
// about sqrt(m / 32) divisions each, whatever `last`. Wrapped to 32 bits as it goes, which is
// the sum wrapped to 32 bits.
std::int32_t QuotientSumEvery32(std::int32_t t, std::int64_t first, std::int64_t last)
{
    const std::uint32_t m = t < 0 ? 0u - static_cast<std::uint32_t>(t) : static_cast<std::uint32_t>(t);
    // Terms with k above m are 0.
    if (first < 1 || last < first || first > static_cast<std::int64_t>(m)) return 0;
    const std::uint32_t a = static_cast<std::uint32_t>(first);
    const std::uint32_t top = static_cast<std::uint32_t>(std::min<std::int64_t>(last, m)); // later terms are 0
    const std::uint32_t split = FloorSqrt(32 * static_cast<std::uint64_t>(m)); // below 2^19
    const double md = static_cast<double>(m);
    std::uint32_t sum = 0;
    const std::uint32_t directEnd = std::min(top, split);
    for (std::uint32_t k = a; k <= directEnd; k += 32) sum += Quotient(md, k);
    if (top > split) {
        const std::uint32_t below = TermsUpTo(split, a);
        const std::uint32_t all = TermsUpTo(top, a) - below;
        // q up to m / top: every term above the split has m / k >= q.
        const std::uint32_t qFull = m / top;
        const std::uint32_t qEnd = m / (split + 1); // the last q with a term above the split
        sum += std::min(qFull, qEnd) * all;
        for (std::uint32_t q = qFull + 1; q <= qEnd; ++q) sum += TermsUpTo(Quotient(md, q), a) - below;
    }
    return static_cast<std::int32_t>(t < 0 ? 0u - sum : sum);
}

std::int32_t OctaveSum(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::uint32_t shiftX, std::uint32_t shiftY, std::uint32_t shiftZ, std::int32_t n,
                       const LatticePeriod& period)
{
    if (n > kDirectOctaveLimit) {
        // Grouped by the 32 distinct shifts; the same sum, without n noise evaluations.
        std::int32_t grouped = 0;
        for (std::uint32_t r = 0; r < 32; ++r) {
            const std::int32_t term = CentredTerm(PointNoise(table, x, y, z, shiftX + r, shiftY + r, shiftZ + r, period));
            grouped = WrapAdd(grouped, QuotientSumEvery32(term, FirstTermOfShift(n, r), n));
        }
        return grouped;
    }
    std::int32_t sum = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::uint32_t extra = static_cast<std::uint32_t>(n) + 1u - static_cast<std::uint32_t>(k);
        const std::uint32_t value = PointNoise(table, x, y, z, shiftX + extra, shiftY + extra, shiftZ + extra, period);
        sum = WrapAdd(sum, CentredTerm(value) / k);
    }
    return sum;
}

} // namespace zorvane::noise
