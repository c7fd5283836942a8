// SSE2 row kernels: 4 columns per instruction in 32-bit lanes.
//
// The column values come from the same per-row table as in the AVX2 kernels (indexed by the
// cell modulo 256, filled from the cell columns its y-cell keeps). SSE2 has no lane permute and
// no 32-bit multiply, so the two column values are read per column and every product, of two
// factors below 2^16, is put together from the 16-bit low and high halves. Host memory is read
// and written unaligned.
#include <emmintrin.h>

#include "kernels/kept_columns.h"
#include "kernels/portable.h"

namespace zorvane::kernels {
namespace {

inline __m128i Set1(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }

// a * b in 32-bit lanes whose values are below 2^16.
inline __m128i Mul16(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_mullo_epi16(a, b), _mm_slli_epi32(_mm_mulhi_epu16(a, b), 16));
}

inline __m128i Fade4(__m128i x)
{
    const __m128i t = _mm_and_si128(_mm_srli_epi32(x, 8), Set1(255));
    return _mm_srli_epi32(Mul16(Mul16(t, t), _mm_sub_epi32(Set1(384), t)), 7);
}

inline std::uint32_t Value1(const std::uint32_t* columns, std::uint32_t x)
{
    const std::uint32_t c = (x >> 16) & 255u;
    const std::uint32_t w = FadeOf((x >> 8) & 255u);
    return columns[c + 1] * w + columns[c] * (65535u - w);
}

// The noise values of the 4 columns at x, x + step, x + 2 step, x + 3 step.
inline __m128i Values4(const std::uint32_t* columns, std::uint32_t x, std::uint32_t step)
{
    const std::uint32_t x1 = x + step, x2 = x1 + step, x3 = x2 + step;
    const std::uint32_t k0 = (x >> 16) & 255u, k1 = (x1 >> 16) & 255u, k2 = (x2 >> 16) & 255u, k3 = (x3 >> 16) & 255u;
    const __m128i c0 = _mm_setr_epi32(static_cast<int>(columns[k0]), static_cast<int>(columns[k1]),
                                      static_cast<int>(columns[k2]), static_cast<int>(columns[k3]));
    const __m128i c1 = _mm_setr_epi32(static_cast<int>(columns[k0 + 1]), static_cast<int>(columns[k1 + 1]),
                                      static_cast<int>(columns[k2 + 1]), static_cast<int>(columns[k3 + 1]));
    const __m128i lanes = _mm_setr_epi32(static_cast<int>(x), static_cast<int>(x1), static_cast<int>(x2),
                                         static_cast<int>(x3));
    const __m128i w = Fade4(lanes);
    return _mm_add_epi32(Mul16(c1, w), Mul16(c0, _mm_sub_epi32(Set1(65535), w)));
}

void FillColumns(const CellColumns& kept, CellRange range, std::uint32_t wy, std::uint32_t* columns)
{
    const __m128i w = Set1(wy);
    const __m128i v = Set1(65535u - wy);
    auto fill = [&](std::uint32_t from, std::uint32_t to) {
        // Blocks may run up to 3 cells past `to`: into cells that are filled the same way, or
        // into the repeat, which is written afterwards.
        for (std::uint32_t c = from; c < to; c += 4) {
            const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.lower + c));
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.upper + c));
            const __m128i blend = _mm_add_epi32(Mul16(lower, v), Mul16(upper, w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + c), _mm_srli_epi32(blend, 16));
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
    RepeatColumns(columns);
}

const std::uint32_t* RowColumns(const noise::ValueTable& table, CellRange range, std::uint32_t y, std::uint32_t z,
                                CellColumns& kept, std::uint32_t* columns)
{
    FillColumns(KeptColumns(table, y, z, range, kept), range, FadeOf((y >> 8) & 255u), columns);
    return columns;
}

void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                  std::uint32_t* values, RowMemory& memory)
{
    if (count <= 0) return;
    const std::uint32_t* columns = RowColumns(table, RowCells(row.x, row.step, count),
                                              static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, 0),
                                              memory.columns);
    std::uint32_t x = row.x;
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, x += 4u * row.step) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), Values4(columns, x, row.step));
    }
    for (; i < count; ++i, x += row.step) values[i] = Value1(columns, x);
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
    const __m128i centre = Set1(0x3FFFFFFFu);
    int pass = 0;
    for (std::int32_t n = octaves - 1; n >= 0; --n, ++pass) {
        const std::uint32_t* columns = RowColumns(table, RowCells(row.x, row.step, count),
                                                  static_cast<std::uint32_t>(row.y), row.z, PassColumns(memory, pass),
                                                  memory.columns);
        const std::uint32_t shift = static_cast<std::uint32_t>(n) & 31u;
        const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(shift));
        std::uint32_t x = row.x;
        std::int32_t i = 0;
        for (; i + 4 <= count; i += 4, x += 4u * row.step) {
            const __m128i value = Values4(columns, x, row.step);
            const __m128i term = _mm_sra_epi32(_mm_sub_epi32(_mm_srli_epi32(value, 1), centre), shiftCount);
            __m128i* at = reinterpret_cast<__m128i*>(sums + i);
            _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), term));
        }
        for (; i < count; ++i, x += row.step) {
            const std::int32_t term = static_cast<std::int32_t>((Value1(columns, x) >> 1) - 0x3FFFFFFFu) >> shift;
            sums[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[i]) + static_cast<std::uint32_t>(term));
        }
        row.x >>= 1;
        row.y >>= 1;
        row.z >>= 1;
        row.step >>= 1;
    }
}

