// The selection key from which a rendering object chooses its routines, built from named parts:
// the target's bits per pixel, the noise type, whether the object uses the packed arithmetic and
// whether the colour key is switched on. Routine tables are written with these builders, so a
// row reads as what it selects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/lattice.h"

namespace zorvane::render {

// Which arithmetic an object uses; fixed at Initialize by the packed probe.
enum class Math : std::uint32_t { Scalar = 0, Packed = 1 };

// The colour-key switch (INoiseColor's SetKeyEnable); the warp has none.
enum class ColorKey : std::uint32_t { Off = 0, On = 512 };

namespace detail {

constexpr std::uint32_t TypePart(std::int32_t type)
{
    switch (type) {
    case noise::kTypeLinear: return 2;
    case noise::kTypeLinearOctaves: return 4;
    case noise::kTypeSmooth: return 8;
    case noise::kTypeSmoothOctaves: return 16;
    default: return 0;
    }
}

constexpr std::uint32_t TargetPart(std::int32_t bits)
{
    switch (bits) {
    case 8: return 32;
    case 16: return 64;
    case 24: return 128;
    case 32: return 256;
    default: return 0;
    }
}

} // namespace detail

// The parts packed into one word; equal parts give equal keys.
class SelectionKey {
public:
    constexpr SelectionKey(std::int32_t targetBits, std::int32_t type, Math math = Math::Scalar,
                           ColorKey colorKey = ColorKey::Off)
        : bits_(detail::TargetPart(targetBits) | detail::TypePart(type) | static_cast<std::uint32_t>(math) |
                static_cast<std::uint32_t>(colorKey))
    {
    }
    constexpr bool operator==(const SelectionKey& other) const { return bits_ == other.bits_; }
    constexpr bool operator!=(const SelectionKey& other) const { return bits_ != other.bits_; }

private:
    std::uint32_t bits_;
};

// The key of a conversion that renders no noise (amplitude 0): only the target and the colour
// key count.
constexpr SelectionKey ConversionKey(std::int32_t targetBits, ColorKey colorKey = ColorKey::Off)
{
    return SelectionKey(targetBits, noise::kNoTypeSet, Math::Scalar, colorKey);
}

// A target size that some routine family knows (8, 16, 24 or 32 bits per pixel).
constexpr bool IsTargetBits(std::int32_t bits) { return detail::TargetPart(bits) != 0; }

constexpr Math MathOf(std::int32_t packedMath) { return packedMath ? Math::Packed : Math::Scalar; }
constexpr ColorKey ColorKeyOf(std::int32_t keyEnable) { return keyEnable ? ColorKey::On : ColorKey::Off; }

// One row of a routine table: the selection key and the routine it chooses.
template <class Routine>
struct RoutineEntry {
    SelectionKey key;
    Routine routine;
};

// The routine that `key` chooses in `table`, or none when the key has no entry.
template <class Routine, std::size_t N>
Routine FindRoutine(const RoutineEntry<Routine> (&table)[N], SelectionKey key)
{
    for (const RoutineEntry<Routine>& entry : table) {
        if (entry.key == key) return entry.routine;
    }
    return nullptr;
}

} // namespace zorvane::render
