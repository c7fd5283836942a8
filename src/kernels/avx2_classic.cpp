// The first AVX2 row kernels, kept as a selectable set ("AVX2 classic") so that the kernels
// written once for every width (row_jobs.h) can be measured against them in one run. Never
// chosen at load. 8 columns per instruction in 32-bit lanes.
//
// A row reads its column values from one small table indexed by the cell modulo 256 (filled
// per row from the cell columns its y-cell keeps, kernels/kept_columns.h). Eight neighbouring
// columns never lie more than 7 cells apart (the step is one cell at most), so the two column
// values around each of them are one unaligned load of the 8 cells from the block's first cell
// and one from the next, each put in place by a lane permute. The fade weight is computed, not
// looked up. Host memory is read and written unaligned.
#include <immintrin.h>

#include "kernels/kept_columns.h"
#include "kernels/kernel_sets.h"
#include "kernels/pixel_rows.h"
#include "kernels/portable.h"

namespace zorvane::kernels {
namespace {

inline __m256i Set1(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }

// The fade weights of the fractions of lattice x lanes.
inline __m256i Fade8(__m256i x)
{
    const __m256i t = _mm256_and_si256(_mm256_srli_epi32(x, 8), Set1(255));
    return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(t, t), _mm256_sub_epi32(Set1(384), t)), 7);
}

// Lattice x of 8 consecutive columns, the first at x.
inline __m256i Lanes(std::uint32_t x, std::uint32_t step)
{
    const __m256i i = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(Set1(x), _mm256_mullo_epi32(i, Set1(step)));
}

// The noise values of the 8 columns at lattice x lanes `x`, lane 0 being at `first`:
// 65535 c0 + (c1 - c0) w, which is c1 w + c0 (65535 - w) in wrapping arithmetic.
inline __m256i Values8(const RowMemory& memory, __m256i x, std::uint32_t first)
{
    const std::uint32_t cell = (first >> 16) & 255u;
    // Only the low three bits of a permute index count: the cell distance modulo 8.
    const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(x, 16), Set1(first >> 16));
    const __m256i base =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.base + cell)), index);
    const __m256i rise =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.rise + cell)), index);
    return _mm256_add_epi32(base, _mm256_mullo_epi32(rise, Fade8(x)));
}

// The same from the frame columns of the block (weights and cell distances set up per frame).
inline __m256i Values8(const RowMemory& memory, const std::uint32_t* frame, std::uint32_t first)
{
    const std::uint32_t cell = (first >> 16) & 255u;
    const __m256i packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame));
    const __m256i index = _mm256_srli_epi32(packed, 16);
    const __m256i base =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.base + cell)), index);
    const __m256i rise =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.rise + cell)), index);
    return _mm256_add_epi32(base, _mm256_mullo_epi32(rise, _mm256_and_si256(packed, Set1(0xFFFFu))));
}

// Values8 from frame columns for a block whose 8 columns all lie in the cell of the first (the
// last column's cell distance is 0): the cell's start and rise broadcast, no permute. Which
// blocks these are is the same for every row of a frame, so the choice predicts well.
inline __m256i Values8InCell(const RowMemory& memory, const std::uint32_t* frame, std::uint32_t first)
{
    const std::uint32_t cell = (first >> 16) & 255u;
    const __m256i weight = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame)), Set1(0xFFFFu));
    return _mm256_add_epi32(Set1(memory.base[cell]), _mm256_mullo_epi32(Set1(memory.rise[cell]), weight));
}

