// Zorvane lattice noise on the GPU: the bindings, the settings block and the noise evaluations
// that the colour (color.wgsl) and warp (warp.wgsl) entry points share. Compile this file
// followed by one of those two as one module.
//
// Every step is the component's own integer arithmetic: u32 and i32 sums and products wrap, a
// shift count taken from a setting acts modulo 32, >> on an i32 is arithmetic and on a u32
// logical. The row renderers of the component walk each row from the clip's left column,
// adding the lattice step per column; since a step never exceeds one cell, that walk gives
// each column exactly the value evaluated here from the row's start and the column's distance
// from it, so every invocation evaluates its own pixel and none waits for another.

// The settings of one Render call, as the interface object holds them. All fields are 32-bit;
// the host fills them in this order (web/gpu.js reads the order from this declaration).
struct Params {
  clipLeft: i32,          // the clip rectangle: columns clipLeft..clipRight-1,
  clipTop: i32,           // rows clipTop..clipBottom-1
  clipRight: i32,
  clipBottom: i32,
  frame16: i32,           // the frame number modulo 65536
  octaves: i32,           // the octave count (1 for the single-octave types)
  amplitudeShift0: i32,   // 32 - amplitude in bits; colour: the one channel, warp: x
  amplitudeShift1: i32,   // warp: y
  offset0: i32,           // colour: the offset; warp: the x offset
  offset1: i32,           // warp: the y offset
  columnOffset0: i32,     // channel 0 (colour noise, warp x): column offset,
  driftX0: i32,           //   drift along x and y per frame,
  driftY0: i32,
  shiftX0: u32,           //   scale shifts of x, y and the frame
  shiftY0: u32,
  shiftZ0: u32,
  columnOffset1: i32,     // channel 1 (warp y): the same
  driftX1: i32,
  driftY1: i32,
  shiftX1: u32,
  shiftY1: u32,
  shiftZ1: u32,
  active0: u32,           // warp: 1 where the axis has noise (amplitude above 0)
  active1: u32,
  targetBase: i32,        // byte address of pixel 0 of row 0 in `targetBytes`
  targetRowBytes: i32,    // bytes from one target row to the next (negative: upward)
  sourceBase: i32,        // the same for `sourceBytes`
  sourceRowBytes: i32,
  sourceLastX: i32,       // warp: the source's last column and row (fetches clamp to them)
  sourceLastY: i32,
  hasSource: u32,         // 32-bit colour: 1 with a source image, 0 for greys
  alpha: u32,             // 32-bit colour: the alpha byte of the call, in place (0xFF000000 or 0x80000000)
  keyMatch: u32,          // the colour a key pixel must show for the generated pixel to stay
  keyRowPixels: u32,      // key image row length in pixels (its width)
  keyWords: u32,          // 32-bit words of the key image copy; bytes past the copy read as 0
  tableEntries: u32,      // 16-bit colour: the colour table's whole entries
  rows: i32,              // conversions: rows converted (the target height)
  columns: i32,           // conversions: pixels converted in each row
  periodX: i32,           // the lattice's periods in pixels, rows and frames (SetPeriod of the
  periodY: i32,           //   versioned interfaces): 0 for none, else a power of two up to 65536
  periodZ: i32,
}

@group(0) @binding(0) var<uniform> params: Params;
// Words 0..255 the value table of the last Initialize, 256..511 the permutation, 512..767 the
// fade table.
@group(0) @binding(1) var<storage, read> tables: array<u32>;
@group(0) @binding(2) var<storage, read> sourceBytes: array<u32>; // source bytes, little-endian words
@group(0) @binding(3) var<storage, read> colorTable: array<u32>;  // 256 entries (32-bit), or bytes of 16-bit entries
@group(0) @binding(4) var<storage, read> keyImage: array<u32>;    // the key image copy, zero past its bytes
@group(0) @binding(5) var<storage, read_write> targetBytes: array<atomic<u32>>; // target bytes

// ---- 32-bit shifts with counts modulo 32 ------------------------------------------------------

