// Row evaluators: how a renderer turns one noise channel along a row into terms. Each fills the
// channel's caller-owned row over the span through the kernel table, then gives the terms of
// the whole span with TakeRow. Both families use them: the colour renderers add the term to the source index, the warp
// renderers add it to a fetch position. A row walk calls its evaluator's Finish once on its way
// out, whether or not it evaluated a row: that is where the packed evaluators return the packed
// state to the floating-point unit.
#pragma once

#include <cstdint>

#include "kernels/row_kernels.h"
#include "noise/bits.h"
#include "noise/lattice.h"
#include "noise/scanline.h"
#include "render/scratch_rows.h"

namespace zorvane::render {

// Where a channel samples the lattice: a fixed column offset, the drift per frame along x and y,
// the three scale shifts and the lattice's period (none by default) with the cell masks of the
// shifts, formed once for the frame (PeriodicChannel).
struct Channel {
    std::int32_t columnOffset;
    std::int32_t driftX;
    std::int32_t driftY;
    std::uint32_t shiftX;
    std::uint32_t shiftY;
    std::uint32_t shiftZ;
    noise::LatticePeriod period {};
    noise::CellMasks masks {};
};

// The channel with the lattice's period and its cell masks.
inline Channel PeriodicChannel(Channel channel, const noise::LatticePeriod& period)
{
    channel.period = period;
    channel.masks = noise::MasksOf(period, channel.shiftX, channel.shiftY, channel.shiftZ);
    return channel;
}

// A row lattice with the channel's cell masks.
inline noise::RowLattice Masked(noise::RowLattice row, const Channel& channel)
{
    row.masks = channel.masks;
    return row;
}

// The integer coordinates of a channel at pixel column `column` of row y in frame f16.
struct ChannelPoint {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
};

inline ChannelPoint ChannelAt(const Channel& channel, std::int32_t column, std::int32_t y, std::int32_t f16)
{
    using noise::WrapAdd;
    using noise::WrapMul;
    return {WrapAdd(WrapAdd(column, channel.columnOffset), WrapMul(channel.driftX, f16)),
            WrapAdd(y, WrapMul(channel.driftY, f16)), f16};
}

// The single-octave term of a noise value with amplitude shift s: (N >>> s) - 2^(31-s).
inline std::int32_t SingleTerm(std::uint32_t value, std::uint32_t s)
{
    return static_cast<std::int32_t>(noise::Lsr(value, s) - noise::Shl(1u, 31u - s));
}

// The single-octave terms of a row of values, in place: entry x of the row returned is
// SingleTerm(values[x], s) for the columns of the span.
inline const std::int32_t* SingleTermsRow(std::uint32_t* values, noise::ColumnRange span, std::uint32_t s)
{
    std::int32_t* terms = reinterpret_cast<std::int32_t*>(values);
    kernels::Kernels().singleTerms(values + span.left, span.right - span.left, s, terms + span.left);
    return terms;
}

// The terms of an evaluator's row as a kernel can take them itself, without TakeRow (the warp
// fetch, kernels::FetchRow): term x is ((row[x] + flip) >> right) << left (wrapping sum,
// arithmetic right shift, counts 0..31); `sums`: the row is the evaluator's sums, which the
// kernel must leave at zero over the span.
struct HeldTerms {
    const std::int32_t* row;
    std::uint32_t flip;
    std::uint32_t right;
    std::uint32_t left;
    bool sums;
};

// SingleTerm of values as HeldTerms: (N >>> s) - 2^(31 - s) is (N + 2^31) >> s taken as signed.
inline HeldTerms HeldSingleTerms(const std::uint32_t* values, std::uint32_t s)
{
    return {reinterpret_cast<const std::int32_t*>(values), 0x80000000u, s & 31u, 0, false};
}

// One scanline pass (lattice x shifted logically, z arithmetically), single-octave terms.
class SinglePassTerms {
public:
    SinglePassTerms(RowsView rows, std::int32_t amplitudeShift, std::int32_t)
        : kernel_(kernels::Kernels().scanlinePass), values_(rows.values), memory_(*rows.memory),
          shift_(static_cast<std::uint32_t>(amplitudeShift))
    {
        memory_.Forget();
    }

    void Evaluate(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                  noise::ColumnRange span)
    {
        kernel_(table, RowAt(channel, y, f16, span), span.right - span.left, values_ + span.left, memory_);
    }

    // The terms of the span: entry x of the row returned is SingleTerm of column x's value.
    const std::int32_t* TakeRow(noise::ColumnRange span) { return SingleTermsRow(values_, span, shift_); }

