// The packed row evaluation on the 64-bit packed-integer facility (MMX): the lane operations
// that noise/packed_scanline.h reproduces in plain integers, done in the facility's registers.
// This file alone is compiled with the facility enabled. Its kernels leave the packed state in
// use; the renderer clears it once on its way out through ClearPackedState.
#include <mmintrin.h>

#include "kernels/kept_columns.h"
#include "kernels/kernel_sets.h"
#include "kernels/pixel_rows.h"
#include "kernels/row_kernels.h"

namespace zorvane::kernels {

namespace {

using noise::FadeTable;
using noise::PermTable;

// The x weight pairs as the low two 16-bit lanes, (w >>> 1, (0xFFFF - w) >>> 1), for each
// index of the fade table.
struct XPairTable {
    std::uint32_t pair[256];
    constexpr XPairTable() : pair()
    {
        for (std::uint32_t i = 0; i < 256; ++i) pair[i] = (FadeTable[i] >> 1) | (((0xFFFFu - FadeTable[i]) >> 1) << 16);
    }
};
constexpr XPairTable kXPairs;

inline __m64 Lane(std::uint32_t value) { return _mm_cvtsi32_si64(static_cast<int>(value)); }

// The 32-bit lanes (w >>> 1, 0x7FFF - (w >>> 1)) of a fade weight.
inline __m64 WeightLanes(std::uint32_t fade)
{
    const std::uint32_t upper = fade >> 1;
    return _mm_unpacklo_pi32(Lane(upper), Lane(0x7FFFu - upper));
}

// The lattice of one row of one pass: the weight registers and the row hashes.
class PassLattice {
public:
    PassLattice(const noise::ValueTable& table, std::uint32_t y, std::uint32_t z, noise::YMode yMode,
                const noise::CellMasks& masks)
        : table_(table), maskX_(masks.x)
    {
        const __m64 wz = WeightLanes(FadeOf((z >> 8) & 255));
        const __m64 wy = WeightLanes(FadeOf((y >> 8) & 255));
        wz_ = _mm_packs_pi32(wz, wz);                  // (Wz1, Wz0, Wz1, Wz0)
        wyLow_ = _mm_packs_pi32(wy, _mm_setzero_si64()); // (Wy1, Wy0, 0, 0)
        wyBoth_ = _mm_packs_pi32(wy, wy);               // (Wy1, Wy0, Wy1, Wy0)
        const std::uint32_t yi = yMode == noise::YMode::Signed ? static_cast<std::uint32_t>(static_cast<std::int32_t>(y) >> 16)
                                                               : y >> 16;
        const CornerHashes h = CornerHashesOf(yi, z >> 16, masks);
        h00_ = h.h00;
        h01_ = h.h01;
        h10_ = h.h10;
        h11_ = h.h11;
    }

    // (L1, L0): the z-interpolated values of lattice rows Yi + 1 and Yi at lattice x, as two
    // 32-bit lanes.
    __m64 RowsAt(std::uint32_t x) const
    {
        const __m64 upperRow = _mm_unpacklo_pi32(Corner(h11_, x), Corner(h10_, x));
        const __m64 lowerRow = _mm_unpacklo_pi32(Corner(h01_, x), Corner(h00_, x));
        const __m64 corners = _mm_packs_pi32(upperRow, lowerRow); // (V11, V10, V01, V00)
        return _mm_srli_pi32(_mm_madd_pi16(corners, wz_), 15);
    }

    // C(x) in the low 32-bit lane, 0 in the high one.
    __m64 ColumnAt(std::uint32_t x) const
    {
        const __m64 rows = RowsAt(x);
        return _mm_srli_pi32(_mm_madd_pi16(_mm_packs_pi32(rows, rows), wyLow_), 15);
    }

    // (C(x + 1), C(x)) as two 32-bit lanes, from one y multiply-add over both columns.
    __m64 ColumnPairAt(std::uint32_t x) const
    {
        const __m64 rows = _mm_packs_pi32(RowsAt(x + 1), RowsAt(x)); // (L(x+1,1), L(x+1,0), L(x,1), L(x,0))
        return _mm_srli_pi32(_mm_madd_pi16(rows, wyBoth_), 15);
    }

private:
    __m64 Corner(std::uint32_t hash, std::uint32_t x) const
    {
        return Lane(table_.entry[PermTable[(hash + Masked(x, maskX_)) & 255]]);
    }

