// The rows a renderer evaluates a noise channel into. They are sized in SetTargetFormat, never
// in Render: Render allocates nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kernels/row_kernels.h"

namespace zorvane::render {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using ScratchRow = std::unique_ptr<T[], FreeDeleter>;

// A zero-filled row of `entries` entries; null when memory runs out. calloc leaves the zero
// pages of a very wide target untouched until a row uses them.
template <class T>
ScratchRow<T> NewScratchRow(std::uint32_t entries)
{
    return ScratchRow<T>(static_cast<T*>(std::calloc(entries == 0 ? 1 : entries, sizeof(T))));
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