fn shl(v: u32, c: u32) -> u32 { return v << (c & 31u); }
fn lsr(v: u32, c: u32) -> u32 { return v >> (c & 31u); }
fn asr(v: i32, c: u32) -> i32 { return v >> (c & 31u); }

// (u << 16) >> s, the shift arithmetic or logical.
fn lattice_coordinate(u: i32, shift: u32, arithmetic: bool) -> u32 {
  let raised = shl(bitcast<u32>(u), 16u);
  if (arithmetic) {
    return bitcast<u32>(asr(bitcast<i32>(raised), shift));
  }
  return lsr(raised, shift);
}

fn lattice_step(shift: u32) -> u32 { return lsr(65536u, shift); }

// (N >>> 1) - 0x3FFFFFFF, read as signed.
fn centred_term(n: u32) -> i32 { return bitcast<i32>((n >> 1u) - 0x3FFFFFFFu); }

// (N >>> s) - 2^(31 - s).
fn single_term(n: u32, s: u32) -> i32 { return bitcast<i32>(lsr(n, s) - shl(1u, 31u - s)); }

// A row sum shifted right by `count`; a negative count shifts left by its size.
fn final_shift(sum: i32, count: i32) -> i32 {
  if (count >= 0) {
    return asr(sum, u32(count));
  }
  return bitcast<i32>(shl(bitcast<u32>(sum), u32(-count)));
}

// ---- Tables ---------------------------------------------------------------------------------

fn value_at(i: u32) -> u32 { return tables[i & 255u]; }
fn perm(i: u32) -> u32 { return tables[256u + (i & 255u)]; }
fn fade(i: u32) -> u32 { return tables[512u + (i & 255u)]; }
fn fade_weight(fraction: u32) -> u32 { return fade((fraction >> 8u) & 255u); }

fn lattice_value(x: u32, y: u32, z: u32) -> u32 { return value_at(perm(x + perm(y + perm(z)))); }

// ---- Periods --------------------------------------------------------------------------------

// What the cell indices of an axis are reduced by before the lattice's own reduction modulo
// 256: for a coordinate shifted right by s (modulo 32), the mask max(1, period >> s) - 1, so
// that the octave repeats every `period` units; every bit (no reduction) without a period.
fn period_mask(period: i32, shift: u32) -> u32 {
  if (period == 0) {
    return 0xFFFFFFFFu;
  }
  return max(1u, u32(period) >> (shift & 31u)) - 1u;
}

struct Masks {
  x: u32,
  y: u32,
  z: u32,
}

fn masks_of(shiftX: u32, shiftY: u32, shiftZ: u32) -> Masks {
  return Masks(period_mask(params.periodX, shiftX), period_mask(params.periodY, shiftY), period_mask(params.periodZ, shiftZ));
}

// Halving the coordinates halves the periods in cells: every bit and 0 stay as they are.
fn halved_mask(m: u32) -> u32 { return bitcast<u32>(bitcast<i32>(m) >> 1u); }
fn halved_masks(m: Masks) -> Masks { return Masks(halved_mask(m.x), halved_mask(m.y), halved_mask(m.z)); }

// True when every later pass has the same masks.
fn masks_fixed(m: Masks) -> bool {
  return halved_mask(m.x) == m.x && halved_mask(m.y) == m.y && halved_mask(m.z) == m.z;
}

fn blend16(a: u32, b: u32, w: u32) -> u32 { return (a * (65535u - w) + b * w) >> 16u; }

// ---- Channels and rows ----------------------------------------------------------------------

struct Channel {
  columnOffset: i32,
  driftX: i32,
  driftY: i32,
  shiftX: u32,
  shiftY: u32,
  shiftZ: u32,
}

fn channel(axis: u32) -> Channel {
  if (axis == 0u) {
    return Channel(params.columnOffset0, params.driftX0, params.driftY0, params.shiftX0, params.shiftY0, params.shiftZ0);
  }
  return Channel(params.columnOffset1, params.driftX1, params.driftY1, params.shiftX1, params.shiftY1, params.shiftZ1);
}

