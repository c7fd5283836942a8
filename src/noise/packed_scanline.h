// The packed row evaluation, written in plain integers. The packed renderers evaluate a row as
// the processor's 64-bit packed-integer facility does it: 15-bit lattice values, 15-bit weight
// pairs, multiply-adds of signed 16-bit lanes into 32-bit lanes, packs with signed saturation and
// shifts by 15. This file reproduces every lane of that arithmetic exactly, so it is both the
// evaluation on processors without the facility and the reference every packed kernel is tested
// against. The walk along the row is the scalar scanline walk (scanline.h); only the precision
// and the centring of the terms differ.
#pragma once

#include <cstdint>

#include "noise/bits.h"
#include "noise/lattice.h"
#include "noise/scanline.h"

namespace zorvane::noise {

// How the row coordinate is shifted, halved and split into cell and fraction: logically (the
// coordinate read as unsigned) or arithmetically (read as signed).
enum class YMode { Unsigned, Signed };

// The passes of one packed evaluation: pass n (octaves - 1 down to 0) shifts its terms right by
// n + passShiftExtra, where the extra is 1 or 0 as the renderer fixes it.
struct PackedPasses {
    std::int32_t octaves;
    std::uint32_t passShiftExtra;
    YMode yMode;
};

// ---- The lane arithmetic ----------------------------------------------------------------------
namespace lanes {

// A 32-bit lane packed into a 16-bit lane with signed saturation.
constexpr std::int16_t Saturate(std::int32_t lane)
{
    return static_cast<std::int16_t>(lane < -32768 ? -32768 : (lane > 32767 ? 32767 : lane));
}

// The multiply-add of two signed 16-bit lanes by two others into one 32-bit lane (wrapping, as
// the one sum that can leave the range, 2 * (-32768)^2, does in the processor).
constexpr std::int32_t MultiplyAdd(std::int16_t a0, std::int16_t a1, std::int16_t b0, std::int16_t b1)
{
    const std::uint32_t p0 = static_cast<std::uint32_t>(static_cast<std::int32_t>(a0) * b0);
    const std::uint32_t p1 = static_cast<std::uint32_t>(static_cast<std::int32_t>(a1) * b1);
    return static_cast<std::int32_t>(p0 + p1);
}

// A 32-bit lane shifted right logically by 15.
constexpr std::int32_t ShiftRight15(std::int32_t lane)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lane) >> 15);
}

// A 32-bit lane shifted right arithmetically by a lane count: a count of 32 or more leaves only
// the sign.
constexpr std::int32_t LaneShiftRight(std::int32_t lane, std::uint32_t count)
{
    if (count >= 32) return lane < 0 ? -1 : 0;
    return lane >> count;
}

} // namespace lanes

// The centring constant of a packed term, which the packed form makes in a register as an
// all-ones quadword shifted right by 35.
constexpr std::int32_t kPackedCentre = 0x1FFFFFFF;

// The pair of 15-bit weights of a fade weight w: the weight of the upper neighbour, w >>> 1,
// and of the lower, 0x7FFF - (w >>> 1) (which is also (0xFFFF - w) >>> 1). They add up to 32767.
struct WeightPair {
    std::int16_t upper;
    std::int16_t lower;
};

constexpr WeightPair PackedWeights(std::uint32_t fade)
{
    const std::uint32_t upper = fade >> 1;
    return {static_cast<std::int16_t>(upper), static_cast<std::int16_t>(0x7FFFu - upper)};
}

// The packed weights of the x fraction of a lattice x.
constexpr WeightPair PackedXWeights(std::uint32_t x) { return PackedWeights(FadeTable[(x & 0xFFFFu) >> 8]); }

// The z/y-interpolated column values of one row at one (Y, Z), with the packed arithmetic.
class PackedColumnValues {
public:
    PackedColumnValues(const ValueTable& table, std::uint32_t y, std::uint32_t z, YMode yMode,
                       const CellMasks& masks = {})
        : table_(table), wy_(PackedWeights(FadeTable[(y >> 8) & 255])), wz_(PackedWeights(FadeTable[(z >> 8) & 255])),
          maskX_(masks.x)
    {
        const std::uint32_t yi =
            yMode == YMode::Signed ? static_cast<std::uint32_t>(Asr(y, 16)) : Lsr(y, 16);
        CornerHashes(yi, z >> 16, masks, hash_);
    }

