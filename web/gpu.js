// The component's textures rendered by WebGPU compute shaders (shaders/*.wgsl), byte for byte
// the frames the component renders for the same calls.
//
//   const gpu = await createGpuNoise();               // throws GpuUnavailable without WebGPU
//   const color = gpu.createObject("INoiseColor");    // or "INoiseWarp", "INoiseColor2", "INoiseWarp2"
//   color.Initialize(7, 18, 0);                        // the interface's methods, same arguments
//   color.SetSourceFormat(w, h, 8);
//   color.SetTargetFormat(w, h, 8);
//   color.SetAmplitude(8);                             // -> HRESULT, as the component answers
//   const hr = await color.Render(frame, target, w, source, w);   // target, source: Uint8Array
//   color.Release();
//
// An object keeps the settings an interface object holds, refuses what the interface refuses
// (same HRESULTs, nothing changed), chooses its routine when the interface does (SetTargetFormat,
// SetKeyEnable), and renders with the shader entry point of that routine's name. Render reads
// the target's bytes first, so pixels outside the clip keep what they held, and writes the
// frame back into the same array before its promise resolves.
//
// A surface is a Uint8Array whose byte 0 is pixel 0 of row 0, or {bytes, base} where pixel 0 of
// row 0 is bytes[base] (for negative pitches). Frames can also stay on the GPU: a target (or a
// source) {buffer, offset, base} is a GPUBuffer of the caller's with STORAGE usage, rendered in
// place, and a target {texture, origin} a GPUTexture with COPY_SRC and COPY_DST usage and texels
// of the target's pixel size, which receives the target's width x height pixels at origin (the
// call's pitch is then not used). Neither is read back: Render resolves once the work is
// submitted, and what the caller submits later sees the frame. As with the component, the host keeps its arrays
// as they are until the call is done: here, until Render's promise resolves. Render refuses (E_INVALIDARG) a surface that
// does not hold every byte the call would touch, and (E_NOTIMPL) what the shaders do not cover:
// see unsupported().

import { RESULTS } from "./zorvane_abi.js";

export const { S_OK, E_NOTIMPL, E_FAIL, E_INVALIDARG } = RESULTS;

// Whatever the component's arithmetic choice on a machine, the WebAssembly build and the shared
// library use the packed arithmetic unless told otherwise; an object takes the same by default.
export const DEFAULT_PACKED_MATH = 1;

// The point-form octave sums (16-bit colour and warp) are evaluated term by term on the GPU up
// to this many octaves; the component groups larger counts in a way the shader does not.
export const MAX_POINT_OCTAVES = 64;

const WORKGROUP = 8;

export class GpuUnavailable extends Error {}

// ---- The component's tables -------------------------------------------------------------------

export const PERM_TABLE = Uint32Array.from([
  225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252,
  5, 82, 173, 133, 222, 139, 174, 27, 9, 71, 90, 246, 75, 130, 91, 191,
  169, 138, 2, 151, 194, 235, 81, 7, 25, 113, 228, 159, 205, 253, 134, 142,
  248, 65, 224, 217, 22, 121, 229, 63, 89, 103, 96, 104, 156, 17, 201, 129,
  36, 8, 165, 110, 237, 117, 231, 56, 132, 211, 152, 20, 181, 111, 239, 218,
  170, 163, 51, 172, 157, 47, 80, 212, 176, 250, 87, 49, 99, 242, 136, 189,
  162, 115, 44, 43, 124, 94, 150, 16, 141, 247, 32, 10, 198, 223, 255, 72,
  53, 131, 84, 57, 220, 197, 58, 50, 208, 11, 241, 28, 3, 192, 62, 202,
  18, 215, 153, 24, 76, 41, 15, 179, 39, 46, 55, 6, 128, 167, 23, 188,
  106, 34, 187, 140, 164, 73, 112, 182, 244, 195, 227, 13, 35, 77, 196, 185,
  26, 200, 226, 119, 31, 123, 168, 125, 249, 68, 183, 230, 177, 135, 160, 180,
  12, 1, 243, 148, 102, 166, 38, 238, 251, 37, 240, 126, 64, 74, 161, 40,
  184, 149, 171, 178, 101, 66, 29, 59, 146, 61, 254, 107, 42, 86, 154, 4,
  236, 232, 120, 21, 233, 209, 45, 98, 193, 114, 78, 19, 206, 14, 118, 127,
  48, 79, 147, 85, 30, 207, 219, 54, 88, 234, 190, 122, 95, 67, 143, 109,
  137, 214, 145, 93, 92, 100, 245, 0, 216, 186, 60, 83, 105, 97, 204, 52,
]);

// S-curve weights 65536 (3t^2 - 2t^3) for t = i / 256.
export const FADE_TABLE = Uint32Array.from({ length: 256 }, (_, i) => Math.floor((384 * i * i - i * i * i) / 128));

// The value table of a seed: the runtime generator's draws, two per entry, their product kept
// as 16 bits (scalar arithmetic) or halved to 15 bits (packed). Only entries 0..255 are read.
export function valueTable(seed, packedMath) {
  let state = seed >>> 0;
  const next = () => {
    state = (Math.imul(state, 214013) + 2531011) >>> 0;
    return (state >>> 16) & 0x7fff;
  };
  const table = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    const product = Math.imul(next(), next()) >>> 0;
    table[i] = packedMath ? (product >>> 1) & 0x7fff : product & 0xffff;
  }
  return table;
}

// ---- Routine choice, as the interface objects make it -----------------------------------------

