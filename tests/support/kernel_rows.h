// What the kernel tests share: random rows as the renderers produce them, the kernel memory a
// renderer's channel owns, the kernel sets of the table this processor can run, and a row
// comparison that names the first differing column.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/row_kernels.h"
#include "noise/scanline.h"

namespace zorvane::test {

// A random row as the renderers produce them: any start (negative, near the 16-bit wrap and
// near the ends of the 32-bit range too), shifts 0..40, spans of 1..70 columns, 1..40 octaves.
struct RandomRow {
    explicit RandomRow(std::mt19937& random)
    {
        auto coord = [&random]() {
            switch (random() % 5) {
            case 0: return static_cast<std::int32_t>(random() % 200) - 100;
            case 1: return 32768 + static_cast<std::int32_t>(random() % 64) - 32;
            case 2: return 65535 - static_cast<std::int32_t>(random() % 40);
            case 3: return static_cast<std::int32_t>(0x7FFFFFFFu - random() % 100); // sums of columns wrap
            default: return static_cast<std::int32_t>(random());
            }
        };
        x = coord(), y = coord(), z = coord();
        sx = random() % 41, sy = random() % 41, sz = random() % 41;
        count = 1 + static_cast<std::int32_t>(random() % 70);
        octaves = 1 + static_cast<std::int32_t>(random() % 40);
        xKind = random() % 2 ? noise::ShiftKind::Logical : noise::ShiftKind::Arithmetic;
        zKind = random() % 2 ? noise::ShiftKind::Logical : noise::ShiftKind::Arithmetic;
    }
    noise::RowLattice Lattice() const { return noise::MakeRowLattice(x, y, z, sx, sy, sz, xKind, zKind, period); }
    kernels::PointRow Point() const { return {x, y, z, sx, sy, sz, period}; }

    std::string Describe() const
    {
        char text[200];
        std::snprintf(text, sizeof text, "row x %" PRId32 " y %" PRId32 " z %" PRId32 " shifts %u/%u/%u count %" PRId32
                      " octaves %" PRId32 " period %" PRId32 "x%" PRId32 "x%" PRId32, x, y, z, sx, sy, sz, count,
                      octaves, period.x, period.y, period.z);
        return text;
    }

    std::int32_t x, y, z;
    std::uint32_t sx, sy, sz;
    std::int32_t count, octaves;
    noise::ShiftKind xKind, zKind;
    noise::LatticePeriod period {}; // none unless a test sets one
};

// What the kernels keep between rows, as a renderer's channel owns it: zero-filled at first.
struct KernelMemory {
    static constexpr std::uint32_t kColumns = 320; // longer rows go without the frame columns
    KernelMemory() : owned(new kernels::RowMemory()), frame(kernels::RowMemory::kFramePasses * kColumns)
    {
        owned->frame = frame.data();
        owned->frameColumns = kColumns;
    }
    kernels::RowMemory& operator*() const { return *owned; }
    std::unique_ptr<kernels::RowMemory> owned;
    std::vector<std::uint32_t> frame;
};

// The instruction-set sets of the kernel table that this processor can run, and the names of
// those it cannot (a set the build left out is not in the table at all).
struct KernelCandidates {
    std::vector<const kernels::KernelSet*> usable;
    std::string skipped;
};

inline KernelCandidates CandidateKernelSets()
{
    KernelCandidates candidates;
    const std::uint32_t offered = kernels::ProcessorFeatures();
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (set.install == nullptr) continue;
        if ((offered & set.features) != set.features) {
            candidates.skipped += std::string(" ") + set.name + " (the processor lacks it)";
            continue;
        }
        candidates.usable.push_back(&set);
    }
    return candidates;
}

// Says which sets were skipped, so a run on a smaller machine shows what it did not prove.
inline void ReportSkippedSets(const KernelCandidates& candidates)
{
    if (!candidates.skipped.empty()) std::printf("skipped:%s\n", candidates.skipped.c_str());
}

template <class T>
constexpr std::uint64_t MaskOf()
{
    return sizeof(T) >= 8 ? ~0ull : (1ull << (8 * sizeof(T))) - 1;
}

// Equal rows, or the first differing entry: its column (entry - `firstColumn`, so columns left
// of the span are negative) with the expected and the actual value.
template <class T>
::testing::AssertionResult SameRow(const std::vector<T>& expected, const std::vector<T>& actual,
                                   std::ptrdiff_t firstColumn = 0)
{
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "rows of " << expected.size() << " and " << actual.size() << " entries";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        char text[120];
        std::snprintf(text, sizeof text, "first difference at column %td: expected 0x%llx, actual 0x%llx",
                      static_cast<std::ptrdiff_t>(i) - firstColumn,
                      static_cast<unsigned long long>(static_cast<std::uint64_t>(expected[i]) & MaskOf<T>()),
                      static_cast<unsigned long long>(static_cast<std::uint64_t>(actual[i]) & MaskOf<T>()));
        return ::testing::AssertionFailure() << text;
    }
    return ::testing::AssertionSuccess();
}

} // namespace zorvane::test
