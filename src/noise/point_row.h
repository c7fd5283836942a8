// Row evaluation of the point form: PointNoise and OctaveSum at (x + i, y, z) for the columns
// of a row. Along a row only x changes, so the y and z hashes and fade weights of each octave
// are formed once per row (ColumnValues) and each column only blends the two column values
// around its own lattice x. That lattice x is formed per column with the arithmetic shift of
// the point form, so where (x << 16) crosses 2^31 the cell jumps exactly as PointNoise's does;
// the column values are fetched again whenever the cell changes.
#pragma once

#include <cstdint>

#include "noise/bits.h"
#include "noise/lattice.h"
#include "noise/scanline.h"

namespace zorvane::noise {

// One octave of a row: the lattice y and z of the point form, fixed for the row.
class PointRowOctave {
public:
    PointRowOctave(const ValueTable& table, std::int32_t y, std::int32_t z, std::uint32_t shiftX, std::uint32_t shiftY,
                   std::uint32_t shiftZ, const LatticePeriod& period = {})
        : columns_(table, LatticeCoordinate(y, shiftY, ShiftKind::Arithmetic),
                   LatticeCoordinate(z, shiftZ, ShiftKind::Arithmetic), MasksOf(period, shiftX, shiftY, shiftZ)),
          shiftX_(shiftX)
    {
    }

    // Calls sink(i, N) for i = 0..count-1 in order, N being PointNoise at (x + i, y, z).
    template <class Sink>
    void Run(std::int32_t x, std::int32_t count, Sink&& sink) const
    {
        if (count <= 0) return;
        std::uint32_t lattice = LatticeCoordinate(x, shiftX_, ShiftKind::Arithmetic);
        std::uint32_t cell = lattice >> 16;
        std::uint32_t c0 = columns_.At(cell);
        std::uint32_t c1 = columns_.At(cell + 1);
        for (std::int32_t i = 0;;) {
            const std::uint32_t wx = FadeWeight(lattice & 0xFFFFu);
            sink(i, c0 * (65535u - wx) + c1 * wx);
            if (++i >= count) break;
            lattice = LatticeCoordinate(WrapAdd(x, i), shiftX_, ShiftKind::Arithmetic);
            const std::uint32_t next = lattice >> 16;
            if (next == cell) continue;
            if (next == cell + 1) {
                c0 = c1;
                c1 = columns_.At(next + 1);
            } else {
                c0 = columns_.At(next);
                c1 = columns_.At(next + 1);
            }
            cell = next;
        }
    }

private:
    ColumnValues columns_;
    std::uint32_t shiftX_;
};

// values[i] = PointNoise(x + i, y, z) for i < count.
inline void PointNoiseRow(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t shiftX,
                          std::uint32_t shiftY, std::uint32_t shiftZ, std::int32_t count, std::uint32_t* values,
                          const LatticePeriod& period = {})
{
    const PointRowOctave octave(table, y, z, shiftX, shiftY, shiftZ, period);
    octave.Run(x, count, [values](std::int32_t i, std::uint32_t value) { values[i] = value; });
}

// sums[i] += OctaveSum(x + i, y, z; n) for i < count: the octaves k = 1..n at shifts
// s + n + 1 - k, each centred term divided by k (truncating) before it is added.
inline void OctaveSumRow(const ValueTable& table, std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t shiftX,
                         std::uint32_t shiftY, std::uint32_t shiftZ, std::int32_t n, std::int32_t count,
                         std::int32_t* sums, const LatticePeriod& period = {})
{
    if (n > kDirectOctaveLimit) {
        // Grouped by the 32 distinct shifts, as OctaveSum does.
        for (std::uint32_t r = 0; r < 32; ++r) {
            const PointRowOctave octave(table, y, z, shiftX + r, shiftY + r, shiftZ + r, period);
            const std::int64_t first = FirstTermOfShift(n, r);
            octave.Run(x, count, [sums, first, n](std::int32_t i, std::uint32_t value) {
                sums[i] = WrapAdd(sums[i], QuotientSumEvery32(CentredTerm(value), first, n));
            });
        }
        return;
    }
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::uint32_t extra = static_cast<std::uint32_t>(n) + 1u - static_cast<std::uint32_t>(k);
        const PointRowOctave octave(table, y, z, shiftX + extra, shiftY + extra, shiftZ + extra, period);
        if (k == 1) {
            octave.Run(x, count, [sums](std::int32_t i, std::uint32_t value) {
                sums[i] = WrapAdd(sums[i], CentredTerm(value));
            });
        } else {
            octave.Run(x, count, [sums, k](std::int32_t i, std::uint32_t value) {
                sums[i] = WrapAdd(sums[i], CentredTerm(value) / k);
            });
        }
    }
}

} // namespace zorvane::noise