const LINEAR = 1, SMOOTH = 2, LINEAR_OCTAVES = 17, SMOOTH_OCTAVES = 18;
const isRenderableType = (t) => t === LINEAR || t === SMOOTH || t === LINEAR_OCTAVES || t === SMOOTH_OCTAVES;
const isMultiOctaveType = (t) => t === LINEAR_OCTAVES || t === SMOOTH_OCTAVES;

// [bits, single-octave routine, multi-octave routine] per arithmetic; keyed 32-bit colour has
// only the multi-octave routines.
const COLOR_RENDERERS = {
  scalar: { 8: ["Color8Single", "Color8Octaves"], 16: ["Color16Single", "Color16Octaves"], 32: ["Color32Octaves", "Color32Octaves"] },
  packed: { 8: ["Color8Packed", "Color8Packed"], 16: ["Color16Single", "Color16Octaves"], 32: ["Color32Packed", "Color32Packed"] },
  scalarKeyed: { 32: [null, "Color32KeyedOctaves"] },
  packedKeyed: { 32: [null, "Color32KeyedPacked"] },
};
const WARP_RENDERERS = {
  scalar: { 8: ["Warp8Single", "Warp8Octaves"], 16: ["Warp16Single", "Warp16Octaves"], 32: ["Warp32Octaves", "Warp32Octaves"] },
  // With the packed arithmetic every 16-bit type takes the point-form octave sum.
  packed: { 8: ["Warp8Packed", "Warp8Packed"], 16: ["Warp16Octaves", "Warp16Octaves"], 32: ["Warp32Packed", "Warp32Packed"] },
};

function chooseRoutine(table, bits, type) {
  if (!isRenderableType(type)) return null;
  const entry = table?.[bits];
  return entry ? entry[isMultiOctaveType(type) ? 1 : 0] : null;
}

const CONVERSIONS = { 8: "PassThrough8", 32: "PassThrough32" };
const POINT_OCTAVE_ROUTINES = new Set(["Color16Octaves", "Warp16Octaves"]);
const isTargetBits = (b) => b === 8 || b === 16 || b === 24 || b === 32;

// ---- Surfaces -------------------------------------------------------------------------------

// A surface: host bytes ({bytes, base, size}), a GPU buffer of the caller's ({buffer, offset,
// base, size}) or a GPU texture of the caller's ({texture, origin, base 0, size} of the rows laid
// out for copying), or null when the value is none of these. `size` is the bytes it holds.
function surface(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Uint8Array) return { bytes: value, base: 0, size: value.length };
  if (value.bytes instanceof Uint8Array) return { bytes: value.bytes, base: value.base | 0, size: value.bytes.length };
  if (isGpuBuffer(value.buffer)) {
    const offset = value.offset ?? 0;
    if (!Number.isSafeInteger(offset) || offset < 0 || offset > value.buffer.size) return null;
    return { buffer: value.buffer, offset, base: value.base | 0, size: value.buffer.size - offset };
  }
  if (value.texture) return value.staged ?? null;
  throw new TypeError("a surface is a Uint8Array, {bytes: Uint8Array, base}, {buffer: GPUBuffer, offset, base} or {texture: GPUTexture, origin}");
}

const isGpuBuffer = (value) => typeof GPUBuffer !== "undefined" && value instanceof GPUBuffer;
const isGpuTexture = (value) => typeof GPUTexture !== "undefined" && value instanceof GPUTexture;

// The bytes of one texel of the colour formats a frame can be copied into: 8-bit targets go to
// one-byte formats, 16-bit ones to two-byte formats, 32-bit pixels to four-byte formats (the
// bytes as the component writes them: B, G, R, A of a colour table's 0xAARRGGBB entries).
const TEXEL_BYTES = new Map([
  ...["r8unorm", "r8snorm", "r8uint", "r8sint"].map((f) => [f, 1]),
  ...["r16uint", "r16sint", "r16float", "rg8unorm", "rg8snorm", "rg8uint", "rg8sint"].map((f) => [f, 2]),
  ...["rgba8unorm", "rgba8unorm-srgb", "rgba8snorm", "rgba8uint", "rgba8sint", "bgra8unorm", "bgra8unorm-srgb",
      "r32uint", "r32sint", "r32float", "rg16uint", "rg16sint", "rg16float"].map((f) => [f, 4]),
]);
// Rows of a buffer copied to or from a texture start 256 bytes apart.
const COPY_ROW_ALIGNMENT = 256;

// The distance between rows of a byte pitch for pixels of `bytes` bytes: whole pixels, the
// magnitude rounded down.
function pixelRowBytes(pitch, bytes) {
  const rowPixels = Math.floor(Math.abs(pitch) / bytes);
  return (pitch < 0 ? -rowPixels : rowPixels) * bytes;
}

// Whether rows first..last (columns firstByte..lastByte of each) lie inside the surface.
function covers(s, rowBytes, firstRow, lastRow, firstByte, lastByte) {
  if (lastRow < firstRow || lastByte < firstByte) return true;
  const a = s.base + firstRow * rowBytes;
  const b = s.base + lastRow * rowBytes;
  return Math.min(a, b) + firstByte >= 0 && Math.max(a, b) + lastByte < s.size;
}

function padded(bytes, minimum = 4) {
  const size = Math.max(minimum, (bytes.length + 3) & ~3);
  if (size === bytes.length && bytes.byteOffset % 4 === 0) return bytes;
  const copy = new Uint8Array(size);
  copy.set(bytes);
  return copy;
}

// ---- Shaders --------------------------------------------------------------------------------

