// The vector policy of NEON (kernels/lanes.h): 4 lanes of 32 bits in the 128-bit registers of
// AArch64's Advanced SIMD, which every 64-bit ARM processor has.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

namespace zorvane::kernels {
namespace {

struct NeonLanes {
    using V = uint32x4_t;
    using M = uint32x4_t;
    static constexpr bool kGathers = false;
    static constexpr int kLanes = 4;
    static constexpr const char* kName = "NEON";

    // Byte loads and stores: host memory has any alignment.
    static V Load(const void* p) { return vreinterpretq_u32_u8(vld1q_u8(static_cast<const std::uint8_t*>(p))); }
    static void Store(void* p, V v) { vst1q_u8(static_cast<std::uint8_t*>(p), vreinterpretq_u8_u32(v)); }
    static V Zero() { return vdupq_n_u32(0); }
    static V Set1(std::uint32_t v) { return vdupq_n_u32(v); }
    static V Iota()
    {
        static const std::uint32_t kIota[4] = {0, 1, 2, 3};
        return vld1q_u32(kIota);
    }
    static V Add(V a, V b) { return vaddq_u32(a, b); }
    static V Sub(V a, V b) { return vsubq_u32(a, b); }
    static V MulLo(V a, V b) { return vmulq_u32(a, b); }
    // Products of the signed 16-bit halves, widened, then adjacent pairs added: lane i is
    // lo_i * lo_i' + hi_i * hi_i', wrapping as the x86 multiply-add does.
    static V MulAddPairs(V a, V b)
    {
        const int16x8_t a16 = vreinterpretq_s16_u32(a);
        const int16x8_t b16 = vreinterpretq_s16_u32(b);
        const int32x4_t low = vmull_s16(vget_low_s16(a16), vget_low_s16(b16));
        const int32x4_t high = vmull_high_s16(a16, b16);
        return vreinterpretq_u32_s32(vpaddq_s32(low, high));
    }
    static V And(V a, V b) { return vandq_u32(a, b); }
    static V Or(V a, V b) { return vorrq_u32(a, b); }
    // The immediate right shifts take counts 1..32, so a count of 0 is the value itself.
    template <int n>
    static V ShiftRight(V v)
    {
        if constexpr (n == 0) return v;
        else return vshrq_n_u32(v, n);
    }
    template <int n>
    static V ShiftRightArith(V v)
    {
        if constexpr (n == 0) return v;
        else return vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(v), n));
    }
    template <int n>
    static V ShiftLeft(V v) { return vshlq_n_u32(v, n); }
    // A negative count in a register shifts right.
    static V ShiftRightBy(V v, std::uint32_t n) { return vshlq_u32(v, vdupq_n_s32(-static_cast<std::int32_t>(n))); }
    static V ShiftRightArithBy(V v, std::uint32_t n)
    {
        return vreinterpretq_u32_s32(vshlq_s32(vreinterpretq_s32_u32(v), vdupq_n_s32(-static_cast<std::int32_t>(n))));
    }
    static V ShiftLeftBy(V v, std::uint32_t n) { return vshlq_u32(v, vdupq_n_s32(static_cast<std::int32_t>(n))); }
    static V MinSigned(V a, V b)
    {
        return vreinterpretq_u32_s32(vminq_s32(vreinterpretq_s32_u32(a), vreinterpretq_s32_u32(b)));
    }
    static V MaxSigned(V a, V b)
    {
        return vreinterpretq_u32_s32(vmaxq_s32(vreinterpretq_s32_u32(a), vreinterpretq_s32_u32(b)));
    }
    static M Equal(V a, V b) { return vceqq_u32(a, b); }
    static V Select(M m, V set, V clear) { return vbslq_u32(m, set, clear); }
    // A byte table lookup: lane i takes bytes 4 (index_i mod 4) .. 4 (index_i mod 4) + 3.
    static V Permute(V table, V index)
    {
        const V lane = vandq_u32(index, vdupq_n_u32(3));
        const V bytes = vmlaq_u32(vdupq_n_u32(0x03020100u), lane, vdupq_n_u32(0x04040404u));
        return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(table), vreinterpretq_u8_u32(bytes)));
    }
    // Exactly 4 bytes, respectively 4 16-bit values, are read.
    static V LoadBytes(const std::uint8_t* p)
    {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        const uint8x8_t bytes = vreinterpret_u8_u32(vdup_n_u32(word));
        return vmovl_u16(vget_low_u16(vmovl_u8(bytes)));
    }
    static V LoadWords(const std::uint8_t* p) { return vmovl_u16(vreinterpret_u16_u8(vld1_u8(p))); }
    // Saturated to unsigned 16 bits, then to 8: the clamp to 0..255 of any signed 32-bit lane.
    static void StoreClampedBytes(std::uint8_t* to, V a, V b, V c, V d)
    {
        const uint16x8_t ab = vcombine_u16(vqmovun_s32(vreinterpretq_s32_u32(a)), vqmovun_s32(vreinterpretq_s32_u32(b)));
        const uint16x8_t cd = vcombine_u16(vqmovun_s32(vreinterpretq_s32_u32(c)), vqmovun_s32(vreinterpretq_s32_u32(d)));
        vst1q_u8(to, vcombine_u8(vqmovn_u16(ab), vqmovn_u16(cd)));
    }
    // The low halves of the lanes, narrowed.
    static void StoreWords(std::uint8_t* to, V a, V b)
    {
        vst1q_u8(to, vreinterpretq_u8_u16(vcombine_u16(vmovn_u32(a), vmovn_u32(b))));
    }
    // No gather instruction: four word loads.
    static V Gather(const std::uint8_t* base, V offsets)
    {
        const int32x4_t at = vreinterpretq_s32_u32(offsets);
        std::uint32_t words[4];
        std::memcpy(&words[0], base + vgetq_lane_s32(at, 0), 4);
        std::memcpy(&words[1], base + vgetq_lane_s32(at, 1), 4);
        std::memcpy(&words[2], base + vgetq_lane_s32(at, 2), 4);
        std::memcpy(&words[3], base + vgetq_lane_s32(at, 3), 4);
        return vld1q_u32(words);
    }
    // The quotient of two 32-bit integers is exact in double precision after truncation.
    static V DivideTruncating(V v, std::int32_t k)
    {
        const int32x4_t s = vreinterpretq_s32_u32(v);
        const float64x2_t divisor = vdupq_n_f64(static_cast<double>(k));
        const float64x2_t low = vdivq_f64(vcvtq_f64_s64(vmovl_s32(vget_low_s32(s))), divisor);
        const float64x2_t high = vdivq_f64(vcvtq_f64_s64(vmovl_high_s32(s)), divisor);
        const int32x2_t lowQuotient = vmovn_s64(vcvtq_s64_f64(low));
        const int32x2_t highQuotient = vmovn_s64(vcvtq_s64_f64(high));
        return vreinterpretq_u32_s32(vcombine_s32(lowQuotient, highQuotient));
    }
};

} // namespace
} // namespace zorvane::kernels
