// The rows a renderer evaluates a noise channel into. They are sized in SetTargetFormat, never
// in Render: Render allocates nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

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
};

// One channel's rows: the octave sums, back at zero after every row a renderer takes from
// them, and the values of a single pass, overwritten by every row.
struct ChannelRows {
    ScratchRow<std::int32_t> sums;
    ScratchRow<std::uint32_t> values;

    RowsView View() const { return {sums.get(), values.get()}; }

    // Both rows of `entries` entries, or an empty pair when memory runs out.
    static ChannelRows Allocate(std::uint32_t entries)
    {
        ChannelRows rows {NewScratchRow<std::int32_t>(entries), NewScratchRow<std::uint32_t>(entries)};
        if (!rows.sums || !rows.values) return {};
        return rows;
    }
    explicit operator bool() const { return sums && values; }
};

} // namespace zorvane::render