// The integer lattice point of pixel column `column` of row y.
fn channel_x(ch: Channel, column: i32) -> i32 { return column + ch.columnOffset + ch.driftX * params.frame16; }
fn channel_y(ch: Channel, y: i32) -> i32 { return y + ch.driftY * params.frame16; }

// Where a row lies on the lattice: x of the clip's left column, the step between columns, y, z.
struct Row {
  x: u32,
  step: u32,
  y: i32,
  z: u32,
}

fn row_lattice(ch: Channel, y: i32, xArithmetic: bool, yArithmetic: bool, zArithmetic: bool) -> Row {
  return Row(lattice_coordinate(channel_x(ch, params.clipLeft), ch.shiftX, xArithmetic), lattice_step(ch.shiftX),
             bitcast<i32>(lattice_coordinate(channel_y(ch, y), ch.shiftY, yArithmetic)),
             lattice_coordinate(params.frame16, ch.shiftZ, zArithmetic));
}

// The lattice x of the column `j` columns right of the row's start.
fn column_x(row: Row, j: u32) -> u32 { return row.x + j * row.step; }

// ---- Scalar scanline values -----------------------------------------------------------------

// The corner hashes and y, z weights of one row.
struct Columns {
  h00: u32,
  h01: u32,
  h10: u32,
  h11: u32,
  wy: u32,
  wz: u32,
  maskX: u32,
}

fn columns_of(y: u32, z: u32, m: Masks) -> Columns {
  let yi = y >> 16u;
  let zi = z >> 16u;
  let y0 = yi & m.y;
  let y1 = (yi + 1u) & m.y;
  let z0 = perm(zi & m.z);
  let z1 = perm((zi + 1u) & m.z);
  return Columns(perm(y0 + z0), perm(y0 + z1), perm(y1 + z0), perm(y1 + z1), fade_weight(y & 0xFFFFu),
                 fade_weight(z & 0xFFFFu), m.x);
}

// The z/y-interpolated column value at integer lattice x (its cell reduced by the period): 0..65533.
fn column_at(c: Columns, cell: u32) -> u32 {
  let x = cell & c.maskX;
  let l0 = blend16(value_at(perm(c.h00 + x)), value_at(perm(c.h01 + x)), c.wz);
  let l1 = blend16(value_at(perm(c.h10 + x)), value_at(perm(c.h11 + x)), c.wz);
  return blend16(l0, l1, c.wy);
}

// The 32-bit noise value at lattice x of a row.
fn scanline_value(c: Columns, x: u32) -> u32 {
  let cell = x >> 16u;
  let wx = fade_weight(x & 0xFFFFu);
  return column_at(c, cell + 1u) * wx + column_at(c, cell) * (65535u - wx);
}

// The single pass (x shifted logically, z arithmetically): the single-octave term of column x.
fn single_pass_term(ch: Channel, x: i32, y: i32, amplitudeShift: i32) -> i32 {
  let row = row_lattice(ch, y, false, true, true);
  let masks = masks_of(ch.shiftX, ch.shiftY, ch.shiftZ);
  let value = scanline_value(columns_of(bitcast<u32>(row.y), row.z, masks), column_x(row, u32(x - params.clipLeft)));
  return single_term(value, u32(amplitudeShift));
}

// The sum of asr(t, n) for n = 0..passes-1, wrapping.
fn cyclic_shift_sum(t: i32, passes: u32) -> i32 {
  var cycle = 0u;
  var partial = 0u;
  let rest = passes & 31u;
  for (var k = 0u; k < 32u; k++) {
    let term = bitcast<u32>(t >> k);
    cycle += term;
    if (k < rest) {
      partial += term;
    }
  }
  return bitcast<i32>(cycle * (passes >> 5u) + partial);
}

