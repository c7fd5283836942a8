// The portable row kernels: the row evaluation of the noise core run over a caller's rows.
#include "kernels/portable.h"
#include "kernels/kept_columns.h"
#include "kernels/pixel_rows.h"
#include "noise/point_row.h"

#include <cstring>

namespace zorvane::kernels::portable {

// Evaluates rows one column at a time in plain integers. The noise rows hand the whole range {0,
// count} to the noise core and leave raw values or running sums; SingleTerms turns values, and
// TakeSums sums, into signed terms, which the index, composed and table rows consume, while the
// fetches can also shift raw rows themselves. Accumulating rows add to what sums already holds, so
// the caller's sums must start at zero. The RowMemory argument goes unused, so no row depends on
// an earlier one through it.
void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                          std::uint32_t* values, RowMemory&)
{
    noise::ScanlinePass(table, row, {0, count}, [values](std::int32_t j, std::uint32_t value) { values[j] = value; });
}

void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                std::int32_t octaves, std::int32_t* sums, RowMemory&)
{
    noise::ScanlineAccumulate(table, row, {0, count}, octaves, sums);
}

void PointRow(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values,
              RowMemory&)
{
    noise::PointNoiseRow(table, row.x, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ, count, values, row.period);
}

void PointOctaves(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::int32_t octaves,
                  std::int32_t* sums, RowMemory&)
{
    noise::OctaveSumRow(table, row.x, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ, octaves, count, sums,
                        row.period);
}

void PackedIncremental(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                       std::int32_t count, std::int32_t* sums, RowMemory&)
{
    noise::PackedScanlineNoise(table, row, {0, count}, passes, sums);
}

void PackedDirect(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                  std::int32_t count, std::int32_t* sums, RowMemory&)
{
    noise::PackedScanlineNoiseDirect(table, row, {0, count}, passes, sums);
}

void ClearPackedState() {}

void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    // Half the range left after the shift, which centres the terms on zero: shift 24 leaves 0..255
    // and a bias of 128, giving -128..127.
    const std::uint32_t bias = noise::Shl(1u, 31u - shift);
    for (std::int32_t i = 0; i < count; ++i) terms[i] = static_cast<std::int32_t>(noise::Lsr(values[i], shift) - bias);
}

void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
{
    for (std::int32_t i = 0; i < count; ++i) {
        // The arithmetic shift rounds down, not towards zero: -17 shifted by 4 gives -2.
        terms[i] = noise::Asr(sums[i], shift);
        sums[i] = 0;
    }
}

void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
               std::uint8_t* target)
{
    for (std::int32_t i = 0; i < count; ++i) {
        // Wrapping comes before the clamp: 200 + 100 - 20 gives 280 and stores 255, but a sum past
        // 2^31 - 1 turns negative and stores 0.
        const std::int32_t value = noise::WrapAdd(noise::WrapAdd(source[i], terms[i]), offset);
        target[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

void Composed32(const Composed32Row& row)
{
    for (std::int32_t i = 0; i < row.count; ++i) ComposeOne(row, i);
}

namespace {

template <std::size_t kBytes>
void Fetch(const FetchRow& row)
{
    for (std::int32_t i = 0; i < row.count; ++i) {
        const std::int32_t column = noise::WrapAdd(row.x, i);
        // The terms as FetchRow says, one step at a time.
        auto termOf = [&](const std::int32_t* d, int a) {
            // A flip of 2^31 recentres an unsigned value so that the shift matches SingleTerms:
            // 0xC0000000 becomes 0x40000000, and right 24 gives 64, which is 192 - 128.
            const std::int32_t flipped = noise::WrapAdd(d[i], static_cast<std::int32_t>(row.flip));
            const std::int32_t term =
                static_cast<std::int32_t>(noise::Shl(static_cast<std::uint32_t>(noise::Asr(flipped, row.right[a])), row.left[a]));
            // Cleared only after d[i] is read. The row must be writable despite its const pointer,
            // and dx and dy must be separate rows, or the y term would read this zero.
            if (row.takeSums) const_cast<std::int32_t*>(d)[i] = 0;
            return term;
        };
        std::int32_t sx = row.dx != nullptr ? noise::WrapAdd(noise::WrapAdd(termOf(row.dx, 0), row.offsetX), column) : column;
        std::int32_t sy = row.dy != nullptr ? noise::WrapAdd(noise::WrapAdd(termOf(row.dy, 1), row.offsetY), row.y) : row.y;
        // The limits are inclusive, 639 for a width of 640, and must not be negative, or the read
        // would start before the source.
        sx = sx < 0 ? 0 : (sx > row.lastX ? row.lastX : sx);
        sy = sy < 0 ? 0 : (sy > row.lastY ? row.lastY : sy);
        // Widening sy before the multiply keeps an offset such as 40000 * 65536 from overflowing
        // 32 bits where pointers have 64.
        const std::uint8_t* from = row.source + static_cast<std::ptrdiff_t>(sy) * row.sourceRowBytes +
                                   static_cast<std::ptrdiff_t>(sx) * static_cast<std::ptrdiff_t>(kBytes);
        std::memcpy(row.target + static_cast<std::ptrdiff_t>(i) * static_cast<std::ptrdiff_t>(kBytes), from, kBytes);
    }
}

} // namespace

void Fetch8(const FetchRow& row) { Fetch<1>(row); }
void Fetch16(const FetchRow& row) { Fetch<2>(row); }
void Fetch32(const FetchRow& row) { Fetch<4>(row); }

void Table16Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, const std::uint8_t* table,
                std::uint32_t entries, std::int32_t count, std::uint8_t* target)
{
    for (std::int32_t i = 0; i < count; ++i) Table16One(terms, source, offset, table, entries, i, target);
}

} // namespace zorvane::kernels::portable