export const SHADER_FILES = ["noise.wgsl", "color.wgsl", "warp.wgsl"];

// Where the shaders are looked for when no base is given: shaders/ beside this file, as the site
// lays them out, then the repository's shaders/ beside web/.
const SHADER_BASES = [new URL("./shaders/", import.meta.url), new URL("../shaders/", import.meta.url)];

// The shader sources, from `base` or the first of the usual places that has them.
export async function loadShaderSources(base = null) {
  const bases = base ? [new URL(base, globalThis.location?.href)] : SHADER_BASES;
  let failure = null;
  for (const at of bases) {
    try {
      const sources = {};
      for (const file of SHADER_FILES) {
        const response = await fetch(new URL(file, at));
        if (!response.ok) throw new Error(`cannot load the shader ${new URL(file, at)}: ${response.status}`);
        sources[file] = await response.text();
      }
      return sources;
    } catch (error) {
      failure = error;
    }
  }
  throw failure;
}

// The field names of the settings block, in their order in the shader.
export function paramFields(noiseSource) {
  const body = /struct Params \{([^}]*)\}/.exec(noiseSource);
  if (!body) throw new Error("noise.wgsl declares no struct Params");
  return Array.from(body[1].matchAll(/^\s*(\w+)\s*:\s*(i32|u32)\s*,/gm), (m) => m[1]);
}

// ---- The device ------------------------------------------------------------------------------

// Why this browser cannot run the GPU renderer, or null when it can (asks for an adapter).
export async function gpuUnavailableReason() {
  if (typeof navigator === "undefined" || !navigator.gpu) return "this browser has no WebGPU";
  try {
    const adapter = await navigator.gpu.requestAdapter();
    return adapter ? null : "WebGPU gives no adapter here";
  } catch (error) {
    return `WebGPU failed: ${error.message ?? error}`;
  }
}

export async function createGpuNoise({ device = null, shaderBase, sources = null } = {}) {
  if (!device) {
    if (typeof navigator === "undefined" || !navigator.gpu) throw new GpuUnavailable("this browser has no WebGPU");
    const adapter = await navigator.gpu.requestAdapter();
    if (!adapter) throw new GpuUnavailable("WebGPU gives no adapter here");
    device = await adapter.requestDevice();
  }
  return new GpuNoise(device, sources ?? (await loadShaderSources(shaderBase)));
}

export class GpuNoise {
  constructor(device, sources) {
    this.device = device;
    this.fields = paramFields(sources["noise.wgsl"]);
    this.fieldIndex = new Map(this.fields.map((name, i) => [name, i]));
    this.paramBytes = Math.max(256, this.fields.length * 4);
    this.sources = sources;
    this.modules = new Map();
    this.pipelines = new Map();
    const storage = (binding, type) => ({ binding, visibility: GPUShaderStage.COMPUTE, buffer: { type } });
    this.layout = device.createBindGroupLayout({
      entries: [
        { binding: 0, visibility: GPUShaderStage.COMPUTE, buffer: { type: "uniform" } },
        storage(1, "read-only-storage"),
        storage(2, "read-only-storage"),
        storage(3, "read-only-storage"),
        storage(4, "read-only-storage"),
        storage(5, "storage"),
      ],
    });
    this.pipelineLayout = device.createPipelineLayout({ bindGroupLayouts: [this.layout] });
  }

  // The shader module of one family ("color" or "warp"), checked for errors once.
  async module(family) {
    if (!this.modules.has(family)) {
      const code = this.sources["noise.wgsl"] + "\n" + this.sources[`${family}.wgsl`];
      const module = this.device.createShaderModule({ code, label: `zorvane ${family}` });
      const info = await module.getCompilationInfo();
      const errors = info.messages.filter((m) => m.type === "error");
      if (errors.length > 0) {
        throw new Error(`${family}.wgsl: ${errors.map((m) => `line ${m.lineNum}: ${m.message}`).join("; ")}`);
      }
      this.modules.set(family, module);
    }
    return this.modules.get(family);
  }

  async pipeline(routine) {
    if (!this.pipelines.has(routine)) {
      const family = routine.startsWith("Warp") ? "warp" : "color";
      const module = await this.module(family);
      this.pipelines.set(routine, await this.device.createComputePipelineAsync({
        layout: this.pipelineLayout,
        compute: { module, entryPoint: routine },
        label: routine,
      }));
    }
    return this.pipelines.get(routine);
  }

  // An object of the interface `iid`: "INoiseColor" or "INoiseWarp", or their second versions
  // "INoiseColor2" and "INoiseWarp2", which also take SetPeriod and GetPeriod.
  createObject(iid, { packedMath = DEFAULT_PACKED_MATH } = {}) {
    const versioned = iid.endsWith("2");
    if (iid === "INoiseColor" || iid === "INoiseColor2") return new GpuColor(this, packedMath, versioned);
    if (iid === "INoiseWarp" || iid === "INoiseWarp2") return new GpuWarp(this, packedMath, versioned);
    throw new Error(`no GPU renderer for ${iid}`);
  }

  destroy() {
    this.device.destroy?.();
  }
}

// ---- What both objects share ----------------------------------------------------------------

// The interfaces take 32-bit integers: numbers are converted as the component's callers convert
// them (to int32, or uint32 for colours and byte counts), rectangles field by field.
const UNSIGNED_ARGUMENTS = new Set(["SetKeyColor:0", "SetColorTable:0"]);
const METHODS = ["Initialize", "SetSourceFormat", "SetTargetFormat", "SetAmplitude", "SetOffset", "SetDrift", "SetScale",
                 "SetOctaves", "SetClipRect", "SetColorTable", "SetKeyImage", "SetKeyEnable", "SetKeyColor", "SetAlphaMode", "Render",
                 "SetPeriod"];

