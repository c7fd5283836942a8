// The row jobs written once for every vector width: RowJobs<Lanes> over a vector policy
// (kernels/lanes.h). Included by one kernel file per instruction set after its policy header,
// and compiled with that set's flags; everything here has internal linkage (see kept_columns.h).
//
// A row reads its column values from one small table indexed by the cell modulo 256, filled per
// row from the cell columns its y-cell keeps (kernels/kept_columns.h). N neighbouring columns
// never lie more than N - 1 cells apart (the step is one cell at most), so the start and rise
// around each of them are one unaligned load of N cells from the block's first cell, put in
// place by a lane permute. The packed arithmetic keeps each cell's two column values as one
// pair of 16-bit halves and its weights as another, so that a column is one permute and one
// multiply-add of 16-bit pairs. Blocks inside one cell broadcast that cell instead. The fade
// weight is computed, not looked up; host memory is read and written unaligned.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels/kept_columns.h"
#include "kernels/portable.h"

namespace zorvane::kernels {
namespace {

inline std::int32_t Wrapped(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::uint8_t ClampedByte(std::uint32_t sum)
{
    const std::int32_t value = static_cast<std::int32_t>(sum);
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Whether a vector policy holds small 16-bit tables in registers (lanes.h, the optional members).
template <class L, class = void>
struct HoldsWordTables : std::false_type {};
template <class L>
struct HoldsWordTables<L, std::void_t<typename L::WordTable>> : std::true_type {};

// Whether a vector policy holds a 32-bit colour table in registers (lanes.h, the optional members).
template <class L, class = void>
struct HoldsDwordTables : std::false_type {};
template <class L>
struct HoldsDwordTables<L, std::void_t<typename L::DwordTable>> : std::true_type {};

template <class L>
struct RowJobs {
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

    // The cell columns of the y-cell of lattice y at lattice z covering `range` (kept_columns.h).
    // A vector refill by gathers of the lattice values measured slower here than the scalar one
    // (about 9% on the single-octave 8-bit renderer), so every width keeps them in plain integers.
    template <bool kPacked>
    __attribute__((always_inline)) static const CellColumns& Kept(const noise::ValueTable& table, std::uint32_t y,
                                                                   std::uint32_t z, CellRange range, CellColumns& kept)
    {
        if constexpr (kPacked) {
            return PackedCellColumns(table, y, z, range, kept);
        } else {
            return ScalarCellColumns(table, y, z, range, kept);
        }
    }

    // Both inlined into each row job: a call of their own costs a stack realignment per row and
    // pass.
    template <class T>
    __attribute__((always_inline)) static const T& RowColumns(const noise::ValueTable& table, CellRange range,
                                                              std::uint32_t y, std::uint32_t z, CellColumns& kept,
                                                              T& memory)
    {
        const std::uint32_t wy = FadeOf((y >> 8) & 255u);
        FillColumns<false>(Kept<false>(table, y, z, range, kept), range, 65535u - wy, wy, memory);
        return memory;
    }

    template <class T>
    __attribute__((always_inline)) static const T& PackedRowColumns(const noise::ValueTable& table, CellRange range,
                                                                    std::uint32_t y, std::uint32_t z,
                                                                    CellColumns& kept, T& memory)
    {
        const std::uint32_t upperWeight = FadeOf((y >> 8) & 255u) >> 1;
        FillColumns<true>(Kept<true>(table, y, z, range, kept), range, 0x7FFFu - upperWeight, upperWeight, memory);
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
                V values[G];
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
                V values[G];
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
                PackedRowColumns(table, range, static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, p), columns);
            } else {
                RowColumns(table, range, static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, p), columns);
            }
            walks[p] = {&columns, FrameColumns<kPacked>(memory, p, row.x, row.step, count), row.x, row.step, shiftOf(p),
                        SpanOf(row.step), Windowed(row.step), OffsetsOf(row.step)};
            if constexpr (kPacked) {
                row = HalvedPacked(row, yMode);
            } else {
                row = {row.x >> 1, row.step >> 1, row.y >> 1, row.z >> 1};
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
        std::uint32_t first[P];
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

    static V LoadSums(const std::int32_t* at) { return L::Load(at); }
    static void AddTo(std::int32_t* at, V term) { L::Store(at, L::Add(L::Load(at), term)); }
    static void AddTo(std::int32_t* at, std::int32_t term) { *at = Wrapped(*at, term); }

    // ---- The scalar scanline jobs -----------------------------------------------------------------
    static void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                             std::uint32_t* values, RowMemory& memory)
    {
        if (count <= 0) return;
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, PassColumns(memory, 0), memory);
        Walk<false, 1>(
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
                                                  static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, pass),
                                                  memory);
            const std::uint32_t shift = static_cast<std::uint32_t>(n) & 31u;
            Walk<false, 1>(
                columns, memory, pass, row.x, row.step, count,
                [&](std::int32_t i, const V (&v)[1]) {
                    AddTo(sums + i, L::ShiftRightArithBy(L::Sub(L::template ShiftRight<1>(v[0]), centre), shift));
                },
                [&](std::int32_t i, std::uint32_t v) {
                    AddTo(sums + i, static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu) >> shift);
                });
            row.x >>= 1;
            row.y >>= 1;
            row.z >>= 1;
            row.step >>= 1;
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
        if (SetUpPasses<false>(table, start, count, octaves, noise::YMode::Signed, shiftOf, memory, walks)) {
            return WalkPasses<false, 1>(
                walks, octaves, count, [&](std::int32_t i, const V (&v)[1]) { AddTo(sums + i, v[0]); },
                [&](std::int32_t i, std::int32_t v) { AddTo(sums + i, v); });
        }
        AccumulatePasses(table, start, count, octaves, 0, sums, memory);
    }

    // The 8-bit pixels of sums plus the terms of one last pass: a group of blocks' terms added to
    // their sums, the sums left at zero, shifted, the source and offset added, clamped, stored.
    // The pixels' fields are read once (the stores could otherwise alias them), and the final
    // shift is one right and one left shift, one of them by 0. kSums false: the sums are all
    // zero (a single pass), so they are neither read nor written.
    struct PixelsOfSums {
        explicit PixelsOfSums(const Index8Sums& pixels)
            : source(pixels.source), target(pixels.target), offset(static_cast<std::uint32_t>(pixels.offset)),
              right(pixels.finalShift >= 0 ? static_cast<std::uint32_t>(pixels.finalShift) & 31u : 0u),
              left(pixels.finalShift < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(pixels.finalShift)) & 31u : 0u),
              offsetLanes(L::Set1(offset))
        {
        }
        std::int32_t Shifted(std::int32_t sum) const
        {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum >> right) << left);
        }
        V Shifted(V sum) const { return L::ShiftLeftBy(L::ShiftRightArithBy(sum, right), left); }

        template <bool kSums>
        __attribute__((always_inline)) void Block(std::int32_t* sums, std::int32_t i, const V (&terms)[4]) const
        {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                V total = terms[k];
                if constexpr (kSums) {
                    std::int32_t* at = sums + i + k * N;
                    total = L::Add(L::Load(at), total);
                    L::Store(at, L::Zero());
                }
                sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), Shifted(total)), offsetLanes);
            }
            L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        }
        template <bool kSums>
        __attribute__((always_inline)) void One(std::int32_t* sums, std::int32_t i, std::int32_t term) const
        {
            std::int32_t total = term;
            if constexpr (kSums) {
                total = Wrapped(sums[i], term);
                sums[i] = 0;
            }
            target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(Shifted(total)) + offset);
        }

        const std::uint8_t* source;
        std::uint8_t* target;
        std::uint32_t offset, right, left;
        V offsetLanes;
    };

    // The pixels of a row of sums with nothing more to add, the sums left at zero.
    static void TakeIntoPixels(std::int32_t* sums, std::int32_t count, const Index8Sums& pixels)
    {
        const PixelsOfSums out(pixels);
        const V none[4] = {L::Zero(), L::Zero(), L::Zero(), L::Zero()};
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) out.template Block<true>(sums, i, none);
        for (; i < count; ++i) out.template One<true>(sums, i, 0);
    }

    static void AccumulateIndex8(const noise::ValueTable& table, const noise::RowLattice& start, std::int32_t count,
                                 std::int32_t octaves, std::int32_t* sums, const Index8Sums& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        if (octaves > noise::kDirectOctaveLimit || octaves < 1) {
            portable::ScanlineAccumulate(table, start, count, octaves, sums, memory);
            return TakeIntoPixels(sums, count, pixels);
        }
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [octaves](int p) { return static_cast<std::uint32_t>(octaves - 1 - p) & 31u; };
        if (SetUpPasses<false>(table, start, count, octaves, noise::YMode::Signed, shiftOf, memory, walks)) {
            // The sums start at zero, so every term is in the registers: the sums stay at zero.
            const PixelsOfSums out(pixels);
            return WalkPasses<false, 4>(
                walks, octaves, count, [&](std::int32_t i, const V (&v)[4]) { out.template Block<false>(sums, i, v); },
                [&](std::int32_t i, std::int32_t v) { out.template One<false>(sums, i, v); });
        }
        const noise::RowLattice row = AccumulatePasses(table, start, count, octaves, 1, sums, memory);
        // The last pass, n = 0: its terms go straight into the pixels.
        const int pass = octaves - 1;
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, PassColumns(memory, pass), memory);
        if (octaves == 1) return LastAccumulatePass<false>(columns, memory, pass, row, count, sums, pixels);
        LastAccumulatePass<true>(columns, memory, pass, row, count, sums, pixels);
    }

    template <bool kSums>
    static void LastAccumulatePass(const RowMemory& columns, RowMemory& memory, int pass, const noise::RowLattice& row,
                                   std::int32_t count, std::int32_t* sums, const Index8Sums& pixels)
    {
        const PixelsOfSums out(pixels);
        const V centre = L::Set1(0x3FFFFFFFu);
        Walk<false, 4>(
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
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                              row.z, PassColumns(memory, 0), memory);
        const std::uint32_t s = pixels.shift & 31u;
        // The bias less the offset: term + offset = (v >>> s) - (bias - offset).
        const std::uint32_t bias = 1u << ((31u - pixels.shift) & 31u);
        const std::uint32_t lessOffset = bias - static_cast<std::uint32_t>(pixels.offset);
        const V biasLanes = L::Set1(lessOffset);
        const std::uint8_t* source = pixels.source;
        std::uint8_t* target = pixels.target;
        Walk<false, 4>(
            columns, memory, 0, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[4]) {
                V sum[4];
                for (int k = 0; k < 4; ++k) {
                    sum[k] = L::Add(L::LoadBytes(source + i + k * N), L::Sub(L::ShiftRightBy(v[k], s), biasLanes));
                }
                L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::int32_t value = static_cast<std::int32_t>(source[i] + (v >> s) - lessOffset);
                target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
            });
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
                                                    static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, pass),
                                                    memory);
        const V centre = L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
        Walk<true, G>(
            columns, memory, pass, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[G]) {
                V centred[G];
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
        if (SetUpPasses<true>(table, start, count, passes.octaves, passes.yMode, shiftOf, memory, walks)) {
            return WalkPasses<true, 1>(
                walks, passes.octaves, count, [&](std::int32_t i, const V (&v)[1]) { AddTo(sums + i, v[0]); },
                [&](std::int32_t i, std::int32_t v) { AddTo(sums + i, v); });
        }
        PackedPassesFrom<kDirect>(table, start, passes, count, 0, sums, memory);
    }

    // The incremental packed passes with the last one's terms going straight into the pixels.
    static void PackedIndex8(const noise::ValueTable& table, const noise::RowLattice& start,
                             const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                             const Index8Sums& pixels, RowMemory& memory)
    {
        if (count <= 0) return;
        if (passes.octaves > noise::kDirectOctaveLimit || passes.octaves < 1) {
            portable::PackedIncremental(table, start, passes, count, sums, memory);
            return TakeIntoPixels(sums, count, pixels);
        }
        if (passes.octaves == 1 && pixels.finalShift >= 0) return SinglePackedIndex8(table, start, passes, count, pixels, memory);
        PassWalk walks[RowMemory::kFramePasses];
        auto shiftOf = [&passes](int p) { return PackedLaneShift<false>(passes, passes.octaves - 1 - p); };
        if (SetUpPasses<true>(table, start, count, passes.octaves, passes.yMode, shiftOf, memory, walks)) {
            // The sums start at zero, so every term is in the registers: the sums stay at zero.
            const PixelsOfSums out(pixels);
            return WalkPasses<true, 4>(
                walks, passes.octaves, count, [&](std::int32_t i, const V (&v)[4]) { out.template Block<false>(sums, i, v); },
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
        const RowMemory& columns = PackedRowColumns(table, RowCells(row.x, row.step, count),
                                                    static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, 0),
                                                    memory);
        const std::uint32_t both = PackedLaneShift<false>(passes, 0) + (static_cast<std::uint32_t>(pixels.finalShift) & 31u);
        const std::uint32_t shift = both > 31u ? 31u : both;
        const V centre = L::Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
        const V offset = L::Set1(static_cast<std::uint32_t>(pixels.offset));
        const std::uint8_t* const source = pixels.source;
        std::uint8_t* const target = pixels.target;
        const std::uint32_t offsetOne = static_cast<std::uint32_t>(pixels.offset);
        Walk<true, 4>(
            columns, memory, 0, row.x, row.step, count,
            [&](std::int32_t i, const V (&v)[4]) {
                V sum[4];
                for (int k = 0; k < 4; ++k) {
                    const V term = L::ShiftRightArithBy(L::Sub(v[k], centre), shift);
                    sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), term), offset);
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

    // ---- Point rows --------------------------------------------------------------------------------
    // Point noise along a row: the lattice x of each column is its own arithmetic shift; y and z
    // are those of the whole row, so the cell columns of its y-cell are kept as in the scanline
    // pass. Calls block(i, values) for the N-column blocks and one(i, value) for the columns after
    // them (and for a block holding the fall of the lattice x), at the point row's own shifts,
    // from the cell columns kept in `kept`.
    template <class Block, class OneColumn>
    static void PointWalk(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                          CellColumns& kept, RowMemory& memory, Block&& block, OneColumn&& one)
    {
        const RowMemory& columns = RowColumns(table, PointCells(row.x, row.shiftX, count), PointLattice(row.y, row.shiftY),
                                              PointLattice(row.z, row.shiftZ), kept, memory);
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
                block(i, BlendInCell<false>(columns, (first >> 16) & 255u, Fade(lattice)));
            } else {
                block(i, FromLanes<false>(columns, lattice, first));
            }
        }
        for (; i < count; ++i) column(i);
    }

    static void PointValues(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                            std::uint32_t* values, RowMemory& memory)
    {
        if (count <= 0) return;
        PointWalk(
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
        const V centre = L::Set1(0x3FFFFFFFu);
        for (std::int32_t k = 1; k <= octaves; ++k) {
            const std::uint32_t extra = static_cast<std::uint32_t>(octaves) + 1u - static_cast<std::uint32_t>(k);
            const kernels::PointRow at {row.x, row.y, row.z, row.shiftX + extra, row.shiftY + extra, row.shiftZ + extra};
            PointWalk(
                table, at, count, PassColumns(memory, k - 1), memory,
                [&](std::int32_t i, V v) {
                    const V term = L::Sub(L::template ShiftRight<1>(v), centre);
                    AddTo(sums + i, k == 1 ? term : L::DivideTruncating(term, k));
                },
                [&](std::int32_t i, std::uint32_t v) { AddTo(sums + i, static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu) / k); });
        }
    }

    // ---- Terms and pixels --------------------------------------------------------------------------
    static void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
    {
        const std::uint32_t s = shift & 31u;
        const std::uint32_t bias = 1u << ((31u - shift) & 31u);
        const V biasLanes = L::Set1(bias);
        std::int32_t i = 0;
        for (; i + N <= count; i += N) L::Store(terms + i, L::Sub(L::ShiftRightBy(L::Load(values + i), s), biasLanes));
        for (; i < count; ++i) terms[i] = static_cast<std::int32_t>((values[i] >> s) - bias);
    }

    static void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
    {
        const std::uint32_t s = shift & 31u;
        const V zero = L::Zero();
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            const V v = L::Load(sums + i);
            L::Store(sums + i, zero);
            L::Store(terms + i, L::ShiftRightArithBy(v, s));
        }
        for (; i < count; ++i) {
            terms[i] = sums[i] >> s;
            sums[i] = 0;
        }
    }

    static void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
                          std::uint8_t* target)
    {
        const V offsetLanes = L::Set1(static_cast<std::uint32_t>(offset));
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), L::Load(terms + i + k * N)), offsetLanes);
            }
            L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        }
        for (; i < count; ++i) {
            target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(terms[i]) + static_cast<std::uint32_t>(offset));
        }
    }

    // N pixels a round: the indexes clamped in 32-bit lanes, the table entries gathered.
    static void Composed32(const Composed32Row& row)
    {
        const V offset = L::Set1(static_cast<std::uint32_t>(row.offset));
        const V base = L::Set1(static_cast<std::uint32_t>(row.base));
        const V alpha = L::Set1(row.alpha);
        const V top = L::Set1(255);
        const V zero = L::Zero();
        const V colour = L::Set1(0x00FFFFFFu);
        const V opaque = L::Set1(0xFF000000u);
        const V match = L::Set1(row.keyMatch);
        const V grey = L::Set1(0x010101u);
        // The row's fields in locals: the pixel stores could otherwise alias them.
        const std::int32_t* const terms = row.terms;
        const std::uint8_t* const source = row.source;
        const std::uint8_t* const table = row.table;
        const std::uint8_t* const keys = row.key;
        std::uint8_t* const target = row.target;
        const std::int32_t count = row.count;
        std::int32_t i = 0;
        if constexpr (HoldsDwordTables<L>::value) {
            // The table in registers where the row is long enough to repay loading it.
            if (source != nullptr && count >= 4 * N) {
                typename L::DwordTable entries;
                L::LoadDwordTable(entries, table);
                for (; i + N <= count; i += N) {
                    const V index = L::MaxSigned(L::MinSigned(L::Add(L::Add(L::LoadBytes(source + i), L::Load(terms + i)), offset), top), zero);
                    V pixel = L::Or(L::LookUpDwords(entries, index), alpha);
                    if (keys != nullptr) {
                        const V key = L::Load(keys + 4 * static_cast<std::ptrdiff_t>(i));
                        pixel = L::Select(L::Equal(L::And(key, colour), match), pixel, L::Or(key, opaque));
                    }
                    L::Store(target + 4 * static_cast<std::ptrdiff_t>(i), pixel);
                }
            }
        }
        for (; i + N <= count; i += N) {
            const V start = source != nullptr ? L::LoadBytes(source + i) : base;
            const V index = L::MaxSigned(L::MinSigned(L::Add(L::Add(start, L::Load(terms + i)), offset), top), zero);
            V pixel = source != nullptr ? L::Gather(table, L::template ShiftLeft<2>(index)) : L::MulLo(index, grey);
            pixel = L::Or(pixel, alpha);
            if (keys != nullptr) {
                const V key = L::Load(keys + 4 * static_cast<std::ptrdiff_t>(i));
                pixel = L::Select(L::Equal(L::And(key, colour), match), pixel, L::Or(key, opaque));
            }
            L::Store(target + 4 * static_cast<std::ptrdiff_t>(i), pixel);
        }
        for (; i < count; ++i) ComposeOne(row, i);
    }

    // N fetches a round: positions clamped and turned into byte offsets in 32-bit lanes, 4-byte
    // pixels gathered. Where the set gathers in hardware, 1- and 2-byte pixels are gathered too,
    // each as the 32-bit word that ends with it (those within 3 bytes of the source's lowest
    // byte as the word that starts there), so that no read leaves the bytes from the source's
    // lowest pixel to its highest; elsewhere they are copied from the offsets one by one.
    // Sources too large for 32-bit offsets are fetched one by one.
    template <int kBytes>
    static void Fetch(const FetchRow& row)
    {
        std::int32_t i = 0;
        if (FetchOffsetsFit32(row, kBytes)) {
            const V offsetX = L::Set1(static_cast<std::uint32_t>(row.offsetX));
            const V offsetY = L::Set1(static_cast<std::uint32_t>(row.offsetY));
            const V lastX = L::Set1(static_cast<std::uint32_t>(row.lastX));
            const V lastY = L::Set1(static_cast<std::uint32_t>(row.lastY));
            const V rowY = L::Set1(static_cast<std::uint32_t>(row.y));
            const V rowBytes = L::Set1(static_cast<std::uint32_t>(row.sourceRowBytes));
            const V zero = L::Zero();
            auto offsetOf = [&](std::int32_t at) {
                const V column = L::Add(L::Set1(static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(at)), L::Iota());
                V sx = column;
                if (row.dx != nullptr) sx = L::Add(L::Add(L::Load(row.dx + at), offsetX), column);
                V sy = rowY;
                if (row.dy != nullptr) sy = L::Add(L::Add(L::Load(row.dy + at), offsetY), rowY);
                sx = L::MaxSigned(L::MinSigned(sx, lastX), zero);
                sy = L::MaxSigned(L::MinSigned(sy, lastY), zero);
                const V scaledX = kBytes == 4 ? L::template ShiftLeft<2>(sx) : (kBytes == 2 ? L::template ShiftLeft<1>(sx) : sx);
                return L::Add(L::MulLo(sy, rowBytes), scaledX);
            };
            if constexpr (kBytes == 4) {
                for (; i + N <= row.count; i += N) L::Store(row.target + 4 * static_cast<std::ptrdiff_t>(i), L::Gather(row.source, offsetOf(i)));
            } else if constexpr (L::kGathers) {
                // The offsets of the lowest and the highest pixel of the source.
                const std::int64_t lastRow = static_cast<std::int64_t>(row.lastY) * row.sourceRowBytes;
                const std::int64_t low = lastRow < 0 ? lastRow : 0;
                const std::int64_t high = (lastRow < 0 ? 0 : lastRow) + static_cast<std::int64_t>(row.lastX) * kBytes;
                if (high + kBytes - low >= 4) {
                    const V lowest = L::Set1(static_cast<std::uint32_t>(low));
                    const V most = L::Set1(4 - kBytes);
                    const V mask = L::Set1(kBytes == 1 ? 0xFFu : 0xFFFFu);
                    auto fetched = [&](std::int32_t at) {
                        const V offset = offsetOf(at);
                        // How many bytes the word starts before the pixel.
                        const V back = L::MinSigned(L::Sub(offset, lowest), most);
                        const V word = L::Gather(row.source, L::Sub(offset, back));
                        return L::And(L::ShiftRightLanes(word, L::template ShiftLeft<3>(back)), mask);
                    };
                    std::uint8_t* to = row.target;
                    if constexpr (kBytes == 1) {
                        for (; i + 4 * N <= row.count; i += 4 * N) {
                            L::StoreClampedBytes(to + i, fetched(i), fetched(i + N), fetched(i + 2 * N), fetched(i + 3 * N));
                        }
                    } else {
                        for (; i + 2 * N <= row.count; i += 2 * N) {
                            L::StoreWords(to + 2 * static_cast<std::ptrdiff_t>(i), fetched(i), fetched(i + N));
                        }
                    }
                }
            }
            for (; i + N <= row.count; i += N) {
                std::int32_t at[N];
                L::Store(at, offsetOf(i));
                std::uint8_t* to = row.target + static_cast<std::ptrdiff_t>(i) * kBytes;
                for (int k = 0; k < N; ++k) std::memcpy(to + k * kBytes, row.source + at[k], kBytes);
            }
        }
        for (; i < row.count; ++i) FetchOne(row, i, kBytes);
    }

    // 16-bit colour-table pixels: the sums and the clamp in 32-bit lanes, the entries gathered as
    // the 32-bit words that end with them (the one of entry 0 starts with it), so that no read
    // leaves the table, and stored two vectors at a time. Tables of fewer than two entries go
    // pixel by pixel.
    static void Table16(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset,
                        const std::uint8_t* table, std::uint32_t entries, std::int32_t count, std::uint8_t* target)
    {
        std::int32_t i = 0;
        // Indexes up to entries - 1 fit the 32-bit lanes as non-negative values, and their byte
        // offsets too.
        if (entries >= 2 && entries <= 0x40000000u) {
            const V offsetLanes = L::Set1(static_cast<std::uint32_t>(offset));
            const V last = L::Set1(entries - 1);
            const V zero = L::Zero();
            const V low = L::Set1(0xFFFFu);
            auto entriesOf = [&](std::int32_t at) {
                const V values = L::LoadWords(source + 2 * static_cast<std::ptrdiff_t>(at));
                const V sum = L::Add(L::Add(values, L::Load(terms + at)), offsetLanes);
                const V index = L::MaxSigned(L::MinSigned(sum, last), zero);
                const auto first = L::Equal(index, zero);
                // Entry k > 0 is the upper half of the word at 2k - 2, entry 0 the lower of the word at 0.
                const V words = L::Gather(table, L::Sub(L::template ShiftLeft<1>(index), L::Select(first, zero, L::Set1(2))));
                return L::Select(first, L::And(words, low), L::template ShiftRight<16>(words));
            };
            if constexpr (HoldsWordTables<L>::value) {
                typename L::WordTable words;
                if (L::LoadWordTable(words, table, entries)) {
                    auto indexOf = [&](std::int32_t at) {
                        const V values = L::LoadWords(source + 2 * static_cast<std::ptrdiff_t>(at));
                        return L::MaxSigned(L::MinSigned(L::Add(L::Add(values, L::Load(terms + at)), offsetLanes), last), zero);
                    };
                    for (; i + 2 * N <= count; i += 2 * N) {
                        L::StoreLookedUpWords(target + 2 * static_cast<std::ptrdiff_t>(i), words, indexOf(i), indexOf(i + N));
                    }
                }
            }
            for (; i + 2 * N <= count; i += 2 * N) {
                L::StoreWords(target + 2 * static_cast<std::ptrdiff_t>(i), entriesOf(i), entriesOf(i + N));
            }
        }
        for (; i < count; ++i) {
            std::uint16_t value = 0;
            std::memcpy(&value, source + 2 * static_cast<std::ptrdiff_t>(i), 2);
            std::int32_t index = Wrapped(Wrapped(value, terms[i]), offset);
            std::uint16_t entry = 0;
            if (entries != 0) {
                if (index < 0) index = 0;
                if (static_cast<std::uint32_t>(index) > entries - 1) index = static_cast<std::int32_t>(entries - 1);
                std::memcpy(&entry, table + 2 * static_cast<std::size_t>(index), 2);
            }
            std::memcpy(target + 2 * static_cast<std::ptrdiff_t>(i), &entry, 2);
        }
    }
};

// Installs every row job of the width over the kernels already in the table.
template <class L>
void InstallRowJobs(RowKernels& table)
{
    using J = RowJobs<L>;
    table.scanlinePass = J::ScanlinePass;
    table.scanlineAccumulate = J::ScanlineAccumulate;
    table.pointRow = J::PointValues;
    table.pointOctaves = J::PointOctaveSums;
    table.packedIncremental = J::template Packed<false>;
    table.packedDirect = J::template Packed<true>;
    table.singleTerms = J::SingleTerms;
    table.takeSums = J::TakeSums;
    table.index8Row = J::Index8Row;
    table.composed32Row = J::Composed32;
    table.fetch8Row = J::template Fetch<1>;
    table.fetch16Row = J::template Fetch<2>;
    table.fetch32Row = J::template Fetch<4>;
    table.table16Row = J::Table16;
    table.scanlineIndex8 = J::ScanlineIndex8;
    table.accumulateIndex8 = J::AccumulateIndex8;
    table.packedIncrementalIndex8 = J::PackedIndex8;
}

} // namespace
} // namespace zorvane::kernels