    // Evaluate, TakeRow and the 8-bit index pixels of the span in one (`source` and `target` are
    // the row's column 0): with the table's fused kernel where it has one, else the three steps.
    // Either way the row of values is left undefined.
    void EvaluateIndex8(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                        noise::ColumnRange span, const std::uint8_t* source, std::int32_t offset, std::uint8_t* target)
    {
        const kernels::RowKernels& kernels = kernels::Kernels();
        if (kernels.scanlineIndex8 == nullptr) {
            Evaluate(table, channel, y, f16, span);
            kernels.index8Row(TakeRow(span) + span.left, source + span.left, offset, span.right - span.left,
                              target + span.left);
            return;
        }
        kernels.scanlineIndex8(table, RowAt(channel, y, f16, span), span.right - span.left,
                               {source + span.left, offset, shift_, target + span.left}, memory_);
    }

    static void Finish() {}

private:
    // The row's lattice: x shifted logically, z arithmetically.
    static noise::RowLattice RowAt(const Channel& channel, std::int32_t y, std::int32_t f16, noise::ColumnRange span)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        return Masked(noise::MakeRowLattice(p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ,
                                            noise::ShiftKind::Logical, noise::ShiftKind::Arithmetic),
                      channel);
    }

    kernels::ScanlinePassKernel kernel_;
    std::uint32_t* values_;
    kernels::RowMemory& memory_;
    std::uint32_t shift_;
};

// A packed renderer's final shift of a row sum. A negative count (an amplitude shift below the
// renderer's compensation, at amplitudes of 31 and 32 bits) shifts left by its size, wrapping on
// 32 bits, so that the term keeps the size of the scalar renderer's term.
inline std::int32_t FinalShift(std::int32_t sum, std::int32_t count)
{
    if (count >= 0) return noise::Asr(sum, static_cast<std::uint32_t>(count));
    return static_cast<std::int32_t>(noise::Shl(static_cast<std::uint32_t>(sum), static_cast<std::uint32_t>(-count)));
}

// What the evaluators that sum into the channel's sums row share: TakeRow gives each column's
// sum shifted right by the final count (FinalShift: a negative count shifts left) and leaves the
// sum at zero for the next row.
class SummedTerms {
public:
    // The terms of the span (into the values row).
    const std::int32_t* TakeRow(noise::ColumnRange span)
    {
        std::int32_t* terms = reinterpret_cast<std::int32_t*>(values_);
        if (finalShift_ >= 0) {
            kernels::Kernels().takeSums(sums_ + span.left, span.right - span.left,
                                        static_cast<std::uint32_t>(finalShift_), terms + span.left);
        } else {
            for (std::int32_t x = span.left; x < span.right; ++x) {
                terms[x] = FinalShift(sums_[x], finalShift_);
                sums_[x] = 0;
            }
        }
        return terms;
    }

    // The terms of every column without taking them: FinalShift of the sums, which the taker
    // leaves at zero.
    HeldTerms Held() const
    {
        const std::uint32_t lift = static_cast<std::uint32_t>(-static_cast<std::int64_t>(finalShift_)) & 31u;
        return {sums_, 0, finalShift_ >= 0 ? static_cast<std::uint32_t>(finalShift_) & 31u : 0u, finalShift_ < 0 ? lift : 0u,
                true};
    }

    static void Finish() {}

protected:
    SummedTerms(RowsView rows, std::int32_t finalShift)
        : sums_(rows.sums), values_(rows.values), memory_(*rows.memory), finalShift_(finalShift)
    {
        memory_.Forget();
    }

    std::int32_t* sums_;
    std::uint32_t* values_;
    kernels::RowMemory& memory_;
    std::int32_t finalShift_;
};

// The scanline octave accumulation (lattice x shifted arithmetically, z logically): the sum
// shifted right by the amplitude shift.
class AccumulatedTerms : public SummedTerms {
public:
    AccumulatedTerms(RowsView rows, std::int32_t amplitudeShift, std::int32_t octaves)
        : SummedTerms(rows, amplitudeShift), kernel_(kernels::Kernels().scanlineAccumulate), octaves_(octaves)
    {
    }

