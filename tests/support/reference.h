// The per-point reference of the renderers: the noise term of one channel at one pixel, computed
// directly from PointNoise, which every row walk must reproduce. Valid while every coordinate
// stays in 0..32767 and the finest shift plus the octave count stays at 16 or below, where the
// row walk and the point form agree.
#pragma once

#include <cstdint>

#include "noise/lattice.h"
#include "noise/packed_scanline.h"

namespace zorvane::test {

// One noise channel as the host set it: the colour object's one channel, or one warp axis.
struct ChannelParams {
    std::int32_t type = 2;      // 1 or 2: one octave; 17 or 18: accumulated octaves
    std::int32_t amplitude = 8; // bits, 1..32
    std::int32_t octaves = 1;
    std::int32_t columnOffset = 0; // the warp's y channel samples 123 columns to the right
    std::int32_t driftX = 0, driftY = 0;
    std::int32_t sx = 3, sy = 3, sz = 2;
};

// The term of pixel (x, y) in `frame`: for one octave (N >> s) - 2^(31-s) with s = 32 -
// amplitude; for several, the sum of the centred terms of the passes (the finest first, shifted
// right by its pass number) shifted right by s.
std::int32_t ReferenceTerm(const noise::ValueTable& table, const ChannelParams& channel, std::int32_t x, std::int32_t y,
                           std::int32_t frame);

// How a renderer evaluates a channel along a row, as far as the result depends on it: which
// kind of right shift makes each lattice coordinate, and whether a row is walked from its first
// column (lattice x advancing by one step per column, the start and step halved between
// octave passes) or every pixel is evaluated on its own.
enum class RowModel {
    SinglePass,  // one pass of the row walk: x logical, y and frame arithmetic
    Accumulated, // octave passes of the row walk: x and y arithmetic, frame logical; halving
                 // logical for x, step and frame, arithmetic for y
    PerPoint,    // point noise at every pixel, every coordinate arithmetic
};

// The term of pixel (x, y) in `frame` for a row whose walk starts at column `left`, from a model
// of the renderer's shifts and halving that holds for every coordinate, frame, scale and octave
// count: the row walk's lattice x of column x at pass k is (x0 >> k) + (x - left) * (step >> k),
// which is not the halved lattice x of the column itself.
std::int32_t ModelTerm(const noise::ValueTable& table, const ChannelParams& channel, RowModel model, std::int32_t x,
                       std::int32_t y, std::int32_t frame, std::int32_t left);

// The term of pixel (x, y) in `frame` with the per-point arithmetic of the 16-bit renderers and
// texel sampling, valid for every coordinate: for one octave as ReferenceTerm; for several, the
// point-form octave sum, term k (k = 1..n) the centred PointNoise at shifts s + n + 1 - k divided
// by k, truncating, the sum shifted right by s.
std::int32_t PointFormTerm(const noise::ValueTable& table, const ChannelParams& channel, std::int32_t x, std::int32_t y,
                           std::int32_t frame);
// One row of the packed evaluation as a renderer sets it up.
struct PackedRowParams {
    std::int32_t x0 = 0, y0 = 0, f16 = 0; // the row's first column, drift included; the frame mod 65536
    std::uint32_t sx = 3, sy = 3, sz = 2;
    std::int32_t octaves = 1;
    std::uint32_t passShiftExtra = 1;
    noise::YMode yMode = noise::YMode::Unsigned;
    bool direct = false; // pass shift in a general register (count modulo 32), not a lane shift
};

// The packed row sum of column j of the row, every pass evaluated for that one column straight
// from the formulas (15-bit weight pairs, shifts by 15, the centring by 0x1FFFFFFF). Needs a
// 15-bit table, with which no saturating pack changes a value.
std::int32_t PackedReferenceSum(const noise::ValueTable& table, const PackedRowParams& row, std::int32_t j);

// What a packed renderer makes of the channel at pixel (x, y) of `frame` when its clip starts at
// column `left`: the row sum shifted by the amplitude shift less `finalCompensation` (a negative
// count shifting left, wrapping).
struct PackedRecipe {
    std::uint32_t passShiftExtra;
    noise::YMode yMode;
    bool direct;
    std::int32_t finalCompensation;
};
std::int32_t PackedReferenceTerm(const noise::ValueTable& table, const ChannelParams& channel, const PackedRecipe& recipe,
                                 std::int32_t left, std::int32_t x, std::int32_t y, std::int32_t frame);

} // namespace zorvane::test
