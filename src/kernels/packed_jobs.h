// The packed jobs, written once for every vector width: the packed passes of a row in their
// incremental and direct forms, both fused with the final shift into terms, and the incremental
// form fused with the 8-bit index pixels,
// over the row walk (kernels/row_walk.h). Everything here has internal linkage (see
// kept_columns.h).
#pragma once

#include <cstdint>

#include "kernels/pixel_jobs.h"
#include "kernels/portable.h"
#include "kernels/row_walk.h"

namespace zorvane::kernels {
namespace {

template <class L>
struct PackedJobs : RowWalk<L> {
    using W = RowWalk<L>;
    using typename W::V;
    using W::N;
    using typename W::PassWalk;
    using W::AddTo;
    using W::PackedRowColumns;
    using PixelsOfSums = typename PixelJobs<L>::PixelsOfSums;

    // The clamped bytes of the single packed pass: the policy's packing store where it has one
    // (the single-octave 8-bit packed rows with AVX-512 measured 1.21 to 1.23 times the AVX2
    // width with it, 1.17 to 1.20 with the narrowing stores; 1.24 to 1.29 with it and the held
    // windows, which with the narrowing stores lost: docs/performance.md).
    static void StoreBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        if constexpr (PacksBytes<L>::value) {
            L::StorePackedClampedBytes(to, a, b, c, d);
        } else {
            L::StoreClampedBytes(to, a, b, c, d);
        }
    }

    // ---- The packed arithmetic ---------------------------------------------------------------------
    // The packed passes n = octaves - 1 down to `last` (kDirect: shifted modulo 32, else by the
    // whole count, 32 or more leaving the sign), each adding its terms to the sums; returns the
    // row of the pass after them.
    template <bool kDirect>
    static noise::RowLattice PackedPassesFrom(const noise::ValueTable& table, noise::RowLattice row,
                                              const noise::PackedPasses& passes, std::int32_t count, std::int32_t last,
                                              std::int32_t* sums, RowMemory& memory)
    {
        int pass = 0;
        for (std::int32_t n = passes.octaves - 1; n >= last; --n, ++pass) {
            const std::uint32_t laneShift = PackedLaneShift<kDirect>(passes, n);
            PackedWalk<1>(table, row, count, pass, memory,
                          [&](std::int32_t i, const V (&v)[1]) { AddTo(sums + i, L::ShiftRightArithBy(v[0], laneShift)); },
                          [&](std::int32_t i, std::int32_t centred) { AddTo(sums + i, centred >> laneShift); });
            row = HalvedPacked(row, passes.yMode);
        }
        return row;
    }

    // The lane shift of pass n: n plus the extra, modulo 32 for the direct form; for the
    // incremental form a count of 32 or more leaves only the sign, as a shift by 31 does.
    template <bool kDirect>
    static std::uint32_t PackedLaneShift(const noise::PackedPasses& passes, std::int32_t n)
    {
        const std::uint32_t whole = static_cast<std::uint32_t>(n) + passes.passShiftExtra;
        const std::uint32_t shift = kDirect ? (whole & 31u) : whole;
        return shift > 31u ? 31u : shift;
    }

    // One packed pass along the row: block(i, centred values) and one(i, centred value).
    template <int G, class Block, class OneColumn>
    static void PackedWalk(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count, int pass,
                           RowMemory& memory, Block&& block, OneColumn&& one)
    {
        const RowMemory& columns = PackedRowColumns(table, RowCells(row.x, row.step, count),
                                                    static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                                    PassColumns(memory, pass), memory);
        const V centre = L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
        W::template Walk<true, G>(
            columns, memory, pass, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[std::size_t {G}]) {
                V centred[std::size_t {G}];
                for (int k = 0; k < G; ++k) centred[k] = L::Sub(v[k], centre);
                block(i, centred);
            },
            [&](std::int32_t i, std::uint32_t v) {
                one(i, static_cast<std::int32_t>(v - static_cast<std::uint32_t>(noise::kPackedCentre)));
            });
    }

