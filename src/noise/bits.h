// 32-bit shift helpers with the component's fixed semantics: shift counts taken from parameters
// act modulo 32, >> is arithmetic on signed words and logical on unsigned ones, and sums and
// products wrap. Every evaluation uses these instead of writing the shifts out.
#pragma once

#include <cstdint>

namespace zorvane::noise {

// The count of a shift taken from a parameter: modulo 32, so 32 acts as 0 and 33 as 1.
constexpr std::uint32_t ShiftCount(std::uint32_t count) { return count & 31u; }

// Logical right shift of the word taken as unsigned.
constexpr std::uint32_t Lsr(std::uint32_t value, std::uint32_t count) { return value >> ShiftCount(count); }

// Arithmetic right shift of the word taken as signed.
constexpr std::int32_t Asr(std::int32_t value, std::uint32_t count) { return value >> ShiftCount(count); }
constexpr std::int32_t Asr(std::uint32_t value, std::uint32_t count)
{
    return static_cast<std::int32_t>(value) >> ShiftCount(count);
}

// Left shift on 32 bits, wrapping.
constexpr std::uint32_t Shl(std::uint32_t value, std::uint32_t count) { return value << ShiftCount(count); }

// Wrapping 32-bit arithmetic on signed values (no undefined overflow).
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// How a lattice coordinate is shifted right by its scale.
enum class ShiftKind { Arithmetic, Logical };

// The 16.16 lattice coordinate of an integer coordinate u with scale shift s: (u << 16) >> s.
// Only u modulo 65536 matters.
constexpr std::uint32_t LatticeCoordinate(std::int32_t u, std::uint32_t shift, ShiftKind kind)
{
    const std::uint32_t raised = Shl(static_cast<std::uint32_t>(u), 16);
    return kind == ShiftKind::Arithmetic ? static_cast<std::uint32_t>(Asr(raised, shift)) : Lsr(raised, shift);
}

// The lattice distance between neighbouring columns: 65536 >> s, one cell at most.
constexpr std::uint32_t LatticeStep(std::uint32_t shift) { return Lsr(65536u, shift); }

// Centres an unsigned noise value on 0: (N >>> 1) - 0x3FFFFFFF, read as signed.
constexpr std::int32_t CentredTerm(std::uint32_t n) { return static_cast<std::int32_t>((n >> 1) - 0x3FFFFFFFu); }

} // namespace zorvane::noise
