// The scalar parts of the pixel jobs: the wrapping sum and the byte clamp, and one pixel of
// each job that works on pixels, for the columns after the last whole block.
//
// Included only by the kernel files, each compiled with its own flags; every function here has
// internal linkage, for the reason kept_columns.h gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/row_kernels.h"

namespace zorvane::kernels {
namespace {

inline std::int32_t Wrapped(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::uint8_t ClampedByte(std::uint32_t sum)
{
    const std::int32_t value = static_cast<std::int32_t>(sum);
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// One composed 32-bit pixel, for the columns after the last whole block.
inline void ComposeOne(const Composed32Row& row, std::int32_t i)
{
    const std::uint32_t start = row.source != nullptr ? row.source[i] : static_cast<std::uint32_t>(row.base);
    const std::int32_t value = static_cast<std::int32_t>(start + static_cast<std::uint32_t>(row.terms[i]) +
                                                         static_cast<std::uint32_t>(row.offset));
    const std::uint32_t index = static_cast<std::uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    std::uint32_t pixel;
    if (row.source != nullptr) {
        std::memcpy(&pixel, row.table + 4 * index, 4);
    } else {
        pixel = index * 0x010101u;
    }
    pixel |= row.alpha;
    if (row.key != nullptr) {
        std::uint32_t key;
        std::memcpy(&key, row.key + 4 * static_cast<std::ptrdiff_t>(i), 4);
        if ((key & 0x00FFFFFFu) != row.keyMatch) pixel = key | 0xFF000000u;
    }
    std::memcpy(row.target + 4 * static_cast<std::ptrdiff_t>(i), &pixel, 4);
}

// Term i of a fetch row's axis a from its row d (FetchRow), the row left at zero where it holds
// sums.
inline std::int32_t TakeFetchTerm(const FetchRow& row, const std::int32_t* d, int a, std::int32_t i)
{
    const std::int32_t flipped = static_cast<std::int32_t>(static_cast<std::uint32_t>(d[i]) + row.flip);
    const std::int32_t term = static_cast<std::int32_t>(static_cast<std::uint32_t>(flipped >> (row.right[a] & 31u)) << (row.left[a] & 31u));
    if (row.takeSums) const_cast<std::int32_t*>(d)[i] = 0;
    return term;
}

// One warp fetch of `bytes`-byte pixels, for the columns after the last whole block.
inline void FetchOne(const FetchRow& row, std::int32_t i, std::ptrdiff_t bytes)
{
    const std::uint32_t column = static_cast<std::uint32_t>(row.x) + static_cast<std::uint32_t>(i);
    std::int32_t sx = static_cast<std::int32_t>(
        row.dx != nullptr
            ? static_cast<std::uint32_t>(TakeFetchTerm(row, row.dx, 0, i)) + static_cast<std::uint32_t>(row.offsetX) + column
            : column);
    std::int32_t sy = row.dy != nullptr ? static_cast<std::int32_t>(static_cast<std::uint32_t>(TakeFetchTerm(row, row.dy, 1, i)) +
                                                                    static_cast<std::uint32_t>(row.offsetY) +
                                                                    static_cast<std::uint32_t>(row.y))
                                        : row.y;
    sx = sx < 0 ? 0 : (sx > row.lastX ? row.lastX : sx);
    sy = sy < 0 ? 0 : (sy > row.lastY ? row.lastY : sy);
    std::memcpy(row.target + static_cast<std::ptrdiff_t>(i) * bytes,
                row.source + static_cast<std::ptrdiff_t>(sy) * row.sourceRowBytes + static_cast<std::ptrdiff_t>(sx) * bytes,
                static_cast<std::size_t>(bytes));
}

// One 16-bit colour-table pixel, column i of a row (Table16RowKernel).
inline void Table16One(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset,
                       const std::uint8_t* table, std::uint32_t entries, std::int32_t i, std::uint8_t* target)
{
    std::uint16_t value = 0;
    std::memcpy(&value, source + 2 * static_cast<std::ptrdiff_t>(i), 2);
    std::int32_t index = Wrapped(Wrapped(value, terms[i]), offset);
    std::uint16_t entry = 0;
    if (entries != 0) {
        if (index < 0) index = 0;
        if (static_cast<std::uint32_t>(index) > entries - 1) index = static_cast<std::int32_t>(entries - 1);
        std::memcpy(&entry, table + 2 * static_cast<std::size_t>(index), 2);
    }
    std::memcpy(target + 2 * static_cast<std::ptrdiff_t>(i), &entry, 2);
}

// Whether every clamped position of a fetch row has a byte offset that fits 32 bits.
inline bool FetchOffsetsFit32(const FetchRow& row, std::int64_t bytes)
{
    const std::int64_t rowBytes = row.sourceRowBytes < 0 ? -static_cast<std::int64_t>(row.sourceRowBytes)
                                                         : static_cast<std::int64_t>(row.sourceRowBytes);
    return rowBytes <= 0x7FFFFFFF && static_cast<std::int64_t>(row.lastY) * rowBytes + row.lastX * bytes <= 0x7FFFFFFF;
}

} // namespace
} // namespace zorvane::kernels
