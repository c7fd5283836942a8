// The vector policy of AVX-512 F/BW/VL (kernels/lanes.h): 16 lanes of 32 bits.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/lanes.h"

namespace zorvane::kernels {
namespace {

struct Avx512Lanes {
    using V = __m512i;
    using M = __mmask16;
    static constexpr bool kGathers = true;
    static constexpr int kLanes = 16;
    // Placed scalar walks (row_walk.h), the walk of all passes: 1.04 to 1.23 times as fast
    // on the 8- and 32-bit octave rows and the warps of them here, the 16-bit ones even.
    static constexpr bool kPlacedWalks = true;
    static constexpr const char* kName = "AVX-512";

    static V Load(const void* p) { return _mm512_loadu_si512(p); }
    static void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set1(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static V Iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_epi32(a, b); }
    static V MulLo(V a, V b) { return _mm512_mullo_epi32(a, b); }
    static V MulAddPairs(V a, V b) { return _mm512_madd_epi16(a, b); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    template <int n>
    static V ShiftRight(V v) { return _mm512_srli_epi32(v, n); }
    template <int n>
    static V ShiftRightArith(V v) { return _mm512_srai_epi32(v, n); }
    template <int n>
    static V ShiftLeft(V v) { return _mm512_slli_epi32(v, n); }
    static V ShiftRightBy(V v, std::uint32_t n) { return _mm512_srl_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftRightArithBy(V v, std::uint32_t n) { return _mm512_sra_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftLeftBy(V v, std::uint32_t n) { return _mm512_sll_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftRightLanes(V v, V counts) { return _mm512_srlv_epi32(v, counts); }
    static V MinSigned(V a, V b) { return _mm512_min_epi32(a, b); }
    static V MaxSigned(V a, V b) { return _mm512_max_epi32(a, b); }
    static M Equal(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static V Select(M m, V set, V clear) { return _mm512_mask_blend_epi32(m, clear, set); }
    static V Permute(V table, V index) { return _mm512_permutexvar_epi32(index, table); }
    static V LoadBytes(const std::uint8_t* p) { return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static V LoadWords(const std::uint8_t* p) { return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))); }
    static void StoreClampedBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        // Negative lanes to 0, then the unsigned saturating narrowing to bytes.
        const V zero = Zero();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm512_cvtusepi32_epi8(_mm512_max_epi32(a, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm512_cvtusepi32_epi8(_mm512_max_epi32(b, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm512_cvtusepi32_epi8(_mm512_max_epi32(c, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm512_cvtusepi32_epi8(_mm512_max_epi32(d, zero)));
    }
    static void StoreWords(std::uint8_t* to, V a, V b)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi32_epi16(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm512_cvtepi32_epi16(b));
    }
    // A table of up to 256 16-bit entries held in registers (zero past its entries), for lookups
    // by two-register word permutes: the optional member of the policy that the 16-bit table
    // kernel uses where it has it.
    struct WordTable {
        __m512i part[8]; // 32 entries each
    };
    static bool LoadWordTable(WordTable& words, const std::uint8_t* table, std::uint32_t entries)
    {
        if (entries > 256) return false;
        // Masked loads read the entries only (masked-out words are neither read nor faulted on).
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t held = entries > 32 * k ? entries - 32 * k : 0;
            const __mmask32 mask = held >= 32 ? 0xFFFFFFFFu : (1u << held) - 1u;
            words.part[k] = _mm512_maskz_loadu_epi16(mask, table + 64 * k);
        }
        return true;
    }
    // The entries at the 2 kLanes indexes (0..255) of a and b, stored as 16-bit values.
    static void StoreLookedUpWords(std::uint8_t* to, const WordTable& words, V a, V b)
    {
        const __m512i index =
            _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(a)), _mm512_cvtepi32_epi16(b), 1);
        // Each permute picks from 64 entries by the low 6 bits; bits 6 and 7 choose among them.
        const __m512i r0 = _mm512_permutex2var_epi16(words.part[0], index, words.part[1]);
        const __m512i r1 = _mm512_permutex2var_epi16(words.part[2], index, words.part[3]);
        const __m512i r2 = _mm512_permutex2var_epi16(words.part[4], index, words.part[5]);
        const __m512i r3 = _mm512_permutex2var_epi16(words.part[6], index, words.part[7]);
        const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
        const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
        const __m512i low = _mm512_mask_blend_epi16(bit6, r0, r1);
        const __m512i high = _mm512_mask_blend_epi16(bit6, r2, r3);
        _mm512_storeu_si512(to, _mm512_mask_blend_epi16(bit7, low, high));
    }
    // The 256 entries of a 32-bit colour table held in registers, for lookups by two-register
    // permutes (optional, as WordTable).
#if defined(__i386__)
    // With 8 vector registers the parts are read from memory at each lookup: from one aligned
    // copy of the table (the caller's may split cache lines), made with one copy of its bytes.
    struct DwordTable {
        alignas(64) std::uint8_t bytes[1024];
        __m512i Part(int k) const { return _mm512_load_si512(bytes + 64 * k); }
    };
    static void LoadDwordTable(DwordTable& entries, const std::uint8_t* table) { std::memcpy(entries.bytes, table, 1024); }
#else
    struct DwordTable {
        __m512i part[16]; // 16 entries each
    };
    static void LoadDwordTable(DwordTable& entries, const std::uint8_t* table)
    {
        for (int k = 0; k < 16; ++k) entries.part[k] = _mm512_loadu_si512(table + 64 * k);
    }
#endif
    // The entries at the lanes' indexes (0..255).
    static V LookUpDwords(const DwordTable& entries, V index)
    {
#if defined(__i386__)
        // With 8 vector registers the table stays in memory: each pair of parts is looked up by a
        // merge-masked two-register permute into the lanes whose bits 5..7 choose that pair, the
        // lanes not yet looked up still holding their indexes (the permute reads the low 5 bits
        // only). Two such chains, one for each half of the table, blended by bit 7: two vectors
        // live instead of eight partial results (one chain of eight, or four of two, were slower
        // under Wine here).
        // The lanes of each quarter of a half (bits 5 and 6), the same in both halves: the masks
        // of 2 tests and 5 mask operations rather than of 8 compares with 8 constants.
        const __mmask16 bit5 = _mm512_test_epi32_mask(index, _mm512_set1_epi32(32));
        const __mmask16 bit6 = _mm512_test_epi32_mask(index, _mm512_set1_epi32(64));
        const __mmask16 quarter[4] = {_knot_mask16(_kor_mask16(bit5, bit6)), _kandn_mask16(bit6, bit5),
                                      _kandn_mask16(bit5, bit6), _kand_mask16(bit5, bit6)};
        __m512i low = index, high = index;
        for (int k = 0; k < 4; ++k) {
            low = _mm512_mask2_permutex2var_epi32(entries.Part(2 * k), low, quarter[k], entries.Part(2 * k + 1));
            high = _mm512_mask2_permutex2var_epi32(entries.Part(2 * k + 8), high, quarter[k], entries.Part(2 * k + 9));
        }
        return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(index, _mm512_set1_epi32(128)), low, high);
#else
        // Each permute picks from 32 entries by the low 5 bits; bits 5, 6 and 7 choose among them.
        __m512i level[8];
        for (int k = 0; k < 8; ++k) level[k] = _mm512_permutex2var_epi32(entries.part[2 * k], index, entries.part[2 * k + 1]);
        const __mmask16 bit5 = _mm512_test_epi32_mask(index, _mm512_set1_epi32(32));
        const __mmask16 bit6 = _mm512_test_epi32_mask(index, _mm512_set1_epi32(64));
        const __mmask16 bit7 = _mm512_test_epi32_mask(index, _mm512_set1_epi32(128));
        for (int k = 0; k < 4; ++k) level[k] = _mm512_mask_blend_epi32(bit5, level[2 * k], level[2 * k + 1]);
        for (int k = 0; k < 2; ++k) level[k] = _mm512_mask_blend_epi32(bit6, level[2 * k], level[2 * k + 1]);
        return _mm512_mask_blend_epi32(bit7, level[0], level[1]);
#endif
    }
    // Unoptimised, GCC's gather is a macro that converts its own all-ones mask to a signed short.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    static V Gather(const std::uint8_t* base, V offsets) { return _mm512_i32gather_epi32(offsets, base, 1); }
#pragma GCC diagnostic pop
    // The quotient truncated toward zero, as the truncated product with a reciprocal just above
    // 1 / k (lanes.h, ReciprocalAbove).
    static V DivideTruncating(V v, std::int32_t k)
    {
        const __m512d reciprocal = _mm512_set1_pd(ReciprocalAbove(k));
        const __m256i low = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), reciprocal));
        const __m256i high = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1)), reciprocal));
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }
    // The magnitudes, the high words of their products with the multiplier (even and odd lanes
    // blended), shifted, negated where t is negative.
    static V DivideByMagnitude(V t, std::uint32_t multiplier, std::uint32_t shift)
    {
        const __m512i m = _mm512_set1_epi32(static_cast<int>(multiplier));
        const __m512i a = _mm512_abs_epi32(t);
        const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(a, m), 32);
        const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), m);
        const __m512i q = _mm512_srl_epi32(_mm512_mask_blend_epi32(0xAAAA, even, odd), _mm_cvtsi32_si128(static_cast<int>(shift)));
        const __m512i zero = _mm512_setzero_si512();
        return _mm512_mask_sub_epi32(q, _mm512_cmplt_epi32_mask(t, zero), zero, q);
    }
};

} // namespace
} // namespace zorvane::kernels
