// The lattice noise core: constant tables, the value table and its seeding, the lattice hash,
// the two interpolations, single-point noise and the point form of the octave sum.
#pragma once

#include <array>
#include <cstdint>

#include "noise/bits.h"

namespace zorvane::noise {

constexpr int kValueTableSize = 768;

// The per-object lattice values; only entries 0..255 are read, all 768 are filled.
struct ValueTable {
    std::uint32_t entry[kValueTableSize];
};

// 16-bit entries for the scalar evaluation, 15-bit (halved) entries for the packed one.
enum class TableForm { Bits16, Bits15 };

extern const std::uint32_t PermTable[256];

namespace detail {
constexpr std::array<std::uint32_t, 256> MakeFadeTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = (384 * i * i - i * i * i) / 128;
    return table;
}
} // namespace detail

// S-curve weights 65536 * (3t^2 - 2t^3) for t = i / 256, indexed by the top 8 bits of a fraction.
inline constexpr std::array<std::uint32_t, 256> FadeTable = detail::MakeFadeTable();

// The generator whose sequence seeds every value table: the Windows C runtime's rand,
// reproduced so that a seed gives the same texture on every platform without touching the
// host's own rand state.
class RuntimeRandom {
public:
    explicit RuntimeRandom(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

private:
    std::uint32_t state_;
};

void FillValueTable(ValueTable& table, std::uint32_t seed, TableForm form);

// A period of the lattice along each axis, in the units of the axis's integer coordinate
// (pixels, rows, frames): 0 for none, else a power of two from 1 to 65536.
struct LatticePeriod {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

constexpr bool IsLatticePeriod(std::int32_t period)
{
    return period == 0 || (period > 0 && period <= 65536 && (period & (period - 1)) == 0);
}

// What an axis's cell indices are reduced by before the lattice's own reduction modulo 256: the
// mask max(1, period >> s) - 1 for a coordinate shifted right by s (modulo 32, as the shift
// itself), so that the octave repeats every `period` units; -1 (every bit, no reduction)
// without a period. A mask from 255 up leaves the lattice as it is.
constexpr std::int32_t CellMask(std::int32_t period, std::uint32_t shift)
{
    if (period == 0) return -1;
    const std::int32_t cells = period >> ShiftCount(shift);
    return (cells > 1 ? cells : 1) - 1;
}

// The cell masks of the three axes. Halving a coordinate halves its period in cells: the masks
// of the next pass are these shifted right arithmetically (-1 and 0 stay as they are).
struct CellMasks {
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t z = -1;

    constexpr CellMasks Halved() const { return {x >> 1, y >> 1, z >> 1}; }
    // True when every later pass has the same masks.
    constexpr bool Fixed() const { return (x >> 1) == x && (y >> 1) == y && (z >> 1) == z; }
};

constexpr CellMasks MasksOf(const LatticePeriod& period, std::uint32_t shiftX, std::uint32_t shiftY,
                            std::uint32_t shiftZ)
{
    return {CellMask(period.x, shiftX), CellMask(period.y, shiftY), CellMask(period.z, shiftZ)};
}

// A cell index reduced by its axis's mask.
constexpr std::uint32_t Reduced(std::uint32_t cell, std::int32_t mask) { return cell & static_cast<std::uint32_t>(mask); }

// The hashes of the four (y, z) corners of lattice cell (yi, zi), indices reduced by the masks
// first: hash[j][k] is that of row yi + j at layer zi + k, to which a cell x is added as
// LatticeValue adds it.
inline void CornerHashes(std::uint32_t yi, std::uint32_t zi, const CellMasks& masks, std::uint32_t (&hash)[2][2])
{
    const std::uint32_t y[2] = {Reduced(yi, masks.y), Reduced(yi + 1, masks.y)};
    const std::uint32_t z[2] = {PermTable[Reduced(zi, masks.z) & 255], PermTable[Reduced(zi + 1, masks.z) & 255]};
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k) hash[j][k] = PermTable[(y[j] + z[k]) & 255];
    }
}