// The octave accumulation (x shifted arithmetically, z logically): pass n = octaves-1 down to
// 0 adds the centred value shifted right by n, the coordinates halved between passes. Once
// halving leaves the row as it is, that pass's value stands for all passes left, which keeps
// any octave count to at most 33 passes. A period's cell masks halve with the coordinates.
fn accumulated_sum(ch: Channel, x: i32, y: i32) -> i32 {
  var row = row_lattice(ch, y, true, true, false);
  var masks = masks_of(ch.shiftX, ch.shiftY, ch.shiftZ);
  let j = u32(x - params.clipLeft);
  var sum = 0i;
  for (var n = params.octaves - 1; n >= 0; n--) {
    let fixed = (row.x >> 1u) == row.x && (row.y >> 1u) == row.y && (row.z >> 1u) == row.z &&
                (row.step >> 1u) == row.step && masks_fixed(masks);
    let centred = centred_term(scanline_value(columns_of(bitcast<u32>(row.y), row.z, masks), column_x(row, j)));
    if (fixed) {
      sum += cyclic_shift_sum(centred, u32(n) + 1u);
      break;
    }
    sum += asr(centred, u32(n));
    row = Row(row.x >> 1u, row.step >> 1u, row.y >> 1u, row.z >> 1u);
    masks = halved_masks(masks);
  }
  return sum;
}

fn accumulated_term(ch: Channel, x: i32, y: i32, amplitudeShift: i32) -> i32 {
  return final_shift(accumulated_sum(ch, x, y), amplitudeShift);
}

// ---- Point noise (every coordinate shifted arithmetically) ------------------------------------

struct AxisPoint {
  cell: u32,
  weight: u32,
}

fn signed_axis(u: i32, shift: u32) -> AxisPoint {
  let l = lattice_coordinate(u, shift, true);
  return AxisPoint(bitcast<u32>(bitcast<i32>(l) >> 16u), fade_weight(l & 0xFFFFu));
}

fn point_noise(x: i32, y: i32, z: i32, shiftX: u32, shiftY: u32, shiftZ: u32) -> u32 {
  let ax = signed_axis(x, shiftX);
  let ay = signed_axis(y, shiftY);
  let az = signed_axis(z, shiftZ);
  let m = masks_of(shiftX, shiftY, shiftZ);
  let z0 = az.cell & m.z;
  let z1 = (az.cell + 1u) & m.z;
  var alongY: array<u32, 2>;
  for (var i = 0u; i < 2u; i++) {
    var alongZ: array<u32, 2>;
    for (var j = 0u; j < 2u; j++) {
      let xi = (ax.cell + i) & m.x;
      let yj = (ay.cell + j) & m.y;
      let v0 = lattice_value(xi, yj, z0);
      let v1 = lattice_value(xi, yj, z1);
      alongZ[j] = blend16(v0, v1, az.weight);
    }
    alongY[i] = blend16(alongZ[0], alongZ[1], ay.weight);
  }
  return alongY[0] * (65535u - ax.weight) + alongY[1] * ax.weight;
}

fn point_term(ch: Channel, x: i32, y: i32, amplitudeShift: i32) -> i32 {
  let value = point_noise(channel_x(ch, x), channel_y(ch, y), params.frame16, ch.shiftX, ch.shiftY, ch.shiftZ);
  return single_term(value, u32(amplitudeShift));
}

// The point-form octave sum: term k = 1..n at the shifts s + n + 1 - k, divided by k
// (truncating). The host keeps n to the counts it evaluates term by term (web/gpu.js).
fn point_octave_term(ch: Channel, x: i32, y: i32, amplitudeShift: i32) -> i32 {
  let px = channel_x(ch, x);
  let py = channel_y(ch, y);
  let n = params.octaves;
  var sum = 0i;
  for (var k = 1i; k <= n; k++) {
    let extra = u32(n) + 1u - u32(k);
    let value = point_noise(px, py, params.frame16, ch.shiftX + extra, ch.shiftY + extra, ch.shiftZ + extra);
    sum += centred_term(value) / k;
  }
  return final_shift(sum, amplitudeShift);
}

// ---- The packed arithmetic: 16-bit lanes multiplied and added into 32-bit lanes ----------------

fn saturate16(lane: i32) -> i32 { return clamp(lane, -32768, 32767); }

