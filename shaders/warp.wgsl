// INoiseWarp on the GPU: one entry point per warp renderer, named after it. Compiled after
// noise.wgsl. Invocation (i, j) renders column clipLeft + i of row clipTop + j: it copies the
// source pixel at its own position moved by the x and y displacements (term plus offset),
// each coordinate clamped into the source. Channel 0 is the x displacement, channel 1 the y
// one; an axis whose `active` is 0 (amplitude 0) stays at the pixel's own coordinate.

const POINT = 0u;          // point noise, single octave
const POINT_OCTAVES = 1u;  // the point-form octave sum
const ACCUMULATED = 2u;    // the scanline octave accumulation
const PACKED8 = 3u;        // packed, incremental, pass shift n + 1, y signed, final shift the amplitude shift
const PACKED32 = 4u;       // packed, incremental, pass shift n, y signed, final shift the amplitude shift less 1

fn displacement(evaluation: u32, axis: u32, x: i32, y: i32) -> i32 {
  let ch = channel(axis);
  var amplitudeShift = params.amplitudeShift0;
  if (axis == 1u) {
    amplitudeShift = params.amplitudeShift1;
  }
  switch (evaluation) {
    case POINT: { return point_term(ch, x, y, amplitudeShift); }
    case POINT_OCTAVES: { return point_octave_term(ch, x, y, amplitudeShift); }
    case ACCUMULATED: { return accumulated_term(ch, x, y, amplitudeShift); }
    case PACKED8: { return final_shift(packed_sum(ch, x, y, false, 1u, true), amplitudeShift); }
    default: { return final_shift(packed_sum(ch, x, y, false, 0u, true), amplitudeShift - 1); }
  }
}

fn warp_pixel(id: vec3<u32>, evaluation: u32, bytes: i32) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  var sx = x;
  var sy = y;
  if (params.active0 != 0u) {
    sx = displacement(evaluation, 0u, x, y) + params.offset0 + x;
  }
  if (params.active1 != 0u) {
    sy = displacement(evaluation, 1u, x, y) + params.offset1 + y;
  }
  sx = clamp(sx, 0, params.sourceLastX);
  sy = clamp(sy, 0, params.sourceLastY);
  let pixel = source_pixel(params.sourceBase + sy * params.sourceRowBytes + sx * bytes, bytes);
  store_pixel(params.targetBase + y * params.targetRowBytes + x * bytes, bytes, pixel);
}

@compute @workgroup_size(8, 8)
fn Warp8Single(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, POINT, 1); }

@compute @workgroup_size(8, 8)
fn Warp8Octaves(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, ACCUMULATED, 1); }

@compute @workgroup_size(8, 8)
fn Warp8Packed(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, PACKED8, 1); }

@compute @workgroup_size(8, 8)
fn Warp16Single(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, POINT, 2); }

@compute @workgroup_size(8, 8)
fn Warp16Octaves(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, POINT_OCTAVES, 2); }

@compute @workgroup_size(8, 8)
fn Warp32Octaves(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, ACCUMULATED, 4); }

@compute @workgroup_size(8, 8)
fn Warp32Packed(@builtin(global_invocation_id) id: vec3<u32>) { warp_pixel(id, PACKED32, 4); }
