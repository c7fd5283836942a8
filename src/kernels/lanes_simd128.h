// The vector policy of WebAssembly SIMD128 (kernels/lanes.h): 4 lanes of 32 bits. Shift
// counts are taken modulo 32 by the engine, which the policy's counts (below 32) never reach;
// the lane permute is a byte swizzle, and there is no gather.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "kernels/lanes.h"
#include <cstring>

namespace zorvane::kernels {
namespace {

struct Simd128Lanes {
    using V = v128_t;
    using M = v128_t;
    static constexpr bool kGathers = false;
    static constexpr int kLanes = 4;
    static constexpr const char* kName = "SIMD128";

    // An empty statement whose result the compiler cannot see through: it emits nothing.
    static void OneCount(std::uint32_t& n, V v) { __asm__("" : "+r"(n) : "r"(v)); }

    static V Load(const void* p) { return wasm_v128_load(p); }
    static void Store(void* p, V v) { wasm_v128_store(p, v); }
    static V Zero() { return wasm_i32x4_splat(0); }
    static V Set1(std::uint32_t v) { return wasm_i32x4_splat(static_cast<std::int32_t>(v)); }
    static V Iota() { return wasm_i32x4_make(0, 1, 2, 3); }
    static V Add(V a, V b) { return wasm_i32x4_add(a, b); }
    static V Sub(V a, V b) { return wasm_i32x4_sub(a, b); }
    static V MulLo(V a, V b) { return wasm_i32x4_mul(a, b); }
    static V MulAddPairs(V a, V b) { return wasm_i32x4_dot_i16x8(a, b); }
    static V And(V a, V b) { return wasm_v128_and(a, b); }
    static V Or(V a, V b) { return wasm_v128_or(a, b); }
    template <int n>
    static V ShiftRight(V v) { return wasm_u32x4_shr(v, n); }
    template <int n>
    static V ShiftRightArith(V v) { return wasm_i32x4_shr(v, n); }
    template <int n>
    static V ShiftLeft(V v) { return wasm_i32x4_shl(v, n); }
    // The count is passed through an empty statement that takes the shifted vector too, so it
    // stays where the shift is: clang 14 otherwise hoists the count's splat out of the loop, no
    // longer sees one count in the loop and shifts each lane on its own (four extracts, four
    // scalar shifts and four inserts for one instruction). The statement touches no memory, so
    // nothing else is held back.
    static V ShiftRightBy(V v, std::uint32_t n)
    {
        OneCount(n, v);
        return wasm_u32x4_shr(v, n);
    }
    static V ShiftRightArithBy(V v, std::uint32_t n)
    {
        OneCount(n, v);
        return wasm_i32x4_shr(v, n);
    }
    static V ShiftLeftBy(V v, std::uint32_t n)
    {
        OneCount(n, v);
        return wasm_i32x4_shl(v, n);
    }
    static V MinSigned(V a, V b) { return wasm_i32x4_min(a, b); }
    static V MaxSigned(V a, V b) { return wasm_i32x4_max(a, b); }
    static M Equal(V a, V b) { return wasm_i32x4_eq(a, b); }
    static V Select(M m, V set, V clear) { return wasm_v128_bitselect(set, clear, m); }
    // Lane i of the table by the bytes 4 index_i .. 4 index_i + 3.
    static V Permute(V table, V index)
    {
        const V bytes = Add(MulLo(And(index, Set1(3)), Set1(0x04040404u)), Set1(0x03020100u));
        return wasm_i8x16_swizzle(table, bytes);
    }
    static V LoadBytes(const std::uint8_t* p)
    {
        const V four = wasm_v128_load32_zero(p);
        return wasm_i8x16_shuffle(four, Zero(), 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16, 16);
    }
    static V LoadWords(const std::uint8_t* p) { return wasm_u32x4_load16x4(p); }
    static void StoreClampedBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        // Saturated to signed 16 bits, then to unsigned 8: the clamp for any 32-bit lane.
        Store(to, wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(a, b), wasm_i16x8_narrow_i32x4(c, d)));
    }
    static void StoreWords(std::uint8_t* to, V a, V b)
    {
        // Lanes of 0..65535: the unsigned saturating narrowing changes none.
        Store(to, wasm_u16x8_narrow_i32x4(a, b));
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
        const V reciprocal = wasm_f64x2_splat(ReciprocalAbove(k));
        const V low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(v), reciprocal));
        const V high = wasm_i32x4_trunc_sat_f64x2_zero(
            wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(v, v, 2, 3, 0, 1)), reciprocal));
        return wasm_i64x2_shuffle(low, high, 0, 2);
    }
};

} // namespace
} // namespace zorvane::kernels
