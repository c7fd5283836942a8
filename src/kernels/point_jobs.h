// The point jobs, written once for every vector width: point noise and its octave sum along a
// row, over the row walk (kernels/row_walk.h). Everything here has internal linkage (see
// kept_columns.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/lanes.h"
#include "kernels/pixel_jobs.h"
#include "kernels/portable.h"
#include "kernels/row_walk.h"

namespace zorvane::kernels {
namespace {

// Whether a vector policy divides by a magnitude's product (lanes.h, the optional members).
template <class L, class = void>
struct DividesByMagnitude : std::false_type {};
template <class L>
struct DividesByMagnitude<L, std::void_t<decltype(sizeof(&L::DivideByMagnitude))>> : std::true_type {};

template <class L>
struct PointJobs : RowWalk<L> {
    using W = RowWalk<L>;
    using typename W::V;
    using W::N;
    using W::AddTo;
    using W::Value1;
    using W::Fade;

    // ---- Point rows --------------------------------------------------------------------------------
    // Point noise along a row: the lattice x of each column is its own arithmetic shift; y and z
    // are those of the whole row, so the cell columns of its y-cell are kept as in the scanline
    // pass. Calls block(i, values) for the N-column blocks and one(i, value) for the columns after
    // them (and for a block holding the fall of the lattice x), at the point row's own shifts,
    // from the cell columns kept in `kept`. kPeriodic: the masks are formed from the row's period
    // and shifts (-1 without a period); without kPeriodic the row is known to have no period, so
    // every mask is -1 at every shift when the walk is compiled and only the kept entry's masks
    // are checked. The row's column table is filled inline (FillScalarColumnsInline): a point row
    // reads few cells.
    template <bool kPeriodic, class Block, class OneColumn>
    static void PointWalk(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                          CellColumns& kept, RowMemory& memory, Block&& block, OneColumn&& one)
    {
        const noise::CellMasks masks = kPeriodic ? PointMasks(row) : noise::CellMasks {};
        ForgetOtherMasks(kept, masks);
        const CellRange range = PointCells(row.x, row.shiftX, count);
        const std::uint32_t y = PointLattice(row.y, row.shiftY);
        const std::uint32_t wy = FadeOf((y >> 8) & 255u);
        const CellColumns& cells = W::template Kept<false>(table, y, PointLattice(row.z, row.shiftZ), masks, range, kept);
        W::FillScalarColumnsInline(cells, range, 65535u - wy, wy, memory);
        const RowMemory& columns = memory;
        const std::uint32_t shift = row.shiftX & 31u;
        auto column = [&](std::int32_t i) { one(i, Value1(columns.columns, PointLattice(Wrapped(row.x, i), row.shiftX))); };
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            const std::int32_t x = Wrapped(row.x, i);
            if (!PointBlockInOrder(x, N)) {
                for (int k = 0; k < N; ++k) column(i + k);
                continue;
            }
            const V lattice =
                L::ShiftRightArithBy(L::template ShiftLeft<16>(L::Add(L::Set1(static_cast<std::uint32_t>(x)), L::Iota())), shift);
            const std::uint32_t first = PointLattice(x, row.shiftX);
            // The block's last column wraps like every sum of coordinates.
            if ((first >> 16) == (PointLattice(Wrapped(x, N - 1), row.shiftX) >> 16)) {
                // All N columns in one cell (the block is in order): that cell's start and rise.
                block(i, W::template BlendInCell<false>(columns, (first >> 16) & 255u, Fade(lattice)));
            } else {
                block(i, W::template FromLanes<false>(columns, lattice, first));
            }
        }
        for (; i < count; ++i) column(i);
    }

    static void PointValues(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                            std::uint32_t* values, RowMemory& memory)
    {
        if (count <= 0) return;
        // One walk for rows with and without a period: a second one without measured no fewer
        // instructions per row here, where the octave sums below gain by theirs.
        PointWalk<true>(
            table, row, count, PassColumns(memory, 0), memory, [values](std::int32_t i, V v) { L::Store(values + i, v); },
            [values](std::int32_t i, std::uint32_t v) { values[i] = v; });
    }

    // The point-form octave sum along a row: octave k (1..n) is a point row at shifts
    // s + n + 1 - k whose centred terms are divided by k, truncating.
    static void PointOctaveSums(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                                std::int32_t octaves, std::int32_t* sums, RowMemory& memory)
    {
        if (count <= 0) return;
        // Octave counts past the direct limit go to the portable kernel, which forms the passes
        // after the row's fixed point at once (the same sums, in at most a few dozen passes).
        if (octaves > noise::kDirectOctaveLimit) {
            return portable::PointOctaves(table, row, count, octaves, sums, memory);
        }
        if (HasPeriod(row)) return PointOctaveSumsOf<true>(table, row, count, octaves, sums, memory);
        PointOctaveSumsOf<false>(table, row, count, octaves, sums, memory);
    }