// A period of the lattice: 0 (none) or a power of two from 1 to 65536.
const isPeriod = (p) => p === 0 || (p > 0 && p <= 65536 && (p & (p - 1)) === 0);

function toInt32Argument(method, index, value) {
  if (typeof value === "number") return UNSIGNED_ARGUMENTS.has(`${method}:${index}`) ? value >>> 0 : value | 0;
  if (Array.isArray(value)) return value.map((v) => v | 0);
  return value;
}

class GpuObject {
  constructor(gpu, packedMath, versioned) {
    this.gpu = gpu;
    this.probe = packedMath ? 1 : 0;
    this.state = {
      packedMath: 0,
      noiseType: 0,
      octaves: 1,
      sourceWidth: 0, sourceHeight: 0, sourceBits: 0,
      targetWidth: 0, targetHeight: 0, targetBits: 0,
      clip: [0, 0, 0, 0],
      period: [0, 0, 0],
    };
    // The first versions of the interfaces have no period.
    if (!versioned) {
      this.SetPeriod = undefined;
      this.GetPeriod = undefined;
    }
    this.routine = null;
    this.buffers = {};
    this.queue = Promise.resolve();
    this.released = false;
    this.uploadTables(valueTable(1, 0));
    for (const method of METHODS) {
      const call = this[method];
      if (call) this[method] = (...args) => call.apply(this, args.map((a, i) => toInt32Argument(method, i, a)));
    }
  }

  // The value, permutation and fade tables as the shaders read them. Like every setting they
  // are held here and reach the GPU when a Render runs, so that a Render still pending renders
  // the tables of its call.
  uploadTables(values) {
    const words = new Uint32Array(768);
    words.set(values, 0);
    words.set(PERM_TABLE, 256);
    words.set(FADE_TABLE, 512);
    this.state.lattice = words;
  }

  // A buffer of at least `size` bytes under `name`, made anew when the one held is smaller.
  buffer(name, size, usage) {
    const held = this.buffers[name];
    if (held && held.size >= size) return held;
    held?.destroy();
    this.bindGroup = null;
    this.buffers[name] = this.gpu.device.createBuffer({ size: Math.max(16, (size + 15) & ~15), usage, label: name });
    return this.buffers[name];
  }

  upload(name, bytes) {
    const data = padded(bytes);
    const buffer = this.buffer(name, data.byteLength, GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_DST | GPUBufferUsage.COPY_SRC);
    this.gpu.device.queue.writeBuffer(buffer, 0, data.buffer, data.byteOffset, data.byteLength);
    return buffer;
  }

  Initialize(seed, type) {
    const s = this.state;
    s.packedMath = this.probe;
    this.uploadTables(valueTable(seed | 0, s.packedMath));
    if (!isRenderableType(type)) return E_INVALIDARG;
    if (!isMultiOctaveType(type)) s.octaves = 1;
    s.noiseType = type;
    return S_OK;
  }

