// The vector policy of AVX2 (kernels/lanes.h): 8 lanes of 32 bits.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernels/lanes.h"

namespace zorvane::kernels {
namespace {

struct Avx2Lanes {
    using V = __m256i;
    using M = __m256i;
    static constexpr bool kGathers = true;
    static constexpr int kLanes = 8;
    // Placed scalar walks (row_walk.h), the walk of all passes: 1.08 to 1.17 times as fast
    // on the 8- and 32-bit octave rows and the warps of them here, the 16-bit ones even.
    static constexpr bool kPlacedWalks = true;
    static constexpr const char* kName = "AVX2";

    static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set1(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static V Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V MulLo(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static V MulAddPairs(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    template <int n>
    static V ShiftRight(V v) { return _mm256_srli_epi32(v, n); }
    template <int n>
    static V ShiftRightArith(V v) { return _mm256_srai_epi32(v, n); }
    template <int n>
    static V ShiftLeft(V v) { return _mm256_slli_epi32(v, n); }
    static V ShiftRightBy(V v, std::uint32_t n) { return _mm256_srl_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftRightArithBy(V v, std::uint32_t n) { return _mm256_sra_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftLeftBy(V v, std::uint32_t n) { return _mm256_sll_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftRightLanes(V v, V counts) { return _mm256_srlv_epi32(v, counts); }
    static V MinSigned(V a, V b) { return _mm256_min_epi32(a, b); }
    static V MaxSigned(V a, V b) { return _mm256_max_epi32(a, b); }
    static M Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V Select(M m, V set, V clear) { return _mm256_blendv_epi8(clear, set, m); }
    static V Permute(V table, V index) { return _mm256_permutevar8x32_epi32(table, index); }
    static V LoadBytes(const std::uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static V LoadWords(const std::uint8_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static void StoreClampedBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        // Saturated to 16 and to 8 bits (the clamp for any 32-bit lane); the packs work within
        // 128-bit halves, so the 4-byte groups are put back in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        Store(to, _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    static void StoreWords(std::uint8_t* to, V a, V b)
    {
        // Lanes of 0..65535: the unsigned saturating pack changes none; it works within 128-bit
        // halves, so the 64-bit groups are put back in order.
        Store(to, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    static V Gather(const std::uint8_t* base, V offsets) { return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1); }
    // The quotient truncated toward zero, as the truncated product with a reciprocal just above
    // 1 / k (lanes.h, ReciprocalAbove).
    static V DivideTruncating(V v, std::int32_t k)
    {
        const __m256d reciprocal = _mm256_set1_pd(ReciprocalAbove(k));
        const __m128i low = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), reciprocal));
        const __m128i high = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), reciprocal));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    // The magnitudes, the high words of their products with the multiplier (even and odd lanes
    // blended), shifted, given the sign of t back.
    static V DivideByMagnitude(V t, std::uint32_t multiplier, std::uint32_t shift)
    {
        const __m256i m = _mm256_set1_epi32(static_cast<int>(multiplier));
        const __m256i a = _mm256_abs_epi32(t);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
        const __m256i q = _mm256_srl_epi32(_mm256_blend_epi32(even, odd, 0xAA), _mm_cvtsi32_si128(static_cast<int>(shift)));
        return _mm256_sign_epi32(q, t);
    }
};

} // namespace
} // namespace zorvane::kernels