// The frame columns of a pass whose rows have `count` columns from lattice x by `step`: set up
// by the first row of the frame, kept for the others. Null for a pass the memory keeps none for.
const std::uint32_t* FrameColumns(RowMemory& memory, int pass, std::uint32_t x, std::uint32_t step, std::int32_t count)
{
    if (pass >= RowMemory::kFramePasses || memory.frame == nullptr ||
        static_cast<std::uint32_t>(count) > memory.frameColumns) {
        return nullptr;
    }
    RowMemory::FrameKey& key = memory.frameKeys[pass];
    std::uint32_t* frame = memory.frame + static_cast<std::size_t>(pass) * memory.frameColumns;
    if (key.count == count && key.x == x && key.step == step && key.lanes == 8) return frame;
    std::uint32_t first = x;
    __m256i lanes = Lanes(first, step);
    const __m256i advance = Set1(8u * step);
    for (std::int32_t i = 0; i + 8 <= count; i += 8) {
        const __m256i index = _mm256_and_si256(_mm256_sub_epi32(_mm256_srli_epi32(lanes, 16), Set1(first >> 16)), Set1(7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + i), _mm256_or_si256(Fade8(lanes), _mm256_slli_epi32(index, 16)));
        lanes = _mm256_add_epi32(lanes, advance);
        first += 8u * step;
    }
    key = {x, step, count, 8};
    return frame;
}

inline std::uint32_t Value1(const std::uint32_t* columns, std::uint32_t x)
{
    const std::uint32_t c = (x >> 16) & 255u;
    const std::uint32_t w = FadeOf((x >> 8) & 255u);
    return columns[c + 1] * w + columns[c] * (65535u - w);
}

// Repeats the first cells after the 256th (kColumnRepeat of them, 8 at a time).
inline void Repeat(std::uint32_t* cells)
{
    static_assert(kColumnRepeat % 8 == 0, "whole vectors");
    for (std::uint32_t i = 0; i < kColumnRepeat; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells + kColumnCells + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i)));
    }
}

// The repeat after cell 255, where a row's loads of 8 cells from one of its cells reach it.
inline void RepeatIfRead(CellRange range, RowMemory& memory)
{
    if (range.count < kColumnCells && range.first + range.count + 8 <= kColumnCells) return;
    Repeat(memory.columns);
    Repeat(memory.base);
    Repeat(memory.rise);
}

// The row's column values for the cells of `range` (the y blend of the kept cell columns,
// lower and upper weighted by wl and wu and shifted back by kBits) with the start and rise of
// each cell's blend along x. Each block blends the cells from c and from c + 1 itself rather
// than reading back what it stored (a load across two fresh stores waits).
template <int kBits>
void FillColumns(const CellColumns& kept, CellRange range, std::uint32_t wl, std::uint32_t wu, RowMemory& memory)
{
    const __m256i lowerWeight = Set1(wl);
    const __m256i upperWeight = Set1(wu);
    auto blend = [&](std::uint32_t c) {
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.lower + c));
        const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.upper + c));
        return _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(lower, lowerWeight), _mm256_mullo_epi32(upper, upperWeight)), kBits);
    };
    auto fill = [&](std::uint32_t from, std::uint32_t to) {
        // Blocks may run up to 7 cells past `to`: into cells that are filled the same way, or
        // into the repeat, which is written afterwards.
        for (std::uint32_t c = from; c < to; c += 8) {
            const __m256i c0 = blend(c);
            const __m256i c1 = blend(c + 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(memory.columns + c), c0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(memory.base + c),
                                _mm256_sub_epi32(_mm256_slli_epi32(c0, kBits), c0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(memory.rise + c), _mm256_sub_epi32(c1, c0));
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

const RowMemory& RowColumns(const noise::ValueTable& table, CellRange range, std::uint32_t y, std::uint32_t z,
                            const noise::CellMasks& masks, CellColumns& kept, RowMemory& memory)
{
    const std::uint32_t wy = FadeOf((y >> 8) & 255u);
    FillColumns<16>(ScalarCellColumns(table, y, z, masks, range, kept), range, 65535u - wy, wy, memory);
    return memory;
}

void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                  std::uint32_t* values, RowMemory& memory)
{
    if (count <= 0) return;
    const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                          row.z, row.masks, PassColumns(memory, 0), memory);
    const std::uint32_t step = row.step;
    std::uint32_t first = row.x;
    std::int32_t i = 0;
    if (const std::uint32_t* frame = FrameColumns(memory, 0, row.x, step, count)) {
        for (; i + 8 <= count; i += 8) {
            const std::uint32_t* block = frame + i;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i),
                                (block[7] >> 16) == 0 ? Values8InCell(columns, block, first) : Values8(columns, block, first));
            first += 8u * step;
        }
    } else {
        __m256i x = Lanes(first, step);
        const __m256i advance = Set1(8u * step);
        for (; i + 8 <= count; i += 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), Values8(columns, x, first));
            x = _mm256_add_epi32(x, advance);
            first += 8u * step;
        }
    }
    for (; i < count; ++i, first += step) values[i] = Value1(columns.columns, first);
}