    // The column value at integer lattice x, as the 16-bit lane it occupies: 0..32766.
    std::int16_t At(std::uint32_t cell) const
    {
        const std::uint32_t x = Reduced(cell, maskX_);
        // z: the corner pairs of lattice rows Yi + 1 and Yi, each one multiply-add.
        const std::int32_t l1 = lanes::ShiftRight15(BlendZ(1, x));
        const std::int32_t l0 = lanes::ShiftRight15(BlendZ(0, x));
        // y: both rows packed back to 16 bits, then one multiply-add.
        const std::int32_t c =
            lanes::ShiftRight15(lanes::MultiplyAdd(lanes::Saturate(l1), lanes::Saturate(l0), wy_.upper, wy_.lower));
        return lanes::Saturate(c);
    }

private:
    // V(a, 1) * Wz1 + V(a, 0) * Wz0 for lattice row Yi + a, the corners packed to 16 bits.
    std::int32_t BlendZ(int a, std::uint32_t x) const
    {
        const std::int16_t v1 = Corner(hash_[a][1], x);
        const std::int16_t v0 = Corner(hash_[a][0], x);
        return lanes::MultiplyAdd(v1, v0, wz_.upper, wz_.lower);
    }
    std::int16_t Corner(std::uint32_t hash, std::uint32_t x) const
    {
        return lanes::Saturate(static_cast<std::int32_t>(table_.entry[PermTable[(hash + x) & 255]]));
    }

    const ValueTable& table_;
    WeightPair wy_;
    WeightPair wz_;
    std::int32_t maskX_;
    std::uint32_t hash_[2][2];
};

// The packed value v of a column between column values c0 (lower) and c1 (upper) at lattice x:
// c1 * (wx >>> 1) + c0 * ((0xFFFF - wx) >>> 1), below 2^30; centred by subtracting kPackedCentre.
inline std::int32_t PackedCentredValue(std::int16_t c0, std::int16_t c1, std::uint32_t x)
{
    const WeightPair w = PackedXWeights(x);
    return WrapAdd(lanes::MultiplyAdd(c1, c0, w.upper, w.lower), -kPackedCentre);
}

// The lattice of a packed row: x and z shifted logically, y as the y mode says.
inline RowLattice MakePackedRowLattice(std::int32_t columnCoord, std::int32_t rowCoord, std::int32_t frameCoord,
                                       std::uint32_t sx, std::uint32_t sy, std::uint32_t sz, YMode yMode,
                                       const LatticePeriod& period = {})
{
    const ShiftKind yKind = yMode == YMode::Signed ? ShiftKind::Arithmetic : ShiftKind::Logical;
    return {LatticeCoordinate(columnCoord, sx, ShiftKind::Logical), LatticeStep(sx),
            static_cast<std::int32_t>(LatticeCoordinate(rowCoord, sy, yKind)),
            LatticeCoordinate(frameCoord, sz, ShiftKind::Logical), MasksOf(period, sx, sy, sz)};
}

// The coordinates of the next pass: every one halved, y as the y mode says.
inline RowLattice HalvedPackedRow(const RowLattice& row, YMode yMode)
{
    const std::int32_t y =
        yMode == YMode::Signed ? Asr(row.y, 1) : static_cast<std::int32_t>(Lsr(static_cast<std::uint32_t>(row.y), 1));
    return {row.x >> 1, row.step >> 1, y, row.z >> 1, row.masks.Halved()};
}

// True when halving leaves the row as it is (x, step and frame 0, y 0 or, signed, -1, and the
// cell masks of a period at 0): every pass from here on sees the same row and the same value v
// in each column.
inline bool PackedRowIsFixed(const RowLattice& row, YMode yMode)
{
    const RowLattice next = HalvedPackedRow(row, yMode);
    return next.x == row.x && next.step == row.step && next.y == row.y && next.z == row.z && row.masks.Fixed();
}

