// The pixel jobs, written once for every vector width over the vector policy alone
// (kernels/lanes.h): the terms of a row of values or sums, the 8-bit index pixels, the composed
// 32-bit pixels, the warp fetches, the 16-bit colour-table pixels, and the pixels of a row of
// sums that the fused scanline and packed jobs end with. Everything here has internal linkage
// (see kept_columns.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels/pixel_rows.h"

namespace zorvane::kernels {
namespace {

// Whether a vector policy holds small 16-bit tables in registers (lanes.h, the optional members).
template <class L, class = void>
struct HoldsWordTables : std::false_type {};
template <class L>
struct HoldsWordTables<L, std::void_t<typename L::WordTable>> : std::true_type {};

// Whether a vector policy holds a 32-bit colour table in registers (lanes.h, the optional members).
template <class L, class = void>
struct HoldsDwordTables : std::false_type {};
template <class L>
struct HoldsDwordTables<L, std::void_t<typename L::DwordTable>> : std::true_type {};

template <class L>
struct PixelJobs {
    using V = typename L::V;
    static constexpr int N = L::kLanes;

    // Where the set gathers in hardware, whether this processor's gathers are the faster way to
    // look up or fetch N values (KernelTuning, chosen at load); else each lane's value is loaded
    // on its own from the offsets stored to memory.
    static bool HardwareGathers() { return L::kGathers && Tuning().hardwareGathers; }
    static V LoadEach(const std::uint8_t* base, V offsets)
    {
        constexpr std::size_t kCount = static_cast<std::size_t>(N);
        alignas(64) std::uint32_t at[kCount];
        alignas(64) std::uint32_t words[kCount];
        L::Store(at, offsets);
        for (int k = 0; k < N; ++k) std::memcpy(&words[k], base + at[k], 4);
        return L::Load(words);
    }

    // The 8-bit pixels of sums plus the terms of one last pass: a group of blocks' terms added to
    // their sums, the sums left at zero, shifted, the source and offset added, clamped, stored.
    // The pixels' fields are read once (the stores could otherwise alias them), and the final
    // shift is one right and one left shift, one of them by 0. kSums false: the sums are all
    // zero (a single pass), so they are neither read nor written.
    struct PixelsOfSums {
        explicit PixelsOfSums(const Index8Sums& pixels)
            : source(pixels.source), target(pixels.target), offset(static_cast<std::uint32_t>(pixels.offset)),
              right(pixels.finalShift >= 0 ? static_cast<std::uint32_t>(pixels.finalShift) & 31u : 0u),
              left(pixels.finalShift < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(pixels.finalShift)) & 31u : 0u),
              offsetLanes(L::Set1(offset))
        {
        }
        std::int32_t Shifted(std::int32_t sum) const
        {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum >> right) << left);
        }
        V Shifted(V sum) const { return L::ShiftLeftBy(L::ShiftRightArithBy(sum, right), left); }