    template <bool kPeriodic>
    static void PointOctaveSumsOf(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                                  std::int32_t octaves, std::int32_t* sums, RowMemory& memory)
    {
        const V centre = L::Set1(0x3FFFFFFFu);
        for (std::int32_t k = 1; k <= octaves; ++k) {
            const std::uint32_t extra = static_cast<std::uint32_t>(octaves) + 1u - static_cast<std::uint32_t>(k);
            const kernels::PointRow at {row.x,         row.y,         row.z, row.shiftX + extra, row.shiftY + extra,
                                        row.shiftZ + extra, row.period};
            // The terms lie in -(2^30 - 1)..2^30: where the policy can, each is divided by its
            // magnitude's product (integer work in the lanes), not through doubles.
            const MagnitudeDivisor divisor = MagnitudeDivisorOf(k < 2 ? 2 : k);
            PointWalk<kPeriodic>(
                table, at, count, PassColumns(memory, k - 1), memory,
                [&](std::int32_t i, V v) {
                    const V term = L::Sub(L::template ShiftRight<1>(v), centre);
                    if (k == 1) return AddTo(sums + i, term);
                    if constexpr (DividesByMagnitude<L>::value) {
                        AddTo(sums + i, L::DivideByMagnitude(term, divisor.multiplier, divisor.shift));
                    } else {
                        AddTo(sums + i, L::DivideTruncating(term, k));
                    }
                },
                [&](std::int32_t i, std::uint32_t v) { AddTo(sums + i, static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu) / k); });
        }
    }

    // The point row straight into 16-bit colour-table pixels: each block's values, their terms,
    // the source and offset added and clamped into the table in 32-bit lanes, the indexes kept in
    // the caller's room, then the entries looked up as the 16-bit table kernel does; no row of
    // values or terms in between. Tables of fewer than two entries (or past 2^30) take the three
    // kernels one after the other.
    static void PointTable16Pixels(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                                   const Table16Pass& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        const std::uint32_t entries = pixels.entries;
        if (entries < 2 || entries > 0x40000000u) {
            std::int32_t* terms = reinterpret_cast<std::int32_t*>(pixels.indexes);
            PointValues(table, row, count, pixels.indexes, memory);
            PixelJobs<L>::SingleTerms(pixels.indexes, count, pixels.shift, terms);
            PixelJobs<L>::Table16(terms, pixels.source, pixels.offset, pixels.table, entries, count, pixels.target);
            return;
        }
        const std::uint32_t s = pixels.shift & 31u;
        // The bias less the offset: term + offset = (v >>> s) - (bias - offset).
        const std::uint32_t bias = 1u << ((31u - pixels.shift) & 31u);
        const std::uint32_t lessOffset = bias - static_cast<std::uint32_t>(pixels.offset);
        const V lessOffsetLanes = L::Set1(lessOffset);
        const V last = L::Set1(entries - 1);
        const V zero = L::Zero();
        const std::uint8_t* source = pixels.source;
        std::uint32_t* indexes = pixels.indexes;
        const std::int32_t lastIndex = static_cast<std::int32_t>(entries - 1);
        PointWalk<true>(
            table, row, count, PassColumns(memory, 0), memory,
            [&](std::int32_t i, V v) {
                const V sum = L::Add(L::LoadWords(source + 2 * static_cast<std::ptrdiff_t>(i)), L::Sub(L::ShiftRightBy(v, s), lessOffsetLanes));
                L::Store(indexes + i, L::MaxSigned(L::MinSigned(sum, last), zero));
            },
            [&](std::int32_t i, std::uint32_t v) {
                std::uint16_t word = 0;
                std::memcpy(&word, source + 2 * static_cast<std::ptrdiff_t>(i), 2);
                const std::int32_t index = static_cast<std::int32_t>(word + (v >> s) - lessOffset);
                indexes[i] = static_cast<std::uint32_t>(index < 0 ? 0 : (index > lastIndex ? lastIndex : index));
            });
        PixelJobs<L>::Table16OfIndexes(indexes, pixels.table, entries, count, pixels.target);
    }

    // Filled only for the sets that gather in hardware: on those without (SSE2, SIMD128) the
    // fused row measured slower than the three kernels one after the other, and the renderer
    // runs those where the slot is null.
    static constexpr PointTable16Kernel PointTable16 = L::kGathers ? PointTable16Pixels : nullptr;
    static constexpr PointRowKernel PointRow = PointValues;
    static constexpr PointOctavesKernel PointOctaves = PointOctaveSums;
};

} // namespace
} // namespace zorvane::kernels
