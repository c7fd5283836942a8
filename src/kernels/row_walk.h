// The lattice side of the row jobs, written once for every vector width over a vector policy
// (kernels/lanes.h): the lattice x and its fade weight, the values of a block of columns, the
// row's column table, the walk along a row and the walk of all passes of a row at once. The
// scanline, packed and point jobs are built on it (scanline_jobs.h, packed_jobs.h,
// point_jobs.h); everything here has internal linkage (see kept_columns.h).
//
// A row reads its column values from one small table indexed by the cell modulo 256, filled per
// row from the cell columns its y-cell keeps (kernels/kept_columns.h). N neighbouring columns
// never lie more than N - 1 cells apart (the step is one cell at most), so the start and rise
// around each of them are one unaligned load of N cells from the block's first cell, put in
// place by a lane permute. The packed arithmetic keeps each cell's two column values as one
// pair of 16-bit halves and its weights as another, so that a column is one permute and one
// multiply-add of 16-bit pairs. Blocks inside one cell broadcast that cell instead. The fade
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/kept_columns.h"
#include "kernels/pixel_rows.h"

namespace zorvane::kernels {
namespace {

// Whether a vector policy's scalar walks keep the windows' places and sum raised values
// (lanes.h, the optional members): where it was measured faster.
template <class L, class = void>
struct PlacesWalks : std::false_type {};
template <class L>
struct PlacesWalks<L, std::void_t<decltype(L::kPlacedWalks)>> : std::integral_constant<bool, L::kPlacedWalks> {};

// Whether a vector policy has the packing form of the clamped byte store (lanes_avx512.h).
template <class L, class = void>
struct PacksBytes : std::false_type {};
template <class L>
struct PacksBytes<L, std::void_t<decltype(L::kPacksBytes)>> : std::integral_constant<bool, L::kPacksBytes> {};

// Whether a vector policy holds a narrow row's windows in registers (lanes.h, kHeldWindows).
template <class L, class = void>
struct HoldsWindows : std::false_type {};
template <class L>
struct HoldsWindows<L, std::void_t<decltype(L::kHeldWindows)>> : std::integral_constant<bool, L::kHeldWindows> {};

template <class L>
struct RowWalk {
    using V = typename L::V;
    static constexpr int N = L::kLanes;
    static constexpr std::uint32_t kN = static_cast<std::uint32_t>(N);
    static_assert(kColumnRepeat % kN == 0 && kN <= kColumnRepeat, "a window of N cells from cell 255 stays in the repeat");

    // ---- Lattice x and the fade weight ---------------------------------------------------------
    static V Fade(V x)
    {
        const V t = L::And(L::template ShiftRight<8>(x), L::Set1(255));
        return L::template ShiftRight<7>(L::MulLo(L::MulLo(t, t), L::Sub(L::Set1(384), t)));
    }

    // Lattice x of N consecutive columns, the first at x.
    static V Lanes(std::uint32_t x, std::uint32_t step) { return L::Add(L::Set1(x), L::MulLo(L::Iota(), L::Set1(step))); }

    // The packed weight pair of fade weights w: lower 0x7FFF - (w >>> 1) in the low half, upper
    // w >>> 1 in the high half.
    static V WeightPairs(V fade)
    {
        const V upper = L::template ShiftRight<1>(fade);
        return L::Or(L::Sub(L::Set1(0x7FFFu), upper), L::template ShiftLeft<16>(upper));
    }

    // ---- The values of a block of N columns ----------------------------------------------------
    // The scalar arithmetic: 65535 c0 + (c1 - c0) w, which is c1 w + c0 (65535 - w) wrapping,
    // `weight` being the fade weights w. The packed one: c0 (0x7FFF - wu) + c1 wu, wu = w >>> 1,
    // from the pair of the cell and `weight` being the weight pairs (WeightPairs).
    template <bool kPacked, class T>
    static V Blend(const T& memory, std::uint32_t cell, V index, V weight)
    {
        if constexpr (kPacked) {
            return L::MulAddPairs(L::Permute(L::Load(memory.base + cell), index), weight);
        } else {
            const V base = L::Permute(L::Load(memory.base + cell), index);
            const V rise = L::Permute(L::Load(memory.rise + cell), index);
            return L::Add(base, L::MulLo(rise, weight));
        }
    }
    template <bool kPacked, class T>
    static V BlendInCell(const T& memory, std::uint32_t cell, V weight)
    {
        if constexpr (kPacked) {
            return L::MulAddPairs(L::Set1(memory.base[cell]), weight);
        } else {
            return L::Add(L::Set1(memory.base[cell]), L::MulLo(L::Set1(memory.rise[cell]), weight));
        }
    }
    template <bool kPacked>
    static V WeightsOf(V x)
    {
        if constexpr (kPacked) {
            return WeightPairs(Fade(x));
        } else {
            return Fade(x);
        }
    }
    // At lattice x lanes `x`, lane 0 being at `first`.
    template <bool kPacked, class T>
    static V FromLanes(const T& memory, V x, std::uint32_t first)
    {
        // Only the low bits of a permute index count: the cell distance modulo N.
        const V index = L::Sub(L::template ShiftRight<16>(x), L::Set1(first >> 16));
        return Blend<kPacked>(memory, (first >> 16) & 255u, index, WeightsOf<kPacked>(x));
    }

    // Where the columns of a block lie from its first: lattice distance (N - 1) step of the last
    // and i step of column i.
    struct BlockSpan {
        std::uint32_t last;
        V offsets;
    };
    static BlockSpan SpanOf(std::uint32_t step) { return {(kN - 1) * step, L::MulLo(L::Iota(), L::Set1(step))}; }

    // From the frame columns of the block (its weights, set up per frame); the cell distances
    // from the fraction of the block's first column. Blocks whose last column lies in the first
    // one's cell broadcast that cell; which blocks these are is the same for every row of a
    // frame, so the choice predicts well.
    template <bool kPacked, class T>
    static V FromFrame(const T& memory, const std::uint32_t* entry, std::uint32_t first, const BlockSpan& span)
    {
        const std::uint32_t cell = (first >> 16) & 255u;
        const std::uint32_t fraction = first & 0xFFFFu;
        const V weight = L::Load(entry);
        if (((fraction + span.last) >> 16) == 0) return BlendInCell<kPacked>(memory, cell, weight);
        return Blend<kPacked>(memory, cell, L::template ShiftRight<16>(L::Add(L::Set1(fraction), span.offsets)), weight);
    }