void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& start, std::int32_t count,
                        std::int32_t octaves, std::int32_t* sums, RowMemory& memory)
{
    if (count <= 0) return;
    // Octave counts past the direct limit go to the portable kernel, which forms the passes
    // after the row's fixed point at once (the same sums, in at most a few dozen passes).
    if (octaves > noise::kDirectOctaveLimit) {
        return portable::ScanlineAccumulate(table, start, count, octaves, sums, memory);
    }
    noise::RowLattice row = start;
    const __m256i centre = Set1(0x3FFFFFFFu);
    int pass = 0;
    for (std::int32_t n = octaves - 1; n >= 0; --n, ++pass) {
        const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count),
                                              static_cast<std::uint32_t>(row.y), row.z, row.masks,
                                              PassColumns(memory, pass), memory);
        const std::uint32_t shift = static_cast<std::uint32_t>(n) & 31u;
        const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(shift));
        const std::uint32_t step = row.step;
        std::uint32_t first = row.x;
        std::int32_t i = 0;
        auto add = [&](__m256i value) {
            const __m256i term = _mm256_sra_epi32(_mm256_sub_epi32(_mm256_srli_epi32(value, 1), centre), shiftCount);
            __m256i* at = reinterpret_cast<__m256i*>(sums + i);
            _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), term));
        };
        if (const std::uint32_t* frame = FrameColumns(memory, pass, row.x, step, count)) {
            for (; i + 8 <= count; i += 8) {
                const std::uint32_t* block = frame + i;
                add((block[7] >> 16) == 0 ? Values8InCell(columns, block, first) : Values8(columns, block, first));
                first += 8u * step;
            }
        } else {
            __m256i x = Lanes(first, step);
            const __m256i advance = Set1(8u * step);
            for (; i + 8 <= count; i += 8) {
                add(Values8(columns, x, first));
                x = _mm256_add_epi32(x, advance);
                first += 8u * step;
            }
        }
        for (; i < count; ++i, first += step) {
            const std::int32_t term = static_cast<std::int32_t>((Value1(columns.columns, first) >> 1) - 0x3FFFFFFFu) >> shift;
            sums[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[i]) + static_cast<std::uint32_t>(term));
        }
        row = HalvedScalar(row);
    }
}

// ---- The packed arithmetic -------------------------------------------------------------------
// The same walk with the packed lanes (noise/packed_scanline.h): column values
// (U l1 + L l0) >> 15 from the kept packed z blends, and per column c1 wu + c0 (0x7FFF - wu),
// wu the x fade weight halved, which is 0x7FFF c0 + (c1 - c0) wu; the products stay below 2^30,
// so 32-bit lanes hold them exactly.
const RowMemory& PackedRowColumns(const noise::ValueTable& table, CellRange range, std::uint32_t y, std::uint32_t z,
                                  const noise::CellMasks& masks, CellColumns& kept, RowMemory& memory)
{
    const std::uint32_t upperWeight = FadeOf((y >> 8) & 255u) >> 1;
    FillColumns<15>(PackedCellColumns(table, y, z, masks, range, kept), range, 0x7FFFu - upperWeight, upperWeight,
                    memory);
    return memory;
}

