// The one row walk of the colour-noise renderers. For every row of the clip the row evaluator
// fills the channel's row of terms and the pixel writer turns each column's term into a target
// pixel; a renderer is this walk with one evaluator (single pass, accumulated) and one writer
// (the target's pixel size and kind).
#pragma once

#include <type_traits>

#include "color/noise_color.h"
#include "color/pixel_writers.h"
#include "render/row_evaluators.h"
#include "render/surfaces.h"

namespace zorvane::color {

// A writer that reads a copy which may be shorter than what a row needs (the key image) splits
// each row: Put for the columns up to its DirectEnd, PutBounded for the rest. Other writers
// write every column with Put.
template <class Writer, class = void>
struct SplitsRows : std::false_type {};
template <class Writer>
struct SplitsRows<Writer, std::void_t<decltype(&Writer::PutBounded)>> : std::true_type {};

// A writer with a row kernel writes the whole span of terms at once with PutRow.
template <class Writer, class = void>
struct PutsRows : std::false_type {};
template <class Writer>
struct PutsRows<Writer, std::void_t<decltype(&Writer::PutRow)>> : std::true_type {};

// An evaluator that writes a writer's pixels itself (one with EvaluateIndex8, into 8-bit indexes).
template <class Evaluator, class = void>
struct EvaluatesIndex8 : std::false_type {};
template <class Evaluator>
struct EvaluatesIndex8<Evaluator, std::void_t<decltype(&Evaluator::EvaluateIndex8)>> : std::true_type {};
template <class Evaluator, class Writer>
constexpr bool kEvaluatesPixels = EvaluatesIndex8<Evaluator>::value && std::is_same_v<Writer, color::Index8Writer>;

// An evaluator that writes 16-bit colour-table pixels itself where the kernel table has the fused
// kernel for it (EvaluateTable16, given that kernel); without it the walk evaluates and writes.
template <class Evaluator, class = void>
struct EvaluatesTable16 : std::false_type {};
template <class Evaluator>
struct EvaluatesTable16<Evaluator, std::void_t<decltype(&Evaluator::EvaluateTable16)>> : std::true_type {};
template <class Evaluator, class Writer>
constexpr bool kEvaluatesTable16 = EvaluatesTable16<Evaluator>::value && std::is_same_v<Writer, color::Table16Writer>;

namespace detail {

template <class Evaluator, class Writer>
void ColorRows(ColorState& state, const Surfaces& surfaces)
{
    const Rect& clip = state.clipRect;
    if (render::ClipIsEmpty(clip)) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const render::Channel channel = NoiseChannel(state);
    const noise::ColumnRange span = render::ClipColumns(clip);
    Evaluator terms(state.rows.View(), state.amplitudeShift, state.octaves);
    Writer writer(state, surfaces);
    const kernels::PointTable16Kernel table16 =
        kEvaluatesTable16<Evaluator, Writer> ? kernels::Kernels().pointTable16 : nullptr;
    for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
        if constexpr (kEvaluatesPixels<Evaluator, Writer>) {
            writer.StartRow(y);
            terms.EvaluateIndex8(state.valueTable, channel, y, f16, span, writer.Source(), writer.Offset(),
                                 writer.Target());
            continue;
        }
        if constexpr (kEvaluatesTable16<Evaluator, Writer>) {
            if (table16 != nullptr) {
                writer.StartRow(y);
                terms.EvaluateTable16(table16, state.valueTable, channel, y, f16, span, writer.Source(), writer.Offset(),
                                      writer.Table().Bytes(), writer.Table().Entries(), writer.Target());
                continue;
            }
        }
        terms.Evaluate(state.valueTable, channel, y, f16, span);
        writer.StartRow(y);
        const std::int32_t* row = terms.TakeRow(span);
        std::int32_t x = span.left;
        if constexpr (PutsRows<Writer>::value) {
            writer.PutRow(span, row);
        } else if constexpr (SplitsRows<Writer>::value) {
            for (const std::int32_t direct = writer.DirectEnd(span); x < direct; ++x) writer.Put(x, row[x]);
            for (; x < span.right; ++x) writer.PutBounded(x, row[x]);
        } else {
            for (; x < span.right; ++x) writer.Put(x, row[x]);
        }
    }
}

} // namespace detail

// The rows, then the evaluator's Finish on the walk's one way out, whether any row was rendered.
template <class Evaluator, class Writer>
void ColorRowWalk(ColorState& state, const Surfaces& surfaces)
{
    detail::ColorRows<Evaluator, Writer>(state, surfaces);
    Evaluator::Finish();
}

// A 32-bit walk: the writer family with a source (table lookups) or without (greys), chosen
// once per call.
template <class Evaluator, template <bool> class Writer>
void Color32RowWalk(ColorState& state, const Surfaces& surfaces)
{
    if (surfaces.source != nullptr) {
        ColorRowWalk<Evaluator, Writer<true>>(state, surfaces);
    } else {
        ColorRowWalk<Evaluator, Writer<false>>(state, surfaces);
    }
}

} // namespace zorvane::color