    // A window: the N cells from the cell of a group's first column, held in registers for a
    // group of 4 blocks whose columns all lie within those N cells (Windowed: the step is small
    // enough for any first column). Its blocks find their cells from the group's fraction and
    // take what they blend by permutes of the registers, with no test and no load but their
    // weights.
    struct Window {
        V base;
        V rise;
        V fraction;
    };
    // The columns' distances from the first of a group: (k N + i) step for lane i of block k.
    struct GroupOffsets {
        V at[4];
    };
    static bool Windowed(std::uint32_t step)
    {
        // Where this processor's cross-lane permutes are dear (KernelTuning), only passes whose
        // blocks often cross a cell take windows; the others broadcast the cell of each block
        // that lies in one.
        if ((kN - 1) * step < g_kernelTuning.windowSpan) return false;
        return 65535u + static_cast<std::uint64_t>(4 * kN - 1) * step < static_cast<std::uint64_t>(kN) * 65536u;
    }
    static GroupOffsets OffsetsOf(std::uint32_t step)
    {
        const V lanes = L::MulLo(L::Iota(), L::Set1(step));
        return {{lanes, L::Add(lanes, L::Set1(kN * step)), L::Add(lanes, L::Set1(2 * kN * step)),
                 L::Add(lanes, L::Set1(3 * kN * step))}};
    }
    template <bool kPacked, class T>
    static Window WindowAt(const T& memory, std::uint32_t first)
    {
        const std::uint32_t cell = (first >> 16) & 255u;
        return {L::Load(memory.base + cell), kPacked ? L::Zero() : L::Load(memory.rise + cell), L::Set1(first & 0xFFFFu)};
    }
    template <bool kPacked>
    static V FromWindow(const Window& window, const std::uint32_t* entry, V offsets)
    {
        const V index = L::template ShiftRight<16>(L::Add(window.fraction, offsets));
        const V weight = L::Load(entry);
        if constexpr (kPacked) {
            return L::MulAddPairs(L::Permute(window.base, index), weight);
        } else {
            return L::Add(L::Permute(window.base, index), L::MulLo(L::Permute(window.rise, index), weight));
        }
    }

    static std::uint32_t Value1(const std::uint32_t* columns, std::uint32_t x)
    {
        const std::uint32_t c = (x >> 16) & 255u;
        const std::uint32_t w = FadeOf((x >> 8) & 255u);
        return columns[c + 1] * w + columns[c] * (65535u - w);
    }
    static std::uint32_t PackedValue1(const std::uint32_t* columns, std::uint32_t x)
    {
        const std::uint32_t c = (x >> 16) & 255u;
        const std::uint32_t wu = FadeOf((x >> 8) & 255u) >> 1;
        return columns[c + 1] * wu + columns[c] * (0x7FFFu - wu);
    }
    template <bool kPacked, class T>
    static std::uint32_t One(const T& memory, std::uint32_t x)
    {
        return kPacked ? PackedValue1(memory.columns, x) : Value1(memory.columns, x);
    }

    // ---- The row's column table ------------------------------------------------------------------
    // The frame columns of a pass whose rows have `count` columns from lattice x by `step`: the
    // weights of each column in the arithmetic's form, set up by the first row of the frame and
    // kept for the others. Null for a pass the memory keeps none for.
    template <bool kPacked>
    __attribute__((always_inline)) static const std::uint32_t* FrameColumns(RowMemory& memory, int pass, std::uint32_t x,
                                                                             std::uint32_t step, std::int32_t count)
    {
        if (pass >= RowMemory::kFramePasses || memory.frame == nullptr ||
            static_cast<std::uint32_t>(count) > memory.frameColumns) {
            return nullptr;
        }
        const RowMemory::FrameKey& key = memory.frameKeys[pass];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(pass) * memory.frameColumns;
        if (key.count == count && key.x == x && key.step == step && key.lanes == (kN | (kPacked ? 0x100u : 0u))) {
            return frame;
        }
        return SetUpFrameColumns<kPacked>(memory, pass, x, step, count);
    }

    // FrameColumns' new frame columns, once per frame and pass.
    template <bool kPacked>
    __attribute__((noinline)) static const std::uint32_t* SetUpFrameColumns(RowMemory& memory, int pass, std::uint32_t x,
                                                                            std::uint32_t step, std::int32_t count)
    {
        RowMemory::FrameKey& key = memory.frameKeys[pass];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(pass) * memory.frameColumns;
        const std::uint32_t layout = kN | (kPacked ? 0x100u : 0u);
        V lanes = Lanes(x, step);
        const V advance = L::Set1(kN * step);
        for (std::int32_t i = 0; i + N <= count; i += N) {
            L::Store(frame + i, WeightsOf<kPacked>(lanes));
            lanes = L::Add(lanes, advance);
        }
        key = {x, step, count, layout};
        return frame;
    }

    static void Repeat(std::uint32_t* cells)
    {
        for (std::uint32_t i = 0; i < kColumnRepeat; i += kN) L::Store(cells + kColumnCells + i, L::Load(cells + i));
    }

    // The repeat after cell 255, where a row's loads of N cells from one of its cells reach it.
    template <class T>
    static void RepeatIfRead(CellRange range, T& memory)
    {
        if (range.count < kColumnCells && range.first + range.count + kN <= kColumnCells) return;
        Repeat(memory.columns);
        Repeat(memory.base);
        Repeat(memory.rise);
    }

    // The row's column values for the cells of `range` (the y blend of the kept cell columns,
    // lower and upper weighted by wl and wu and shifted back by kBits) with what the blend along
    // x reads per cell: start and rise, or the packed pair. Each block blends the cells from c
    // and from c + 1 itself rather than reading back what it stored (a load across two fresh
    // stores waits).
    template <bool kPacked, class T>
    static void FillColumns(const CellColumns& kept, CellRange range, std::uint32_t wl, std::uint32_t wu, T& memory)
    {
        constexpr int kBits = kPacked ? 15 : 16;
        const V lowerWeight = L::Set1(wl);
        const V upperWeight = L::Set1(wu);
        auto blend = [&](std::uint32_t c) {
            const V lower = L::Load(kept.lower + c);
            const V upper = L::Load(kept.upper + c);
            return L::template ShiftRight<kBits>(L::Add(L::MulLo(lower, lowerWeight), L::MulLo(upper, upperWeight)));
        };
        auto fill = [&](std::uint32_t from, std::uint32_t to) {
            // Blocks may run up to N - 1 cells past `to`: into cells that are filled the same
            // way, or into the repeat, which is written afterwards.
            for (std::uint32_t c = from; c < to; c += kN) {
                const V c0 = blend(c);
                const V c1 = blend(c + 1);
                L::Store(memory.columns + c, c0);
                if constexpr (kPacked) {
                    L::Store(memory.base + c, L::Or(c0, L::template ShiftLeft<16>(c1)));
                } else {
                    L::Store(memory.base + c, L::Sub(L::template ShiftLeft<16>(c0), c0));
                    L::Store(memory.rise + c, L::Sub(c1, c0));
                }
            }
        };
        const std::uint32_t end = range.first + range.count;
        if (range.count == kColumnCells) {
            fill(0, kColumnCells);
        } else if (end <= kColumnCells) {
            fill(range.first, end);
        } else {
            fill(range.first, kColumnCells);
            fill(0, end - kColumnCells);
        }
        RepeatIfRead(range, memory);
    }

    // FillColumns in the scalar arithmetic with everything it calls inlined, for the point rows:
    // they read few cells per row, and the fill left to the compiler's choice there became a call
    // of its own (a stack realignment and the spills around it) or loops not inlined, as costly
    // as the fill. The same values as FillColumns<false>.
    template <class T>
    __attribute__((always_inline)) static void FillScalarColumnsInline(const CellColumns& kept, CellRange range,
                                                                       std::uint32_t wl, std::uint32_t wu, T& memory)
    {
        const V lowerWeight = L::Set1(wl);
        const V upperWeight = L::Set1(wu);
        auto blend = [&](std::uint32_t c) __attribute__((always_inline)) {
            const V lower = L::Load(kept.lower + c);
            const V upper = L::Load(kept.upper + c);
            return L::template ShiftRight<16>(L::Add(L::MulLo(lower, lowerWeight), L::MulLo(upper, upperWeight)));
        };
        auto fill = [&](std::uint32_t from, std::uint32_t to) __attribute__((always_inline)) {
            for (std::uint32_t c = from; c < to; c += kN) {
                const V c0 = blend(c);
                const V c1 = blend(c + 1);
                L::Store(memory.columns + c, c0);
                L::Store(memory.base + c, L::Sub(L::template ShiftLeft<16>(c0), c0));
                L::Store(memory.rise + c, L::Sub(c1, c0));
            }
        };
        const std::uint32_t end = range.first + range.count;
        if (range.count == kColumnCells) {
            fill(0, kColumnCells);
        } else if (end <= kColumnCells) {
            fill(range.first, end);
        } else {
            fill(range.first, kColumnCells);
            fill(0, end - kColumnCells);
        }
        RepeatIfRead(range, memory);
    }