inline __m256i PackedValues8(const RowMemory& memory, const std::uint32_t* frame, std::uint32_t first)
{
    const std::uint32_t cell = (first >> 16) & 255u;
    const __m256i packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame));
    const __m256i index = _mm256_srli_epi32(packed, 16);
    const __m256i base =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.base + cell)), index);
    const __m256i rise =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.rise + cell)), index);
    const __m256i wu = _mm256_srli_epi32(_mm256_and_si256(packed, Set1(0xFFFFu)), 1);
    return _mm256_add_epi32(base, _mm256_mullo_epi32(rise, wu));
}

inline __m256i PackedValues8(const RowMemory& memory, __m256i x, std::uint32_t first)
{
    const std::uint32_t cell = (first >> 16) & 255u;
    const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(x, 16), Set1(first >> 16));
    const __m256i base =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.base + cell)), index);
    const __m256i rise =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory.rise + cell)), index);
    return _mm256_add_epi32(base, _mm256_mullo_epi32(rise, _mm256_srli_epi32(Fade8(x), 1)));
}

inline std::uint32_t PackedValue1(const std::uint32_t* columns, std::uint32_t x)
{
    const std::uint32_t c = (x >> 16) & 255u;
    const std::uint32_t wu = FadeOf((x >> 8) & 255u) >> 1;
    return columns[c + 1] * wu + columns[c] * (0x7FFFu - wu);
}

// Both packed forms: kDirect shifts the centred values modulo 32, the incremental form by the
// whole count (32 or more leaves the sign). Both give the same columns otherwise.
template <bool kDirect>
void Packed(const noise::ValueTable& table, const noise::RowLattice& start, const noise::PackedPasses& passes,
            std::int32_t count, std::int32_t* sums, RowMemory& memory)
{
    if (count <= 0) return;
    // Octave counts past the direct limit go to the portable kernel, which forms the passes
    // after the row's fixed point at once (the same sums, in at most a few dozen passes).
    if (passes.octaves > noise::kDirectOctaveLimit) {
        if (kDirect) return portable::PackedDirect(table, start, passes, count, sums, memory);
        return portable::PackedIncremental(table, start, passes, count, sums, memory);
    }
    noise::RowLattice row = start;
    const __m256i centre = Set1(static_cast<std::uint32_t>(noise::kPackedCentre));
    int pass = 0;
    for (std::int32_t n = passes.octaves - 1; n >= 0; --n, ++pass) {
        const RowMemory& columns = PackedRowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                                    row.z, row.masks, PassColumns(memory, pass), memory);
        const std::uint32_t whole = static_cast<std::uint32_t>(n) + passes.passShiftExtra;
        const std::uint32_t shift = kDirect ? (whole & 31u) : whole;
        const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(shift > 32u ? 32u : shift));
        const std::uint32_t step = row.step;
        std::uint32_t first = row.x;
        std::int32_t i = 0;
        auto add = [&](__m256i value) {
            const __m256i term = _mm256_sra_epi32(_mm256_sub_epi32(value, centre), shiftCount);
            __m256i* at = reinterpret_cast<__m256i*>(sums + i);
            _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), term));
        };
        if (const std::uint32_t* frame = FrameColumns(memory, pass, row.x, step, count)) {
            for (; i + 8 <= count; i += 8) {
                const std::uint32_t* block = frame + i;
                if ((block[7] >> 16) == 0) {
                    // All 8 columns in one cell: that cell's start and rise, no permute.
                    const std::uint32_t cell = (first >> 16) & 255u;
                    const __m256i wu = _mm256_srli_epi32(
                        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)), Set1(0xFFFFu)), 1);
                    add(_mm256_add_epi32(Set1(columns.base[cell]), _mm256_mullo_epi32(Set1(columns.rise[cell]), wu)));
                } else {
                    add(PackedValues8(columns, block, first));
                }
                first += 8u * step;
            }
        } else {
            __m256i x = Lanes(first, step);
            const __m256i advance = Set1(8u * step);
            for (; i + 8 <= count; i += 8) {
                add(PackedValues8(columns, x, first));
                x = _mm256_add_epi32(x, advance);
                first += 8u * step;
            }
        }
        for (; i < count; ++i, first += step) {
            const std::int32_t centred =
                static_cast<std::int32_t>(PackedValue1(columns.columns, first) - static_cast<std::uint32_t>(noise::kPackedCentre));
            const std::int32_t term = shift >= 32u ? (centred < 0 ? -1 : 0) : centred >> shift;
            sums[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[i]) + static_cast<std::uint32_t>(term));
        }
        row = HalvedPacked(row, passes.yMode);
    }
}

