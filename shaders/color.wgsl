// INoiseColor on the GPU: one entry point per renderer and conversion of the colour object,
// named after it. Compiled after noise.wgsl. The renderers run one invocation per pixel of
// the clip (invocation (i, j) renders column clipLeft + i of row clipTop + j); the conversions
// one per converted pixel (column i of row j, `columns` by `rows`).

// Channel 0 carries the colour noise; its amplitude shift is amplitudeShift0 and its offset
// offset0.

// 8-bit index: the source index plus the term plus the offset, clamped to 0..255.
fn put_index8(x: i32, y: i32, term: i32) {
  let start = i32(source_byte(params.sourceBase + y * params.sourceRowBytes + x));
  store_byte(params.targetBase + y * params.targetRowBytes + x, clamp_index(start + term + params.offset0));
}

fn color_table_byte(i: u32) -> u32 {
  let word = i >> 2u;
  if (word >= arrayLength(&colorTable)) {
    return 0u;
  }
  return (colorTable[word] >> ((i & 3u) * 8u)) & 0xFFu;
}

// The key pixel of column x of row y: the copy's rows lie keyRowPixels apart, and bytes past
// the copy read as 0.
fn key_pixel(x: i32, y: i32) -> u32 {
  let rowPixels = params.keyRowPixels;
  if (rowPixels != 0u && u32(y) > params.keyWords / rowPixels) {
    return 0u;
  }
  let index = u32(y) * rowPixels + u32(x);
  if (index >= params.keyWords || index >= arrayLength(&keyImage)) {
    return 0u;
  }
  return keyImage[index];
}

// A key pixel whose colour bits equal the match lets the generated pixel through; any other is
// drawn over it, opaque.
fn apply_key(pixel: u32, key: u32) -> u32 {
  if ((key & 0x00FFFFFFu) == params.keyMatch) {
    return pixel;
  }
  return key | 0xFF000000u;
}

// 32-bit pixel: the index (source byte, or 0x50 without a source, plus the term plus the
// offset, clamped) through the colour table, or as a grey without a source, OR the alpha.
fn composed32(x: i32, y: i32, term: i32) -> u32 {
  var start = 0x50;
  if (params.hasSource != 0u) {
    start = i32(source_byte(params.sourceBase + y * params.sourceRowBytes + x));
  }
  let index = clamp_index(start + term + params.offset0);
  var pixel = index * 0x010101u;
  if (params.hasSource != 0u) {
    pixel = colorTable[index];
  }
  return pixel | params.alpha;
}

fn put_composed32(x: i32, y: i32, term: i32, keyed: bool) {
  var pixel = composed32(x, y, term);
  if (keyed) {
    pixel = apply_key(pixel, key_pixel(x, y));
  }
  store_pixel(params.targetBase + y * params.targetRowBytes + 4 * x, 4, pixel);
}

// 16-bit: the colour-table entry of the 16-bit source value plus the term plus the offset,
// clamped into the table (0 for a table without a whole entry).
fn put_table16(x: i32, y: i32, term: i32) {
  let start = i32(source_pixel(params.sourceBase + y * params.sourceRowBytes + 2 * x, 2));
  var entry = 0u;
  if (params.tableEntries != 0u) {
    let index = u32(clamp(start + term + params.offset0, 0, i32(params.tableEntries - 1u)));
    entry = color_table_byte(2u * index) | (color_table_byte(2u * index + 1u) << 8u);
  }
  store_pixel(params.targetBase + y * params.targetRowBytes + 2 * x, 2, entry);
}

@compute @workgroup_size(8, 8)
fn Color8Single(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_index8(x, y, single_pass_term(channel(0u), x, y, params.amplitudeShift0));
}

@compute @workgroup_size(8, 8)
fn Color8Octaves(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_index8(x, y, accumulated_term(channel(0u), x, y, params.amplitudeShift0));
}

// Incremental, pass shift n + 1, y unsigned, final shift the amplitude shift itself.
@compute @workgroup_size(8, 8)
fn Color8Packed(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_index8(x, y, final_shift(packed_sum(channel(0u), x, y, false, 1u, false), params.amplitudeShift0));
}

@compute @workgroup_size(8, 8)
fn Color16Single(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_table16(x, y, point_term(channel(0u), x, y, params.amplitudeShift0));
}

@compute @workgroup_size(8, 8)
fn Color16Octaves(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_table16(x, y, point_octave_term(channel(0u), x, y, params.amplitudeShift0));
}

@compute @workgroup_size(8, 8)
fn Color32Octaves(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_composed32(x, y, accumulated_term(channel(0u), x, y, params.amplitudeShift0), false);
}

@compute @workgroup_size(8, 8)
fn Color32KeyedOctaves(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  put_composed32(x, y, accumulated_term(channel(0u), x, y, params.amplitudeShift0), true);
}

// Incremental, pass shift n + 1, y unsigned, final shift the amplitude shift less 2.
@compute @workgroup_size(8, 8)
fn Color32Packed(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  let term = final_shift(packed_sum(channel(0u), x, y, false, 1u, false), params.amplitudeShift0 - 2);
  put_composed32(x, y, term, false);
}

// Direct, pass shift n, y unsigned, final shift the amplitude shift less 1.
@compute @workgroup_size(8, 8)
fn Color32KeyedPacked(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!clip_pixel(id, &x, &y)) {
    return;
  }
  let term = final_shift(packed_sum(channel(0u), x, y, true, 0u, false), params.amplitudeShift0 - 1);
  put_composed32(x, y, term, true);
}

// ---- Amplitude 0: the conversions, over the whole target whatever the clip ------------------

fn conversion_pixel(id: vec3<u32>, x: ptr<function, i32>, y: ptr<function, i32>) -> bool {
  if (params.columns <= 0 || params.rows <= 0 || id.x >= u32(params.columns) || id.y >= u32(params.rows)) {
    return false;
  }
  *x = i32(id.x);
  *y = i32(id.y);
  return true;
}

// Every target row copied from the source row of the same index, `columns` bytes of it.
@compute @workgroup_size(8, 8)
fn PassThrough8(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!conversion_pixel(id, &x, &y)) {
    return;
  }
  store_byte(params.targetBase + y * params.targetRowBytes + x,
             source_byte(params.sourceBase + y * params.sourceRowBytes + x));
}

// The table entry of each source byte OR the alpha, or a middle grey without a source.
fn converted32(x: i32, y: i32) -> u32 {
  if (params.hasSource == 0u) {
    return 0x808080u | params.alpha;
  }
  return colorTable[source_byte(params.sourceBase + y * params.sourceRowBytes + x)] | params.alpha;
}

@compute @workgroup_size(8, 8)
fn PassThrough32(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!conversion_pixel(id, &x, &y)) {
    return;
  }
  store_pixel(params.targetBase + y * params.targetRowBytes + 4 * x, 4, converted32(x, y));
}

@compute @workgroup_size(8, 8)
fn PassThrough32Keyed(@builtin(global_invocation_id) id: vec3<u32>) {
  var x: i32;
  var y: i32;
  if (!conversion_pixel(id, &x, &y)) {
    return;
  }
  store_pixel(params.targetBase + y * params.targetRowBytes + 4 * x, 4, apply_key(converted32(x, y), key_pixel(x, y)));
}