    // The cell columns of the y-cell of lattice y at lattice z covering `range` (kept_columns.h).
    // A vector refill by gathers of the lattice values measured slower here than the scalar one
    // (about 9% on the single-octave 8-bit renderer), so every width keeps them in plain integers.
    template <bool kPacked>
    __attribute__((always_inline)) static const CellColumns& Kept(const noise::ValueTable& table, std::uint32_t y,
                                                                   std::uint32_t z, const noise::CellMasks& masks,
                                                                   CellRange range, CellColumns& kept)
    {
        if constexpr (kPacked) {
            return PackedCellColumns(table, y, z, masks, range, kept);
        } else {
            return ScalarCellColumns(table, y, z, masks, range, kept);
        }
    }

    // Both inlined into each row job: a call of their own costs a stack realignment per row and
    // pass.
    template <class T>
    __attribute__((always_inline)) static const T& RowColumns(const noise::ValueTable& table, CellRange range,
                                                              std::uint32_t y, std::uint32_t z,
                                                              const noise::CellMasks& masks, CellColumns& kept,
                                                              T& memory)
    {
        const std::uint32_t wy = FadeOf((y >> 8) & 255u);
        FillColumns<false>(Kept<false>(table, y, z, masks, range, kept), range, 65535u - wy, wy, memory);
        return memory;
    }

    template <class T>
    __attribute__((always_inline)) static const T& PackedRowColumns(const noise::ValueTable& table, CellRange range,
                                                                    std::uint32_t y, std::uint32_t z,
                                                                    const noise::CellMasks& masks, CellColumns& kept,
                                                                    T& memory)
    {
        const std::uint32_t upperWeight = FadeOf((y >> 8) & 255u) >> 1;
        FillColumns<true>(Kept<true>(table, y, z, masks, range, kept), range, 0x7FFFu - upperWeight, upperWeight,
                          memory);
        return memory;
    }

    // ---- The walk along a row ---------------------------------------------------------------------
    // Calls block(i, values) for groups of G blocks of N columns (values: V[G]) and one(i, value)
    // for each column after the last whole group, pass `pass` of the frame columns.
    template <bool kPacked, int G, class T, class Block, class OneColumn>
    static void Walk(const T& columns, RowMemory& memory, int pass, std::uint32_t x, std::uint32_t step,
                     std::int32_t count, Block&& block, OneColumn&& one)
    {
        std::uint32_t first = x;
        std::int32_t i = 0;
        if (const std::uint32_t* frame = FrameColumns<kPacked>(memory, pass, x, step, count)) {
            if constexpr (G == 4) {
                if (Windowed(step)) {
                    const GroupOffsets offsets = OffsetsOf(step);
                    for (; i + 4 * N <= count; i += 4 * N) {
                        const Window window = WindowAt<kPacked>(columns, first);
                        V values[4];
                        for (int k = 0; k < 4; ++k) values[k] = FromWindow<kPacked>(window, frame + i + k * N, offsets.at[k]);
                        first += 4 * kN * step;
                        block(i, values);
                    }
                }
            }
            const BlockSpan span = SpanOf(step);
            for (; i + G * N <= count; i += G * N) {
                V values[std::size_t {G}];
                for (int k = 0; k < G; ++k) {
                    values[k] = FromFrame<kPacked>(columns, frame + i + k * N, first, span);
                    first += kN * step;
                }
                block(i, values);
            }
        } else {
            V lanes = Lanes(first, step);
            const V advance = L::Set1(kN * step);
            for (; i + G * N <= count; i += G * N) {
                V values[std::size_t {G}];
                for (int k = 0; k < G; ++k) {
                    values[k] = FromLanes<kPacked>(columns, lanes, first);
                    lanes = L::Add(lanes, advance);
                    first += kN * step;
                }
                block(i, values);
            }
        }
        for (; i < count; ++i, first += step) one(i, One<kPacked>(columns, first));
    }

    // ---- All passes of a row in one walk --------------------------------------------------------
    // Rows of up to kFramePasses passes whose memory keeps frame columns walk the row once: each
    // block's terms of every pass are summed in registers, and the sums row is read and written
    // once (or, for the pixels, not at all). What one pass of such a walk reads: its column
    // table, its frame columns, the lattice x of its current block, its step and the lane shift
    // of its terms.
    struct PassWalk {
        const ColumnTable* columns;
        const std::uint32_t* frame;
        std::uint32_t first;
        std::uint32_t step;
        std::uint32_t shift;
        BlockSpan span;
        bool windowed;
        GroupOffsets offsets;
    };

    // Sets up the `passes` passes of a row from its first pass's lattice (each later one halved),
    // pass p's terms shifted by shiftOf(p); false, with nothing set up, where the memory keeps no
    // tables or frame columns for them.
    template <bool kPacked, class ShiftOf>
    static bool SetUpPasses(const noise::ValueTable& table, noise::RowLattice row, std::int32_t count, std::int32_t passes,
                            noise::YMode yMode, ShiftOf shiftOf, RowMemory& memory, PassWalk (&walks)[RowMemory::kFramePasses])
    {
        if (passes < 1 || passes > RowMemory::kFramePasses || memory.frame == nullptr ||
            static_cast<std::uint32_t>(count) > memory.frameColumns) {
            return false;
        }
        for (int p = 0; p < passes; ++p) {
            ColumnTable& columns = memory.passTables[p];
            const CellRange range = RowCells(row.x, row.step, count);
            if constexpr (kPacked) {
                PackedRowColumns(table, range, static_cast<std::uint32_t>(row.y), row.z, row.masks, PassColumns(memory, p),
                                 columns);
            } else {
                RowColumns(table, range, static_cast<std::uint32_t>(row.y), row.z, row.masks, PassColumns(memory, p),
                           columns);
            }
            walks[p] = {&columns, FrameColumns<kPacked>(memory, p, row.x, row.step, count), row.x, row.step, shiftOf(p),
                        SpanOf(row.step), Windowed(row.step), OffsetsOf(row.step)};
            if constexpr (kPacked) {
                row = HalvedPacked(row, yMode);
            } else {
                row = HalvedScalar(row);
            }
        }
        return true;
    }