// Point noise along a row: the lattice x of each column is its own arithmetic shift; y and z
// are those of the whole row, so the cell columns of its y-cell are kept as in the scanline pass.
// Calls block(i, values) for the 8-column blocks of a point row and one(i, value) for the
// columns after them (and for a block holding the fall of the lattice x), at the point row's own
// shifts, from the cell columns kept in `kept`.
template <class Block, class One>
void PointWalk(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, CellColumns& kept,
               RowMemory& memory, Block&& block, One&& one)
{
    const noise::CellMasks masks = PointMasks(row);
    ForgetOtherMasks(kept, masks);
    const RowMemory& columns = RowColumns(table, PointCells(row.x, row.shiftX, count), PointLattice(row.y, row.shiftY),
                                          PointLattice(row.z, row.shiftZ), masks, kept, memory);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(row.shiftX & 31u));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    auto column = [&](std::int32_t i) {
        const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i));
        one(i, Value1(columns.columns, PointLattice(x, row.shiftX)));
    };
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i));
        if (PointBlockInOrder(x, 8)) {
            const __m256i lattice = _mm256_sra_epi32(_mm256_slli_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), lane), 16), shift);
            const std::uint32_t first = PointLattice(x, row.shiftX);
            if ((first >> 16) == (PointLattice(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 7u), row.shiftX) >> 16)) {
                // All 8 columns in one cell (the block is in order): that cell's start and rise.
                const std::uint32_t cell = (first >> 16) & 255u;
                block(i, _mm256_add_epi32(Set1(columns.base[cell]), _mm256_mullo_epi32(Set1(columns.rise[cell]), Fade8(lattice))));
            } else {
                block(i, Values8(columns, lattice, first));
            }
        } else {
            for (int k = 0; k < 8; ++k) column(i + k);
        }
    }
    for (; i < count; ++i) column(i);
}

void PointValues(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values,
                 RowMemory& memory)
{
    if (count <= 0) return;
    PointWalk(
        table, row, count, PassColumns(memory, 0), memory,
        [values](std::int32_t i, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), v); },
        [values](std::int32_t i, std::uint32_t v) { values[i] = v; });
}

// The point-form octave sum along a row: octave k (1..n) is a point row at shifts s + n + 1 - k
// whose centred terms are divided by k, truncating. The quotient of two 32-bit integers is
// exact in double precision after truncation (it never comes within 2^-32 of an integer it
// does not reach), so 4 lanes at a time divide as doubles.
void PointOctaveSums(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count,
                     std::int32_t octaves, std::int32_t* sums, RowMemory& memory)
{
    if (count <= 0) return;
    // Octave counts past the direct limit go to the portable kernel, which forms the passes
    // after the row's fixed point at once (the same sums, in at most a few dozen passes).
    if (octaves > noise::kDirectOctaveLimit) {
        return portable::PointOctaves(table, row, count, octaves, sums, memory);
    }
    const __m256i centre = Set1(0x3FFFFFFFu);
    for (std::int32_t k = 1; k <= octaves; ++k) {
        const std::uint32_t extra = static_cast<std::uint32_t>(octaves) + 1u - static_cast<std::uint32_t>(k);
        const kernels::PointRow at {row.x,         row.y,         row.z, row.shiftX + extra, row.shiftY + extra,
                                    row.shiftZ + extra, row.period};
        const __m256d divisor = _mm256_set1_pd(static_cast<double>(k));
        auto divide = [&](__m256i terms) {
            if (k == 1) return terms;
            const __m128i low = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(terms)), divisor));
            const __m128i high =
                _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(terms, 1)), divisor));
            return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        };
        PointWalk(
            table, at, count, PassColumns(memory, k - 1), memory,
            [&](std::int32_t i, __m256i v) {
                const __m256i term = divide(_mm256_sub_epi32(_mm256_srli_epi32(v, 1), centre));
                __m256i* to = reinterpret_cast<__m256i*>(sums + i);
                _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), term));
            },
            [&](std::int32_t i, std::uint32_t v) {
                const std::int32_t term = static_cast<std::int32_t>((v >> 1) - 0x3FFFFFFFu) / k;
                sums[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[i]) + static_cast<std::uint32_t>(term));
            });
    }
}

