// 8-bit warp: every pixel of the clip is copied from the source at a position displaced by the
// x-displacement and the y-displacement noise.
#include "noise/scanline.h"
#include "warp/noise_warp.h"

namespace zorvane::warp {

using noise::ShiftKind;
using noise::WrapAdd;
using noise::WrapMul;

namespace {

bool AxisActive(const WarpState& state, Axis axis) { return state.amplitudeShift[axis] != 32; }

// The single-octave displacement of one axis from its point noise: centred, then offset.
std::int32_t SingleDisplacement(const WarpState& state, Axis axis, std::uint32_t value)
{
    const std::uint32_t a = static_cast<std::uint32_t>(state.amplitudeShift[axis]);
    return WrapAdd(static_cast<std::int32_t>(noise::Lsr(value, a) - noise::Shl(1u, 31u - a)), state.offset[axis]);
}

} // namespace

void Warp8Single(WarpState& state, const Surfaces& surfaces)
{
    const std::int32_t f = surfaces.frame;
    const std::uint32_t* s = state.scaleShift;
    const std::int32_t* d = state.drift;
    for (std::int32_t y = state.clipRect.top; y < state.clipRect.bottom; ++y) {
        for (std::int32_t x = state.clipRect.left; x < state.clipRect.right; ++x) {
            std::int32_t sx = x;
            std::int32_t sy = y;
            if (AxisActive(state, kAxisX)) {
                const std::uint32_t n = noise::PointNoise(state.valueTable, WrapAdd(x, WrapMul(d[0], f)),
                                                          WrapAdd(y, WrapMul(d[1], f)), f, s[0], s[1], s[2]);
                sx = WrapAdd(SingleDisplacement(state, kAxisX, n), x);
            }
            if (AxisActive(state, kAxisY)) {
                const std::uint32_t m =
                    noise::PointNoise(state.valueTable, WrapAdd(WrapAdd(x, kYChannelColumnOffset), WrapMul(d[2], f)),
                                      WrapAdd(y, WrapMul(d[3], f)), f, s[3], s[4], s[5]);
                sy = WrapAdd(SingleDisplacement(state, kAxisY, m), y);
            }
            Fetch<std::uint8_t>(state, surfaces, x, y, sx, sy);
        }
    }
}

namespace {

// Accumulates one channel's octave passes for row y into its accumulator.
void AccumulateChannel(WarpState& state, Axis axis, std::int32_t y, std::int32_t f16)
{
    const std::uint32_t* s = state.scaleShift + 3 * axis;
    const std::int32_t* d = state.drift + 2 * axis;
    const std::int32_t columnOffset = axis == kAxisY ? kYChannelColumnOffset : 0;
    const noise::RowLattice row = noise::MakeRowLattice(
        WrapAdd(WrapAdd(state.clipRect.left, columnOffset), WrapMul(d[0], f16)), WrapAdd(y, WrapMul(d[1], f16)), f16,
        s[0], s[1], s[2], ShiftKind::Arithmetic, ShiftKind::Logical);
    noise::ScanlineAccumulate(state.valueTable, row, {state.clipRect.left, state.clipRect.right}, state.octaves,
                              state.accumulator[axis].get());
}

// The multi-octave displacement of column x: the sum shifted by the amplitude, then offset;
// the accumulator entry goes back to zero.
std::int32_t TakeDisplacement(WarpState& state, Axis axis, std::int32_t x)
{
    std::int32_t& sum = state.accumulator[axis][x];
    const std::int32_t displacement = WrapAdd(noise::Asr(sum, static_cast<std::uint32_t>(state.amplitudeShift[axis])),
                                              state.offset[axis]);
    sum = 0;
    return displacement;
}

} // namespace

void Warp8Octaves(WarpState& state, const Surfaces& surfaces)
{
    if (state.clipRect.left >= state.clipRect.right) return;
    const std::int32_t f16 = render::Frame16(surfaces.frame);
    const bool activeX = AxisActive(state, kAxisX);
    const bool activeY = AxisActive(state, kAxisY);
    for (std::int32_t y = state.clipRect.top; y < state.clipRect.bottom; ++y) {
        if (activeX) AccumulateChannel(state, kAxisX, y, f16);
        if (activeY) AccumulateChannel(state, kAxisY, y, f16);
        for (std::int32_t x = state.clipRect.left; x < state.clipRect.right; ++x) {
            const std::int32_t sx = activeX ? WrapAdd(TakeDisplacement(state, kAxisX, x), x) : x;
            const std::int32_t sy = activeY ? WrapAdd(TakeDisplacement(state, kAxisY, x), y) : y;
            Fetch<std::uint8_t>(state, surfaces, x, y, sx, sy);
        }
    }
}

} // namespace zorvane::warp