        template <bool kSums>
        __attribute__((always_inline)) void Block(std::int32_t* sums, std::int32_t i, const V (&terms)[4]) const
        {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                V total = terms[k];
                if constexpr (kSums) {
                    std::int32_t* at = sums + i + k * N;
                    total = L::Add(L::Load(at), total);
                    L::Store(at, L::Zero());
                }
                sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), Shifted(total)), offsetLanes);
            }
            L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        }
        template <bool kSums>
        __attribute__((always_inline)) void One(std::int32_t* sums, std::int32_t i, std::int32_t term) const
        {
            std::int32_t total = term;
            if constexpr (kSums) {
                total = Wrapped(sums[i], term);
                sums[i] = 0;
            }
            target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(Shifted(total)) + offset);
        }

        const std::uint8_t* source;
        std::uint8_t* target;
        std::uint32_t offset, right, left;
        V offsetLanes;
    };

    // The pixels of a row of sums with nothing more to add, the sums left at zero.
    static void TakeIntoPixels(std::int32_t* sums, std::int32_t count, const Index8Sums& pixels)
    {
        const PixelsOfSums out(pixels);
        const V none[4] = {L::Zero(), L::Zero(), L::Zero(), L::Zero()};
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) out.template Block<true>(sums, i, none);
        for (; i < count; ++i) out.template One<true>(sums, i, 0);
    }

    // ---- Terms and pixels --------------------------------------------------------------------------
    static void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
    {
        const std::uint32_t s = shift & 31u;
        const std::uint32_t bias = 1u << ((31u - shift) & 31u);
        const V biasLanes = L::Set1(bias);
        std::int32_t i = 0;
        for (; i + N <= count; i += N) L::Store(terms + i, L::Sub(L::ShiftRightBy(L::Load(values + i), s), biasLanes));
        for (; i < count; ++i) terms[i] = static_cast<std::int32_t>((values[i] >> s) - bias);
    }

    static void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms)
    {
        const std::uint32_t s = shift & 31u;
        const V zero = L::Zero();
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            const V v = L::Load(sums + i);
            L::Store(sums + i, zero);
            L::Store(terms + i, L::ShiftRightArithBy(v, s));
        }
        for (; i < count; ++i) {
            terms[i] = sums[i] >> s;
            sums[i] = 0;
        }
    }

    static void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
                          std::uint8_t* target)
    {
        const V offsetLanes = L::Set1(static_cast<std::uint32_t>(offset));
        std::int32_t i = 0;
        for (; i + 4 * N <= count; i += 4 * N) {
            V sum[4];
            for (int k = 0; k < 4; ++k) {
                sum[k] = L::Add(L::Add(L::LoadBytes(source + i + k * N), L::Load(terms + i + k * N)), offsetLanes);
            }
            L::StoreClampedBytes(target + i, sum[0], sum[1], sum[2], sum[3]);
        }
        for (; i < count; ++i) {
            target[i] = ClampedByte(source[i] + static_cast<std::uint32_t>(terms[i]) + static_cast<std::uint32_t>(offset));
        }
    }

    // N pixels a round: the indexes clamped in 32-bit lanes, the table entries gathered (or
    // loaded one by one where this processor's gathers are slower).
    static void Composed32(const Composed32Row& row)
    {
        const bool loadEach = L::kGathers && !HardwareGathers();
        const V offset = L::Set1(static_cast<std::uint32_t>(row.offset));
        const V base = L::Set1(static_cast<std::uint32_t>(row.base));
        const V alpha = L::Set1(row.alpha);
        const V top = L::Set1(255);
        const V zero = L::Zero();
        const V colour = L::Set1(0x00FFFFFFu);
        const V opaque = L::Set1(0xFF000000u);
        const V match = L::Set1(row.keyMatch);
        const V grey = L::Set1(0x010101u);
        // The row's fields in locals: the pixel stores could otherwise alias them.
        const std::int32_t* const terms = row.terms;
        const std::uint8_t* const source = row.source;
        const std::uint8_t* const table = row.table;
        const std::uint8_t* const keys = row.key;
        std::uint8_t* const target = row.target;
        const std::int32_t count = row.count;
        std::int32_t i = 0;
        if constexpr (HoldsDwordTables<L>::value) {
            // The table in registers where the row is long enough to repay loading it.
            if (source != nullptr && count >= 4 * N) {
                typename L::DwordTable entries;
                L::LoadDwordTable(entries, table);
                for (; i + N <= count; i += N) {
                    const V index = L::MaxSigned(L::MinSigned(L::Add(L::Add(L::LoadBytes(source + i), L::Load(terms + i)), offset), top), zero);
                    V pixel = L::Or(L::LookUpDwords(entries, index), alpha);
                    if (keys != nullptr) {
                        const V key = L::Load(keys + 4 * static_cast<std::ptrdiff_t>(i));
                        pixel = L::Select(L::Equal(L::And(key, colour), match), pixel, L::Or(key, opaque));
                    }
                    L::Store(target + 4 * static_cast<std::ptrdiff_t>(i), pixel);
                }
            }
        }
        for (; i + N <= count; i += N) {
            const V start = source != nullptr ? L::LoadBytes(source + i) : base;
            const V index = L::MaxSigned(L::MinSigned(L::Add(L::Add(start, L::Load(terms + i)), offset), top), zero);
            V pixel = L::MulLo(index, grey);
            if (source != nullptr) {
                const V offsets = L::template ShiftLeft<2>(index);
                pixel = loadEach ? LoadEach(table, offsets) : L::Gather(table, offsets);
            }
            pixel = L::Or(pixel, alpha);
            if (keys != nullptr) {
                const V key = L::Load(keys + 4 * static_cast<std::ptrdiff_t>(i));
                pixel = L::Select(L::Equal(L::And(key, colour), match), pixel, L::Or(key, opaque));
            }
            L::Store(target + 4 * static_cast<std::ptrdiff_t>(i), pixel);
        }
        for (; i < count; ++i) ComposeOne(row, i);
    }

    // The byte offsets of two blocks of N lanes, each block's stored while the one before is
    // copied (CopyEach), so that reading them back never waits on the store just made (up to
    // 1.05 times as fast on the warp rows here, none slower). They pass through memory, which on x86 the
    // compiler is kept from seeing through: it would take the lanes out of the vector register
    // one by one, two or more instructions a lane.
    struct alignas(64) BlockOffsets {
        std::int32_t at[2][static_cast<std::size_t>(N)];
    };
    static __attribute__((always_inline)) void StoreOffsets(BlockOffsets& offsets, int block, V lanes)
    {
        L::Store(offsets.at[block], lanes);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        __asm__("" : "+m"(offsets));
#endif
    }

    // The pixels at source + at[k] (signed byte offsets), kBytes each, copied to to[k kBytes]
    // one lane at a time; a 64-bit processor reads the offsets two at a time, a load and a shift
    // for two lanes (a loop of fetches alone ran 1.2 times as fast so here as with a load per
    // lane).
    template <int kBytes>
    static __attribute__((always_inline)) void CopyEach(const std::uint8_t* source, const std::int32_t* at, std::uint8_t* to)
    {
        constexpr std::size_t kCount = static_cast<std::size_t>(N);
        constexpr std::size_t kSize = static_cast<std::size_t>(kBytes);
        if constexpr (sizeof(void*) == 8) {
            for (std::size_t k = 0; k < kCount / 2; ++k) {
                std::int64_t pair;
                std::memcpy(&pair, at + 2 * k, 8);
                const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(pair)));
                const std::int64_t high = pair >> 32;
                std::memcpy(to + 2 * k * kSize, source + low, kSize);
                std::memcpy(to + (2 * k + 1) * kSize, source + high, kSize);
            }
        } else {
            for (std::size_t k = 0; k < kCount; ++k) std::memcpy(to + k * kSize, source + at[k], kSize);
        }
    }

    // N fetches a round: positions clamped and turned into byte offsets in 32-bit lanes, 4-byte
    // pixels gathered (where the set gathers in hardware and this processor's gathers are the
    // faster way, else copied one by one). Where the hardware gathers, 1- and 2-byte pixels are
    // gathered too, each as a 32-bit word inside its own row: the word that starts with the pixel,
    // or for the pixels in a row's last 3 bytes the word that ends the row. So no read leaves the
    // pixels of the rows the host gave, however far apart they lie; rows of fewer than 4 bytes,
    // sets without a hardware gather and processors whose gathers are slower copy the pixels from
    // the offsets one by one. Sources too large for 32-bit offsets are fetched one by one.
    template <int kBytes>
    static void Fetch(const FetchRow& row)
    {
        // Rows whose terms are to be taken (sums, values, shifts: FetchRow) and rows of terms as
        // they are, each by a loop of its own.
        const bool taken = row.takeSums || row.flip != 0 || ((row.right[0] | row.right[1] | row.left[0] | row.left[1]) & 31u) != 0;
        if (taken) {
            FetchWith<kBytes, true>(row);
        } else {
            FetchWith<kBytes, false>(row);
        }
    }

    template <int kBytes, bool kTaken>
    static void FetchWith(const FetchRow& row)
    {
        // The row's fields in locals: the pixel stores could otherwise alias them.
        const std::int32_t* const dx = row.dx;
        const std::int32_t* const dy = row.dy;
        const std::uint8_t* const source = row.source;
        std::uint8_t* const target = row.target;
        const std::int32_t count = row.count;
        std::int32_t i = 0;
        if (FetchOffsetsFit32(row, kBytes)) {
            const V offsetX = L::Set1(static_cast<std::uint32_t>(row.offsetX));
            const V offsetY = L::Set1(static_cast<std::uint32_t>(row.offsetY));
            const V lastX = L::Set1(static_cast<std::uint32_t>(row.lastX));
            const V lastY = L::Set1(static_cast<std::uint32_t>(row.lastY));
            const V rowY = L::Set1(static_cast<std::uint32_t>(row.y));
            const V rowBytes = L::Set1(static_cast<std::uint32_t>(row.sourceRowBytes));
            const V zero = L::Zero();
            const V firstColumn = L::Add(L::Set1(static_cast<std::uint32_t>(row.x)), L::Iota());
            // Taking terms: the flip and the counts, and whether the rows are sums to leave at zero.
            const V flip = L::Set1(row.flip);
            const std::uint32_t rightX = row.right[0] & 31u, leftX = row.left[0] & 31u;
            const std::uint32_t rightY = row.right[1] & 31u, leftY = row.left[1] & 31u;
            const bool takeSums = row.takeSums;
            // The clamped position of lanes at..at + N - 1 as the byte offset of its row and the
            // byte offset of its column within the row.
            auto rowAndColumn = [&](std::int32_t at, V& rowOffset, V& columnOffset) {
                const V column = L::Add(firstColumn, L::Set1(static_cast<std::uint32_t>(at)));
                V sx = column;
                if (dx != nullptr) {
                    V term = L::Load(dx + at);
                    if constexpr (kTaken) {
                        if (takeSums) L::Store(const_cast<std::int32_t*>(dx) + at, zero);
                        term = L::ShiftLeftBy(L::ShiftRightArithBy(L::Add(term, flip), rightX), leftX);
                    }
                    sx = L::Add(L::Add(term, offsetX), column);
                }
                V sy = rowY;
                if (dy != nullptr) {
                    V term = L::Load(dy + at);
                    if constexpr (kTaken) {
                        if (takeSums) L::Store(const_cast<std::int32_t*>(dy) + at, zero);
                        term = L::ShiftLeftBy(L::ShiftRightArithBy(L::Add(term, flip), rightY), leftY);
                    }
                    sy = L::Add(L::Add(term, offsetY), rowY);
                }
                sx = L::MaxSigned(L::MinSigned(sx, lastX), zero);
                sy = L::MaxSigned(L::MinSigned(sy, lastY), zero);
                rowOffset = L::MulLo(sy, rowBytes);
                columnOffset = kBytes == 4 ? L::template ShiftLeft<2>(sx) : (kBytes == 2 ? L::template ShiftLeft<1>(sx) : sx);
            };
            auto offsetOf = [&](std::int32_t at) {
                V rowOffset, columnOffset;
                rowAndColumn(at, rowOffset, columnOffset);
                return L::Add(rowOffset, columnOffset);
            };
            if constexpr (kBytes == 4) {
                if (!L::kGathers || HardwareGathers()) {
                    for (; i + N <= count; i += N) L::Store(target + 4 * static_cast<std::ptrdiff_t>(i), L::Gather(source, offsetOf(i)));
                }
            } else if constexpr (L::kGathers) {
                // A row's bytes; the last pixel's offset fits 31 bits, so rowLength - 4 does.
                const std::int64_t rowLength = (static_cast<std::int64_t>(row.lastX) + 1) * kBytes;
                if (HardwareGathers() && rowLength >= 4) {
                    // The column byte from which on the word is the row's last one.
                    const V lastWord = L::Set1(static_cast<std::uint32_t>(rowLength - 4));
                    const V mask = L::Set1(kBytes == 1 ? 0xFFu : 0xFFFFu);
                    auto fetched = [&](std::int32_t at) {
                        V rowOffset, columnOffset;
                        rowAndColumn(at, rowOffset, columnOffset);
                        // How many bytes the word starts before the pixel: 0 to 4 - kBytes.
                        const V back = L::MaxSigned(L::Sub(columnOffset, lastWord), zero);
                        const V word = L::Gather(source, L::Add(rowOffset, L::Sub(columnOffset, back)));
                        return L::And(L::ShiftRightLanes(word, L::template ShiftLeft<3>(back)), mask);
                    };
                    if constexpr (kBytes == 1) {
                        for (; i + 4 * N <= count; i += 4 * N) {
                            L::StoreClampedBytes(target + i, fetched(i), fetched(i + N), fetched(i + 2 * N), fetched(i + 3 * N));
                        }
                    } else {
                        for (; i + 2 * N <= count; i += 2 * N) {
                            L::StoreWords(target + 2 * static_cast<std::ptrdiff_t>(i), fetched(i), fetched(i + N));
                        }
                    }
                }
            }
            if (i + N <= count) {
                BlockOffsets offsets;
                StoreOffsets(offsets, 0, offsetOf(i));
                for (int current = 0; i + N <= count; i += N, current ^= 1) {
                    if (i + 2 * N <= count) StoreOffsets(offsets, current ^ 1, offsetOf(i + N));
                    CopyEach<kBytes>(source, offsets.at[current], target + static_cast<std::ptrdiff_t>(i) * kBytes);
                }
            }
        }
        for (; i < count; ++i) FetchOne(row, i, kBytes);
    }

    // 16-bit colour-table pixels: the sums and the clamp in 32-bit lanes, the entries gathered as
    // the 32-bit words that end with them (the one of entry 0 starts with it), so that no read
    // leaves the table, and stored two vectors at a time, where the set gathers in hardware and
    // this processor's gathers are the faster way; else each entry is copied from its index
    // (faster than a gather made of single loads: 1.27 times on SSE2 here). Tables of fewer than two entries go
    // pixel by pixel.
    static void Table16(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset,
                        const std::uint8_t* table, std::uint32_t entries, std::int32_t count, std::uint8_t* target)
    {
        std::int32_t i = 0;
        // Indexes up to entries - 1 fit the 32-bit lanes as non-negative values, and their byte
        // offsets too.
        if (entries >= 2 && entries <= 0x40000000u) {
            const V offsetLanes = L::Set1(static_cast<std::uint32_t>(offset));
            const V last = L::Set1(entries - 1);
            const V zero = L::Zero();
            i = LookUpWords(
                [&](std::int32_t at) {
                    const V values = L::LoadWords(source + 2 * static_cast<std::ptrdiff_t>(at));
                    return L::MaxSigned(L::MinSigned(L::Add(L::Add(values, L::Load(terms + at)), offsetLanes), last), zero);
                },
                table, entries, count, target);
        }
        for (; i < count; ++i) Table16One(terms, source, offset, table, entries, i, target);
    }

    // The 16-bit entries at a row of indexes already clamped into a table of 2..2^30 entries.
    static void Table16OfIndexes(const std::uint32_t* indexes, const std::uint8_t* table, std::uint32_t entries,
                                 std::int32_t count, std::uint8_t* target)
    {
        std::int32_t i = LookUpWords([&](std::int32_t at) { return L::Load(indexes + at); }, table, entries, count, target);
        for (; i < count; ++i) std::memcpy(target + 2 * static_cast<std::ptrdiff_t>(i), table + 2 * static_cast<std::size_t>(indexes[i]), 2);
    }

    // The entries of the columns from 0 whose indexes (clamped into a table of 2..2^30 entries)
    // indexOf(at) gives N at a time, stored as 16-bit values; returns the first column left.
    template <class IndexOf>
    static std::int32_t LookUpWords(IndexOf&& indexOf, const std::uint8_t* table, std::uint32_t entries,
                                    std::int32_t count, std::uint8_t* target)
    {
        std::int32_t i = 0;
        const V zero = L::Zero();
        const V low = L::Set1(0xFFFFu);
        auto entriesOf = [&](std::int32_t at) {
            const V index = indexOf(at);
            const auto first = L::Equal(index, zero);
            // Entry k > 0 is the upper half of the word at 2k - 2, entry 0 the lower of the word at 0.
            const V words = L::Gather(table, L::Sub(L::template ShiftLeft<1>(index), L::Select(first, zero, L::Set1(2))));
            return L::Select(first, L::And(words, low), L::template ShiftRight<16>(words));
        };
        if constexpr (HoldsWordTables<L>::value) {
            typename L::WordTable words;
            if (L::LoadWordTable(words, table, entries)) {
                for (; i + 2 * N <= count; i += 2 * N) {
                    L::StoreLookedUpWords(target + 2 * static_cast<std::ptrdiff_t>(i), words, indexOf(i), indexOf(i + N));
                }
            }
        }
        if (!HardwareGathers()) {
            // Each entry copied from its index, stored to memory a vector at a time.
            for (; i + N <= count; i += N) {
                alignas(64) std::uint32_t at[static_cast<std::size_t>(N)];
                L::Store(at, indexOf(i));
                std::uint8_t* to = target + 2 * static_cast<std::ptrdiff_t>(i);
                for (int k = 0; k < N; ++k) std::memcpy(to + 2 * k, table + 2 * static_cast<std::size_t>(at[k]), 2);
            }
        }
        for (; i + 2 * N <= count; i += 2 * N) {
            L::StoreWords(target + 2 * static_cast<std::ptrdiff_t>(i), entriesOf(i), entriesOf(i + N));
        }
        return i;
    }

    static constexpr Table16RowKernel Table16Row = Table16;
    static constexpr FetchRowKernel Fetch8 = Fetch<1>;
    static constexpr FetchRowKernel Fetch16 = Fetch<2>;
    static constexpr FetchRowKernel Fetch32 = Fetch<4>;
};

} // namespace
} // namespace zorvane::kernels
