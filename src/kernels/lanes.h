// The vector policy: what the row jobs (kernels/row_jobs.h) need from one vector width, as a
// struct of static functions over 32-bit lanes. The row jobs are written once against it; each
// instruction set's installer file includes its width's policy header (lanes_<set>.h), then
// row_jobs.h, and installs RowJobs<Policy> into the table.
//
// Adding a width:
//  1. A header lanes_<set>.h with a struct <Set>Lanes that has every member listed below, each
//     giving the result stated here for every input (the tests compare every job with the
//     portable kernels bit for bit, so a member that differs shows as a differing column).
//  2. One line in the top-level CMakeLists.txt (the web build's in cmake/web.cmake):
//     zorvane_add_row_jobs(<target> <Set> TITLE <name> FEATURES kFeature<Set> FLAGS <flags>),
//     which writes the installer file and puts the set into the kernel table.
//  3. A bit in platform.h's InstructionSet and its test in processor_features.cpp. The kernel
//     tests take their sets from the table: nothing to add there, and a set the processor
//     lacks is skipped and named.
// A policy's DivideTruncating may use ReciprocalAbove (below); the existing policies show each
// member on 4, 8 and 16 lanes.
//
// The members (V is the vector of kLanes 32-bit lanes, M a lane mask; "lane" is taken as an
// unsigned 32-bit value that wraps unless said otherwise):
//   static constexpr int kLanes;                    4, 8, 16 ...; a power of two
//   static constexpr bool kGathers;                 Gather is one instruction (not put together);
//                                                   then also V ShiftRightLanes(V, V counts), each
//                                                   lane by its own count below 32
//   V Load(const void*), void Store(void*, V)       unaligned, kLanes words
//   V Zero(), V Set1(uint32), V Iota()              Iota: lanes 0, 1, ..., kLanes - 1
//   V Add, Sub, MulLo (low 32 bits of the product), And, Or
//   V MulAddPairs(a, b)                             per lane: signed 16-bit halves a.lo*b.lo + a.hi*b.hi
//   V ShiftRight<n>, ShiftRightArith<n>, ShiftLeft<n>    by a constant 0..31
//   V ShiftRightBy, ShiftRightArithBy, ShiftLeftBy (V, uint32 n)   one count for all lanes, n < 32
//   V MinSigned, MaxSigned
//   M Equal(a, b); V Select(M, ifSet, ifClear)
//   V Permute(V table, V index)                     lane i = table lane (index_i mod kLanes)
//   V LoadBytes(const uint8*), LoadWords(const uint8*)   kLanes bytes / 16-bit values, zero-extended
//   void StoreClampedBytes(uint8* to, V a, V b, V c, V d)   4 kLanes bytes: a, b, c, d each lane
//                                                   as signed, clamped to 0..255, in lane order
//   void StoreWords(uint8* to, V a, V b)            2 kLanes 16-bit values: the lanes of a, then b,
//                                                   each 0..65535
//   V Gather(const uint8* base, V byteOffsets)      the 32-bit words at base + offset (offsets signed)
//   V DivideTruncating(V, int32 k)                  signed lanes divided by k (2..64), toward zero
// Optional (row_jobs.h uses them where present):
//   struct WordTable; bool LoadWordTable(WordTable&, const uint8* table, uint32 entries)
//   void StoreLookedUpWords(uint8* to, const WordTable&, V a, V b)
//                                                   a table of up to 256 16-bit entries held for
//                                                   lookups of 2 kLanes indexes 0..entries - 1
//   struct DwordTable; void LoadDwordTable(DwordTable&, const uint8* table)
//   V LookUpDwords(const DwordTable&, V index)      the 256 32-bit entries of a colour table held
//                                                   for lookups of indexes 0..255
//   V DivideByMagnitude(V t, uint32 multiplier, uint32 shift)
//                                                   lanes t (not INT32_MIN) divided toward zero by
//                                                   the k of MagnitudeDivisorOf(k) = {multiplier,
//                                                   shift}; the faster DivideTruncating where present
//   static constexpr bool kPlacedWalks              true where the scalar walks keep the windows'
//                                                   places in the frame columns and the walk of
//                                                   all passes sums raised values (row_walk.h:
//                                                   WalkPlaced, WalkRaisedPasses); set where it
//                                                   was measured faster
//   static constexpr bool kHeldWindows              with V Permute2(V low, V index, V high) (lane
//                                                   i = lane index_i mod 2 kLanes of low, high):
//                                                   narrow single-pass rows keep their cells in
//                                                   registers (row_walk.h, WalkHeldRow)
//   static constexpr bool kPacksBytes               with StorePackedClampedBytes (as
//                                                   StoreClampedBytes): the single-octave 8-bit
//                                                   scanline rows store by it
#pragma once

#include <cstdint>

namespace zorvane::kernels {
namespace {

// A reciprocal r of k (2..64) for dividing 32-bit integers by k with a multiplication: r exceeds
// 1 / k by about 2^-40. For |x| <= 2^31 the double product x r then lies at or beyond x / k (the
// excess x (r - 1 / k) outweighs the product's rounding, at most 2^-53 of it) and less than
// 2^-8 beyond it, while a quotient that is not whole lies at least 1 / k short of the next
// whole number: so x r truncated toward zero is x / k truncated toward zero.
inline double ReciprocalAbove(int k) { return 1.0 / static_cast<double>(k) + 0x1p-40; }

// A multiplier m and shift for dividing a magnitude a < 2^31 by k (2..64) with one unsigned 32 x
// 32-bit product: with l the least such that 2^l >= k and m = ceil(2^(31 + l) / k), m k lies in
// 2^(31 + l) .. 2^(31 + l) + k - 1, so a m / 2^(31 + l) exceeds a / k by less than
// a (k - 1) / (k 2^(31 + l)) < 1 / k, and floor(a / k) is (a m) >> (31 + l): the product's high
// word shifted right by l - 1. m is below 2^32 (2^31 for a k that is a power of two).
struct MagnitudeDivisor {
    std::uint32_t multiplier;
    std::uint32_t shift;
};
inline MagnitudeDivisor MagnitudeDivisorOf(int k)
{
    std::uint32_t l = 1;
    while ((1 << l) < k) ++l;
    const std::uint64_t power = std::uint64_t {1} << (31u + l);
    const std::uint64_t divisor = static_cast<std::uint64_t>(k);
    return {static_cast<std::uint32_t>((power + divisor - 1) / divisor), l - 1};
}

} // namespace
} // namespace zorvane::kernels