  storeSourceFormat(width, height, bits) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    Object.assign(this.state, { sourceWidth: width | 0, sourceHeight: height | 0, sourceBits: bits | 0 });
    return S_OK;
  }

  SetTargetFormat(width, height, bits) {
    if (!isTargetBits(bits) || width < 0 || height < 0) return E_INVALIDARG;
    Object.assign(this.state, { targetWidth: width | 0, targetHeight: height | 0, targetBits: bits | 0, clip: [0, 0, width | 0, height | 0] });
    this.choose();
    return S_OK;
  }

  SetOctaves(count) {
    if (count < 1) return E_INVALIDARG;
    if (count > 1 && !isMultiOctaveType(this.state.noiseType)) return E_INVALIDARG;
    this.state.octaves = count | 0;
    return S_OK;
  }

  // The lattice's periods in pixels, rows and frames, as INoiseColor2 and INoiseWarp2 take them.
  SetPeriod(width, height, frames) {
    if (![width, height, frames].every(isPeriod)) return E_INVALIDARG;
    this.state.period = [width, height, frames];
    return S_OK;
  }

  // {hr, value: [width, height, frames]}.
  GetPeriod() {
    return { hr: S_OK, value: [...this.state.period] };
  }

  // The period fields of the settings block.
  periodParams() {
    const [periodX, periodY, periodZ] = this.state.period;
    return { periodX, periodY, periodZ };
  }

  SetClipRect(rect) {
    const s = this.state;
    if (!rect) return E_INVALIDARG;
    const [l, t, r, b] = rect.map((v) => v | 0);
    if (!(l >= 0 && r <= s.targetWidth && t >= 0 && b <= s.targetHeight && l <= r && t <= b)) return E_INVALIDARG;
    s.clip = [l, t, r, b];
    return S_OK;
  }

  clipIsEmpty() {
    const [l, t, r, b] = this.state.clip;
    return l >= r || t >= b;
  }

  // Why the GPU does not render the present settings (the render then answers E_NOTIMPL), or
  // null. The component itself may still refuse them: that is Render's answer.
  unsupported() {
    const s = this.state;
    const limits = this.gpu.device.limits;
    if (POINT_OCTAVE_ROUTINES.has(this.routine) && s.octaves > MAX_POINT_OCTAVES) {
      return `${this.routine} with more than ${MAX_POINT_OCTAVES} octaves`;
    }
    const side = limits.maxComputeWorkgroupsPerDimension * WORKGROUP;
    if (s.targetWidth > side || s.targetHeight > side) return `targets wider or taller than ${side} pixels`;
    return null;
  }

  fillParams(values) {
    const words = new Int32Array(this.gpu.paramBytes / 4);
    for (const [name, value] of Object.entries(values)) {
      const index = this.gpu.fieldIndex.get(name);
      if (index === undefined) throw new Error(`the shader's settings have no field ${name}`);
      words[index] = value | 0;
    }
    return words;
  }

  // Runs `routine` over `width` x `height` invocations with the given settings and surfaces.
  // A host-bytes target is uploaded first and read back into the host's bytes; a GPU buffer of
  // the caller's is rendered in place; a texture is copied into a staging buffer, rendered there
  // and copied back, all on the GPU. Only host bytes are read back.
  async dispatch(routine, values, width, height, target, source, colorTable = null, keyImage = null) {
    const gpu = this.gpu;
    const device = gpu.device;
    const limit = device.limits.maxStorageBufferBindingSize;
    if (target.size > limit || (source && source.size > limit)) return E_NOTIMPL;
    if (!this.bindable(target, GPUBufferUsage.STORAGE) || (source && !this.bindable(source, GPUBufferUsage.STORAGE))) return E_INVALIDARG;
    if (target.buffer && source?.buffer === target.buffer) return E_INVALIDARG;
    const pipeline = await gpu.pipeline(routine);
    const tables = this.upload("tables", new Uint8Array(this.state.lattice.buffer));
    const params = this.buffer("params", gpu.paramBytes, GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST);
    device.queue.writeBuffer(params, 0, this.fillParams(values));
    const encoder = device.createCommandEncoder();
    let targetBinding;
    if (target.bytes) {
      targetBinding = { buffer: this.upload("target", target.bytes) };
    } else if (target.texture) {
      const staging = this.buffer("textureTarget", target.size, GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_SRC | GPUBufferUsage.COPY_DST);
      encoder.copyTextureToBuffer(target.texture, { buffer: staging, bytesPerRow: target.rowBytes, rowsPerImage: target.rows },
                                  target.extent);
      targetBinding = { buffer: staging, offset: 0, size: (target.size + 3) & ~3 };
    } else {
      targetBinding = { buffer: target.buffer, offset: target.offset, size: target.size & ~3 };
    }
    const sourceBinding = !source ? { buffer: this.buffer("emptySource", 16, GPUBufferUsage.STORAGE) }
      : source.bytes ? { buffer: this.upload("source", source.bytes) }
      : { buffer: source.buffer, offset: source.offset, size: source.size & ~3 };
    const tableBuffer = colorTable ?? this.buffer("emptyTable", 1024, GPUBufferUsage.STORAGE);
    const keyBuffer = keyImage ?? this.buffer("emptyKey", 16, GPUBufferUsage.STORAGE);
    const bindGroup = device.createBindGroup({
      layout: gpu.layout,
      entries: [{ buffer: params }, { buffer: tables }, sourceBinding, { buffer: tableBuffer },
                { buffer: keyBuffer }, targetBinding].map((resource, binding) => ({ binding, resource })),
    });
    if (width > 0 && height > 0) {
      const pass = encoder.beginComputePass();
      pass.setPipeline(pipeline);
      pass.setBindGroup(0, bindGroup);
      pass.dispatchWorkgroups(Math.ceil(width / WORKGROUP), Math.ceil(height / WORKGROUP));
      pass.end();
    }
    if (target.texture) {
      encoder.copyBufferToTexture({ buffer: targetBinding.buffer, bytesPerRow: target.rowBytes, rowsPerImage: target.rows },
                                  target.texture, target.extent);
    }
    if (!target.bytes) {
      device.queue.submit([encoder.finish()]);
      return S_OK;
    }
    const size = (target.bytes.length + 3) & ~3;
    const readback = this.buffer("readback", targetBinding.buffer.size, GPUBufferUsage.MAP_READ | GPUBufferUsage.COPY_DST);
    encoder.copyBufferToBuffer(targetBinding.buffer, 0, readback, 0, size);
    device.queue.submit([encoder.finish()]);
    await readback.mapAsync(GPUMapMode.READ, 0, size);
    target.bytes.set(new Uint8Array(readback.getMappedRange(0, size), 0, target.bytes.length));
    readback.unmap();
    return S_OK;
  }

  // Whether a caller's GPU buffer can be bound where the surface goes: made with `usage`, its
  // offset a multiple of the device's storage offset alignment, at least one word from there.
  // Host bytes and textures are staged in the object's own buffers.
  bindable(surface, usage) {
    if (!surface.buffer) return true;
    const alignment = this.gpu.device.limits.minStorageBufferOffsetAlignment;
    return (surface.buffer.usage & usage) === usage && surface.offset % alignment === 0 && surface.size >= 4;
  }

  // A texture target as a surface: the frame's rows (target width x height pixels of the target
  // format) laid out as a texture copy lays them, COPY_ROW_ALIGNMENT bytes apart, and the pitch
  // Render then uses; null when the texture cannot take the frame (too small, a texel size that
  // is not the target's pixel size, not both copy usages, not of this device's kind).
  stageTexture(descriptor) {
    const s = this.state;
    const texture = descriptor.texture;
    if (!isGpuTexture(texture)) return null;
    const [x, y] = descriptor.origin ?? [0, 0];
    const pixelBytes = s.targetBits / 8;
    const copyUsage = GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST;
    if (TEXEL_BYTES.get(texture.format) !== pixelBytes || (texture.usage & copyUsage) !== copyUsage) return null;
    if (texture.dimension !== "2d" || texture.sampleCount !== 1) return null;
    if (!Number.isSafeInteger(x) || !Number.isSafeInteger(y) || x < 0 || y < 0) return null;
    if (x + s.targetWidth > texture.width || y + s.targetHeight > texture.height) return null;
    if (s.targetWidth < 1 || s.targetHeight < 1) return null;
    const rowBytes = Math.ceil((s.targetWidth * pixelBytes) / COPY_ROW_ALIGNMENT) * COPY_ROW_ALIGNMENT;
    const extent = [s.targetWidth, s.targetHeight];
    return {
      texture: { texture, origin: [x, y] }, extent, rows: s.targetHeight, rowBytes, base: 0,
      size: rowBytes * (s.targetHeight - 1) + s.targetWidth * pixelBytes,
    };
  }

  // Compiles the pipelines the present routine choice renders with, so that a Render timed
  // afterwards does not include the compilation.
  async prepare() {
    for (const routine of [this.routine, this.conversion]) if (routine) await this.gpu.pipeline(routine);
  }

  // The pitch argument that spaces target rows `rowBytes` apart (in bytes, as INoiseWarp and
  // 8 and 32-bit INoiseColor targets take it).
  pitchOfRowBytes(rowBytes) {
    return rowBytes;
  }

  // Render calls on one object run one after another, each with the settings, tables and key
  // image the object held when it was called: settings changed, or the object released, while a
  // Render is pending change nothing of that frame. A Render called after Release answers
  // E_FAIL. A texture target's pitch is that of its staged rows, whatever the call passes.
  Render(...args) {
    if (this.released) return Promise.resolve(E_FAIL);
    const atCall = this.settingsNow();
    const run = this.queue.then(() => {
      const [frame, target, pitch, source, ...rest] = args;
      // A texture is a target only: the shaders read sources from buffers.
      if (source && !(source instanceof Uint8Array) && "texture" in source) return E_INVALIDARG;
      if (target && !(target instanceof Uint8Array) && "texture" in target) {
        const staged = atCall.stageTexture(target);
        if (!staged) return E_INVALIDARG;
        return atCall.render(frame, { ...target, staged }, atCall.pitchOfRowBytes(staged.rowBytes), source, ...rest);
      }
      return atCall.render(frame, target, pitch, source, ...rest);
    });
    this.queue = run.catch(() => {});
    return run;
  }

  // The object as it is now, for a Render to run with later: its settings copied (the arrays of
  // numbers copied; tables and images are replaced by the setters, never changed in place, so
  // they are shared), and its routine choice.
  settingsNow() {
    const view = Object.create(this);
    view.state = Object.fromEntries(Object.entries(this.state).map(([k, v]) => [k, Array.isArray(v) ? [...v] : v]));
    view.routine = this.routine;
    view.conversion = this.conversion;
    return view;
  }

  Release() {
    this.released = true;
    this.queue.then(() => {
      for (const buffer of Object.values(this.buffers)) buffer.destroy();
      this.buffers = {};
    });
    return 0;
  }
}