void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    const std::uint32_t s = shift & 31u;
    const std::uint32_t bias = 1u << ((31u - shift) & 31u);
    const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(s));
    const __m256i biasLanes = Set1(bias);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms + i), _mm256_sub_epi32(_mm256_srl_epi32(v, shiftCount), biasLanes));
    }
    for (; i < count; ++i) terms[i] = static_cast<std::int32_t>((values[i] >> s) - bias);
}

void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    const std::uint32_t s = shift & 31u;
    const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(s));
    const __m256i zero = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(sums + i);
        const __m256i v = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms + i), _mm256_sra_epi32(v, shiftCount));
    }
    for (; i < count; ++i) {
        terms[i] = sums[i] >> s;
        sums[i] = 0;
    }
}

// 32 pixels a round: the sums in 32-bit lanes, then saturated to 16 and to 8 bits (which is
// the clamp to 0..255 for any 32-bit sum), with the 128-bit halves put back in order.
void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
               std::uint8_t* target)
{
    const __m256i offsetLanes = _mm256_set1_epi32(offset);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i sum[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i pixels =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i + 8 * k)));
            const __m256i term = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + i + 8 * k));
            sum[k] = _mm256_add_epi32(_mm256_add_epi32(pixels, term), offsetLanes);
        }
        const __m256i words01 = _mm256_packs_epi32(sum[0], sum[1]);
        const __m256i words23 = _mm256_packs_epi32(sum[2], sum[3]);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), bytes);
    }
    for (; i < count; ++i) {
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(source[i]) +
                                                             static_cast<std::uint32_t>(terms[i]) +
                                                             static_cast<std::uint32_t>(offset));
        target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

// The scanline pass straight into 8-bit index pixels, 32 columns a round: the values of 4
// blocks of 8 columns, their terms, the source and offset added in 32-bit lanes, then saturated
// to 16 and to 8 bits (the clamp to 0..255) and stored; no row of values in between. The
// columns after the last whole round go through the values row of 8 and 1 columns.
void ScanlineIndex8(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                    const Index8Pass& pixels, RowMemory& memory)
{
    if (count <= 0) return;
    const RowMemory& columns = RowColumns(table, RowCells(row.x, row.step, count), static_cast<std::uint32_t>(row.y),
                                          row.z, row.masks, PassColumns(memory, 0), memory);
    const std::uint32_t step = row.step;
    const std::uint32_t s = pixels.shift & 31u;
    const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(s));
    // The bias less the offset: term + offset = (v >>> s) - (bias - offset).
    const std::uint32_t bias = 1u << ((31u - pixels.shift) & 31u);
    const __m256i biasLanes = Set1(bias - static_cast<std::uint32_t>(pixels.offset));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const std::uint8_t* source = pixels.source;
    std::uint8_t* target = pixels.target;
    auto sum = [&](__m256i value, std::int32_t at) {
        const __m256i start = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + at)));
        return _mm256_add_epi32(start, _mm256_sub_epi32(_mm256_srl_epi32(value, shiftCount), biasLanes));
    };
    auto store = [&](const __m256i (&sums)[4], std::int32_t at) {
        const __m256i words01 = _mm256_packs_epi32(sums[0], sums[1]);
        const __m256i words23 = _mm256_packs_epi32(sums[2], sums[3]);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + at), bytes);
    };
    std::uint32_t first = row.x;
    std::int32_t i = 0;
    if (const std::uint32_t* frame = FrameColumns(memory, 0, row.x, step, count)) {
        for (; i + 32 <= count; i += 32) {
            __m256i sums[4];
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t* block = frame + i + 8 * k;
                const __m256i value = (block[7] >> 16) == 0 ? Values8InCell(columns, block, first) : Values8(columns, block, first);
                sums[k] = sum(value, i + 8 * k);
                first += 8u * step;
            }
            store(sums, i);
        }
    } else {
        __m256i x = Lanes(first, step);
        const __m256i advance = Set1(8u * step);
        for (; i + 32 <= count; i += 32) {
            __m256i sums[4];
            for (int k = 0; k < 4; ++k) {
                sums[k] = sum(Values8(columns, x, first), i + 8 * k);
                x = _mm256_add_epi32(x, advance);
                first += 8u * step;
            }
            store(sums, i);
        }
    }
    for (; i < count; ++i, first += step) {
        const std::uint32_t term = (Value1(columns.columns, first) >> s) - bias;
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(source[i]) + term +
                                                             static_cast<std::uint32_t>(pixels.offset));
        target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

