// 32-bit pixels: alpha in the top byte, colour in the low 24 bits. Every routine that writes
// them composes them here: the alpha byte of the call, the colour-table entry of an index, the
// grey of a render without a source, and the colour key against the key image. The reads of the
// object's copies (colour table, key image) stay inside them; bytes a copy lacks read as zero.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/surfaces.h"

namespace zorvane::color {

// The surfaces' pitch rule (render/surfaces.h).
using render::PitchRowBytes;
using render::PitchUnit;

constexpr std::uint32_t kOpaque = 0xFF000000u;    // alpha byte of a key-image pixel drawn over
constexpr std::uint32_t kColorBits = 0x00FFFFFFu; // the colour part of a 32-bit pixel

// The alpha byte of the composed pixels: opaque for alpha mode 0, half for mode 1.
constexpr std::uint32_t AlphaByte(std::int32_t alphaMode) { return alphaMode == 0 ? kOpaque : 0x80000000u; }

// A 32-bit pixel at byte address `p`, in the machine's byte order, whatever its alignment.
inline std::uint32_t LoadPixel32(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline void StorePixel32(std::uint8_t* p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }

// The colour table as 256 32-bit entries indexed by a clamped colour index.
class ColorTable32 {
public:
    static constexpr std::uint32_t kEntries = 256;
    static constexpr std::uint32_t kBytes = 4 * kEntries;

    // The size of the object's copy of a table of `bytes` bytes: at least the 256 entries read
    // here, the bytes past the host's zero. Padding the copy once, when the host sets the table,
    // keeps every lookup a plain load.
    static constexpr std::uint32_t CopyBytes(std::uint32_t bytes) { return bytes < kBytes ? kBytes : bytes; }

    // `copy` holds CopyBytes(...) bytes, or is null when the object has no table (every entry 0).
    explicit ColorTable32(const std::uint8_t* copy) : entries_(copy != nullptr ? copy : kNoTable) {}

    std::uint32_t Entry(std::uint8_t index) const { return LoadPixel32(entries_ + 4u * index); }

    // The 256 entries as bytes, for the row kernels.
    const std::uint8_t* Bytes() const { return entries_; }

private:
    static constexpr std::uint8_t kNoTable[kBytes] = {};
    const std::uint8_t* entries_;
};

// What a generated pixel is made of, fixed for one call: the alpha byte and the table.
class Composer32 {
public:
    Composer32(std::int32_t alphaMode, const std::uint8_t* table) : alpha_(AlphaByte(alphaMode)), table_(table) {}

    // The table's entry OR the alpha: bits already set in the entry's top byte survive.
    std::uint32_t FromTable(std::uint8_t index) const { return table_.Entry(index) | alpha_; }

    // The grey of index i (i in each colour byte) OR the alpha; the table is not read.
    std::uint32_t Grey(std::uint8_t index) const { return static_cast<std::uint32_t>(index) * 0x010101u | alpha_; }

    std::uint32_t Alpha() const { return alpha_; }
    const ColorTable32& Table() const { return table_; }

private:
    std::uint32_t alpha_;
    ColorTable32 table_;
};

// The colour key: a key pixel whose colour bits equal the match lets the generated pixel
// through; any other key pixel is drawn over it, opaque.
class KeyTest {
public:
    // The renderers compare with all 32 bits of the key colour, so one above 0xFFFFFF matches
    // no key pixel.
    static KeyTest ForRenderers(std::uint32_t keyColor) { return KeyTest(keyColor); }
    // The conversions compare colour bits with colour bits.
    static KeyTest ForConversions(std::uint32_t keyColor) { return KeyTest(keyColor & kColorBits); }

    std::uint32_t Apply(std::uint32_t generated, std::uint32_t key) const
    {
        return (key & kColorBits) == match_ ? generated : key | kOpaque;
    }

    std::uint32_t Match() const { return match_; }

private:
    explicit KeyTest(std::uint32_t match) : match_(match) {}
    std::uint32_t match_;
};

// The object's copy of the key image read as 32-bit pixels, rows keyPitch bytes (cut to whole
// pixels) apart, whatever the image's own format and size. A row is started with StartRow; the
// columns below DirectEnd lie wholly inside the copy and are read with Direct, the others with
// Bounded, which reads the bytes the copy has and zero for the rest. A full-size key image is
// read directly in every row.
class KeyImage32 {
public:
    KeyImage32(const std::uint8_t* copy, std::uint32_t bytes, std::int32_t keyPitch)
        : copy_(copy), bytes_(copy != nullptr ? bytes : 0), rowBytes_(PitchRowBytes(keyPitch, PitchUnit::Bytes, 4))
    {
    }

    void StartRow(std::int32_t y)
    {
        rowStart_ = static_cast<std::int64_t>(y) * rowBytes_;
        row_ = rowStart_ <= static_cast<std::int64_t>(bytes_) ? copy_ + rowStart_ : nullptr;
    }

    // The end of the columns from `left` (below `right`) whose four bytes are all in the copy.
    std::int32_t DirectEnd(std::int32_t left, std::int32_t right) const
    {
        if (row_ == nullptr) return left;
        const std::int64_t whole = (static_cast<std::int64_t>(bytes_) - rowStart_) / 4;
        if (whole <= left) return left;
        return whole < right ? static_cast<std::int32_t>(whole) : right;
    }

    std::uint32_t Direct(std::int32_t x) const { return LoadPixel32(row_ + 4 * static_cast<std::ptrdiff_t>(x)); }

    // The key pixel of column x, for columns below DirectEnd.
    const std::uint8_t* DirectAt(std::int32_t x) const { return row_ + 4 * static_cast<std::ptrdiff_t>(x); }

    std::uint32_t Bounded(std::int32_t x) const
    {
        const std::int64_t at = rowStart_ + 4 * static_cast<std::int64_t>(x);
        std::uint8_t bytes[4] = {};
        if (at < static_cast<std::int64_t>(bytes_)) {
            const std::int64_t left = static_cast<std::int64_t>(bytes_) - at;
            std::memcpy(bytes, copy_ + at, static_cast<std::size_t>(left < 4 ? left : 4));
        }
        return LoadPixel32(bytes);
    }

private:
    const std::uint8_t* copy_;
    std::uint32_t bytes_;
    std::int64_t rowBytes_;
    std::int64_t rowStart_ = 0;
    const std::uint8_t* row_ = nullptr;
};

} // namespace zorvane::color