// ---- INoiseColor -----------------------------------------------------------------------------

export class GpuColor extends GpuObject {
  constructor(gpu, packedMath, versioned = false) {
    super(gpu, packedMath, versioned);
    Object.assign(this.state, {
      amplitudeShift: 32, offset: 0, driftX: 0, driftY: 0, scale: [0, 0, 0],
      alphaMode: 0, keyColor: 0, keyEnable: 0, keyBytes: 0, keyPitch: 0, colorTableBytes: 0,
    });
    this.conversion = null;
    Object.assign(this.state, { colorTable: null, keyImage: null });
  }

  choose() {
    const s = this.state;
    const keyed = s.keyEnable ? "Keyed" : "";
    const math = s.packedMath ? "packed" : "scalar";
    this.routine = chooseRoutine(COLOR_RENDERERS[math + keyed], s.targetBits, s.noiseType);
    this.conversion = s.targetBits === 8 && !s.keyEnable ? CONVERSIONS[8] : s.targetBits === 32 ? CONVERSIONS[32] + keyed : null;
  }

  // 16-bit colour targets take their pitch in pixels.
  pitchOfRowBytes(rowBytes) {
    return this.state.targetBits === 16 ? rowBytes / 2 : rowBytes;
  }

  SetSourceFormat(width, height, bits) {
    if (bits !== 8 && bits !== 16) return E_INVALIDARG;
    return this.storeSourceFormat(width, height, bits);
  }
  SetAmplitude(amplitude) {
    if (amplitude < 0 || amplitude > 32) return E_INVALIDARG;
    this.state.amplitudeShift = 32 - amplitude;
    return S_OK;
  }
  SetOffset(offset) {
    this.state.offset = offset | 0;
    return S_OK;
  }
  SetDrift(dx, dy) {
    this.state.driftX = dx | 0;
    this.state.driftY = dy | 0;
    return S_OK;
  }
  SetScale(sx, sy, sz) {
    if (sx < 0 || sy < 0 || sz < 0) return E_INVALIDARG;
    this.state.scale = [sx | 0, sy | 0, sz | 0];
    return S_OK;
  }
  SetAlphaMode(mode) {
    if (mode !== 0 && mode !== 1) return E_INVALIDARG;
    this.state.alphaMode = mode;
    return S_OK;
  }
  SetKeyColor(color) {
    this.state.keyColor = color >>> 0;
    return S_OK;
  }
  SetKeyEnable(enable) {
    if (enable !== 0 && enable !== 1) return E_INVALIDARG;
    this.state.keyEnable = enable;
    this.choose();
    return S_OK;
  }

