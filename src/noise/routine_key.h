// Pieces shared by the two rendering objects: the selection key from which each chooses its
// routines, and the clip-rectangle test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/lattice.h"
#include "zorvane/zorvane.h"

namespace zorvane::noise {

constexpr std::uint32_t kKeyPacked = 1;
constexpr std::uint32_t kKeyEnabled = 512;

constexpr std::uint32_t KeyTypeBit(std::int32_t type)
{
    switch (type) {
    case kTypeLinear: return 2;
    case kTypeLinearOctaves: return 4;
    case kTypeSmooth: return 8;
    case kTypeSmoothOctaves: return 16;
    default: return 0;
    }
}

// 0 for a target size that no routine family knows.
constexpr std::uint32_t KeyTargetBit(std::int32_t bits)
{
    switch (bits) {
    case 8: return 32;
    case 16: return 64;
    case 24: return 128;
    case 32: return 256;
    default: return 0;
    }
}

// The selection key of a routine choice.
constexpr std::uint32_t SelectionKey(std::int32_t packedMath, std::int32_t type, std::int32_t targetBits,
                                     std::int32_t keyEnable)
{
    return (packedMath ? kKeyPacked : 0) | KeyTypeBit(type) | KeyTargetBit(targetBits) | (keyEnable ? kKeyEnabled : 0);
}

// One row of a routine-choice table: the selection key and the routine it chooses.
template <class Routine>
struct RoutineEntry {
    std::uint32_t key;
    Routine routine;
};

// The routine that `key` chooses in `table`, or none when the key has no entry.
template <class Routine, std::size_t N>
Routine FindRoutine(const RoutineEntry<Routine> (&table)[N], std::uint32_t key)
{
    for (const RoutineEntry<Routine>& entry : table) {
        if (entry.key == key) return entry.routine;
    }
    return nullptr;
}

// A clip rectangle inside a width x height target, with left <= right and top <= bottom.
inline bool ClipRectFits(const Rect& rect, std::int32_t width, std::int32_t height)
{
    return rect.left >= 0 && rect.right <= width && rect.top >= 0 && rect.bottom <= height && rect.left <= rect.right &&
           rect.top <= rect.bottom;
}

} // namespace zorvane::noise