// The lattice value at cell (X, Y, Z); only the low 8 bits of each index matter.
inline std::uint32_t LatticeValue(const ValueTable& table, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return table.entry[PermTable[(x + PermTable[(y + PermTable[z & 255]) & 255]) & 255]];
}

// The fade weight of a 16-bit fraction (only its top 8 bits count).
inline std::uint32_t FadeWeight(std::uint32_t fraction) { return FadeTable[(fraction >> 8) & 255]; }

// a * (65535 - w) + b * w with w the fade weight of t; t above 65535 acts as its low 16 bits.
inline std::uint32_t FadeLerp(std::uint32_t a, std::uint32_t b, std::uint32_t t)
{
    const std::uint32_t w = FadeWeight(t);
    return a * (65535u - w) + b * w;
}

// a * (65535 - t) + b * t, wrapping.
inline std::uint32_t LinearLerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) { return a * (65535u - t) + b * t; }

// Trilinear noise at integer point (x, y, z), coordinates shifted arithmetically by their
// scales; an unsigned 32-bit value centred near 2^31 (below 2^31 with a 15-bit table). With a
// period the cell indices are reduced by the masks of these shifts first.
std::uint32_t PointNoise(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z,
                         std::uint32_t shiftX, std::uint32_t shiftY, std::uint32_t shiftZ,
                         const LatticePeriod& period = {});

// Sum over k = 1..n of the centred PointNoise at shifts s + n + 1 - k, divided by k; each term
// takes the cell masks of its own shifts.
std::int32_t OctaveSum(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::uint32_t shiftX, std::uint32_t shiftY, std::uint32_t shiftZ, std::int32_t n,
                       const LatticePeriod& period = {});

// The sum of t / k (each truncated toward zero) over k = first, first + 32, first + 64, ...
// up to `last` (first >= 1), added exactly and wrapped to 32 bits. Terms with k > |t| are 0,
// and the terms above sqrt(|t|) are counted by quotient, so it costs about sqrt(|t|) steps of
// one 32-bit division whatever `last`.
std::int32_t QuotientSumEvery32(std::int32_t t, std::int64_t first, std::int64_t last);

// The octave counts above which the point-form sums group their terms by shift: term k uses
// the shifts s + n + 1 - k, which repeat modulo 32, so there are only 32 distinct noise values.
constexpr std::int32_t kDirectOctaveLimit = 64;

// The first k >= 1 whose term uses the shifts s + r (modulo 32) in a sum of n terms.
inline std::int64_t FirstTermOfShift(std::int32_t n, std::uint32_t r)
{
    const std::int64_t a = ((static_cast<std::int64_t>(n) + 1 - static_cast<std::int64_t>(r)) % 32 + 32) % 32;
    return a == 0 ? 32 : a;
}

// NoiseType codes: bit 0x10 means several octaves, the low four bits the interpolation.
enum NoiseType : std::int32_t {
    kNoTypeSet = 0,
    kTypeLinear = 1,
    kTypeSmooth = 2,
    kTypeReserved = 3,
    kTypeLinearOctaves = 17,
    kTypeSmoothOctaves = 18,
    kTypeReservedOctaves = 19,
};
constexpr bool IsRenderableType(std::int32_t type)
{
    return type == kTypeLinear || type == kTypeSmooth || type == kTypeLinearOctaves || type == kTypeSmoothOctaves;
}
constexpr bool IsMultiOctaveType(std::int32_t type)
{
    return type == kTypeLinearOctaves || type == kTypeSmoothOctaves;
}

// The table form that goes with a packedMath flag.
inline TableForm FormFor(std::int32_t packedMath) { return packedMath ? TableForm::Bits15 : TableForm::Bits16; }

} // namespace zorvane::noise