    const noise::ValueTable& table_;
    std::int32_t maskX_;
    __m64 wz_, wyLow_, wyBoth_;
    std::uint32_t h00_, h01_, h10_, h11_;
};

// 0x1FFFFFFF in the low lane and 0 in the high one, made from an all-ones quadword.
inline __m64 CentreLanes()
{
    const __m64 zero = _mm_setzero_si64();
    return _mm_srli_si64(_mm_cmpeq_pi32(zero, zero), 35);
}

inline __m64 XPair(std::uint32_t x) { return Lane(kXPairs.pair[(x & 0xFFFFu) >> 8]); }

void PackedIncremental(const noise::ValueTable& table, const noise::RowLattice& start,
                       const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums, RowMemory&)
{
    if (count <= 0) return;
    const __m64 centre = CentreLanes();
    noise::RowLattice row = start;
    for (std::int32_t n = passes.octaves - 1; n >= 0; --n) {
        const __m64 shift = Lane(static_cast<std::uint32_t>(n) + passes.passShiftExtra); // 32 or more: the sign
        const bool fixed = PackedRowFixed(row, passes.yMode); // then this pass stands for all left
        const PassLattice lattice(table, static_cast<std::uint32_t>(row.y), row.z, passes.yMode, row.masks);
        std::uint32_t x = row.x;
        std::uint32_t cell = x >> 16;
        // The column values in the 16-bit lanes (c1, c0, older, older).
        __m64 columns = _mm_or_si64(_mm_slli_si64(lattice.ColumnAt(cell), 16), lattice.ColumnAt(cell + 1));
        for (std::int32_t j = 0;; ++j) {
            const __m64 v = _mm_madd_pi16(columns, XPair(x));
            const std::int32_t term =
                fixed ? FixedPassesSum(_mm_cvtsi64_si32(_mm_sub_pi32(v, centre)), static_cast<std::uint32_t>(n),
                                                    passes.passShiftExtra, true)
                      : _mm_cvtsi64_si32(_mm_sra_pi32(_mm_sub_pi32(v, centre), shift));
            sums[j] = Wrapped(sums[j], term);
            if (j + 1 >= count) break;
            x += row.step;
            if ((x >> 16) != cell) {
                cell = x >> 16;
                columns = _mm_or_si64(_mm_slli_si64(columns, 16), lattice.ColumnAt(cell + 1));
            }
        }
        if (fixed) return;
        row = HalvedPacked(row, passes.yMode);
    }
}

void PackedDirect(const noise::ValueTable& table, const noise::RowLattice& start, const noise::PackedPasses& passes,
                  std::int32_t count, std::int32_t* sums, RowMemory&)
{
    if (count <= 0) return;
    noise::RowLattice row = start;
    for (std::int32_t n = passes.octaves - 1; n >= 0; --n) {
        const std::uint32_t shift = (static_cast<std::uint32_t>(n) + passes.passShiftExtra) & 31u;
        const bool fixed = PackedRowFixed(row, passes.yMode); // then this pass stands for all left
        const PassLattice lattice(table, static_cast<std::uint32_t>(row.y), row.z, passes.yMode, row.masks);
        std::uint32_t x = row.x;
        for (std::int32_t j = 0; j < count; ++j, x += row.step) {
            const __m64 pair = lattice.ColumnPairAt(x >> 16);
            const __m64 v = _mm_madd_pi16(_mm_packs_pi32(pair, pair), XPair(x));
            // The centring and the pass shift in a general register: the count modulo 32.
            const std::int32_t centred = Wrapped(_mm_cvtsi64_si32(v), -noise::kPackedCentre);
            sums[j] = Wrapped(sums[j], fixed ? FixedPassesSum(centred, static_cast<std::uint32_t>(n),
                                                                                 passes.passShiftExtra, false)
                                                    : centred >> shift);
        }
        if (fixed) return;
        row = HalvedPacked(row, passes.yMode);
    }
}

void ClearPackedState() { _mm_empty(); }

} // namespace

void InstallMmxKernels(RowKernels& table)
{
    table.packedIncremental = PackedIncremental;
    table.packedDirect = PackedDirect;
    table.clearPackedState = ClearPackedState;
}

} // namespace zorvane::kernels