  // The table is copied: at least the 256 32-bit entries, zero past the host's bytes.
  SetColorTable(byteCount, table) {
    const count = byteCount >>> 0;
    if ((table === null || table === undefined) && count !== 0) return E_INVALIDARG;
    if (count !== 0 && !(table instanceof Uint8Array && table.length >= count)) return E_INVALIDARG;
    const copy = new Uint8Array(Math.max(1024, (count + 3) & ~3));
    if (count !== 0) copy.set(table.subarray(0, count));
    Object.assign(this.state, { colorTable: copy, colorTableBytes: count });
    return S_OK;
  }

  // The key image's (bits x width x height) / 8 bytes are copied; its rows are read 4 x width
  // bytes apart whatever its format.
  SetKeyImage(image, width, height, bits) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    if (![1, 8, 16, 24, 32].includes(bits)) return E_INVALIDARG;
    if (!image) return E_INVALIDARG;
    const limit = 0x7fffffff;
    if (width > limit / 4) return E_INVALIDARG;
    const size = Math.floor((bits * width * height) / 8);
    if (size > limit) return E_INVALIDARG;
    if (!(image instanceof Uint8Array) || image.length < size) return E_INVALIDARG;
    Object.assign(this.state, { keyImage: image.slice(0, size), keyBytes: size, keyPitch: 4 * width });
    return S_OK;
  }

  async render(frame, targetArg, targetPitch, sourceArg, sourcePitch) {
    const s = this.state;
    const target = surface(targetArg);
    const source = surface(sourceArg);
    if (!target) return E_INVALIDARG;
    if (!source && (s.targetBits === 8 || s.targetBits === 16)) return E_INVALIDARG;
    if (targetPitch < (s.targetBits === 32 ? 4 * s.targetWidth : s.targetWidth)) return E_INVALIDARG;
    if (sourcePitch < s.sourceWidth) return E_INVALIDARG;
    const sourceCovers = (columns, rows) => s.sourceWidth >= columns && s.sourceHeight >= rows;
    const [l, t, r, b] = s.clip;
    const common = {
      frame16: frame & 0xffff, octaves: s.octaves, amplitudeShift0: s.amplitudeShift, offset0: s.offset,
      driftX0: s.driftX, driftY0: s.driftY, shiftX0: s.scale[0], shiftY0: s.scale[1], shiftZ0: s.scale[2],
      hasSource: source ? 1 : 0, alpha: s.alphaMode === 0 ? 0xff000000 : 0x80000000,
      keyRowPixels: s.keyPitch >> 2, keyWords: Math.ceil(s.keyBytes / 4), tableEntries: Math.floor(s.colorTableBytes / 2),
      targetBase: target.base, sourceBase: source ? source.base : 0, ...this.periodParams(),
    };
    if (s.amplitudeShift === 32) {
      if (!this.conversion) return E_FAIL;
      if (source && !sourceCovers(s.targetWidth, s.targetHeight)) return E_INVALIDARG;
      return this.convert(common, target, targetPitch, source, sourcePitch);
    }
    if (!this.routine) return E_FAIL;
    const empty = this.clipIsEmpty();
    if (!empty && source && !sourceCovers(r, b)) return E_INVALIDARG;
    if (!empty && s.targetBits === 16 && s.sourceBits !== 16) return E_INVALIDARG;
    if (empty) return S_OK;
    if (this.unsupported()) return E_NOTIMPL;
    const bytes = s.targetBits / 8;
    const targetRowBytes = s.targetBits === 8 ? targetPitch : s.targetBits === 16 ? 2 * targetPitch : pixelRowBytes(targetPitch, 4);
    const sourceRowBytes = s.targetBits === 16 ? 2 * sourcePitch : sourcePitch;
    const sourceBytes = s.targetBits === 16 ? 2 : 1;
    if (!covers(target, targetRowBytes, t, b - 1, l * bytes, r * bytes - 1)) return E_INVALIDARG;
    if (source && !covers(source, sourceRowBytes, t, b - 1, l * sourceBytes, r * sourceBytes - 1)) return E_INVALIDARG;
    const keyed = this.routine.includes("Keyed");
    const values = {
      ...common, clipLeft: l, clipTop: t, clipRight: r, clipBottom: b, targetRowBytes, sourceRowBytes,
      keyMatch: s.keyColor,
    };
    return this.dispatch(this.routine, values, r - l, b - t, target, source, this.tableFor(), keyed ? this.keyFor() : null);
  }

  // The amplitude-0 conversions: every target row, whatever the clip.
  convert(common, target, targetPitch, source, sourcePitch) {
    const s = this.state;
    let columns, targetRowBytes;
    if (this.conversion === "PassThrough8") {
      columns = Math.min(targetPitch, s.sourceWidth);
      targetRowBytes = targetPitch;
    } else {
      const rowPixels = Math.trunc(targetPitch / 4);
      columns = source ? Math.min(rowPixels, s.sourceWidth) : rowPixels;
      targetRowBytes = 4 * rowPixels;
    }
    const rows = s.targetHeight;
    if (columns <= 0 || rows <= 0) return S_OK;
    const bytes = this.conversion === "PassThrough8" ? 1 : 4;
    if (!covers(target, targetRowBytes, 0, rows - 1, 0, columns * bytes - 1)) return E_INVALIDARG;
    if (source && !covers(source, sourcePitch, 0, rows - 1, 0, columns - 1)) return E_INVALIDARG;
    const side = this.gpu.device.limits.maxComputeWorkgroupsPerDimension * WORKGROUP;
    if (columns > side || rows > side) return E_NOTIMPL;
    const values = { ...common, rows, columns, targetRowBytes, sourceRowBytes: sourcePitch, keyMatch: s.keyColor & 0xffffff };
    const keyed = this.conversion === "PassThrough32Keyed";
    return this.dispatch(this.conversion, values, columns, rows, target, source, this.tableFor(), keyed ? this.keyFor() : null);
  }

  tableFor() {
    return this.upload("colorTable", this.state.colorTable ?? new Uint8Array(1024));
  }
  keyFor() {
    return this.upload("keyImage", this.state.keyImage ?? new Uint8Array(4));
  }
}