    template <bool kDirect>
    static void Packed(const noise::ValueTable& table, const noise::RowLattice& start, const noise::PackedPasses& passes,
                       std::int32_t count, std::int32_t* sums, RowMemory& memory)
    {
        if (count <= 0) return;
        // Octave counts past the direct limit go to the portable kernel, which forms the passes
        // after the row's fixed point at once (the same sums, in at most a few dozen passes).
        if (passes.octaves > noise::kDirectOctaveLimit) {
            if (kDirect) return portable::PackedDirect(table, start, passes, count, sums, memory);
            return portable::PackedIncremental(table, start, passes, count, sums, memory);
        }
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [&passes](int p) { return PackedLaneShift<kDirect>(passes, passes.octaves - 1 - p); };
        if (W::SetUpLoweredPasses(table, start, count, passes.octaves, passes.yMode, shiftOf, memory, walks)) {
            return W::template WalkLoweredPasses<1>(
                walks, passes.octaves, count, [&](std::int32_t i, const V (&v)[1]) { AddTo(sums + i, v[0]); },
                [&](std::int32_t i, std::int32_t v) { AddTo(sums + i, v); });
        }
        PackedPassesFrom<kDirect>(table, start, passes, count, 0, sums, memory);
    }

    // The incremental packed passes with the last one's terms going straight into the pixels.
    // The single pass goes on at once: the several passes' walk state and its aligned stack
    // frame, set up for every row before this was split off, cost the single-octave 8-bit
    // rows about 5 % of their time.
    static void PackedIndex8(const noise::ValueTable& table, const noise::RowLattice& start,
                             const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                             const Index8Sums& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        if (passes.octaves == 1 && pixels.finalShift >= 0) return SinglePackedIndex8(table, start, passes, count, pixels, memory);
        PassesIndex8(table, start, passes, count, sums, pixels, memory);
    }

    // PackedIndex8 of every other row.
    __attribute__((noinline)) static void PassesIndex8(const noise::ValueTable& table, const noise::RowLattice& start,
                                                       const noise::PackedPasses& passes, std::int32_t count,
                                                       std::int32_t* sums, const Index8Sums& pixels, RowMemory& memory)
    {
        if (passes.octaves > noise::kDirectOctaveLimit || passes.octaves < 1) {
            portable::PackedIncremental(table, start, passes, count, sums, memory);
            return PixelJobs<L>::TakeIntoPixels(sums, count, pixels);
        }
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [&passes](int p) { return PackedLaneShift<false>(passes, passes.octaves - 1 - p); };
        if (W::SetUpLoweredPasses(table, start, count, passes.octaves, passes.yMode, shiftOf, memory, walks)) {
            // The sums start at zero, so every term is in the registers: the sums stay at zero.
            // The pixels of each group are written inline (as a call, the group's sums went
            // through memory: 1.03 to 1.09 times slower with 4 and 8 octaves).
            const PixelsOfSums out(pixels);
            return W::template WalkLoweredPasses<4>(
                walks, passes.octaves, count, [&](std::int32_t i, const V (&v)[4]) __attribute__((always_inline)) { out.template Block<false>(sums, i, v); },
                [&](std::int32_t i, std::int32_t v) { out.template One<false>(sums, i, v); });
        }
        const noise::RowLattice row = PackedPassesFrom<false>(table, start, passes, count, 1, sums, memory);
        if (passes.octaves == 1) return LastPackedPass<false>(table, row, passes, count, sums, pixels, memory);
        LastPackedPass<true>(table, row, passes, count, sums, pixels, memory);
    }

