// The vector policy of SSE2 (kernels/lanes.h): 4 lanes of 32 bits. SSE2 has no 32-bit multiply,
// no signed 32-bit minimum or maximum, no lane permute by a vector and no gather: each is put
// together from what it has.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernels/lanes.h"
#include <cstring>

namespace zorvane::kernels {
namespace {

struct Sse2Lanes {
    using V = __m128i;
    using M = __m128i;
    static constexpr bool kGathers = false;
    static constexpr int kLanes = 4;
    // Placed scalar walks (row_walk.h), the walk of all passes: 1.14 to 1.30 times as fast
    // on the 8- and 32-bit octave rows and the warps of them here, the 16-bit ones even.
    static constexpr bool kPlacedWalks = true;
    static constexpr const char* kName = "SSE2";

    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Set1(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
    static V Add(V a, V b) { return _mm_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
    // The low words of the even and the odd lanes' 64-bit products, interleaved back.
    static V MulLo(V a, V b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static V MulAddPairs(V a, V b) { return _mm_madd_epi16(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    template <int n>
    static V ShiftRight(V v) { return _mm_srli_epi32(v, n); }
    template <int n>
    static V ShiftRightArith(V v) { return _mm_srai_epi32(v, n); }
    template <int n>
    static V ShiftLeft(V v) { return _mm_slli_epi32(v, n); }
    static V ShiftRightBy(V v, std::uint32_t n) { return _mm_srl_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftRightArithBy(V v, std::uint32_t n) { return _mm_sra_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static V ShiftLeftBy(V v, std::uint32_t n) { return _mm_sll_epi32(v, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static M Equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V Select(M m, V set, V clear) { return _mm_or_si128(_mm_and_si128(m, set), _mm_andnot_si128(m, clear)); }
    static V MinSigned(V a, V b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
    static V MaxSigned(V a, V b) { return Select(_mm_cmpgt_epi32(a, b), a, b); }
    // Each lane of the table broadcast and kept where the index names it.
    static V Permute(V table, V index)
    {
        const V i = And(index, Set1(3));
        V r = And(Equal(i, Zero()), _mm_shuffle_epi32(table, 0x00));
        r = Or(r, And(Equal(i, Set1(1)), _mm_shuffle_epi32(table, 0x55)));
        r = Or(r, And(Equal(i, Set1(2)), _mm_shuffle_epi32(table, 0xAA)));
        return Or(r, And(Equal(i, Set1(3)), _mm_shuffle_epi32(table, 0xFF)));
    }
    static V LoadBytes(const std::uint8_t* p)
    {
        std::int32_t four;
        std::memcpy(&four, p, 4);
        const V zero = Zero();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    }
    static V LoadWords(const std::uint8_t* p)
    {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), Zero());
    }
    static void StoreClampedBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        // Saturated to 16 and to 8 bits: the clamp for any 32-bit lane.
        Store(to, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
    static void StoreWords(std::uint8_t* to, V a, V b)
    {
        // Each lane's low half sign-extended, so the signed saturating pack keeps its bits.
        Store(to, _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
    }
    static V Gather(const std::uint8_t* base, V offsets)
    {
        std::int32_t at[4];
        Store(at, offsets);
        std::int32_t word[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&word[k], base + at[k], 4);
        return Load(word);
    }
    // The quotient truncated toward zero, as the truncated product with a reciprocal just above
    // 1 / k (lanes.h, ReciprocalAbove).
    static V DivideTruncating(V v, std::int32_t k)
    {
        const __m128d reciprocal = _mm_set1_pd(ReciprocalAbove(k));
        const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(v), reciprocal));
        const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))), reciprocal));
        return _mm_unpacklo_epi64(low, high);
    }
};

} // namespace
} // namespace zorvane::kernels
