// The scalar parts the row kernels share: the fade weight by arithmetic, the cell
// columns of a y-cell kept across its rows, and the range of cells a row reads.
//
// Included only by the kernel files, each compiled with its own flags (the portable file with
// none). Every function here has internal linkage, and the kernel files call no inline function of
// the other headers: an inline function compiled with AVX2 flags could otherwise be the copy the
// linker keeps for the whole module, and run on a processor without AVX2. So the few scalar
// functions of the noise headers the kernels need have their copies here. A test reads the
// symbols of every kernel file compiled with flags and fails on any weak or shared inline one
// (tests/kernel_symbols).
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/row_kernels.h"
#include "noise/lattice.h"
#include "noise/scanline.h"

namespace zorvane::kernels {
namespace {

// The fade weight of the top 8 bits t of a fraction: (384 t^2 - t^3) / 128, which is FadeTable[t].
inline std::uint32_t FadeOf(std::uint32_t t) { return (t * t * (384u - t)) >> 7; }

// a * (65535 - w) + b * w, shifted back to 16 bits.
inline std::uint32_t Blend16(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    return (a * (65535u - w) + b * w) >> 16;
}

// The cells (modulo 256) a row of `count` columns reads: from the first column's cell to the
// cell after the last column's.
struct CellRange {
    std::uint32_t first;
    std::uint32_t count; // 2 .. 256
};

inline CellRange RowCells(std::uint32_t x, std::uint32_t step, std::int32_t count)
{
    const std::uint64_t last = ((x & 0xFFFFu) + static_cast<std::uint64_t>(count - 1) * step) >> 16;
    const std::uint64_t cells = last + 2;
    return {(x >> 16) & 255u, cells > kColumnCells ? kColumnCells : static_cast<std::uint32_t>(cells)};
}

// The lattice coordinate, cell (modulo 256) and fade weight of one point axis: every axis of
// the point rows is shifted arithmetically.
inline std::uint32_t PointLattice(std::int32_t u, std::uint32_t shift)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(u) << 16) >> (shift & 31u));
}

// The cells a point row of `count` columns from x reads. Along the row the lattice x only
// falls back where the low 16 bits of the column pass from 0x7FFF to 0x8000; a row without that
// reads its cells in order, a row with it may read any.
inline CellRange PointCells(std::int32_t x, std::uint32_t shift, std::int32_t count)
{
    const std::int32_t low = static_cast<std::int16_t>(static_cast<std::uint16_t>(x & 0xFFFF));
    if (static_cast<std::int64_t>(low) + count - 1 > 32767) return {0, kColumnCells};
    const std::int32_t first = static_cast<std::int32_t>(PointLattice(low, shift)) >> 16;
    const std::int32_t last = static_cast<std::int32_t>(PointLattice(low + count - 1, shift)) >> 16;
    const std::uint32_t cells = static_cast<std::uint32_t>(last - first) + 2u;
    return {static_cast<std::uint32_t>(first) & 255u, cells > kColumnCells ? kColumnCells : cells};
}

// Whether the 8 columns from x all lie before the fall of the lattice x (see PointCells).
inline bool PointBlockInOrder(std::int32_t x, std::int32_t columns)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(x & 0xFFFF)) + (columns - 1) <= 32767;
}

inline bool Covers(const CellColumns& kept, CellRange range)
{
    return kept.count == kColumnCells || ((range.first - kept.first) & 255u) + range.count <= kept.count;
}

// A period's cell masks (noise::CellMask, noise::CellMasks), here so that the kernel files call
// no inline function of the noise headers: a cell index reduced by its mask, the masks of the
// next (halved) pass, whether every later pass has the same masks, and a point row octave's masks.
inline std::uint32_t Masked(std::uint32_t cell, std::int32_t mask) { return cell & static_cast<std::uint32_t>(mask); }

inline noise::CellMasks HalvedMasks(const noise::CellMasks& m) { return {m.x >> 1, m.y >> 1, m.z >> 1}; }

