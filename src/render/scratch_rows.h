// The rows a renderer evaluates a noise channel into. They are sized in SetTargetFormat, never
// in Render: Render allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kernels/row_kernels.h"

namespace zorvane::render {

// Rows start on a 64-byte boundary, the width of the widest vector loads and of a cache
// line: the C runtime's 8 or 16-byte alignment would split many of the kernels' loads and stores
// across two lines. The block calloc returned is kept in the word before the row.
constexpr std::size_t kScratchAlignment = 64;

struct FreeDeleter {
    void operator()(void* p) const
    {
        if (p != nullptr) std::free(static_cast<void**>(p)[-1]);
    }
};

template <class T>
using ScratchRow = std::unique_ptr<T[], FreeDeleter>;

// A zero-filled row of `entries` entries; null when memory runs out. calloc leaves the zero
// pages of a very wide target untouched until a row uses them.
template <class T>
ScratchRow<T> NewScratchRow(std::uint32_t entries)
{
    const std::size_t count = entries == 0 ? 1 : entries;
    if (count > (SIZE_MAX - kScratchAlignment) / sizeof(T)) return nullptr;
    void* const block = std::calloc(count * sizeof(T) + kScratchAlignment, 1);
    if (block == nullptr) return nullptr;
    // calloc aligns to at least a pointer, so the row starts at least one pointer in.
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(block) + kScratchAlignment) & ~(kScratchAlignment - 1);
    void* const row = reinterpret_cast<void*>(start);
    static_cast<void**>(row)[-1] = block;
    return ScratchRow<T>(static_cast<T*>(row));
}

// The caller-owned rows of one channel, as the row evaluators see them.
struct RowsView {
    std::int32_t* sums;
    std::uint32_t* values;
    kernels::RowMemory* memory;
};

// One channel's rows: the octave sums, back at zero after every row a renderer takes from
// them, the values of a single pass, overwritten by every row, and what the kernels keep
// between rows (zero-filled: it holds nothing yet).
struct ChannelRows {
    ScratchRow<std::int32_t> sums;
    ScratchRow<std::uint32_t> values;
    ScratchRow<kernels::RowMemory> memory;
    ScratchRow<std::uint32_t> frame; // the kernel memory's frame columns

    RowsView View() const { return {sums.get(), values.get(), memory.get()}; }

    // Both rows of `entries` entries and the kernel memory, or an empty set when memory runs out.
    static ChannelRows Allocate(std::uint32_t entries)
    {
        const std::uint64_t frameEntries = static_cast<std::uint64_t>(kernels::RowMemory::kFramePasses) * entries;
        if (frameEntries > 0xFFFFFFFFu) return {};
        ChannelRows rows {NewScratchRow<std::int32_t>(entries), NewScratchRow<std::uint32_t>(entries),
                          NewScratchRow<kernels::RowMemory>(1),
                          NewScratchRow<std::uint32_t>(static_cast<std::uint32_t>(frameEntries))};
        if (!rows) return {};
        rows.memory[0].frame = rows.frame.get();
        rows.memory[0].frameColumns = entries;
        return rows;
    }
    explicit operator bool() const { return sums && values && memory && frame; }
};

} // namespace zorvane::render