// ---- INoiseWarp ------------------------------------------------------------------------------

// The y-displacement noise is sampled this many columns right of the x one.
const Y_CHANNEL_COLUMN_OFFSET = 123;

export class GpuWarp extends GpuObject {
  constructor(gpu, packedMath, versioned = false) {
    super(gpu, packedMath, versioned);
    this.state.noiseType = SMOOTH_OCTAVES;
    Object.assign(this.state, { amplitudeShift: [0, 0], offset: [0, 0], drift: [0, 0, 0, 0], scale: [0, 0, 0, 0, 0, 0] });
  }

  choose() {
    const s = this.state;
    this.routine = chooseRoutine(WARP_RENDERERS[s.packedMath ? "packed" : "scalar"], s.targetBits, s.noiseType);
  }

  SetSourceFormat(width, height, bits) {
    if (bits !== 8 && bits !== 16 && bits !== 32) return E_INVALIDARG;
    return this.storeSourceFormat(width, height, bits);
  }
  SetAmplitude(ax, ay) {
    const valid = (a) => a >= 0 && a <= 32;
    if (!valid(ax) || !valid(ay)) return E_INVALIDARG;
    this.state.amplitudeShift = [32 - ax, 32 - ay];
    return S_OK;
  }
  SetOffset(ox, oy) {
    this.state.offset = [ox | 0, oy | 0];
    return S_OK;
  }
  SetDrift(...d) {
    this.state.drift = d.map((v) => v | 0);
    return S_OK;
  }
  SetScale(...shifts) {
    if (shifts.some((v) => v < 0)) return E_INVALIDARG;
    this.state.scale = shifts.map((v) => v | 0);
    return S_OK;
  }

  async render(frame, targetArg, targetPitch, sourceArg, sourcePitch) {
    const s = this.state;
    const target = surface(targetArg);
    const source = surface(sourceArg);
    if (!target || !source) return E_INVALIDARG;
    if (!this.routine) return E_FAIL;
    const rowBytes = (width, bits) => width * Math.floor(bits / 8);
    // As in the 32-bit builds (the DLL, the WebAssembly module): a surface spans at most 2^31 - 1 bytes.
    const spanFits = (pitch, rows, bytes) => (rows > 1 ? rows - 1 : 0) * Math.abs(pitch) + bytes <= 0x7fffffff;
    if (Math.abs(targetPitch) < rowBytes(s.targetWidth, s.targetBits) || Math.abs(sourcePitch) < rowBytes(s.sourceWidth, s.sourceBits) ||
        !spanFits(targetPitch, s.targetHeight, rowBytes(s.targetWidth, s.targetBits)) ||
        !spanFits(sourcePitch, s.sourceHeight, rowBytes(s.sourceWidth, s.sourceBits))) {
      return E_INVALIDARG;
    }
    if (s.sourceBits !== s.targetBits) return E_INVALIDARG;
    if (s.sourceWidth < 1 || s.sourceHeight < 1) return E_FAIL;
    if (this.clipIsEmpty()) return S_OK;
    if (this.unsupported()) return E_NOTIMPL;
    const [l, t, r, b] = s.clip;
    const bytes = s.targetBits / 8;
    const targetRowBytes = pixelRowBytes(targetPitch, bytes);
    const sourceRowBytes = pixelRowBytes(sourcePitch, bytes);
    if (!covers(target, targetRowBytes, t, b - 1, l * bytes, r * bytes - 1)) return E_INVALIDARG;
    if (!covers(source, sourceRowBytes, 0, s.sourceHeight - 1, 0, s.sourceWidth * bytes - 1)) return E_INVALIDARG;
    const d = s.drift;
    const sc = s.scale;
    const values = {
      clipLeft: l, clipTop: t, clipRight: r, clipBottom: b, frame16: frame & 0xffff, octaves: s.octaves,
      amplitudeShift0: s.amplitudeShift[0], amplitudeShift1: s.amplitudeShift[1], offset0: s.offset[0], offset1: s.offset[1],
      columnOffset0: 0, driftX0: d[0], driftY0: d[1], shiftX0: sc[0], shiftY0: sc[1], shiftZ0: sc[2],
      columnOffset1: Y_CHANNEL_COLUMN_OFFSET, driftX1: d[2], driftY1: d[3], shiftX1: sc[3], shiftY1: sc[4], shiftZ1: sc[5],
      active0: s.amplitudeShift[0] !== 32 ? 1 : 0, active1: s.amplitudeShift[1] !== 32 ? 1 : 0,
      targetBase: target.base, targetRowBytes, sourceBase: source.base, sourceRowBytes,
      sourceLastX: s.sourceWidth - 1, sourceLastY: s.sourceHeight - 1, ...this.periodParams(),
    };
    return this.dispatch(this.routine, values, r - l, b - t, target, source);
  }
}