    void Evaluate(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                  noise::ColumnRange span)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        const noise::RowLattice row =
            Masked(noise::MakeRowLattice(p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ,
                                         noise::ShiftKind::Arithmetic, noise::ShiftKind::Logical),
                   channel);
        kernel_(table, row, span.right - span.left, octaves_, sums_ + span.left, memory_);
    }

    // Evaluate, TakeRow and the 8-bit index pixels of the span in one (`source` and `target` are
    // the row's column 0): with the table's fused kernel where it has one, else the three steps.
    // Either way the sums are back at zero and the row of values is left undefined.
    void EvaluateIndex8(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                        noise::ColumnRange span, const std::uint8_t* source, std::int32_t offset, std::uint8_t* target)
    {
        const kernels::RowKernels& kernels = kernels::Kernels();
        if (kernels.accumulateIndex8 == nullptr) {
            Evaluate(table, channel, y, f16, span);
            kernels.index8Row(TakeRow(span) + span.left, source + span.left, offset, span.right - span.left,
                              target + span.left);
            return;
        }
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        const noise::RowLattice row =
            Masked(noise::MakeRowLattice(p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ,
                                         noise::ShiftKind::Arithmetic, noise::ShiftKind::Logical),
                   channel);
        kernels.accumulateIndex8(table, row, span.right - span.left, octaves_, sums_ + span.left,
                                 {source + span.left, offset, finalShift_, target + span.left}, memory_);
    }

private:
    kernels::ScanlineAccumulateKernel kernel_;
    std::int32_t octaves_;
};

// Point noise per column (every coordinate shifted arithmetically), single-octave terms.
class PointTerms {
public:
    PointTerms(RowsView rows, std::int32_t amplitudeShift, std::int32_t)
        : kernel_(kernels::Kernels().pointRow), values_(rows.values), memory_(*rows.memory),
          shift_(static_cast<std::uint32_t>(amplitudeShift))
    {
        memory_.Forget();
    }

    void Evaluate(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                  noise::ColumnRange span)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        kernel_(table, {p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, channel.period}, span.right - span.left,
                values_ + span.left, memory_);
    }

    // The terms of the span: entry x of the row returned is SingleTerm of column x's value.
    const std::int32_t* TakeRow(noise::ColumnRange span) { return SingleTermsRow(values_, span, shift_); }

    // The same terms without taking them (the values are left as they are).
    HeldTerms Held() const { return HeldSingleTerms(values_, shift_); }

    // Evaluate, TakeRow and the 16-bit colour-table pixels of the span in one, by `fused` (the
    // kernel table's pointTable16, not null): `source` and `target` are the row's first 16-bit
    // values, column x at 2 * x bytes from them; the row of values is the kernel's room.
    void EvaluateTable16(kernels::PointTable16Kernel fused, const noise::ValueTable& table, const Channel& channel,
                         std::int32_t y, std::int32_t f16, noise::ColumnRange span, const std::uint8_t* source,
                         std::int32_t offset, const std::uint8_t* colors, std::uint32_t entries, std::uint8_t* target)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(span.left);
        fused(table, {p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, channel.period}, span.right - span.left,
              {source + at, offset, shift_, colors, entries, target + at, values_ + span.left}, memory_);
    }

    static void Finish() {}

private:
    kernels::PointRowKernel kernel_;
    std::uint32_t* values_;
    kernels::RowMemory& memory_;
    std::uint32_t shift_;
};

// The point-form octave sum per column (OctaveSum: term k at shifts s + n + 1 - k, weight 1/k),
// shifted right by the amplitude shift.
class PointOctaveTerms : public SummedTerms {
public:
    PointOctaveTerms(RowsView rows, std::int32_t amplitudeShift, std::int32_t octaves)
        : SummedTerms(rows, amplitudeShift), kernel_(kernels::Kernels().pointOctaves), octaves_(octaves)
    {
    }

    void Evaluate(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                  noise::ColumnRange span)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        kernel_(table, {p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, channel.period}, span.right - span.left, octaves_,
                sums_ + span.left, memory_);
    }

private:
    kernels::PointOctavesKernel kernel_;
    std::int32_t octaves_;
};

// The term of one point with the per-point arithmetic of PointTerms (single octave) or
// PointOctaveTerms (several), for a caller that evaluates a single texel.
inline std::int32_t PointTermAt(const noise::ValueTable& table, const Channel& channel, std::int32_t x, std::int32_t y,
                                std::int32_t f16, std::int32_t amplitudeShift, bool octaveSum, std::int32_t octaves)
{
    const ChannelPoint p = ChannelAt(channel, x, y, f16);
    const std::uint32_t shift = static_cast<std::uint32_t>(amplitudeShift);
    if (!octaveSum) {
        return SingleTerm(
            noise::PointNoise(table, p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, channel.period),
            shift);
    }
    return noise::Asr(
        noise::OctaveSum(table, p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, octaves, channel.period),
        shift);
}

// Which packed evaluation a renderer uses: the incremental walk, which reuses column values,
// or the direct one, which fetches both column values of every column.
enum class PackedForm { Incremental, Direct };