inline bool SameMasks(const noise::CellMasks& a, const noise::CellMasks& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// What of the masks the lattice reads, its cells being taken modulo 256: their low 8 bits.
inline std::uint32_t MaskKey(const noise::CellMasks& m)
{
    return (static_cast<std::uint32_t>(m.x) & 255u) | (static_cast<std::uint32_t>(m.y) & 255u) << 8 |
           (static_cast<std::uint32_t>(m.z) & 255u) << 16;
}

inline std::int32_t PeriodMask(std::int32_t period, std::uint32_t shift)
{
    if (period == 0) return -1;
    const std::int32_t cells = period >> (shift & 31u);
    return (cells > 1 ? cells : 1) - 1;
}

// Whether a point row's lattice has a period along any axis.
inline bool HasPeriod(const PointRow& row) { return (row.period.x | row.period.y | row.period.z) != 0; }

inline noise::CellMasks PointMasks(const PointRow& row)
{
    return {PeriodMask(row.period.x, row.shiftX), PeriodMask(row.period.y, row.shiftY),
            PeriodMask(row.period.z, row.shiftZ)};
}

// The inner two hash levels of the four corners of a y-cell at lattice z: h<a><b> for lattice y
// yi + a and z zi + b, each cell reduced by its period's mask first.
struct CornerHashes {
    std::uint32_t h00, h01, h10, h11;
};

inline CornerHashes CornerHashesOf(std::uint32_t yi, std::uint32_t zi, const noise::CellMasks& m)
{
    const std::uint32_t y0 = Masked(yi, m.y);
    const std::uint32_t y1 = Masked(yi + 1, m.y);
    const std::uint32_t z0 = noise::PermTable[Masked(zi, m.z) & 255u];
    const std::uint32_t z1 = noise::PermTable[Masked(zi + 1, m.z) & 255u];
    return {noise::PermTable[(y0 + z0) & 255u], noise::PermTable[(y0 + z1) & 255u],
            noise::PermTable[(y1 + z0) & 255u], noise::PermTable[(y1 + z1) & 255u]};
}

// The cell columns of the y-cell of lattice y at lattice z covering `range`, in the arithmetic
// `form`: those kept when they match, else computed into `kept` by blend(x, hashes), which sets
// kept.lower[x] and kept.upper[x] (the z blends of the y-cell's two lattice rows at cell x).
// Whether y is split as signed or unsigned changes only bits that the cell modulo 256 drops.
// With a period, cell x holds the values of cell x reduced by the x mask (blend(x, x', hashes)
// with x' the reduced cell), so that what reads cell x needs no change.
// The refill of CellColumnsFor, out of line: it runs once per y-cell and frame, and kept apart
// it leaves the row walks that call CellColumnsFor as small as they were before periods.
template <class Blend>
__attribute__((noinline)) void RefillCellColumns(const noise::ValueTable& table, std::uint32_t form,
                                                 std::uint32_t y, std::uint32_t z, noise::CellMasks masks,
                                                 std::uint32_t maskKey, CellRange range, CellColumns& kept,
                                                 Blend blend)
{
    const std::uint32_t yi = y >> 16;
    const CornerHashes hashes = CornerHashesOf(yi, z >> 16, masks);
    for (std::uint32_t c = 0; c < range.count; ++c) {
        const std::uint32_t x = (range.first + c) & 255u;
        blend(x, Masked(x, masks.x) & 255u, hashes);
    }
    // The blends of cell 255 read cell 256 as cell 0.
    for (std::uint32_t i = 0; i < kColumnRepeat; ++i) {
        kept.lower[kColumnCells + i] = kept.lower[i];
        kept.upper[kColumnCells + i] = kept.upper[i];
    }
    kept.table = &table;
    kept.form = form;
    kept.yCell = yi & 255u;
    kept.z = z & 0xFFFFFFu;
    kept.first = range.first;
    kept.count = range.count;
    kept.masks = maskKey;
}

// The cell columns of the y-cell of lattice y at lattice z covering `range`, in the arithmetic
// `form`: those kept when they match, else computed into `kept` by blend(at, x, hashes), which
// sets kept.lower[at] and kept.upper[at] (the z blends of the y-cell's two lattice rows at cell
// x). With a period, cell at holds the values of cell at reduced by the x mask (x), so that what
// reads cell at needs no change. Whether y is split as signed or unsigned changes only bits that
// the cell modulo 256 drops.
//
// The masks are not compared: between two Forget() calls (every Render makes one) a pass's entry
// always sees the same masks, the shared entry of the passes from kKeptPasses on included (from
// shift 16 on every period keeps one cell: mask 0, or -1 without a period). The point octave
// sums, whose later octaves share that entry at other shifts, check it themselves (PointWalk).
template <class Blend>
inline const CellColumns& CellColumnsFor(const noise::ValueTable& table, std::uint32_t form, std::uint32_t y,
                                      std::uint32_t z, const noise::CellMasks& masks, CellRange range,
                                      CellColumns& kept, Blend blend)
{
    if (kept.table == &table && kept.form == form && kept.yCell == ((y >> 16) & 255u) && kept.z == (z & 0xFFFFFFu) &&
        Covers(kept, range)) {
        return kept;
    }
    RefillCellColumns(table, form, y, z, masks, MaskKey(masks), range, kept, blend);
    return kept;
}

// Forgets kept cell columns made with other masks than `masks`: for an entry that rows at
// different shifts share.
inline void ForgetOtherMasks(CellColumns& kept, const noise::CellMasks& masks)
{
    if (kept.masks != MaskKey(masks)) kept.table = nullptr;
}

// CellColumnsFor with the scalar arithmetic: the z blend of the two y corners of every cell.
inline const CellColumns& ScalarCellColumns(const noise::ValueTable& table, std::uint32_t y, std::uint32_t z,
                                            const noise::CellMasks& masks, CellRange range, CellColumns& kept)
{
    const std::uint32_t wz = FadeOf((z >> 8) & 255u);
    const std::uint32_t* entry = table.entry;
    const std::uint32_t* perm = noise::PermTable;
    return CellColumnsFor(table, 0, y, z, masks, range, kept,
                          [&](std::uint32_t at, std::uint32_t x, const CornerHashes& h) {
                              kept.lower[at] =
                                  Blend16(entry[perm[(h.h00 + x) & 255u]], entry[perm[(h.h01 + x) & 255u]], wz);
                              kept.upper[at] =
                                  Blend16(entry[perm[(h.h10 + x) & 255u]], entry[perm[(h.h11 + x) & 255u]], wz);
                          });
}

// The packed arithmetic's lanes (noise/packed_scanline.h), in plain integers.
inline std::int32_t Saturate16(std::int32_t lane) { return lane < -32768 ? -32768 : (lane > 32767 ? 32767 : lane); }

// The packed z blend of one lattice row's corners, shifted back by 15 and packed to 16 bits:
// 0..32767.
inline std::uint32_t PackedBlendZ(const noise::ValueTable& table, std::uint32_t h1, std::uint32_t h0, std::uint32_t x,
                                  std::int32_t wzUpper, std::int32_t wzLower)
{
    const std::int32_t v1 = Saturate16(static_cast<std::int32_t>(table.entry[noise::PermTable[(h1 + x) & 255u]]));
    const std::int32_t v0 = Saturate16(static_cast<std::int32_t>(table.entry[noise::PermTable[(h0 + x) & 255u]]));
    const std::uint32_t sum = static_cast<std::uint32_t>(v1 * wzUpper) + static_cast<std::uint32_t>(v0 * wzLower);
    return static_cast<std::uint32_t>(Saturate16(static_cast<std::int32_t>(sum >> 15)));
}

// CellColumnsFor with the packed arithmetic: lower and upper hold the packed z blends of the
// y-cell's two lattice rows.
inline const CellColumns& PackedCellColumns(const noise::ValueTable& table, std::uint32_t y, std::uint32_t z,
                                            const noise::CellMasks& masks, CellRange range, CellColumns& kept)
{
    const std::int32_t wzUpper = static_cast<std::int32_t>(FadeOf((z >> 8) & 255u) >> 1);
    const std::int32_t wzLower = 0x7FFF - wzUpper;
    return CellColumnsFor(table, 1, y, z, masks, range, kept,
                          [&](std::uint32_t at, std::uint32_t x, const CornerHashes& h) {
                              kept.lower[at] = PackedBlendZ(table, h.h01, h.h00, x, wzUpper, wzLower);
                              kept.upper[at] = PackedBlendZ(table, h.h11, h.h10, x, wzUpper, wzLower);
                          });
}

// The coordinates of the next packed pass: every one halved, y as the y mode says.
inline noise::RowLattice HalvedPacked(const noise::RowLattice& row, noise::YMode yMode)
{
    const std::int32_t y = yMode == noise::YMode::Signed
                               ? (row.y >> 1)
                               : static_cast<std::int32_t>(static_cast<std::uint32_t>(row.y) >> 1);
    return {row.x >> 1, row.step >> 1, y, row.z >> 1, HalvedMasks(row.masks)};
}

// The coordinates of the next scalar pass: x and z halved logically, y arithmetically.
inline noise::RowLattice HalvedScalar(const noise::RowLattice& row)
{
    return {row.x >> 1, row.step >> 1, row.y >> 1, row.z >> 1, HalvedMasks(row.masks)};
}

// True when halving leaves the row as it is: noise::PackedRowIsFixed.
inline bool PackedRowFixed(const noise::RowLattice& row, noise::YMode yMode)
{
    const noise::RowLattice next = HalvedPacked(row, yMode);
    return next.x == row.x && next.step == row.step && next.y == row.y && next.z == row.z &&
           SameMasks(next.masks, row.masks);
}

// What passes n = last..0 add to a column of value v once the row is fixed:
// noise::PackedFixedPassesSum.
inline std::int32_t FixedPassesSum(std::int32_t v, std::uint32_t last, std::uint32_t extra, bool laneCount)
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

// Repeats the first column values after the 256th, so that loads of consecutive cells starting
// at any cell need no wrap.
inline void RepeatColumns(std::uint32_t* columns)
{
    for (std::uint32_t i = 0; i < kColumnRepeat; ++i) columns[kColumnCells + i] = columns[i];
}

// The pass of the octave accumulation whose coordinates are halved `pass` times keeps its cell
// columns here; the later passes share the last entry.
inline CellColumns& PassColumns(RowMemory& memory, int pass)
{
    return memory.passes[pass < RowMemory::kKeptPasses ? pass : RowMemory::kKeptPasses];
}

} // namespace
} // namespace zorvane::kernels
