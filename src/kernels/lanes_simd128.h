// The vector policy of WebAssembly SIMD128 (kernels/lanes.h): 4 lanes of 32 bits. Shift
// counts are taken modulo 32 by the engine, which the policy's counts (below 32) never reach;
// the lane permute is a byte swizzle, and there is no gather.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "kernels/lanes.h"

static_assert(sizeof(void*) == 4, "the SIMD128 policy takes addresses as 32-bit lanes (wasm32)");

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

    // A wasm32 address as a 32-bit lane value and back.
    static std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
    static const void* Pointer(std::int32_t lane)
    {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(lane)));
    }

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
    // Each lane's word loaded into its lane from the lane's address, the offsets added to the
    // base in the vector (wasm32 addresses are 32-bit lanes).
    static V Gather(const std::uint8_t* base, V offsets)
    {
        const V at = Add(offsets, Set1(Address(base)));
        V r = wasm_v128_load32_zero(Pointer(wasm_i32x4_extract_lane(at, 0)));
        r = wasm_v128_load32_lane(Pointer(wasm_i32x4_extract_lane(at, 1)), r, 1);
        r = wasm_v128_load32_lane(Pointer(wasm_i32x4_extract_lane(at, 2)), r, 2);
        return wasm_v128_load32_lane(Pointer(wasm_i32x4_extract_lane(at, 3)), r, 3);
    }
    // A 16-bit table is looked up where it lies: each entry is loaded into its lane of the
    // stored vector, so that 2 kLanes entries take one store (rather than a store each).
    struct WordTable {
        const std::uint8_t* entries;
    };
    static bool LoadWordTable(WordTable& words, const std::uint8_t* table, std::uint32_t)
    {
        words.entries = table;
        return true;
    }
    // The entries at the 2 kLanes indexes of a and b, stored as 16-bit values.
    static void StoreLookedUpWords(std::uint8_t* to, const WordTable& words, V a, V b)
    {
        const V base = Set1(Address(words.entries));
        const V low = Add(ShiftLeft<1>(a), base);
        const V high = Add(ShiftLeft<1>(b), base);
        V r = wasm_v128_load16_splat(Pointer(wasm_i32x4_extract_lane(low, 0)));
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(low, 1)), r, 1);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(low, 2)), r, 2);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(low, 3)), r, 3);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(high, 0)), r, 4);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(high, 1)), r, 5);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(high, 2)), r, 6);
        r = wasm_v128_load16_lane(Pointer(wasm_i32x4_extract_lane(high, 3)), r, 7);
        Store(to, r);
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