// 8 pixels a round: the indexes clamped in 32-bit lanes, the table entries gathered (8 scalar
// loads measured no faster here).
void Composed32(const Composed32Row& row)
{
    const __m256i offset = _mm256_set1_epi32(row.offset);
    const __m256i base = _mm256_set1_epi32(row.base);
    const __m256i alpha = Set1(row.alpha);
    const __m256i top = Set1(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = Set1(0x00FFFFFFu);
    const __m256i opaque = Set1(0xFF000000u);
    const __m256i match = Set1(row.keyMatch);
    // The row's fields in locals: the pixel stores could otherwise alias them.
    const std::int32_t* const terms = row.terms;
    const std::uint8_t* const source = row.source;
    const std::uint8_t* const table = row.table;
    const std::uint8_t* const keys = row.key;
    std::uint8_t* const target = row.target;
    const std::int32_t count = row.count;
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i start =
            source != nullptr ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i))) : base;
        const __m256i term = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + i));
        const __m256i index = _mm256_max_epi32(_mm256_min_epi32(_mm256_add_epi32(_mm256_add_epi32(start, term), offset), top), zero);
        __m256i pixel;
        if (source != nullptr) {
            pixel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
        } else {
            pixel = _mm256_mullo_epi32(index, Set1(0x010101u));
        }
        pixel = _mm256_or_si256(pixel, alpha);
        if (keys != nullptr) {
            const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + 4 * static_cast<std::ptrdiff_t>(i)));
            const __m256i through = _mm256_cmpeq_epi32(_mm256_and_si256(key, colour), match);
            pixel = _mm256_blendv_epi8(_mm256_or_si256(key, opaque), pixel, through);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 4 * static_cast<std::ptrdiff_t>(i)), pixel);
    }
    for (; i < row.count; ++i) ComposeOne(row, i);
}