// What passes n = last..0 add to a column of value v once the row is fixed: v shifted right by
// n + extra, either by a lane count (32 or more leaves the sign) or by a count modulo 32. Formed
// at once, so that an octave count of any size costs at most 33 passes.
inline std::int32_t PackedFixedPassesSum(std::int32_t v, std::uint32_t last, std::uint32_t extra, bool laneCount)
{
    const std::uint64_t highest = static_cast<std::uint64_t>(last) + extra;
    std::uint32_t sum = 0;
    if (laneCount) {
        for (std::uint64_t s = extra; s <= highest && s < 32; ++s) sum += static_cast<std::uint32_t>(v >> s);
        const std::uint64_t signPasses = highest >= 32 ? highest - (extra > 32 ? extra : 32) + 1 : 0;
        if (v < 0) sum -= static_cast<std::uint32_t>(signPasses);
        return static_cast<std::int32_t>(sum);
    }
    const std::uint64_t passes = static_cast<std::uint64_t>(last) + 1;
    std::uint32_t cycle = 0;
    for (std::uint32_t k = 0; k < 32; ++k) cycle += static_cast<std::uint32_t>(v >> k);
    std::uint32_t partial = 0;
    for (std::uint64_t i = 0; i < passes % 32; ++i) partial += static_cast<std::uint32_t>(v >> ((extra + i) & 31));
    return static_cast<std::int32_t>(cycle * static_cast<std::uint32_t>(passes / 32) + partial);
}

// The incremental form: every pass walks the span as the scalar scanline does, fetching column
// values only on entering a new cell, and adds (v - kPackedCentre) shifted right by the pass's
// lane count (32 or more leaves the sign) to the accumulator entry of its column.
inline void PackedScanlineNoise(const ValueTable& table, RowLattice row, ColumnRange span, const PackedPasses& passes,
                                std::int32_t* accumulator)
{
    if (span.left >= span.right) return;
    for (std::int32_t n = passes.octaves - 1; n >= 0; --n) {
        const std::uint32_t shift = static_cast<std::uint32_t>(n) + passes.passShiftExtra;
        const bool fixed = PackedRowIsFixed(row, passes.yMode); // then this pass stands for all left
        const PackedColumnValues columns(table, static_cast<std::uint32_t>(row.y), row.z, passes.yMode, row.masks);
        std::uint32_t x = row.x;
        std::uint32_t cell = x >> 16;
        std::int16_t c0 = columns.At(cell);
        std::int16_t c1 = columns.At(cell + 1);
        for (std::int32_t j = span.left;; ++j) {
            const std::int32_t v = PackedCentredValue(c0, c1, x);
            accumulator[j] = WrapAdd(accumulator[j], fixed ? PackedFixedPassesSum(v, static_cast<std::uint32_t>(n),
                                                                                   passes.passShiftExtra, true)
                                                           : lanes::LaneShiftRight(v, shift));
            if (j + 1 >= span.right) break;
            x += row.step;
            if ((x >> 16) != cell) {
                cell = x >> 16;
                c0 = c1;
                c1 = columns.At(cell + 1);
            }
        }
        if (fixed) return;
        row = HalvedPackedRow(row, passes.yMode);
    }
}

// The direct form: the same passes, but every column fetches both of its column values afresh,
// and the centred value is shifted in a general register (count modulo 32).
inline void PackedScanlineNoiseDirect(const ValueTable& table, RowLattice row, ColumnRange span, const PackedPasses& passes,
                                      std::int32_t* accumulator)
{
    if (span.left >= span.right) return;
    for (std::int32_t n = passes.octaves - 1; n >= 0; --n) {
        const std::uint32_t shift = static_cast<std::uint32_t>(n) + passes.passShiftExtra;
        const bool fixed = PackedRowIsFixed(row, passes.yMode); // then this pass stands for all left
        const PackedColumnValues columns(table, static_cast<std::uint32_t>(row.y), row.z, passes.yMode, row.masks);
        std::uint32_t x = row.x;
        for (std::int32_t j = span.left; j < span.right; ++j, x += row.step) {
            const std::uint32_t cell = x >> 16;
            const std::int32_t centred = PackedCentredValue(columns.At(cell), columns.At(cell + 1), x);
            accumulator[j] = WrapAdd(accumulator[j], fixed ? PackedFixedPassesSum(centred, static_cast<std::uint32_t>(n),
                                                                                   passes.passShiftExtra, false)
                                                           : Asr(centred, shift));
        }
        if (fixed) return;
        row = HalvedPackedRow(row, passes.yMode);
    }
}

} // namespace zorvane::noise