// Point noise along a row: the lattice x of each column is its own arithmetic shift; y and z
// are those of the whole row, so the cell columns of its y-cell are kept as in the scanline pass.
void PointValues(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values,
              RowMemory& memory)
{
    if (count <= 0) return;
    const std::uint32_t* columns =
        RowColumns(table, PointCells(row.x, row.shiftX, count), PointLattice(row.y, row.shiftY),
                   PointLattice(row.z, row.shiftZ), PassColumns(memory, 0), memory.columns);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(row.shiftX & 31u));
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint32_t x = static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i);
        const __m128i lattice =
            _mm_sra_epi32(_mm_slli_epi32(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), lane), 16), shift);
        const __m128i cells = _mm_and_si128(_mm_srli_epi32(lattice, 16), Set1(255));
        alignas(16) std::uint32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), cells);
        const __m128i c0 = _mm_setr_epi32(static_cast<int>(columns[k[0]]), static_cast<int>(columns[k[1]]),
                                          static_cast<int>(columns[k[2]]), static_cast<int>(columns[k[3]]));
        const __m128i c1 = _mm_setr_epi32(static_cast<int>(columns[k[0] + 1]), static_cast<int>(columns[k[1] + 1]),
                                          static_cast<int>(columns[k[2] + 1]), static_cast<int>(columns[k[3] + 1]));
        const __m128i w = Fade4(lattice);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                         _mm_add_epi32(Mul16(c1, w), Mul16(c0, _mm_sub_epi32(Set1(65535), w))));
    }
    for (; i < count; ++i) {
        values[i] = Value1(columns, PointLattice(static_cast<std::int32_t>(static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i)), row.shiftX));
    }
}

void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    const std::uint32_t s = shift & 31u;
    const std::uint32_t bias = 1u << ((31u - shift) & 31u);
    const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(s));
    const __m128i biasLanes = Set1(bias);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(terms + i), _mm_sub_epi32(_mm_srl_epi32(v, shiftCount), biasLanes));
    }
    for (; i < count; ++i) terms[i] = static_cast<std::int32_t>((values[i] >> s) - bias);
}

void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    const std::uint32_t s = shift & 31u;
    const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(s));
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(sums + i);
        const __m128i v = _mm_loadu_si128(at);
        _mm_storeu_si128(at, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(terms + i), _mm_sra_epi32(v, shiftCount));
    }
    for (; i < count; ++i) {
        terms[i] = sums[i] >> s;
        sums[i] = 0;
    }
}

// 16 pixels a round: the sums in 32-bit lanes, then saturated to 16 and to 8 bits, which is the
// clamp to 0..255 for any 32-bit sum.
void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
               std::uint8_t* target)
{
    const __m128i offsetLanes = _mm_set1_epi32(offset);
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i pixels[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                   _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        __m128i sum[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i term = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + i + 4 * k));
            sum[k] = _mm_add_epi32(_mm_add_epi32(pixels[k], term), offsetLanes);
        }
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum[0], sum[1]), _mm_packs_epi32(sum[2], sum[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), packed);
    }
    for (; i < count; ++i) {
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(source[i]) +
                                                             static_cast<std::uint32_t>(terms[i]) +
                                                             static_cast<std::uint32_t>(offset));
        target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

// 4 pixels a round: the indexes clamped by saturation to 16 and 8 bits, the table read per
// pixel (SSE2 has no gather), the key test in 32-bit lanes.
void Composed32(const Composed32Row& row)
{
    const __m128i offset = _mm_set1_epi32(row.offset);
    const __m128i base = _mm_set1_epi32(row.base);
    const __m128i alpha = Set1(row.alpha);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = Set1(0x00FFFFFFu);
    const __m128i opaque = Set1(0xFF000000u);
    const __m128i match = Set1(row.keyMatch);
    std::int32_t i = 0;
    for (; i + 4 <= row.count; i += 4) {
        __m128i start = base;
        if (row.source != nullptr) {
            std::int32_t four;
            std::memcpy(&four, row.source + i, 4);
            start = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
        }
        const __m128i terms = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.terms + i));
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(start, terms), offset);
        // Saturated to bytes and widened again: the index clamped to 0..255 in each lane.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), zero);
        const __m128i index = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        __m128i pixel;
        if (row.source != nullptr) {
            const std::uint32_t packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
            std::uint32_t entries[4];
            for (int k = 0; k < 4; ++k) std::memcpy(&entries[k], row.table + 4 * ((packed >> (8 * k)) & 255u), 4);
            pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
        } else {
            pixel = _mm_or_si128(_mm_or_si128(index, _mm_slli_epi32(index, 8)), _mm_slli_epi32(index, 16));
        }
        pixel = _mm_or_si128(pixel, alpha);
        if (row.key != nullptr) {
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.key + 4 * static_cast<std::ptrdiff_t>(i)));
            const __m128i through = _mm_cmpeq_epi32(_mm_and_si128(key, colour), match);
            pixel = _mm_or_si128(_mm_and_si128(through, pixel), _mm_andnot_si128(through, _mm_or_si128(key, opaque)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.target + 4 * static_cast<std::ptrdiff_t>(i)), pixel);
    }
    for (; i < row.count; ++i) ComposeOne(row, i);
}

} // namespace

void InstallSse2Kernels(RowKernels& table)
{
    table.scanlinePass = ScanlinePass;
    table.scanlineAccumulate = ScanlineAccumulate;
    table.pointRow = PointValues;
    table.singleTerms = SingleTerms;
    table.takeSums = TakeSums;
    table.index8Row = Index8Row;
    table.composed32Row = Composed32;
}

} // namespace zorvane::kernels