// 8 fetches a round: positions clamped and turned into byte offsets in 32-bit lanes, 4-byte
// pixels gathered, smaller ones copied from the offsets one by one (a 4-byte gather could read
// past the end of the source). Sources too large for 32-bit offsets are fetched one by one.
template <int kBytes>
void Fetch(const FetchRow& row)
{
    std::int32_t i = 0;
    if (FetchOffsetsFit32(row, kBytes)) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i offsetX = _mm256_set1_epi32(row.offsetX);
        const __m256i offsetY = _mm256_set1_epi32(row.offsetY);
        const __m256i lastX = _mm256_set1_epi32(row.lastX);
        const __m256i lastY = _mm256_set1_epi32(row.lastY);
        const __m256i rowY = _mm256_set1_epi32(row.y);
        const __m256i rowBytes = _mm256_set1_epi32(static_cast<std::int32_t>(row.sourceRowBytes));
        const __m256i zero = _mm256_setzero_si256();
        const int shift = kBytes == 4 ? 2 : (kBytes == 2 ? 1 : 0);
        for (; i + 8 <= row.count; i += 8) {
            const __m256i column = _mm256_add_epi32(
                _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i))), lane);
            __m256i sx = column;
            if (row.dx != nullptr) {
                sx = _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.dx + i)), offsetX), column);
            }
            __m256i sy = rowY;
            if (row.dy != nullptr) {
                sy = _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.dy + i)), offsetY), rowY);
            }
            sx = _mm256_max_epi32(_mm256_min_epi32(sx, lastX), zero);
            sy = _mm256_max_epi32(_mm256_min_epi32(sy, lastY), zero);
            const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, rowBytes), _mm256_slli_epi32(sx, shift));
            std::uint8_t* to = row.target + static_cast<std::ptrdiff_t>(i) * kBytes;
            if constexpr (kBytes == 4) {
                const __m256i pixels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row.source), offset, 1);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
            } else {
                alignas(32) std::int32_t at[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
                for (int k = 0; k < 8; ++k) std::memcpy(to + k * kBytes, row.source + at[k], kBytes);
            }
        }
    }
    for (; i < row.count; ++i) FetchOne(row, i, kBytes);
}

// 8 pixels a round: the sums and the clamp in 32-bit lanes, then each of the 8 entries copied by
// a scalar load and store (faster here than a gather of the 32-bit words around them, and than
// assembling the 8 entries in a vector), each read within the table. A table without entries
// goes pixel by pixel.
void Table16(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, const std::uint8_t* table,
             std::uint32_t entries, std::int32_t count, std::uint8_t* target)
{
    std::int32_t i = 0;
    // Indexes up to entries - 1 fit the 32-bit lanes as non-negative values.
    if (entries != 0 && entries <= 0x80000000u) {
        const __m256i offsetLanes = _mm256_set1_epi32(offset);
        const __m256i last = _mm256_set1_epi32(static_cast<std::int32_t>(entries - 1));
        const __m256i zero = _mm256_setzero_si256();
        for (; i + 8 <= count; i += 8) {
            const __m256i values =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * static_cast<std::ptrdiff_t>(i))));
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(values, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + i))), offsetLanes);
            const __m256i index = _mm256_max_epi32(_mm256_min_epi32(sum, last), zero);
            std::uint32_t at[8];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), index);
            std::uint8_t* to = target + 2 * static_cast<std::ptrdiff_t>(i);
            for (int k = 0; k < 8; ++k) std::memcpy(to + 2 * k, table + 2 * static_cast<std::size_t>(at[k]), 2);
        }
    }
    for (; i < count; ++i) {
        std::uint16_t value = 0;
        std::memcpy(&value, source + 2 * static_cast<std::ptrdiff_t>(i), 2);
        std::int32_t index = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(terms[i]) +
                                                       static_cast<std::uint32_t>(offset));
        std::uint16_t entry = 0;
        if (entries != 0) {
            if (index < 0) index = 0;
            if (static_cast<std::uint32_t>(index) > entries - 1) index = static_cast<std::int32_t>(entries - 1);
            std::memcpy(&entry, table + 2 * static_cast<std::size_t>(index), 2);
        }
        std::memcpy(target + 2 * static_cast<std::ptrdiff_t>(i), &entry, 2);
    }
}

} // namespace

void InstallAvx2ClassicKernels(RowKernels& table)
{
    table.scanlinePass = ScanlinePass;
    table.scanlineAccumulate = ScanlineAccumulate;
    table.pointRow = PointValues;
    table.pointOctaves = PointOctaveSums;
    table.packedIncremental = Packed<false>;
    table.packedDirect = Packed<true>;
    table.singleTerms = SingleTerms;
    table.takeSums = TakeSums;
    table.index8Row = Index8Row;
    table.composed32Row = Composed32;
    table.fetch8Row = Fetch<1>;
    table.fetch16Row = Fetch<2>;
    table.fetch32Row = Fetch<4>;
    table.table16Row = Table16;
    table.scanlineIndex8 = ScanlineIndex8;
}

} // namespace zorvane::kernels