// The packed evaluation (x and z shifted logically, y as `yMode` says) into the channel's sums,
// pass n shifted by n + kPassShiftExtra; the terms are the sums shifted by the amplitude shift
// less kFinalCompensation.
template <PackedForm kForm, std::uint32_t kPassShiftExtra, noise::YMode kYMode, std::int32_t kFinalCompensation>
class PackedTerms : public SummedTerms {
public:
    PackedTerms(RowsView rows, std::int32_t amplitudeShift, std::int32_t octaves)
        : SummedTerms(rows, amplitudeShift - kFinalCompensation),
          kernel_(kForm == PackedForm::Incremental ? kernels::Kernels().packedIncremental
                                                   : kernels::Kernels().packedDirect),
          termsKernel_(kForm == PackedForm::Incremental ? kernels::Kernels().packedIncrementalTerms
                                                        : kernels::Kernels().packedDirectTerms),
          index8Kernel_(kForm == PackedForm::Incremental ? kernels::Kernels().packedIncrementalIndex8 : nullptr),
          passes_ {octaves, kPassShiftExtra, kYMode}
    {
    }

    // With the table's fused kernel the row's terms are formed here at once (the sums stay at
    // zero) and TakeRow only hands them over; else the sums are added and TakeRow shifts them.
    void Evaluate(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                  noise::ColumnRange span)
    {
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        const noise::RowLattice row =
            Masked(noise::MakePackedRowLattice(p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, kYMode),
                   channel);
        if (termsKernel_ != nullptr) {
            std::int32_t* terms = reinterpret_cast<std::int32_t*>(values_);
            termsKernel_(table, row, passes_, span.right - span.left, sums_ + span.left,
                         {finalShift_, terms + span.left}, memory_);
            return;
        }
        kernel_(table, row, passes_, span.right - span.left, sums_ + span.left, memory_);
    }

    // The terms of the span (into the values row), as SummedTerms::TakeRow gives them.
    const std::int32_t* TakeRow(noise::ColumnRange span)
    {
        if (termsKernel_ == nullptr) return SummedTerms::TakeRow(span);
        return reinterpret_cast<std::int32_t*>(values_);
    }

    // The same terms without taking them: the row of terms itself where the fused kernel formed
    // it, else the sums as SummedTerms holds them.
    HeldTerms Held() const
    {
        if (termsKernel_ == nullptr) return SummedTerms::Held();
        return {reinterpret_cast<const std::int32_t*>(values_), 0, 0, 0, false};
    }

    // Evaluate, TakeRow and the 8-bit index pixels of the span in one, as
    // AccumulatedTerms::EvaluateIndex8 does (the fused kernel serves the incremental form).
    // The kernel is taken from the table once, with the evaluator, and the steps without it are
    // a call of their own, so that what runs per row is small enough to stay in the row walk.
    void EvaluateIndex8(const noise::ValueTable& table, const Channel& channel, std::int32_t y, std::int32_t f16,
                        noise::ColumnRange span, const std::uint8_t* source, std::int32_t offset, std::uint8_t* target)
    {
        if (index8Kernel_ == nullptr) return EvaluateIndex8InSteps(table, channel, y, f16, span, source, offset, target);
        const ChannelPoint p = ChannelAt(channel, span.left, y, f16);
        const noise::RowLattice row =
            Masked(noise::MakePackedRowLattice(p.x, p.y, p.z, channel.shiftX, channel.shiftY, channel.shiftZ, kYMode),
                   channel);
        index8Kernel_(table, row, passes_, span.right - span.left, sums_ + span.left,
                      {source + span.left, offset, finalShift_, target + span.left}, memory_);
    }

    // The packed kernels of all rows and channels share the packed state; it is cleared once,
    // here, after the last row (and also when there was none).
    static void Finish() { kernels::Kernels().clearPackedState(); }

private:
    __attribute__((noinline)) void EvaluateIndex8InSteps(const noise::ValueTable& table, const Channel& channel,
                                                         std::int32_t y, std::int32_t f16, noise::ColumnRange span,
                                                         const std::uint8_t* source, std::int32_t offset,
                                                         std::uint8_t* target)
    {
        Evaluate(table, channel, y, f16, span);
        kernels::Kernels().index8Row(TakeRow(span) + span.left, source + span.left, offset, span.right - span.left,
                                     target + span.left);
    }

    kernels::PackedRowKernel kernel_;
    kernels::PackedTermsKernel termsKernel_;
    // The fused kernel into 8-bit index pixels, which serves the incremental form; null for the
    // direct form or where the table has none.
    kernels::PackedIndex8Kernel index8Kernel_;
    noise::PackedPasses passes_;
};

} // namespace zorvane::render