// a0 * b0 + a1 * b1 of signed 16-bit lanes into one 32-bit lane, wrapping.
fn multiply_add(a0: i32, a1: i32, b0: i32, b1: i32) -> i32 {
  return bitcast<i32>(bitcast<u32>(a0 * b0) + bitcast<u32>(a1 * b1));
}

fn shift_right15(lane: i32) -> i32 { return bitcast<i32>(bitcast<u32>(lane) >> 15u); }

// A lane shifted right arithmetically by a lane count: 32 or more leaves only the sign.
fn lane_shift_right(lane: i32, count: u32) -> i32 {
  if (count >= 32u) {
    return select(0, -1, lane < 0);
  }
  return lane >> count;
}

// The 15-bit weights of the upper and the lower neighbour; they add up to 32767.
struct WeightPair {
  upper: i32,
  lower: i32,
}

fn packed_weights(fadeValue: u32) -> WeightPair {
  let upper = fadeValue >> 1u;
  return WeightPair(i32(upper), i32(0x7FFFu - upper));
}

struct PackedColumns {
  h00: u32,
  h01: u32,
  h10: u32,
  h11: u32,
  wy: WeightPair,
  wz: WeightPair,
  maskX: u32,
}

fn packed_columns_of(y: u32, z: u32, signedY: bool, m: Masks) -> PackedColumns {
  var yi = lsr(y, 16u);
  if (signedY) {
    yi = bitcast<u32>(asr(bitcast<i32>(y), 16u));
  }
  let zi = z >> 16u;
  let y0 = yi & m.y;
  let y1 = (yi + 1u) & m.y;
  let z0 = perm(zi & m.z);
  let z1 = perm((zi + 1u) & m.z);
  return PackedColumns(perm(y0 + z0), perm(y0 + z1), perm(y1 + z0), perm(y1 + z1),
                       packed_weights(fade((y >> 8u) & 255u)), packed_weights(fade((z >> 8u) & 255u)), m.x);
}

fn packed_corner(hash: u32, x: u32) -> i32 { return saturate16(bitcast<i32>(value_at(perm(hash + x)))); }

// The column value at integer lattice x (its cell reduced by the period), as its 16-bit lane
// holds it: 0..32766.
fn packed_column_at(c: PackedColumns, cell: u32) -> i32 {
  let x = cell & c.maskX;
  let l1 = shift_right15(multiply_add(packed_corner(c.h11, x), packed_corner(c.h10, x), c.wz.upper, c.wz.lower));
  let l0 = shift_right15(multiply_add(packed_corner(c.h01, x), packed_corner(c.h00, x), c.wz.upper, c.wz.lower));
  return saturate16(shift_right15(multiply_add(saturate16(l1), saturate16(l0), c.wy.upper, c.wy.lower)));
}

// The value of lattice x blended from its two column values, less the centring 0x1FFFFFFF.
fn packed_centred(c: PackedColumns, x: u32) -> i32 {
  let cell = x >> 16u;
  let c0 = packed_column_at(c, cell);
  let c1 = packed_column_at(c, cell + 1u);
  let w = packed_weights(fade((x & 0xFFFFu) >> 8u));
  return bitcast<i32>(bitcast<u32>(multiply_add(c1, c0, w.upper, w.lower)) - 0x1FFFFFFFu);
}

// What passes n = last..0 add once the row no longer changes: v shifted right by n + extra,
// by a lane count (32 or more leaves the sign) or by a count modulo 32.
fn packed_fixed_sum(v: i32, last: u32, extra: u32, laneCount: bool) -> i32 {
  if (laneCount) {
    let highest = last + extra;
    var sum = 0u;
    for (var s = extra; s <= highest && s < 32u; s++) {
      sum += bitcast<u32>(v >> s);
    }
    var signPasses = 0u;
    if (highest >= 32u) {
      signPasses = highest - max(extra, 32u) + 1u;
    }
    if (v < 0) {
      sum -= signPasses;
    }
    return bitcast<i32>(sum);
  }
  let passes = last + 1u;
  var cycle = 0u;
  for (var k = 0u; k < 32u; k++) {
    cycle += bitcast<u32>(v >> k);
  }
  var partial = 0u;
  for (var i = 0u; i < passes % 32u; i++) {
    partial += bitcast<u32>(v >> ((extra + i) & 31u));
  }
  return bitcast<i32>(cycle * (passes / 32u) + partial);
}

