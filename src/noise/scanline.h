// Row evaluation of the lattice noise: along a row only lattice x changes, so the z and y
// interpolation is done once per lattice column (the column value) and each pixel only blends
// the two column values around it. Column values are fetched again only on entering a new cell.
#pragma once

#include <cstdint>

#include "noise/lattice.h"

namespace zorvane::noise {

// Where a row lies on the lattice. x is the span's first column; step the lattice distance
// between columns (never more than one cell); y and z fixed for the row; the cell masks of a
// period (none by default) for these coordinates, halved with them from pass to pass.
struct RowLattice {
    std::uint32_t x;
    std::uint32_t step;
    std::int32_t y;
    std::uint32_t z;
    CellMasks masks {};
};

// The columns left..right-1 of a row.
struct ColumnRange {
    std::int32_t left;
    std::int32_t right;
};

// The z/y-interpolated lattice column values of one row at one (y, z).
class ColumnValues {
public:
    ColumnValues(const ValueTable& table, std::uint32_t y, std::uint32_t z, const CellMasks& masks = {})
        : table_(table), wy_(FadeWeight(y & 0xFFFFu)), wz_(FadeWeight(z & 0xFFFFu)), maskX_(masks.x)
    {
        CornerHashes(y >> 16, z >> 16, masks, hash_);
    }

    // The column value at integer lattice x: 0..65533.
    std::uint32_t At(std::uint32_t cell) const
    {
        const std::uint32_t x = Reduced(cell, maskX_);
        const std::uint32_t l0 = BlendZ(hash_[0][0], hash_[0][1], x);
        const std::uint32_t l1 = BlendZ(hash_[1][0], hash_[1][1], x);
        return (l0 * (65535u - wy_) + l1 * wy_) >> 16;
    }

private:
    std::uint32_t BlendZ(std::uint32_t h0, std::uint32_t h1, std::uint32_t x) const
    {
        const std::uint32_t v0 = table_.entry[PermTable[(h0 + x) & 255]];
        const std::uint32_t v1 = table_.entry[PermTable[(h1 + x) & 255]];
        return (v0 * (65535u - wz_) + v1 * wz_) >> 16;
    }

    const ValueTable& table_;
    std::uint32_t wy_;
    std::uint32_t wz_;
    std::int32_t maskX_;
    std::uint32_t hash_[2][2];
};

// One pass over the span: calls sink(column, N) for every column in order, N being the 32-bit
// noise value (FadeLerp of the two column values around the column's lattice x).
template <class Sink>
inline void ScanlinePass(const ValueTable& table, const RowLattice& row, ColumnRange span, Sink&& sink)
{
    if (span.left >= span.right) return;
    const ColumnValues columns(table, static_cast<std::uint32_t>(row.y), row.z, row.masks);
    std::uint32_t x = row.x;
    std::uint32_t cell = x >> 16;
    std::uint32_t c0 = columns.At(cell);
    std::uint32_t c1 = columns.At(cell + 1);
    for (std::int32_t j = span.left;; ++j) {
        const std::uint32_t wx = FadeWeight(x & 0xFFFFu);
        sink(j, c1 * wx + c0 * (65535u - wx));
        if (j + 1 >= span.right) break;
        x += row.step;
        if ((x >> 16) != cell) {
            cell = x >> 16;
            c0 = c1;
            c1 = columns.At(cell + 1);
        }
    }
}

// The sum of Asr(t, n) for n = 0..passes-1, the shift count taken modulo 32, wrapping.
inline std::int32_t CyclicShiftSum(std::int32_t t, std::uint32_t passes)
{
    std::uint32_t cycle = 0;
    std::uint32_t partial = 0; // the first passes % 32 shifts
    const std::uint32_t rest = passes & 31u;
    for (std::uint32_t k = 0; k < 32; ++k) {
        const std::uint32_t term = static_cast<std::uint32_t>(Asr(t, k));
        cycle += term;
        if (k < rest) partial += term;
    }
    return static_cast<std::int32_t>(cycle * (passes >> 5) + partial);
}

// Octave accumulation: passes n = octaves-1 down to 0, each adding the centred term shifted
// right by n to the accumulator entry of its column, with the coordinates halved between
// passes. The first pass is the finest scale with the smallest weight.
//
// Halving reaches a fixed point within 32 passes (x, z and step 0, y 0 or -1, a period's cell
// masks 0: a period of at most 65536 keeps one cell from shift 16 on). From there on
// every pass sees the same row, so the passes left, n down to 0, add each column's same term T
// shifted by n modulo 32: that sum is formed at once, which keeps any octave count (INT_MAX
// included) to at most 33 passes with exactly the result of all of them.
inline void ScanlineAccumulate(const ValueTable& table, RowLattice row, ColumnRange span, std::int32_t octaves,
                               std::int32_t* accumulator)
{
    if (span.left >= span.right) return;
    for (std::int32_t n = octaves - 1; n >= 0; --n) {
        const std::uint32_t passShift = static_cast<std::uint32_t>(n);
        const bool fixed = (row.x >> 1) == row.x && (row.y >> 1) == row.y && (row.z >> 1) == row.z &&
                           (row.step >> 1) == row.step && row.masks.Fixed();
        if (fixed) {
            const std::uint32_t passesLeft = passShift + 1;
            ScanlinePass(table, row, span, [accumulator, passesLeft](std::int32_t j, std::uint32_t value) {
                accumulator[j] = WrapAdd(accumulator[j], CyclicShiftSum(CentredTerm(value), passesLeft));
            });
            return;
        }
        ScanlinePass(table, row, span, [accumulator, passShift](std::int32_t j, std::uint32_t value) {
            accumulator[j] = WrapAdd(accumulator[j], Asr(CentredTerm(value), passShift));
        });
        row.x >>= 1;
        row.y >>= 1;
        row.z >>= 1;
        row.step >>= 1;
        row.masks = row.masks.Halved();
    }
}

// The row lattice of pixel column `left` of row `rowCoord` at frame coordinate `frameCoord`,
// with the caller's kinds of shift for x and z; y is always shifted arithmetically.
inline RowLattice MakeRowLattice(std::int32_t columnCoord, std::int32_t rowCoord, std::int32_t frameCoord,
                                 std::uint32_t sx, std::uint32_t sy, std::uint32_t sz, ShiftKind xKind,
                                 ShiftKind zKind, const LatticePeriod& period = {})
{
    return {LatticeCoordinate(columnCoord, sx, xKind), LatticeStep(sx),
            static_cast<std::int32_t>(LatticeCoordinate(rowCoord, sy, ShiftKind::Arithmetic)),
            LatticeCoordinate(frameCoord, sz, zKind), MasksOf(period, sx, sy, sz)};
}

} // namespace zorvane::noise
