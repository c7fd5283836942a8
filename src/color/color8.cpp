// 8-bit colour noise: each pixel of the clip is the source index plus a noise term plus the
// offset, clamped to 0..255.
#include "noise/scanline.h"
#include "color/noise_color.h"

namespace zorvane::color {

using noise::ShiftKind;

namespace {

noise::Span ClipSpan(const ColorState& state) { return {state.clipRect.left, state.clipRect.right}; }

} // namespace

void Color8Single(ColorState& state, const Surfaces& surfaces)
{
    if (state.clipRect.left >= state.clipRect.right) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const std::uint32_t s = static_cast<std::uint32_t>(state.amplitudeShift);
    const std::uint32_t centre = noise::Shl(1u, 31u - s);
    for (std::int32_t y = state.clipRect.top; y < state.clipRect.bottom; ++y) {
        const noise::RowLattice row = noise::MakeRowLattice(
            noise::WrapAdd(state.clipRect.left, noise::WrapMul(state.driftX, f16)),
            noise::WrapAdd(y, noise::WrapMul(state.driftY, f16)), f16, state.scaleX, state.scaleY, state.scaleZ,
            ShiftKind::Logical, ShiftKind::Arithmetic);
        std::uint8_t* target = render::RowAddress(surfaces.target, y, surfaces.targetPitch);
        const std::uint8_t* source = render::RowAddress(surfaces.source, y, surfaces.sourcePitch);
        noise::ScanlinePass(state.valueTable, row, ClipSpan(state), [&](std::int32_t x, std::uint32_t value) {
            const std::int32_t term = static_cast<std::int32_t>(noise::Lsr(value, s) - centre);
            target[x] = ClampIndex(noise::WrapAdd(noise::WrapAdd(source[x], term), state.offset));
        });
    }
}

void Color8Octaves(ColorState& state, const Surfaces& surfaces)
{
    if (state.clipRect.left >= state.clipRect.right) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const std::uint32_t s = static_cast<std::uint32_t>(state.amplitudeShift);
    std::int32_t* sums = state.rowAccumulator.get();
    for (std::int32_t y = state.clipRect.top; y < state.clipRect.bottom; ++y) {
        const noise::RowLattice row = noise::MakeRowLattice(
            noise::WrapAdd(state.clipRect.left, noise::WrapMul(state.driftX, f16)),
            noise::WrapAdd(y, noise::WrapMul(state.driftY, f16)), f16, state.scaleX, state.scaleY, state.scaleZ,
            ShiftKind::Arithmetic, ShiftKind::Logical);
        noise::ScanlineAccumulate(state.valueTable, row, ClipSpan(state), state.octaves, sums);
        std::uint8_t* target = render::RowAddress(surfaces.target, y, surfaces.targetPitch);
        const std::uint8_t* source = render::RowAddress(surfaces.source, y, surfaces.sourcePitch);
        for (std::int32_t x = state.clipRect.left; x < state.clipRect.right; ++x) {
            const std::int32_t term = noise::Asr(sums[x], s);
            sums[x] = 0;
            target[x] = ClampIndex(noise::WrapAdd(noise::WrapAdd(source[x], term), state.offset));
        }
    }
}

} // namespace zorvane::color