    // The terms of a value: the scalar arithmetic's centred value (v >>> 1) - 0x3FFFFFFF, the
    // packed one's v - kPackedCentre, shifted right arithmetically by the pass's lane shift.
    template <bool kPacked>
    static V PassTerm(V v, std::uint32_t shift)
    {
        if constexpr (kPacked) {
            return L::ShiftRightArithBy(L::Sub(v, L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre))), shift);
        } else {
            return L::ShiftRightArithBy(L::Sub(L::template ShiftRight<1>(v), L::Set1(0x3FFFFFFFu)), shift);
        }
    }
    template <bool kPacked>
    static std::int32_t PassTerm(std::uint32_t v, std::uint32_t shift)
    {
        const std::uint32_t centred = kPacked ? v - static_cast<std::uint32_t>(noise::kPackedCentre) : (v >> 1) - 0x3FFFFFFFu;
        return static_cast<std::int32_t>(centred) >> shift;
    }

    // The walk: block(i, sums) with the sums of every pass's terms of G blocks of N columns, then
    // one(i, sum) for each column after the last whole group. Instantiated per pass count, so that
    // each pass's place along the row stays in a register.
    template <bool kPacked, int G, class Block, class OneColumn>
    static void WalkPasses(PassWalk (&walks)[RowMemory::kFramePasses], int passes, std::int32_t count, Block&& block,
                           OneColumn&& one)
    {
        static_assert(RowMemory::kFramePasses == 8, "one instantiation per pass count");
        switch (passes) {
        case 1: return WalkPassesOf<kPacked, G, 1>(walks, count, block, one);
        case 2: return WalkPassesOf<kPacked, G, 2>(walks, count, block, one);
        case 3: return WalkPassesOf<kPacked, G, 3>(walks, count, block, one);
        case 4: return WalkPassesOf<kPacked, G, 4>(walks, count, block, one);
        case 5: return WalkPassesOf<kPacked, G, 5>(walks, count, block, one);
        case 6: return WalkPassesOf<kPacked, G, 6>(walks, count, block, one);
        case 7: return WalkPassesOf<kPacked, G, 7>(walks, count, block, one);
        default: return WalkPassesOf<kPacked, G, 8>(walks, count, block, one);
        }
    }

    template <bool kPacked, int G, int P, class Block, class OneColumn>
    static void WalkPassesOf(const PassWalk (&walks)[RowMemory::kFramePasses], std::int32_t count, Block& block,
                             OneColumn& one)
    {
        static_assert(G == 1 || G == 4, "groups of one block or of a window's four");
        std::uint32_t first[std::size_t {P}];
        for (int p = 0; p < P; ++p) first[p] = walks[p].first;
        std::int32_t i = 0;
        // Groups of 4 blocks: each pass through its window where its step allows, else block by block.
        for (; i + 4 * N <= count; i += 4 * N) {
            V sums[4];
            for (int k = 0; k < 4; ++k) sums[k] = L::Zero();
            for (int p = 0; p < P; ++p) {
                const PassWalk& walk = walks[p];
                if (walk.windowed) {
                    const Window window = WindowAt<kPacked>(*walk.columns, first[p]);
                    for (int k = 0; k < 4; ++k) {
                        const V v = FromWindow<kPacked>(window, walk.frame + i + k * N, walk.offsets.at[k]);
                        sums[k] = L::Add(sums[k], PassTerm<kPacked>(v, walk.shift));
                    }
                    first[p] += 4 * kN * walk.step;
                } else {
                    for (int k = 0; k < 4; ++k) {
                        const V v = FromFrame<kPacked>(*walk.columns, walk.frame + i + k * N, first[p], walk.span);
                        sums[k] = L::Add(sums[k], PassTerm<kPacked>(v, walk.shift));
                        first[p] += kN * walk.step;
                    }
                }
            }
            if constexpr (G == 4) {
                block(i, sums);
            } else {
                for (int k = 0; k < 4; ++k) block(i + k * N, {sums[k]});
            }
        }
        if constexpr (G == 1) {
            for (; i + N <= count; i += N) {
                V sum = L::Zero();
                for (int p = 0; p < P; ++p) {
                    const PassWalk& walk = walks[p];
                    sum = L::Add(sum, PassTerm<kPacked>(FromFrame<kPacked>(*walk.columns, walk.frame + i, first[p], walk.span),
                                                        walk.shift));
                    first[p] += kN * walk.step;
                }
                block(i, {sum});
            }
        }
        for (; i < count; ++i) {
            std::int32_t sum = 0;
            for (int p = 0; p < P; ++p) {
                sum = Wrapped(sum, PassTerm<kPacked>(One<kPacked>(*walks[p].columns, first[p]), walks[p].shift));
                first[p] += walks[p].step;
            }
            one(i, sum);
        }
    }

    // ---- All passes of a row in one walk, the scalar arithmetic's terms raised -------------------
    // A scalar term at lane shift n <= 30, ((v >>> 1) - 0x3FFFFFFF) >> n arithmetically, is
    // exactly ((v + 2) >>> (n + 1)) - 2^(30 - n): with u = v >>> 1, u - 0x3FFFFFFF lies in
    // -(2^30 - 1)..2^30, floor((u + 1 - 2^30) / 2^n) is floor((u + 1) / 2^n) - 2^(30 - n) as
    // 2^n divides 2^30, and u + 1 is (v + 2) >>> 1, v + 2 not wrapping (a value is at most
    // 65534 * 65535). So a block sums the raised values (v + 2) >>> (n + 1) of its passes onto
    // the sum of the constants -2^(30 - n), which it starts from; the 2 rides on the cell start
    // that the blend adds (once per window, or per block outside one). Two vector operations
    // less per block and pass than PassTerm, the same sums bit for bit, wrapping alike.
    // The walks of SetUpRaisedPasses, whose pass shifts are at most kFramePasses - 1; the vector
    // policy says whether it takes them (kPlacedWalks: where measured faster, the sets of x86).
    //
    // The frame columns of a windowed pass hold, for the columns of its whole groups, each
    // column's place in its group's window in the low bits (a permute reads only those) and its
    // fade weight above them: the block permutes by the entry as it is and shifts its weight
    // out, where it would otherwise add the group's fraction and shift to find its places. Those
    // places are the same for every row of the frame, as the weights are.
    static constexpr bool kPlacedWalks = PlacesWalks<L>::value;

    static constexpr std::uint32_t kWindowLayout = 0x200u;

    __attribute__((always_inline)) static const std::uint32_t* WindowFrameColumns(RowMemory& memory, int pass,
                                                                                   std::uint32_t x, std::uint32_t step,
                                                                                   std::int32_t count)
    {
        if (pass >= RowMemory::kFramePasses || memory.frame == nullptr ||
            static_cast<std::uint32_t>(count) > memory.frameColumns) {
            return nullptr;
        }
        const RowMemory::FrameKey& key = memory.frameKeys[pass];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(pass) * memory.frameColumns;
        if (key.count == count && key.x == x && key.step == step && key.lanes == (kN | kWindowLayout)) return frame;
        return SetUpWindowFrameColumns(memory, pass, x, step, count);
    }