    // The single packed pass into pixels: its lane shift and the final right shift as one
    // (two arithmetic shifts by a and b are one by a + b, or by 31 where that reaches 31), the
    // sums, all zero, untouched, as in the scalar single pass.
    static void SinglePackedIndex8(const noise::ValueTable& table, const noise::RowLattice& row,
                                   const noise::PackedPasses& passes, std::int32_t count, const Index8Sums& pixels,
                                   RowMemory& memory)
    {
        const std::uint32_t both = PackedLaneShift<false>(passes, 0) + (static_cast<std::uint32_t>(pixels.finalShift) & 31u);
        const std::uint32_t shift = both > 31u ? 31u : both;
        if (shift <= W::kLoweredShiftLimit) return LoweredSinglePackedIndex8(table, row, count, shift, pixels, memory);
        const V centre = L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
        const V offset = L::Set1(static_cast<std::uint32_t>(pixels.offset));
        const std::uint8_t* const source = pixels.source;
        std::uint8_t* const target = pixels.target;
        const std::uint32_t offsetOne = static_cast<std::uint32_t>(pixels.offset);
        auto block = [=](std::int32_t i, const V (&v)[4]) __attribute__((always_inline)) {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                const V term = L::ShiftRightArithBy(L::Sub(v[k], centre), shift);
                sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), term), offset);
            }
            StoreBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        };
        auto one = [=](std::int32_t i, std::uint32_t v) {
            const std::int32_t term = static_cast<std::int32_t>(v - static_cast<std::uint32_t>(noise::kPackedCentre)) >> shift;
            target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(term) + offsetOne);
        };
        // Narrow rows with their windows' pairs in registers where the policy holds them.
        if (W::WalkHeldPackedRow(table, row, count, memory, block, one)) return;
        const RowMemory& columns = PackedRowColumns(table, RowCells(row.x, row.step, count),
                                                    static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                                    PassColumns(memory, 0), memory);
        W::WalkPackedPlaced(columns, memory, row.x, row.step, count, block, one);
    }

    // SinglePackedIndex8 at a shift up to kLoweredShiftLimit, over the row's lowered pairs
    // (row_walk.h): each block's term is its blend shifted, less the constant that rides on the
    // offset.
    static void LoweredSinglePackedIndex8(const noise::ValueTable& table, const noise::RowLattice& row,
                                          std::int32_t count, std::uint32_t shift, const Index8Sums& pixels,
                                          RowMemory& memory)
    {
        const RowMemory& columns = W::LoweredRowColumns(table, RowCells(row.x, row.step, count),
                                                        static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                                        PassColumns(memory, 0), memory);
        const std::uint32_t offsetOne = static_cast<std::uint32_t>(pixels.offset);
        const V offset = L::Set1(offsetOne - (W::kLoweredCentre >> shift));
        const std::uint8_t* const source = pixels.source;
        std::uint8_t* const target = pixels.target;
        W::WalkPackedPlaced(
            columns, memory, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[4]) {
                V sum[4];
                for (int k = 0; k < 4; ++k) {
                    sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), L::ShiftRightArithBy(v[k], shift)), offset);
                }
                L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::int32_t term = static_cast<std::int32_t>(v - static_cast<std::uint32_t>(noise::kPackedCentre)) >> shift;
                target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(term) + offsetOne);
            });
    }

    template <bool kSums>
    static void LastPackedPass(const noise::ValueTable& table, const noise::RowLattice& row,
                               const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                               const Index8Sums& pixels, RowMemory& memory)
    {
        const PixelsOfSums out(pixels);
        const std::uint32_t laneShift = PackedLaneShift<false>(passes, 0);
        PackedWalk<4>(
            table, row, count, passes.octaves - 1, memory,
            [&](std::int32_t i, const V (&v)[4]) {
                V terms[4];
                for (int k = 0; k < 4; ++k) terms[k] = L::ShiftRightArithBy(v[k], laneShift);
                out.template Block<kSums>(sums, i, terms);
            },
            [&](std::int32_t i, std::int32_t centred) { out.template One<kSums>(sums, i, centred >> laneShift); });
    }

    // The final shift of the packed terms kernels: right arithmetically by finalShift modulo 32,
    // or for a negative one left by its size modulo 32.
    struct FinalShifts {
        explicit FinalShifts(std::int32_t finalShift)
            : right(finalShift >= 0 ? static_cast<std::uint32_t>(finalShift) & 31u : 0u),
              left(finalShift < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(finalShift)) & 31u : 0u)
        {
        }
        std::int32_t Of(std::int32_t sum) const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum >> right) << left); }
        V Of(V sum) const { return L::ShiftLeftBy(L::ShiftRightArithBy(sum, right), left); }
        std::uint32_t right;
        std::uint32_t left;
    };

    // The packed passes of a row with their sums' final shift going straight into the terms. The
    // sums are zero on entry: where every pass's terms are summed in registers they stay at zero.
    template <bool kDirect>
    static void PackedTermsOf(const noise::ValueTable& table, const noise::RowLattice& start,
                              const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                              const PackedSumTerms& out, RowMemory& memory)
    {
        if (count <= 0) return;
        const FinalShifts shifts(out.finalShift);
        std::int32_t* const terms = out.terms;
        if (passes.octaves >= 1 && passes.octaves <= noise::kDirectOctaveLimit) {
            if (passes.octaves == 1) return SinglePackedTerms<kDirect>(table, start, passes, count, shifts, terms, memory);
            PassWalk walks[RowMemory::kFramePasses];
            auto shiftOf = [&passes](int p) { return PackedLaneShift<kDirect>(passes, passes.octaves - 1 - p); };
            // Over the pairs as they are: the lowered pairs' walk (as Packed and PackedIndex8 take
            // it) was 0.91 to 1.03 times as fast on the 4-octave 32-bit colour row with AVX-512,
            // the plain one beside it 1.03 and 1.05 times the lowered (docs/performance.md).
            if (W::template SetUpPasses<true>(table, start, count, passes.octaves, passes.yMode, shiftOf, memory, walks)) {
                // A final shift to the right, as every renderer but those of the widest amplitudes
                // has, is one shift per block.
                if (shifts.left == 0) {
                    const std::uint32_t right = shifts.right;
                    return W::template WalkPasses<true, 1>(
                        walks, passes.octaves, count,
                        [&](std::int32_t i, const V (&v)[1]) { L::Store(terms + i, L::ShiftRightArithBy(v[0], right)); },
                        [&](std::int32_t i, std::int32_t v) { terms[i] = v >> right; });
                }
                return W::template WalkPasses<true, 1>(
                    walks, passes.octaves, count, [&](std::int32_t i, const V (&v)[1]) { L::Store(terms + i, shifts.Of(v[0])); },
                    [&](std::int32_t i, std::int32_t v) { terms[i] = shifts.Of(v); });
            }
        }
        Packed<kDirect>(table, start, passes, count, sums, memory);
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            L::Store(terms + i, shifts.Of(L::Load(sums + i)));
            L::Store(sums + i, L::Zero());
        }
        for (; i < count; ++i) {
            terms[i] = shifts.Of(sums[i]);
            sums[i] = 0;
        }
    }

    // The single packed pass into terms: its lane shift and the final right shift as one (as in
    // SinglePackedIndex8), then the final left shift; the sums untouched.
    template <bool kDirect>
    static void SinglePackedTerms(const noise::ValueTable& table, const noise::RowLattice& row,
                                  const noise::PackedPasses& passes, std::int32_t count, const FinalShifts& shifts,
                                  std::int32_t* terms, RowMemory& memory)
    {
        const RowMemory& columns = PackedRowColumns(table, RowCells(row.x, row.step, count),
                                                    static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                                    PassColumns(memory, 0), memory);
        const std::uint32_t both = PackedLaneShift<kDirect>(passes, 0) + shifts.right;
        const std::uint32_t right = both > 31u ? 31u : both;
        const std::uint32_t left = shifts.left;
        const V centre = L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
        if (left == 0) {
            return W::template Walk<true, 4>(
                columns, memory, 0, row.x, row.step, count,
                [&](std::int32_t i, const V (&v)[4]) {
                    for (int k = 0; k < 4; ++k) L::Store(terms + i + k * N, L::ShiftRightArithBy(L::Sub(v[k], centre), right));
                },
                [&](std::int32_t i, std::uint32_t v) {
                    terms[i] = static_cast<std::int32_t>(v - static_cast<std::uint32_t>(noise::kPackedCentre)) >> right;
                });
        }
        W::template Walk<true, 4>(
            columns, memory, 0, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[4]) {
                for (int k = 0; k < 4; ++k) {
                    L::Store(terms + i + k * N, L::ShiftLeftBy(L::ShiftRightArithBy(L::Sub(v[k], centre), right), left));
                }
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::int32_t centred = static_cast<std::int32_t>(v - static_cast<std::uint32_t>(noise::kPackedCentre));
                terms[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(centred >> right) << left);
            });
    }

    static constexpr PackedRowKernel PackedIncremental = Packed<false>;
    static constexpr PackedRowKernel PackedDirect = Packed<true>;
    static constexpr PackedIndex8Kernel PackedIncrementalIndex8 = PackedIndex8;
    static constexpr PackedTermsKernel PackedIncrementalTerms = PackedTermsOf<false>;
    static constexpr PackedTermsKernel PackedDirectTerms = PackedTermsOf<true>;
};

} // namespace
} // namespace zorvane::kernels
