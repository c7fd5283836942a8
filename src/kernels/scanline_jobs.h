// The scalar scanline jobs, written once for every vector width: the scanline pass, the
// octave accumulation, and both fused with the 8-bit index pixels, over the row walk
// (kernels/row_walk.h). Everything here has internal linkage (see kept_columns.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/pixel_jobs.h"
#include "kernels/portable.h"
#include "kernels/row_walk.h"

namespace zorvane::kernels {
namespace {

template <class L>
struct ScanlineJobs : RowWalk<L> {
    using W = RowWalk<L>;
    using typename W::V;
    using typename W::PassWalk;
    using W::N;
    using W::AddTo;
    using W::RowColumns;
    using PixelsOfSums = typename PixelJobs<L>::PixelsOfSums;

    // The clamped bytes of the single-octave rows: the policy's packing store where it has one.
    static void StoreBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        if constexpr (PacksBytes<L>::value) {
            L::StorePackedClampedBytes(to, a, b, c, d);
        } else {
            L::StoreClampedBytes(to, a, b, c, d);
        }
    }

    // ---- The scalar scanline jobs -----------------------------------------------------------------
    static void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                             std::uint32_t* values, RowMemory& memory)
    {
        if (count <= 0) return;
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, row.masks, PassColumns(memory, 0), memory);
        W::template Walk<false, 1>(
            columns, memory, 0, row.x, row.step, count, [&](std::int32_t i, const V (&v)[1]) { L::Store(values + i, v[0]); },
            [&](std::int32_t i, std::uint32_t v) { values[i] = v; });
    }

    // The passes of the octave accumulation, pass n = octaves - 1 down to `last`, each adding its
    // terms to the sums; returns the row of the pass after them.
    static noise::RowLattice AccumulatePasses(const noise::ValueTable& table, noise::RowLattice row, std::int32_t count,
                                              std::int32_t octaves, std::int32_t last, std::int32_t* sums,
                                              RowMemory& memory)
    {
        const V centre = L::Set1(0x3FFFFFFFu);
        int pass = 0;
        for (std::int32_t n = octaves - 1; n >= last; --n, ++pass) {
            const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count),
                                                  static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                                  PassColumns(memory, pass), memory);
            const std::uint32_t shift = static_cast<std::uint32_t>(n) & 31u;
            W::template Walk<false, 1>(
                columns, memory, pass, row.x, row.step, count,
                [&](std::int32_t i, const V (&v)[1]) {
                    AddTo(sums + i, L::ShiftRightArithBy(L::Sub(L::template ShiftRight<1>(v[0]), centre), shift));
                },
                [&](std::int32_t i, std::uint32_t v) {
                    AddTo(sums + i, static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu) >> shift);
                });
            row = HalvedScalar(row);
        }
        return row;
    }

    static void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& start, std::int32_t count,
                                   std::int32_t octaves, std::int32_t* sums, RowMemory& memory)
    {
        if (count <= 0) return;
        // Octave counts past the direct limit go to the portable kernel, which forms the passes
        // after the row's fixed point at once (the same sums, in at most a few dozen passes).
        if (octaves > noise::kDirectOctaveLimit) {
            return portable::ScanlineAccumulate(table, start, count, octaves, sums, memory);
        }
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [octaves](int p) { return static_cast<std::uint32_t>(octaves - 1 - p) & 31u; };
        auto block = [&](std::int32_t i, const V (&v)[1]) { AddTo(sums + i, v[0]); };
        auto one = [&](std::int32_t i, std::int32_t v) { AddTo(sums + i, v); };
        if constexpr (W::kPlacedWalks) {
            if (W::SetUpRaisedPasses(table, start, count, octaves, shiftOf, memory, walks)) {
                return W::template WalkRaisedPasses<1>(walks, octaves, count, block, one);
            }
        } else if (W::template SetUpPasses<false>(table, start, count, octaves, noise::YMode::Signed, shiftOf, memory, walks)) {
            return W::template WalkPasses<false, 1>(walks, octaves, count, block, one);
        }
        AccumulatePasses(table, start, count, octaves, 0, sums, memory);
    }

    static void AccumulateIndex8(const noise::ValueTable& table, const noise::RowLattice& start, std::int32_t count,
                                 std::int32_t octaves, std::int32_t* sums, const Index8Sums& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        if (octaves > noise::kDirectOctaveLimit || octaves < 1) {
            portable::ScanlineAccumulate(table, start, count, octaves, sums, memory);
            return PixelJobs<L>::TakeIntoPixels(sums, count, pixels);
        }
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [octaves](int p) { return static_cast<std::uint32_t>(octaves - 1 - p) & 31u; };
        // One pass walks on its own, as the single pass does (faster than the walk of all passes).
        // The sums start at zero, so every term is in the registers: the sums stay at zero.
        // The pixels of each group are written inline (as a call, the group's sums went
        // through memory: 1.03 to 1.09 times slower with 4 and 8 octaves).
        const PixelsOfSums out(pixels);
        auto block = [&](std::int32_t i, const V (&v)[4]) __attribute__((always_inline)) { out.template Block<false>(sums, i, v); };
        auto one = [&](std::int32_t i, std::int32_t v) { out.template One<false>(sums, i, v); };
        if constexpr (W::kPlacedWalks) {
            if (octaves > 1 && W::SetUpRaisedPasses(table, start, count, octaves, shiftOf, memory, walks)) {
                return W::template WalkRaisedPasses<4>(walks, octaves, count, block, one);
            }
        } else if (octaves > 1 &&
                   W::template SetUpPasses<false>(table, start, count, octaves, noise::YMode::Signed, shiftOf, memory, walks)) {
            return W::template WalkPasses<false, 4>(walks, octaves, count, block, one);
        }
        if (octaves == 1) return OneOctaveIndex8(table, start, count, pixels, memory);
        const noise::RowLattice row = AccumulatePasses(table, start, count, octaves, 1, sums, memory);
        // The last pass, n = 0: its terms go straight into the pixels.
        const int pass = octaves - 1;
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, row.masks, PassColumns(memory, pass), memory);
        LastAccumulatePass<true>(columns, memory, pass, row, count, sums, pixels);
    }

    // The accumulation of one octave: its one term (v >>> 1) - 0x3FFFFFFF, the final shift, the
    // source and the offset in a single pass, as the scanline pass into pixels goes; the sums are
    // zero and are neither read nor written. The shift's direction is chosen once per row, so a
    // block shifts once. A function of its own, so that the row's column table and its walk are
    // inlined into it as into the scanline pass (inside the walk of all passes they became calls,
    // 1.4 times slower).
    __attribute__((noinline)) static void OneOctaveIndex8(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                const Index8Sums& pixels, RowMemory& memory)
    {
        if (pixels.finalShift < 0) return OneOctavePixels<true>(table, memory, row, count, pixels);
        if (pixels.finalShift <= 30) {
            // A row held in registers walks here, without the call of the other rows.
            if constexpr (W::kHeldWindows) {
                if (W::template WalkHeldRow<2u>(table, row, count, memory, RaisedPixels(pixels), RaisedPixels(pixels))) return;
            }
            return RaisedOneOctavePixels(table, memory, row, count, pixels);
        }
        OneOctavePixels<false>(table, memory, row, count, pixels);
    }

    // The row's column table and its walk of groups of 4 blocks (WalkPlaced), each value lifted
    // by kLift: with the windows in registers where the row Holds them (row_walk.h) and kTryHeld.
    template <std::uint32_t kLift, bool kTryHeld = true, class Block, class OneColumn>
    __attribute__((always_inline)) static void PixelWalk(const noise::ValueTable& table, RowMemory& memory,
                                                         const noise::RowLattice& row, std::int32_t count, Block&& block,
                                                         OneColumn&& one)
    {
        if constexpr (W::kHeldWindows && kTryHeld) {
            if (W::template WalkHeldRow<kLift>(table, row, count, memory, block, one)) return;
        }
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, row.masks, PassColumns(memory, 0), memory);
        W::template WalkPlaced<4, kLift>(columns, memory, 0, row.x, row.step, count, block, one);
    }

    // A right shift r <= 30 of the one term, as the raised walk of all passes forms it:
    // ((v >>> 1) - 0x3FFFFFFF) >> r is ((v + 2) >>> (r + 1)) - 2^(30 - r) (row_walk.h), so a
    // pixel is the source plus (v + 2) >>> (r + 1) less 2^(30 - r) - offset, the 2 lifted onto
    // the cell starts by the walk: the scanline pass's three operations a block.
    static void RaisedOneOctavePixels(const noise::ValueTable& table, RowMemory& memory, const noise::RowLattice& row,
                                      std::int32_t count, const Index8Sums& pixels)
    {
        const RaisedPixels out(pixels);
        PixelWalk<2u, false>(table, memory, row, count, out, out);
    }

    // Its pixels of a group of blocks and of one column (the fields in members: the pixel stores
    // could otherwise alias them).
    struct RaisedPixels {
        explicit RaisedPixels(const Index8Sums& pixels)
            : shift((static_cast<std::uint32_t>(pixels.finalShift) & 31u) + 1u),
              lessOffset((1u << (30u - (static_cast<std::uint32_t>(pixels.finalShift) & 31u))) -
                         static_cast<std::uint32_t>(pixels.offset)),
              lessOffsetLanes(L::Set1(lessOffset)), source(pixels.source), target(pixels.target)
        {
        }
        __attribute__((always_inline)) void operator()(std::int32_t i, const V (&v)[4]) const noexcept
        {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                sum[k] = L::Add(L::LoadBytes(source + i + k * N), L::Sub(L::ShiftRightBy(v[k], shift), lessOffsetLanes));
            }
            StoreBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        }
        void operator()(std::int32_t i, std::uint32_t lifted) const noexcept
        {
            target[i] = ClampedByte(source[i] + (lifted >> shift) - lessOffset);
        }
        std::uint32_t shift;
        std::uint32_t lessOffset;
        V lessOffsetLanes;
        const std::uint8_t* source;
        std::uint8_t* target;
    };

    template <bool kLeft>
    static void OneOctavePixels(const noise::ValueTable& table, RowMemory& memory, const noise::RowLattice& row,
                                std::int32_t count, const Index8Sums& pixels)
    {
        // The fields in locals: the pixel stores could otherwise alias them.
        const std::uint32_t shift =
            (kLeft ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(pixels.finalShift))
                   : static_cast<std::uint32_t>(pixels.finalShift)) & 31u;
        const std::uint32_t offset = static_cast<std::uint32_t>(pixels.offset);
        const std::uint8_t* source = pixels.source;
        std::uint8_t* target = pixels.target;
        const V centre = L::Set1(0x3FFFFFFFu);
        const V offsetLanes = L::Set1(offset);
        PixelWalk<0u>(
            table, memory, row, count,
            [&](std::int32_t i, const V (&v)[4]) __attribute__((always_inline)) {
                V sum[4];
                for (int k = 0; k < 4; ++k) {
                    const V term = L::Sub(L::template ShiftRight<1>(v[k]), centre);
                    const V shifted = kLeft ? L::ShiftLeftBy(term, shift) : L::ShiftRightArithBy(term, shift);
                    sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), shifted), offsetLanes);
                }
                StoreBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::uint32_t term = (v >> 1) - 0x3FFFFFFFu;
                const std::uint32_t shifted =
                    kLeft ? term << shift : static_cast<std::uint32_t>(static_cast<std::int32_t>(term) >> shift);
                target[i] = ClampedByte(source[i] + shifted + offset);
            });
    }

    template <bool kSums>
    static void LastAccumulatePass(const RowMemory& columns, RowMemory& memory, int pass, const noise::RowLattice& row,
                                   std::int32_t count, std::int32_t* sums, const Index8Sums& pixels)
    {
        const PixelsOfSums out(pixels);
        const V centre = L::Set1(0x3FFFFFFFu);
        W::template Walk<false, 4>(
            columns, memory, pass, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[4]) {
                V terms[4];
                for (int k = 0; k < 4; ++k) terms[k] = L::Sub(L::template ShiftRight<1>(v[k]), centre);
                out.template Block<kSums>(sums, i, terms);
            },
            [&](std::int32_t i, std::uint32_t v) {
                out.template One<kSums>(sums, i, static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu));
            });
    }

    // The scanline pass straight into 8-bit index pixels: the values of a group of blocks, their
    // terms, the source and offset added in 32-bit lanes, then clamped to 0..255 and stored; no
    // row of values in between.
    static void ScanlineIndex8(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                               const Index8Pass& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        const std::uint32_t s = pixels.shift & 31u;
        // The bias less the offset: term + offset = (v >>> s) - (bias - offset).
        const std::uint32_t bias = 1u << ((31u - pixels.shift) & 31u);
        const std::uint32_t lessOffset = bias - static_cast<std::uint32_t>(pixels.offset);
        const V biasLanes = L::Set1(lessOffset);
        const std::uint8_t* source = pixels.source;
        std::uint8_t* target = pixels.target;
        PixelWalk<0u>(
            table, memory, row, count,
            [&](std::int32_t i, const V (&v)[4]) {
                V sum[4];
                for (int k = 0; k < 4; ++k) {
                    sum[k] = L::Add(L::LoadBytes(source + i + k * N), L::Sub(L::ShiftRightBy(v[k], s), biasLanes));
                }
                StoreBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::int32_t value = static_cast<std::int32_t>(source[i] + (v >> s) - lessOffset);
                target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
            });
    }
};

} // namespace
} // namespace zorvane::kernels