    // WindowFrameColumns' new frame columns: the whole groups' entries, then the fade weights of
    // the whole blocks after them (which walk block by block).
    __attribute__((noinline)) static const std::uint32_t* SetUpWindowFrameColumns(RowMemory& memory, int pass,
                                                                                  std::uint32_t x, std::uint32_t step,
                                                                                  std::int32_t count)
    {
        RowMemory::FrameKey& key = memory.frameKeys[pass];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(pass) * memory.frameColumns;
        const GroupOffsets offsets = OffsetsOf(step);
        V lanes = Lanes(x, step);
        const V advance = L::Set1(kN * step);
        std::uint32_t first = x;
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            const V fraction = L::Set1(first & 0xFFFFu);
            for (int k = 0; k < 4; ++k) {
                const V place = L::template ShiftRight<16>(L::Add(fraction, offsets.at[k]));
                L::Store(frame + i + k * N, L::Or(place, L::template ShiftLeft<16>(Fade(lanes))));
                lanes = L::Add(lanes, advance);
            }
            first += 4 * kN * step;
        }
        for (; i + N <= count; i += N) {
            L::Store(frame + i, Fade(lanes));
            lanes = L::Add(lanes, advance);
        }
        key = {x, step, count, kN | kWindowLayout};
        return frame;
    }

    // SetUpPasses in the scalar arithmetic for the raised walk: windowed passes take their
    // frame columns from WindowFrameColumns.
    template <class ShiftOf>
    static bool SetUpRaisedPasses(const noise::ValueTable& table, noise::RowLattice row, std::int32_t count,
                                  std::int32_t passes, ShiftOf shiftOf, RowMemory& memory,
                                  PassWalk (&walks)[RowMemory::kFramePasses])
    {
        if (passes < 1 || passes > RowMemory::kFramePasses || memory.frame == nullptr ||
            static_cast<std::uint32_t>(count) > memory.frameColumns) {
            return false;
        }
        for (int p = 0; p < passes; ++p) {
            ColumnTable& columns = memory.passTables[p];
            const CellRange range = RowCells(row.x, row.step, count);
            RowColumns(table, range, static_cast<std::uint32_t>(row.y), row.z, row.masks, PassColumns(memory, p), columns);
            const bool windowed = Windowed(row.step);
            const std::uint32_t* frame = windowed ? WindowFrameColumns(memory, p, row.x, row.step, count)
                                                  : FrameColumns<false>(memory, p, row.x, row.step, count);
            walks[p] = {&columns, frame, row.x, row.step, shiftOf(p), SpanOf(row.step), windowed, OffsetsOf(row.step)};
            row = HalvedScalar(row);
        }
        return true;
    }

    // Walk in the scalar arithmetic with the windows' places kept in the frame columns (as the
    // raised walk keeps them) where the policy takes placed walks and the step windows, groups
    // of G blocks as Walk calls them; else Walk itself. (Groups of 4 blocks into pixels measured
    // 1.1 to 1.15 times as fast with AVX2 and SSE2 here, even with AVX-512; single blocks even.)
    // Every value comes lifted by kLift (wrapping), which the windows add to their cell starts
    // once per group.
    template <int G, std::uint32_t kLift = 0, class T, class Block, class OneColumn>
    static void WalkPlaced(const T& columns, RowMemory& memory, int pass, std::uint32_t x, std::uint32_t step,
                           std::int32_t count, Block&& block, OneColumn&& one)
    {
        static_assert(G == 1 || G == 4, "groups of one block or of a window's four");
        const V lift = L::Set1(kLift);
        const std::uint32_t* frame =
            kPlacedWalks && Windowed(step) ? WindowFrameColumns(memory, pass, x, step, count) : nullptr;
        if (frame == nullptr) {
            if constexpr (kLift == 0) {
                return Walk<false, G>(columns, memory, pass, x, step, count, block, one);
            } else {
                return Walk<false, G>(
                    columns, memory, pass, x, step, count,
                    [&](std::int32_t i, const V (&v)[std::size_t {G}]) __attribute__((always_inline)) {
                        V lifted[std::size_t {G}];
                        for (int k = 0; k < G; ++k) lifted[k] = L::Add(v[k], lift);
                        block(i, lifted);
                    },
                    [&](std::int32_t i, std::uint32_t v) { one(i, v + kLift); });
            }
        }
        std::uint32_t first = x;
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            const std::uint32_t cell = (first >> 16) & 255u;
            const V base = kLift == 0 ? L::Load(columns.base + cell) : L::Add(L::Load(columns.base + cell), lift);
            const V rise = L::Load(columns.rise + cell);
            V values[4];
            for (int k = 0; k < 4; ++k) {
                const V entry = L::Load(frame + i + k * N);
                values[k] = L::Add(L::Permute(base, entry), L::MulLo(L::Permute(rise, entry), L::template ShiftRight<16>(entry)));
            }
            first += 4 * kN * step;
            if constexpr (G == 4) {
                block(i, values);
            } else {
                for (int k = 0; k < 4; ++k) block(i + k * N, {values[k]});
            }
        }
        if constexpr (G == 1) {
            const BlockSpan span = SpanOf(step);
            for (; i + N <= count; i += N, first += kN * step) {
                block(i, {L::Add(FromFrame<false>(columns, frame + i, first, span), lift)});
            }
        }
        for (; i < count; ++i, first += step) one(i, One<false>(columns, first) + kLift);
    }

    // ---- Rows of at most 2 N cells with their windows in registers -----------------------------
    // Where the policy has kHeldWindows and Permute2, a windowed single pass whose cells fit in
    // two blocks from its first one and do not wrap keeps the starts and rises of those cells in
    // registers as the fill makes them: each group takes its window by two-register permutes
    // instead of loading it across the fill's fresh stores (a load spanning two stores waits for
    // them), and only the column values, which the columns after the last group read, are
    // stored. The same values as RowColumns and WalkPlaced<4, kLift>.
    static constexpr bool kHeldWindows = HoldsWindows<L>::value;

    struct HeldColumns {
        V base[2];
        V rise[2];
    };

    static bool Holds(CellRange range, std::uint32_t step)
    {
        return range.count <= 2 * kN && range.first + range.count <= kColumnCells && Windowed(step);
    }

    // FillColumns<false> of a row that Holds, from its first cell (the blocks read and write no
    // further than FillColumns' would).
    template <class T>
    __attribute__((always_inline)) static HeldColumns FillHeldColumns(const CellColumns& kept, CellRange range,
                                                                      std::uint32_t wl, std::uint32_t wu, T& memory)
    {
        const V lowerWeight = L::Set1(wl);
        const V upperWeight = L::Set1(wu);
        auto blend = [&](std::uint32_t c) __attribute__((always_inline)) {
            const V lower = L::Load(kept.lower + c);
            const V upper = L::Load(kept.upper + c);
            return L::template ShiftRight<16>(L::Add(L::MulLo(lower, lowerWeight), L::MulLo(upper, upperWeight)));
        };
        HeldColumns held;
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (k == 1 && range.count <= kN) {
                // One block holds every cell; the second register's lanes are never picked.
                held.base[1] = held.base[0];
                held.rise[1] = held.rise[0];
                break;
            }
            const std::uint32_t c = range.first + k * kN;
            const V c0 = blend(c);
            const V c1 = blend(c + 1);
            L::Store(memory.columns + c, c0);
            held.base[k] = L::Sub(L::template ShiftLeft<16>(c0), c0);
            held.rise[k] = L::Sub(c1, c0);
        }
        return held;
    }

    // The row's column table and its walk in groups of 4 blocks, every value lifted by kLift
    // (WalkPlaced); false, with nothing done, for a row that does not Hold or whose memory keeps
    // no frame columns.
    template <std::uint32_t kLift, class Block, class OneColumn>
    static bool WalkHeldRow(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                            RowMemory& memory, Block&& block, OneColumn&& one)
    {
        if constexpr (!kHeldWindows || !kPlacedWalks) {
            return false;
        } else {
            const CellRange range = RowCells(row.x, row.step, count);
            if (!Holds(range, row.step)) return false;
            const std::uint32_t* frame = WindowFrameColumns(memory, 0, row.x, row.step, count);
            if (frame == nullptr) return false;
            const std::uint32_t y = static_cast<std::uint32_t>(row.y);
            const std::uint32_t wy = FadeOf((y >> 8) & 255u);
            const HeldColumns held = FillHeldColumns(Kept<false>(table, y, row.z, row.masks, range, PassColumns(memory, 0)),
                                                     range, 65535u - wy, wy, memory);
            const V lift = L::Set1(kLift);
            const V base0 = kLift == 0 ? held.base[0] : L::Add(held.base[0], lift);
            const V base1 = kLift == 0 ? held.base[1] : L::Add(held.base[1], lift);
            const V iota = L::Iota();
            std::uint32_t first = row.x;
            std::int32_t i = 0;
            for (; i + 4 * N <= count; i += 4 * N) {
                // The group's first cell from the row's: below 2 N, as every cell the group reads.
                const V at = L::Add(iota, L::Set1((((first >> 16) & 255u) - range.first) & 255u));
                const V base = L::Permute2(base0, at, base1);
                const V rise = L::Permute2(held.rise[0], at, held.rise[1]);
                V values[4];
                for (int k = 0; k < 4; ++k) {
                    const V entry = L::Load(frame + i + k * N);
                    values[k] = L::Add(L::Permute(base, entry), L::MulLo(L::Permute(rise, entry), L::template ShiftRight<16>(entry)));
                }
                first += 4 * kN * row.step;
                block(i, values);
            }
            for (; i < count; ++i, first += row.step) one(i, One<false>(memory, first) + kLift);
            return true;
        }
    }

    template <int G, class Block, class OneColumn>
    static void WalkRaisedPasses(PassWalk (&walks)[RowMemory::kFramePasses], int passes, std::int32_t count,
                                 Block&& block, OneColumn&& one)
    {
        static_assert(RowMemory::kFramePasses == 8, "one instantiation per pass count");
        switch (passes) {
        case 1: return WalkRaisedPassesOf<G, 1>(walks, count, block, one);
        case 2: return WalkRaisedPassesOf<G, 2>(walks, count, block, one);
        case 3: return WalkRaisedPassesOf<G, 3>(walks, count, block, one);
        case 4: return WalkRaisedPassesOf<G, 4>(walks, count, block, one);
        case 5: return WalkRaisedPassesOf<G, 5>(walks, count, block, one);
        case 6: return WalkRaisedPassesOf<G, 6>(walks, count, block, one);
        case 7: return WalkRaisedPassesOf<G, 7>(walks, count, block, one);
        default: return WalkRaisedPassesOf<G, 8>(walks, count, block, one);
        }
    }

    // The raised value (v + 2) >>> (n + 1) of a block from a pass's frame columns: as FromFrame,
    // the 2 added to the cell start.
    static V RaisedFromFrame(const ColumnTable& memory, const std::uint32_t* entry, std::uint32_t first,
                             const BlockSpan& span, std::uint32_t raisedShift)
    {
        const std::uint32_t cell = (first >> 16) & 255u;
        const std::uint32_t fraction = first & 0xFFFFu;
        const V weight = L::Load(entry);
        V v;
        if (((fraction + span.last) >> 16) == 0) {
            v = L::Add(L::Set1(memory.base[cell] + 2u), L::MulLo(L::Set1(memory.rise[cell]), weight));
        } else {
            const V index = L::template ShiftRight<16>(L::Add(L::Set1(fraction), span.offsets));
            const V base = L::Permute(L::Add(L::Load(memory.base + cell), L::Set1(2u)), index);
            v = L::Add(base, L::MulLo(L::Permute(L::Load(memory.rise + cell), index), weight));
        }
        return L::ShiftRightBy(v, raisedShift);
    }

    template <int G, int P, class Block, class OneColumn>
    static void WalkRaisedPassesOf(const PassWalk (&walks)[RowMemory::kFramePasses], std::int32_t count, Block& block,
                                   OneColumn& one)
    {
        static_assert(G == 1 || G == 4, "groups of one block or of a window's four");
        std::uint32_t first[std::size_t {P}];
        std::uint32_t constant = 0;
        for (int p = 0; p < P; ++p) {
            first[p] = walks[p].first;
            constant -= 1u << (30u - walks[p].shift);
        }
        const V start = L::Set1(constant);
        const V two = L::Set1(2u);
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            V sums[4];
            for (int k = 0; k < 4; ++k) sums[k] = start;
            for (int p = 0; p < P; ++p) {
                const PassWalk& walk = walks[p];
                const std::uint32_t raisedShift = walk.shift + 1u;
                if (walk.windowed) {
                    const std::uint32_t cell = (first[p] >> 16) & 255u;
                    const V base = L::Add(L::Load(walk.columns->base + cell), two);
                    const V rise = L::Load(walk.columns->rise + cell);
                    for (int k = 0; k < 4; ++k) {
                        const V entry = L::Load(walk.frame + i + k * N);
                        const V v = L::Add(L::Permute(base, entry), L::MulLo(L::Permute(rise, entry), L::template ShiftRight<16>(entry)));
                        sums[k] = L::Add(sums[k], L::ShiftRightBy(v, raisedShift));
                    }
                    first[p] += 4 * kN * walk.step;
                } else {
                    for (int k = 0; k < 4; ++k) {
                        sums[k] = L::Add(sums[k], RaisedFromFrame(*walk.columns, walk.frame + i + k * N, first[p],
                                                                  walk.span, raisedShift));
                        first[p] += kN * walk.step;
                    }
                }
            }
            if constexpr (G == 4) {
                block(i, sums);
            } else {
                for (int k = 0; k < 4; ++k) block(i + k * N, {sums[k]});
            }
        }
        if constexpr (G == 1) {
            for (; i + N <= count; i += N) {
                V sum = start;
                for (int p = 0; p < P; ++p) {
                    const PassWalk& walk = walks[p];
                    sum = L::Add(sum, RaisedFromFrame(*walk.columns, walk.frame + i, first[p], walk.span, walk.shift + 1u));
                    first[p] += kN * walk.step;
                }
                block(i, {sum});
            }
        }
        for (; i < count; ++i) {
            std::int32_t sum = 0;
            for (int p = 0; p < P; ++p) {
                sum = Wrapped(sum, PassTerm<false>(One<false>(*walks[p].columns, first[p]), walks[p].shift));
                first[p] += walks[p].step;
            }
            one(i, sum);
        }
    }

    // ---- The packed walks with lowered pairs ------------------------------------------------------
    // A packed value is v = c0 wl + c1 wu with wl + wu = 0x7FFF and column values c of 0..32766,
    // and its term (v - kPackedCentre) >> n with kPackedCentre = 2^29 - 1. The same blend of the
    // pair lowered by one, (c0 - 1, c1 - 1) (still signed 16-bit halves), is v' = v - 0x7FFF,
    // and v - kPackedCentre = v' - (2^29 - 2^15); for n <= 15, 2^n divides that constant, so the
    // term is exactly (v' >> n) - ((2^29 - 2^15) >> n), no sum wrapping on the way (v' lies in
    // -0x7FFF..2^30). The walks over lowered tables start their sums from the constants of
    // their passes and add each block's v' >> n: one operation less per block and pass than
    // PassTerm. The plain column values (for the columns after the whole blocks) stay as they
    // are.
    static constexpr std::uint32_t kLoweredShiftLimit = 15;
    static constexpr std::uint32_t kLoweredCentre = 0x1FFF8000u;
    static_assert(kLoweredCentre == static_cast<std::uint32_t>(noise::kPackedCentre) - 0x7FFFu &&
                      (kLoweredCentre & ((1u << kLoweredShiftLimit) - 1u)) == 0,
                  "the centre of the lowered pairs' values is a multiple of every shift it is taken at");

    // FillColumns<true> with each pair lowered by one (the plain values as they are).
    template <class T>
    __attribute__((always_inline)) static void FillLoweredColumns(const CellColumns& kept, CellRange range, std::uint32_t wl, std::uint32_t wu,
                                   T& memory)
    {
        const V lowerWeight = L::Set1(wl);
        const V upperWeight = L::Set1(wu);
        const V one = L::Set1(1u);
        const V lowHalf = L::Set1(0xFFFFu);
        auto blend = [&](std::uint32_t c) {
            const V lower = L::Load(kept.lower + c);
            const V upper = L::Load(kept.upper + c);
            return L::template ShiftRight<15>(L::Add(L::MulLo(lower, lowerWeight), L::MulLo(upper, upperWeight)));
        };
        auto fill = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t c = from; c < to; c += kN) {
                const V c0 = blend(c);
                const V c1 = blend(c + 1);
                L::Store(memory.columns + c, c0);
                L::Store(memory.base + c, L::Or(L::And(L::Sub(c0, one), lowHalf), L::template ShiftLeft<16>(L::Sub(c1, one))));
            }
        };
        const std::uint32_t end = range.first + range.count;
        if (range.count == kColumnCells) {
            fill(0, kColumnCells);
        } else if (end <= kColumnCells) {
            fill(range.first, end);
        } else {
            fill(range.first, kColumnCells);
            fill(0, end - kColumnCells);
        }
        RepeatIfRead(range, memory);
    }

    template <class T>
    __attribute__((always_inline)) static const T& LoweredRowColumns(const noise::ValueTable& table, CellRange range,
                                                                     std::uint32_t y, std::uint32_t z,
                                                                     const noise::CellMasks& masks, CellColumns& kept,
                                                                     T& memory)
    {
        const std::uint32_t upperWeight = FadeOf((y >> 8) & 255u) >> 1;
        FillLoweredColumns(Kept<true>(table, y, z, masks, range, kept), range, 0x7FFFu - upperWeight, upperWeight, memory);
        return memory;
    }

    // FillColumns<true> of a row that Holds, from its first cell, its pairs held in registers
    // (as FillHeldColumns holds the starts and rises).
    template <class T>
    __attribute__((always_inline)) static void FillHeldPackedColumns(const CellColumns& kept, CellRange range,
                                                                      std::uint32_t wl, std::uint32_t wu, T& memory,
                                                                      V (&pairs)[2])
    {
        const V lowerWeight = L::Set1(wl);
        const V upperWeight = L::Set1(wu);
        auto blend = [&](std::uint32_t c) __attribute__((always_inline)) {
            const V lower = L::Load(kept.lower + c);
            const V upper = L::Load(kept.upper + c);
            return L::template ShiftRight<15>(L::Add(L::MulLo(lower, lowerWeight), L::MulLo(upper, upperWeight)));
        };
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (k == 1 && range.count <= kN) {
                // One block holds every cell; the second register's lanes are never picked.
                pairs[1] = pairs[0];
                break;
            }
            const std::uint32_t c = range.first + k * kN;
            const V c0 = blend(c);
            const V c1 = blend(c + 1);
            L::Store(memory.columns + c, c0);
            pairs[k] = L::Or(c0, L::template ShiftLeft<16>(c1));
        }
    }

    // PackedRowColumns and WalkPackedPlaced of a single pass whose row Holds, the window of each
    // group taken from the held pairs by a two-register permute; false, with nothing done, for a
    // row that does not Hold or whose memory keeps no frame columns.
    template <class Block, class OneColumn>
    static bool WalkHeldPackedRow(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                   RowMemory& memory, Block&& block, OneColumn&& one)
    {
        if constexpr (!kHeldWindows) {
            return false;
        } else {
            const CellRange range = RowCells(row.x, row.step, count);
            if (!Holds(range, row.step)) return false;
            const std::uint32_t* weights = FrameColumns<true>(memory, 0, row.x, row.step, count);
            const std::uint32_t* places = weights != nullptr ? PlaceColumns(memory, row.x, row.step, count) : nullptr;
            if (places == nullptr) return false;
            const std::uint32_t y = static_cast<std::uint32_t>(row.y);
            const std::uint32_t upperWeight = FadeOf((y >> 8) & 255u) >> 1;
            V pairs[2];
            FillHeldPackedColumns(Kept<true>(table, y, row.z, row.masks, range, PassColumns(memory, 0)), range,
                                   0x7FFFu - upperWeight, upperWeight, memory, pairs);
            // Copies of their own, which the byte stores cannot be taken to change: the block's
            // constants stay in registers through the walk.
            auto walk = block;
            auto tail = one;
            const V iota = L::Iota();
            // The step read once: the byte stores could be taken to change the row.
            const std::uint32_t advance = 4 * kN * row.step;
            const std::uint32_t step = row.step;
            std::uint32_t first = row.x;
            std::int32_t i = 0;
            for (; i + 4 * N <= count; i += 4 * N) {
                // The group's first cell from the row's: below 2 N, as every cell the group reads.
                const V at = L::Add(iota, L::Set1((((first >> 16) & 255u) - range.first) & 255u));
                const V base = L::Permute2(pairs[0], at, pairs[1]);
                V values[4];
                for (int k = 0; k < 4; ++k) {
                    values[k] = L::MulAddPairs(L::Permute(base, L::Load(places + i + k * N)), L::Load(weights + i + k * N));
                }
                first += advance;
                walk(i, values);
            }
            for (; i < count; ++i, first += step) tail(i, One<true>(memory, first));
            return true;
        }
    }

    // SetUpPasses<true> over lowered tables; false, with nothing set up, also where a pass's
    // shift is past kLoweredShiftLimit.
    template <class ShiftOf>
    static bool SetUpLoweredPasses(const noise::ValueTable& table, noise::RowLattice row, std::int32_t count,
                                   std::int32_t passes, noise::YMode yMode, ShiftOf shiftOf, RowMemory& memory,
                                   PassWalk (&walks)[RowMemory::kFramePasses])
    {
        if (passes < 1 || passes > RowMemory::kFramePasses || memory.frame == nullptr ||
            static_cast<std::uint32_t>(count) > memory.frameColumns) {
            return false;
        }
        for (int p = 0; p < passes; ++p) {
            if (shiftOf(p) > kLoweredShiftLimit) return false;
        }
        for (int p = 0; p < passes; ++p) {
            ColumnTable& columns = memory.passTables[p];
            LoweredRowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y), row.z, row.masks,
                              PassColumns(memory, p), columns);
            walks[p] = {&columns, FrameColumns<true>(memory, p, row.x, row.step, count), row.x, row.step, shiftOf(p),
                        SpanOf(row.step), Windowed(row.step), OffsetsOf(row.step)};
            row = HalvedPacked(row, yMode);
        }
        return true;
    }

    template <int G, class Block, class OneColumn>
    static void WalkLoweredPasses(PassWalk (&walks)[RowMemory::kFramePasses], int passes, std::int32_t count,
                                  Block&& block, OneColumn&& one)
    {
        static_assert(RowMemory::kFramePasses == 8, "one instantiation per pass count");
        switch (passes) {
        case 1: return WalkLoweredPassesOf<G, 1>(walks, count, block, one);
        case 2: return WalkLoweredPassesOf<G, 2>(walks, count, block, one);
        case 3: return WalkLoweredPassesOf<G, 3>(walks, count, block, one);
        case 4: return WalkLoweredPassesOf<G, 4>(walks, count, block, one);
        case 5: return WalkLoweredPassesOf<G, 5>(walks, count, block, one);
        case 6: return WalkLoweredPassesOf<G, 6>(walks, count, block, one);
        case 7: return WalkLoweredPassesOf<G, 7>(walks, count, block, one);
        default: return WalkLoweredPassesOf<G, 8>(walks, count, block, one);
        }
    }

    // WalkPassesOf<true> over the lowered tables of SetUpLoweredPasses: the same sums.
    template <int G, int P, class Block, class OneColumn>
    static void WalkLoweredPassesOf(const PassWalk (&walks)[RowMemory::kFramePasses], std::int32_t count, Block& block,
                                    OneColumn& one)
    {
        static_assert(G == 1 || G == 4, "groups of one block or of a window's four");
        std::uint32_t first[std::size_t {P}];
        std::uint32_t constant = 0;
        for (int p = 0; p < P; ++p) {
            first[p] = walks[p].first;
            constant -= kLoweredCentre >> walks[p].shift;
        }
        const V start = L::Set1(constant);
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            V sums[4];
            for (int k = 0; k < 4; ++k) sums[k] = start;
            for (int p = 0; p < P; ++p) {
                const PassWalk& walk = walks[p];
                if (walk.windowed) {
                    const Window window = WindowAt<true>(*walk.columns, first[p]);
                    for (int k = 0; k < 4; ++k) {
                        const V v = FromWindow<true>(window, walk.frame + i + k * N, walk.offsets.at[k]);
                        sums[k] = L::Add(sums[k], L::ShiftRightArithBy(v, walk.shift));
                    }
                    first[p] += 4 * kN * walk.step;
                } else {
                    for (int k = 0; k < 4; ++k) {
                        const V v = FromFrame<true>(*walk.columns, walk.frame + i + k * N, first[p], walk.span);
                        sums[k] = L::Add(sums[k], L::ShiftRightArithBy(v, walk.shift));
                        first[p] += kN * walk.step;
                    }
                }
            }
            if constexpr (G == 4) {
                block(i, sums);
            } else {
                for (int k = 0; k < 4; ++k) block(i + k * N, {sums[k]});
            }
        }
        if constexpr (G == 1) {
            for (; i + N <= count; i += N) {
                V sum = start;
                for (int p = 0; p < P; ++p) {
                    const PassWalk& walk = walks[p];
                    sum = L::Add(sum, L::ShiftRightArithBy(FromFrame<true>(*walk.columns, walk.frame + i, first[p], walk.span),
                                                           walk.shift));
                    first[p] += kN * walk.step;
                }
                block(i, {sum});
            }
        }
        for (; i < count; ++i) {
            std::int32_t sum = 0;
            for (int p = 0; p < P; ++p) {
                sum = Wrapped(sum, PassTerm<true>(One<true>(*walks[p].columns, first[p]), walks[p].shift));
                first[p] += walks[p].step;
            }
            one(i, sum);
        }
    }

    // ---- The single packed pass with its windows' places kept -----------------------------------
    // A packed frame entry is a weight pair with no bits to spare, so the places of a windowed
    // single pass's columns in their groups' windows are kept in the frame columns of the pass
    // after it, which a single pass leaves unused (keyed apart, so that a row of more passes sets
    // its own up again): a block loads its places where it would add the group's fraction and
    // shift. Null where the memory keeps no second pass.
    static constexpr std::uint32_t kPlaceLayout = 0x400u;

    __attribute__((always_inline)) static const std::uint32_t* PlaceColumns(RowMemory& memory, std::uint32_t x,
                                                                             std::uint32_t step, std::int32_t count)
    {
        constexpr int kSlot = 1;
        static_assert(kSlot < RowMemory::kFramePasses, "a second pass's frame columns");
        if (memory.frame == nullptr || static_cast<std::uint32_t>(count) > memory.frameColumns) return nullptr;
        const RowMemory::FrameKey& key = memory.frameKeys[kSlot];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(kSlot) * memory.frameColumns;
        if (key.count == count && key.x == x && key.step == step && key.lanes == (kN | kPlaceLayout)) return frame;
        return SetUpPlaceColumns(memory, x, step, count);
    }

    __attribute__((noinline)) static const std::uint32_t* SetUpPlaceColumns(RowMemory& memory, std::uint32_t x,
                                                                            std::uint32_t step, std::int32_t count)
    {
        constexpr int kSlot = 1;
        RowMemory::FrameKey& key = memory.frameKeys[kSlot];
        std::uint32_t* frame = memory.frame + static_cast<std::size_t>(kSlot) * memory.frameColumns;
        const GroupOffsets offsets = OffsetsOf(step);
        std::uint32_t first = x;
        for (std::int32_t i = 0; i + 4 * N <= count; i += 4 * N) {
            const V fraction = L::Set1(first & 0xFFFFu);
            for (int k = 0; k < 4; ++k) L::Store(frame + i + k * N, L::template ShiftRight<16>(L::Add(fraction, offsets.at[k])));
            first += 4 * kN * step;
        }
        key = {x, step, count, kN | kPlaceLayout};
        return frame;
    }

    // Walk<true, 4> of pass 0 with the places of PlaceColumns where the step windows; the same
    // values.
    template <class T, class Block, class OneColumn>
    static void WalkPackedPlaced(const T& columns, RowMemory& memory, std::uint32_t x, std::uint32_t step,
                                 std::int32_t count, Block&& block, OneColumn&& one)
    {
        const std::uint32_t* weights = Windowed(step) ? FrameColumns<true>(memory, 0, x, step, count) : nullptr;
        const std::uint32_t* places = weights != nullptr ? PlaceColumns(memory, x, step, count) : nullptr;
        if (places == nullptr) return Walk<true, 4>(columns, memory, 0, x, step, count, block, one);
        std::uint32_t first = x;
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            const V base = L::Load(columns.base + ((first >> 16) & 255u));
            V values[4];
            for (int k = 0; k < 4; ++k) {
                values[k] = L::MulAddPairs(L::Permute(base, L::Load(places + i + k * N)), L::Load(weights + i + k * N));
            }
            first += 4 * kN * step;
            block(i, values);
        }
        for (; i < count; ++i, first += step) one(i, One<true>(columns, first));
    }

    static V LoadSums(const std::int32_t* at) { return L::Load(at); }
    static void AddTo(std::int32_t* at, V term) { L::Store(at, L::Add(L::Load(at), term)); }
    static void AddTo(std::int32_t* at, std::int32_t term) { *at = Wrapped(*at, term); }
};

} // namespace
} // namespace zorvane::kernels