// The packed evaluation of column x (x and z shifted logically, y as signedY says): pass n
// adds the centred value shifted by n + extra, by a lane count (`direct` false, the
// incremental form) or by a count modulo 32 (`direct` true).
fn packed_sum(ch: Channel, x: i32, y: i32, direct: bool, extra: u32, signedY: bool) -> i32 {
  var row = row_lattice(ch, y, false, signedY, false);
  var masks = masks_of(ch.shiftX, ch.shiftY, ch.shiftZ);
  let j = u32(x - params.clipLeft);
  var sum = 0i;
  for (var n = params.octaves - 1; n >= 0; n--) {
    let shift = u32(n) + extra;
    var halvedY = bitcast<i32>(bitcast<u32>(row.y) >> 1u);
    if (signedY) {
      halvedY = row.y >> 1u;
    }
    let halved = Row(row.x >> 1u, row.step >> 1u, halvedY, row.z >> 1u);
    let fixed = halved.x == row.x && halved.step == row.step && halved.y == row.y && halved.z == row.z &&
                masks_fixed(masks);
    let v = packed_centred(packed_columns_of(bitcast<u32>(row.y), row.z, signedY, masks), column_x(row, j));
    if (fixed) {
      sum += packed_fixed_sum(v, u32(n), extra, !direct);
      break;
    }
    if (direct) {
      sum += asr(v, shift);
    } else {
      sum += lane_shift_right(v, shift);
    }
    row = halved;
    masks = halved_masks(masks);
  }
  return sum;
}

// ---- Surfaces -------------------------------------------------------------------------------

fn source_byte(address: i32) -> u32 {
  let a = u32(address);
  let word = a >> 2u;
  if (address < 0 || word >= arrayLength(&sourceBytes)) {
    return 0u;
  }
  return (sourceBytes[word] >> ((a & 3u) * 8u)) & 0xFFu;
}

fn source_pixel(address: i32, bytes: i32) -> u32 {
  var pixel = 0u;
  for (var i = 0; i < bytes; i++) {
    pixel |= source_byte(address + i) << (u32(i) * 8u);
  }
  return pixel;
}

// One byte of the target: only the invocation that owns a pixel writes its bytes, and the
// atomics keep the other bytes of a shared word as their owners leave them.
fn store_byte(address: i32, value: u32) {
  let a = u32(address);
  let word = a >> 2u;
  if (address < 0 || word >= arrayLength(&targetBytes)) {
    return;
  }
  let shift = (a & 3u) * 8u;
  atomicAnd(&targetBytes[word], ~(0xFFu << shift));
  atomicOr(&targetBytes[word], (value & 0xFFu) << shift);
}

fn store_pixel(address: i32, bytes: i32, value: u32) {
  if (bytes == 4 && (address & 3) == 0 && address >= 0) {
    let word = u32(address) >> 2u;
    if (word < arrayLength(&targetBytes)) {
      atomicStore(&targetBytes[word], value);
    }
    return;
  }
  for (var i = 0; i < bytes; i++) {
    store_byte(address + i, value >> (u32(i) * 8u));
  }
}

fn clamp_index(value: i32) -> u32 { return u32(clamp(value, 0, 255)); }

// The pixel of the clip that invocation `id` renders, or none.
fn clip_pixel(id: vec3<u32>, x: ptr<function, i32>, y: ptr<function, i32>) -> bool {
  let width = u32(params.clipRight - params.clipLeft);
  let height = u32(params.clipBottom - params.clipTop);
  if (params.clipRight <= params.clipLeft || params.clipBottom <= params.clipTop || id.x >= width || id.y >= height) {
    return false;
  }
  *x = params.clipLeft + i32(id.x);
  *y = params.clipTop + i32(id.y);
  return true;
}
