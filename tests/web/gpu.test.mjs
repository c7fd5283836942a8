// The WebGPU renderer (web/gpu.js, shaders/*.wgsl) in headless Chromium against the native
// library: every case below is one list of interface calls. The native replay host
// (zorvane-replay-calls) makes them on the shared library, the page makes them on a GPU object,
// and every call's HRESULT and every target byte must agree. Each case runs with both
// arithmetics (ZORVANE_PACKED_MATH 0 and 1 natively, the object's packedMath on the GPU).
//
//   ZORVANE_REPLAY   the native replay host (default build/native/bin/zorvane-replay-calls)
//   CHROMIUM         the browser (default: chromium on PATH)
//
// Without Chromium, the replay host or a WebGPU adapter the tests say so and skip.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startServer } from "../../web/tools/serve.mjs";
import { launchChromium, findChromium } from "../../web/tools/chromium.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const replayHost = process.env.ZORVANE_REPLAY ?? path.join(root, "build/native/bin/zorvane-replay-calls");

const missing = !findChromium() ? "no chromium" : !fs.existsSync(replayHost) ? `no replay host at ${replayHost}` : null;

let server;
let browser;
let page;
let noAdapter = null;

before(async () => {
  if (missing) return;
  // The repository itself is served: the page imports web/gpu.js and fetches shaders/.
  server = await startServer(root);
  browser = await launchChromium({ webgpu: true });
  page = await browser.newPage(`${server.url}shaders/`);
  await page.waitFor("document.readyState === 'complete'", 10000, "the page");
  noAdapter = await page.evaluate(`(async () => {
    const gpu = await import("/web/gpu.js");
    const reason = await gpu.gpuUnavailableReason();
    if (reason) return reason;
    window.gpuModule = gpu;
    window.gpuNoise = await gpu.createGpuNoise({ shaderBase: new URL("/shaders/", location.href) });
    return null;
  })()`);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- Fixtures --------------------------------------------------------------------------------

// Deterministic bytes with structure (gradients) and detail (a hash), so that a misplaced row,
// column or byte shows.
function pattern(size, seed) {
  const bytes = new Uint8Array(size);
  let state = seed >>> 0;
  for (let i = 0; i < size; ++i) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = ((i * 3) & 0xff) ^ (state >>> 24 & 0x3f);
  }
  return bytes;
}

// A grey ramp from 0 to 255 across the row, varied by row.
function gradient(width, height, pitch) {
  const bytes = new Uint8Array(pitch * height);
  for (let y = 0; y < height; ++y) for (let x = 0; x < pitch; ++x) bytes[y * pitch + x] = (x * 255 / Math.max(1, width - 1) + y * 3) & 0xff;
  return bytes;
}

// 16-bit values (little-endian) spreading over 0..`range`.
function values16(count, range) {
  const bytes = new Uint8Array(2 * count);
  for (let i = 0; i < count; ++i) {
    const v = (i * 7 + (i >> 5) * 13) % range;
    bytes[2 * i] = v & 0xff;
    bytes[2 * i + 1] = v >> 8;
  }
  return bytes;
}

// A 256-entry colour table: distinct colours, top bytes partly set.
function palette32(entries = 256) {
  const bytes = new Uint8Array(4 * entries);
  for (let i = 0; i < entries; ++i) {
    bytes[4 * i] = i;
    bytes[4 * i + 1] = (i * 5) & 0xff;
    bytes[4 * i + 2] = 255 - i;
    bytes[4 * i + 3] = i & 0x11;
  }
  return bytes;
}

// A key image of 32-bit pixels: the key colour in a diagonal band, other colours elsewhere.
function keyImage32(width, height, keyColor) {
  const bytes = new Uint8Array(4 * width * height);
  const view = new DataView(bytes.buffer);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const inBand = ((x + y) >> 3) % 3 !== 0;
      const pixel = inBand ? (keyColor & 0xffffff) | ((x * 17) & 0xff) << 24 : (x * 0x10203 + y * 0x70605) & 0xffffff;
      view.setUint32(4 * (y * width + x), pixel >>> 0, true);
    }
  }
  return bytes;
}

const rect = (l, t, r, b) => ({ rect: [l, t, r, b] });

// Colour-noise setup calls in the order a host makes them.
function colorCalls({ seed = 7, type = 18, w, h, sourceBits = 8, bits = 8, amplitude = 8, offset = 0, drift = [0, 0],
                      scale = [3, 3, 2], octaves = null, clip = null }) {
  const calls = [
    ["Initialize", seed, type, 0],
    ["SetSourceFormat", w, h, sourceBits],
    ["SetTargetFormat", w, h, bits],
    ["SetAmplitude", amplitude],
    ["SetOffset", offset],
    ["SetDrift", ...drift],
    ["SetScale", ...scale],
  ];
  if (octaves !== null) calls.push(["SetOctaves", octaves]);
  if (clip) calls.push(["SetClipRect", rect(...clip)]);
  return calls;
}

function warpCalls({ seed = 11, type = 18, w, h, bits = 8, amplitude = [4, 5], offset = [0, 0], drift = [0, 2, 1, 2],
                     scale = [3, 3, 2, 4, 3, 2], octaves = null, clip = null }) {
  const calls = [
    ["Initialize", seed, type, 0],
    ["SetSourceFormat", w, h, bits],
    ["SetTargetFormat", w, h, bits],
    ["SetAmplitude", ...amplitude],
    ["SetOffset", ...offset],
    ["SetDrift", ...drift],
    ["SetScale", ...scale],
  ];
  if (octaves !== null) calls.push(["SetOctaves", octaves]);
  if (clip) calls.push(["SetClipRect", rect(...clip)]);
  return calls;
}

const W = 64, H = 48;
const KEY = 0x00ff00ff;

// Each case: the interface, its calls (buffers named by "@name"), the input buffers, and the
// target: its size and its pitch and pixel size (to name a differing pixel).
const CASES = [
  // 8-bit colour
  {
    name: "8-bit colour, smooth single octave, drift",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 2, w: W, h: H, amplitude: 8, offset: -20, drift: [1, 2], scale: [3, 4, 2] }),
            ["Render", 12, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour, smooth 12 octaves, clipped over an earlier frame, frame past 32767",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W + 8) }, target: { size: (W + 8) * H, pitch: W + 8, bytes: 1 },
    calls: [...colorCalls({ type: 18, w: W, h: H, amplitude: 6, octaves: 3 }),
            ["Render", 3, "@target", W + 8, "@source", W + 8],
            ["SetOctaves", 12], ["SetAmplitude", 10], ["SetOffset", 5], ["SetScale", 5, 3, 2], ["SetDrift", -3, 1],
            ["SetClipRect", rect(9, 5, 50, 41)],
            ["Render", 40000, "@target", W + 8, "@source", W + 8]],
  },
  {
    name: "8-bit colour, linear octaves, negative coordinates, scale shifts past 16 and 32",
    iid: "INoiseColor", buffers: { source: pattern(W * H, 3) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 17, w: W, h: H, amplitude: 16, offset: -40, drift: [-700, -300], scale: [17, 0, 33], octaves: 4 }),
            ["Render", -7, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour, linear single octave, scale shifts 2, 1 and 31, frame 65541",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ seed: -5, type: 1, w: W, h: H, amplitude: 7, offset: 60, drift: [3, -2], scale: [2, 1, 31] }),
            ["Render", 65541, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour, 2147483647 octaves",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 18, w: W, h: H, amplitude: 3, scale: [4, 4, 3], octaves: 2147483647 }),
            ["Render", 77, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour, 2147483647 octaves, another seed",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ seed: 3, type: 17, w: W, h: H, amplitude: 3, offset: 0, drift: [-5, -7], scale: [2, 2, 1], octaves: 2147483647 }),
            ["Render", 900, "@target", W, "@source", W]],
  },
  // 32-bit colour
  {
    name: "32-bit colour, octaves through the table, opaque",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W), table: palette32() }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 18, w: W, h: H, bits: 32, amplitude: 9, offset: -10, drift: [2, -1], scale: [4, 3, 2], octaves: 12 }),
            ["SetColorTable", 1024, "@table"], ["SetAlphaMode", 0],
            ["Render", 33000, "@target", 4 * W, "@source", W]],
  },
  {
    name: "32-bit colour, no source (greys), half alpha, amplitude 32, clipped",
    iid: "INoiseColor", buffers: {}, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 2, w: W, h: H, bits: 32, amplitude: 32, offset: 0, scale: [5, 5, 1], clip: [3, 7, 61, 40] }),
            ["SetAlphaMode", 1],
            ["Render", 5, "@target", 4 * W, null, W]],
  },
  {
    name: "32-bit colour, colour key over a full key image",
    iid: "INoiseColor", buffers: { source: pattern(W * H, 9), table: palette32(), key: keyImage32(W, H, KEY) },
    target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 17, w: W, h: H, bits: 32, amplitude: 7, offset: 3, drift: [-1, 4], scale: [3, 2, 2], octaves: 3 }),
            ["SetColorTable", 1024, "@table"], ["SetKeyImage", "@key", W, H, 32], ["SetKeyColor", KEY], ["SetKeyEnable", 1],
            ["Render", 21, "@target", 4 * W, "@source", W]],
  },
  {
    name: "32-bit colour, colour key: short key image and table, a key colour above 24 bits, clipped",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W), table: palette32(25), key: keyImage32(W, H / 2, KEY), fullKey: keyImage32(W, H, 0x123456) },
    target: { size: (4 * W + 12) * H, pitch: 4 * W + 12, bytes: 4 },
    calls: [...colorCalls({ type: 18, w: W, h: H, bits: 32, amplitude: 12, offset: 60, scale: [4, 4, 2], octaves: 6, clip: [5, 2, 60, 46] }),
            // A full key image first: the short one that replaces it must not show any of it.
            ["SetColorTable", 100, "@table"], ["SetKeyImage", "@fullKey", W, H, 32], ["SetKeyImage", "@key", W, H / 2, 16],
            ["SetKeyColor", 0x01000000 | KEY],
            ["SetKeyEnable", 1], ["SetAlphaMode", 1],
            ["Render", -40000, "@target", 4 * W + 12, "@source", W]],
  },
  {
    name: "32-bit colour, colour key, 2147483647 octaves",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W), table: palette32(), key: keyImage32(W, H, KEY) },
    target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ seed: 3, type: 18, w: W, h: H, bits: 32, amplitude: 3, drift: [-5, -7], scale: [2, 2, 1], octaves: 2147483647 }),
            ["SetColorTable", 1024, "@table"], ["SetKeyImage", "@key", W, H, 32], ["SetKeyColor", KEY], ["SetKeyEnable", 1],
            ["Render", 900, "@target", 4 * W, "@source", W]],
  },
  {
    name: "32-bit colour, colour key with a single-octave type: no routine",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W), key: keyImage32(W, H, KEY) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 2, w: W, h: H, bits: 32 }), ["SetKeyImage", "@key", W, H, 32], ["SetKeyEnable", 1],
            ["Render", 1, "@target", 4 * W, "@source", W]],
    blank: true,
  },
  // 16-bit colour
  {
    name: "16-bit colour, smooth single octave, a table of 300 entries",
    iid: "INoiseColor", buffers: { source: values16(W * H, 400), table: values16(300, 65536) }, target: { size: 2 * W * H, pitch: W, bytes: 2 },
    calls: [...colorCalls({ type: 2, w: W, h: H, sourceBits: 16, bits: 16, amplitude: 12, offset: -30, drift: [1, 1], scale: [3, 3, 3] }),
            ["SetColorTable", 600, "@table"],
            ["Render", 8, "@target", W, "@source", W]],
  },
  {
    name: "16-bit colour, linear 12 octaves, a table of 10 entries, clipped",
    iid: "INoiseColor", buffers: { source: values16(W * H, 12), table: values16(10, 60000) }, target: { size: 2 * W * H, pitch: W, bytes: 2 },
    calls: [...colorCalls({ type: 17, w: W, h: H, sourceBits: 16, bits: 16, amplitude: 4, drift: [-9, 0], scale: [2, 3, 2], octaves: 12, clip: [0, 10, 64, 30] }),
            ["SetColorTable", 20, "@table"],
            ["Render", 50000, "@target", W, "@source", W]],
  },
  // Amplitude 0: the conversions
  {
    name: "8-bit conversion, rows wider than the target",
    iid: "INoiseColor", buffers: { source: pattern(80 * H, 5) }, target: { size: 72 * H, pitch: 72, bytes: 1 },
    calls: [["Initialize", 1, 2, 0], ["SetSourceFormat", 68, H, 8], ["SetTargetFormat", W, H, 8], ["SetAmplitude", 0],
            ["SetClipRect", rect(10, 10, 20, 20)],
            ["Render", 4, "@target", 72, "@source", 80]],
  },
  {
    name: "32-bit conversion through the table, half alpha",
    iid: "INoiseColor", buffers: { source: pattern(W * H, 6), table: palette32() }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [["Initialize", 1, 18, 0], ["SetSourceFormat", W, H, 8], ["SetTargetFormat", W, H, 32], ["SetAmplitude", 0],
            ["SetColorTable", 1024, "@table"], ["SetAlphaMode", 1],
            ["Render", 4, "@target", 4 * W, "@source", W]],
  },
  {
    name: "32-bit conversion without a source, colour key (colour bits only)",
    iid: "INoiseColor", buffers: { key: keyImage32(W, H, KEY) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [["Initialize", 1, 18, 0], ["SetSourceFormat", W, H, 8], ["SetTargetFormat", W, H, 32], ["SetAmplitude", 0],
            ["SetKeyImage", "@key", W, H, 32], ["SetKeyColor", 0x7f000000 | KEY], ["SetKeyEnable", 1],
            ["Render", 4, "@target", 4 * W, null, W]],
  },
  // Warp
  {
    name: "8-bit warp, smooth single octave",
    iid: "INoiseWarp", buffers: { source: pattern(W * H, 11) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ type: 2, w: W, h: H, amplitude: [4, 5], offset: [1, -2] }), ["Render", 9, "@target", W, "@source", W]],
  },
  {
    name: "8-bit warp, smooth 12 octaves, clipped, negative drift, frame past 32767",
    iid: "INoiseWarp", buffers: { source: pattern(W * H, 12) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ type: 18, w: W, h: H, amplitude: [6, 6], drift: [-500, 3, 2, -900], scale: [4, 3, 2, 3, 4, 18], octaves: 12, clip: [4, 4, 60, 44] }),
            ["Render", 32800, "@target", W, "@source", W]],
  },
  {
    name: "8-bit warp, 2147483647 octaves, rows above the lattice origin",
    iid: "INoiseWarp", buffers: { source: pattern(W * H, 17) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ seed: 5, type: 18, w: W, h: H, amplitude: [3, 2], drift: [-3, -40, 2, -41], scale: [2, 2, 1, 2, 2, 1], octaves: 2147483647 }),
            ["Render", 100, "@target", W, "@source", W]],
  },
  {
    name: "24-bit warp target: no renderer, answered before the pitch test (a pitch below 3 x width)",
    iid: "INoiseWarp", buffers: { source: pattern(4 * W * H, 14) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...warpCalls({ w: W, h: H, bits: 32 }), ["SetTargetFormat", W, H, 24], ["Render", 3, "@target", W, "@source", 4 * W]],
    blank: true,
  },
  {
    name: "16-bit warp, smooth 12 octaves, y axis still",
    iid: "INoiseWarp", buffers: { source: pattern(2 * W * H, 13) }, target: { size: 2 * W * H, pitch: 2 * W, bytes: 2 },
    calls: [...warpCalls({ type: 18, w: W, h: H, bits: 16, amplitude: [7, 0], offset: [2, 9], octaves: 12 }),
            ["Render", 70000, "@target", 2 * W, "@source", 2 * W]],
  },
  {
    name: "16-bit warp, linear single octave, odd pitches",
    iid: "INoiseWarp", buffers: { source: pattern((2 * W + 3) * H, 14) }, target: { size: (2 * W + 5) * H, pitch: 2 * W + 5, bytes: 2 },
    calls: [...warpCalls({ type: 1, w: W, h: H, bits: 16, amplitude: [5, 4], drift: [-2, -2, 3, 3] }),
            ["Render", -3, "@target", 2 * W + 5, "@source", 2 * W + 3]],
  },
  {
    name: "32-bit warp, linear 4 octaves",
    iid: "INoiseWarp", buffers: { source: pattern(4 * W * H, 15) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...warpCalls({ type: 17, w: W, h: H, bits: 32, amplitude: [3, 7], offset: [-1, 1], octaves: 4 }),
            ["Render", -1, "@target", 4 * W, "@source", 4 * W]],
  },
  {
    name: "32-bit warp, amplitudes 32 and 31 (displacements clamped at the edges)",
    iid: "INoiseWarp", buffers: { source: pattern(4 * W * H, 16) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...warpCalls({ type: 2, w: W, h: H, bits: 32, amplitude: [32, 31], scale: [2, 2, 1, 2, 2, 1], clip: [1, 1, 63, 47] }),
            ["Render", 2, "@target", 4 * W, "@source", 4 * W]],
  },
  // The second versions with a period: the cell index of every octave reduced modulo
  // max(1, period >> s) cells, in every routine family and both arithmetics.
  {
    name: "8-bit colour with a period, smooth single octave, drift, a frame past the frame period",
    iid: "INoiseColor2", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 2, w: W, h: H, amplitude: 8, offset: -20, drift: [3, -2], scale: [3, 2, 1] }),
            ["SetPeriod", 32, 16, 8], ["Render", 45, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour with a period, 12 octaves past the period's cells, clipped, negative frame",
    iid: "INoiseColor2", buffers: { source: pattern(W * H, 21) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 18, w: W, h: H, amplitude: 6, offset: 10, drift: [-5, 7], scale: [2, 3, 1], octaves: 12, clip: [3, 2, 61, 45] }),
            ["SetPeriod", 64, 32, 16], ["Render", -300, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour with a period, 2147483647 octaves, periods 1, 256 and none",
    iid: "INoiseColor2", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ seed: 3, type: 17, w: W, h: H, amplitude: 3, drift: [-5, -7], scale: [2, 2, 1], octaves: 2147483647 }),
            ["SetPeriod", 1, 256, 0], ["Render", 900, "@target", W, "@source", W]],
  },
  {
    name: "8-bit colour with a refused period (not a power of two): the frame without one",
    iid: "INoiseColor2", buffers: { source: gradient(W, H, W) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...colorCalls({ type: 18, w: W, h: H, amplitude: 8, octaves: 4, drift: [1, 1] }),
            ["SetPeriod", 48, 16, 0], ["SetPeriod", 0, 0, 65537], ["Render", 12, "@target", W, "@source", W]],
  },
  {
    name: "32-bit colour with a period, colour key, 6 octaves",
    iid: "INoiseColor2", buffers: { source: pattern(W * H, 22), table: palette32(), key: keyImage32(W, H, KEY) },
    target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 18, w: W, h: H, bits: 32, amplitude: 9, offset: 4, drift: [2, 4], scale: [3, 3, 2], octaves: 6 }),
            ["SetColorTable", 1024, "@table"], ["SetKeyImage", "@key", W, H, 32], ["SetKeyColor", KEY], ["SetKeyEnable", 1],
            ["SetPeriod", 32, 32, 32], ["Render", 77, "@target", 4 * W, "@source", W]],
  },
  {
    name: "32-bit colour with a period, single octave, no key",
    iid: "INoiseColor2", buffers: { source: gradient(W, H, W), table: palette32() }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 1, w: W, h: H, bits: 32, amplitude: 8, drift: [1, 0], scale: [2, 2, 2] }),
            ["SetColorTable", 1024, "@table"], ["SetPeriod", 16, 64, 4], ["Render", 9, "@target", 4 * W, "@source", W]],
  },
  {
    name: "16-bit colour with a period, point-form octave sum of 12 octaves",
    iid: "INoiseColor2", buffers: { source: values16(W * H, 200), table: values16(300, 65536) }, target: { size: 2 * W * H, pitch: W, bytes: 2 },
    calls: [...colorCalls({ type: 18, w: W, h: H, sourceBits: 16, bits: 16, amplitude: 5, offset: 20, drift: [2, -1], scale: [2, 2, 2], octaves: 12 }),
            ["SetColorTable", 600, "@table"], ["SetPeriod", 64, 16, 32], ["Render", 70, "@target", W, "@source", W]],
  },
  {
    name: "16-bit colour with a period, smooth single octave",
    iid: "INoiseColor2", buffers: { source: values16(W * H, 300), table: values16(300, 65536) }, target: { size: 2 * W * H, pitch: W, bytes: 2 },
    calls: [...colorCalls({ type: 2, w: W, h: H, sourceBits: 16, bits: 16, amplitude: 12, drift: [-1, 1], scale: [3, 2, 2] }),
            ["SetColorTable", 600, "@table"], ["SetPeriod", 32, 8, 2], ["Render", -5, "@target", W, "@source", W]],
  },
  {
    name: "8-bit warp with a period, smooth single octave",
    iid: "INoiseWarp2", buffers: { source: pattern(W * H, 23) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ type: 2, w: W, h: H, amplitude: [5, 5], drift: [2, 1, -1, 3] }), ["SetPeriod", 32, 16, 4],
            ["Render", 19, "@target", W, "@source", W]],
  },
  {
    name: "8-bit warp with a period, 12 octaves, clipped",
    iid: "INoiseWarp2", buffers: { source: pattern(W * H, 24) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ type: 18, w: W, h: H, amplitude: [6, 6], drift: [4, 0, 0, 4], scale: [3, 3, 2, 4, 2, 3], octaves: 12, clip: [2, 3, 60, 44] }),
            ["SetPeriod", 64, 64, 16], ["Render", 33, "@target", W, "@source", W]],
  },
  {
    name: "16-bit warp with a period, 5 octaves",
    iid: "INoiseWarp2", buffers: { source: pattern(2 * W * H, 25) }, target: { size: 2 * W * H, pitch: 2 * W, bytes: 2 },
    calls: [...warpCalls({ type: 18, w: W, h: H, bits: 16, amplitude: [6, 5], octaves: 5 }), ["SetPeriod", 16, 32, 8],
            ["Render", 50, "@target", 2 * W, "@source", 2 * W]],
  },
  {
    name: "32-bit warp with a period, linear 4 octaves",
    iid: "INoiseWarp2", buffers: { source: pattern(4 * W * H, 26) }, target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...warpCalls({ type: 17, w: W, h: H, bits: 32, amplitude: [5, 7], octaves: 4 }), ["SetPeriod", 32, 32, 0],
            ["Render", 6, "@target", 4 * W, "@source", 4 * W]],
  },
];

// ---- Running a case natively and on the GPU ----------------------------------------------------

const hex = (bytes) => Buffer.from(bytes).toString("hex");

// The case as a record the replay host reads: buffers 1.. in `buffers` order, the target last.
function record(c) {
  const names = Object.keys(c.buffers);
  const ids = new Map(names.map((n, i) => [n, i + 1]));
  const targetId = names.length + 1;
  ids.set("target", targetId);
  const lines = names.map((n) => `buffer ${ids.get(n)} ${c.buffers[n].length} ${hex(c.buffers[n])}`);
  lines.push(`target ${targetId} ${c.target.size}`);
  for (const [method, ...args] of c.calls) {
    const words = args.map((a) => (a === null ? "null" : typeof a === "string" ? `@${ids.get(a.slice(1))}` : a.rect ? `rect ${a.rect.join(" ")}` : String(a)));
    lines.push(`${c.iid} ${method} ${words.join(" ")}`);
  }
  return { text: lines.join("\n") + "\n", targetId };
}

function replay(c, packedMath) {
  const { text, targetId } = record(c);
  const env = { ...process.env, ZORVANE_PACKED_MATH: String(packedMath) };
  const out = execFileSync(replayHost, ["-"], { input: text, env }).toString();
  const results = [];
  let target = null;
  for (const line of out.split("\n")) {
    const [word, a, b] = line.split(" ");
    if (word === "hr") results.push(a);
    if (word === "target" && Number(a) === targetId) target = b;
  }
  return { results, target };
}

// The same calls on a GPU object in the page: every call's HRESULT by name and the target.
async function onGpu(c, packedMath) {
  const buffers = Object.fromEntries(Object.entries(c.buffers).map(([n, b]) => [n, hex(b)]));
  const setup = JSON.stringify({ iid: c.iid, calls: c.calls, buffers, targetSize: c.target.size, packedMath, bases: c.bases ?? {},
                                targetFill: c.target.fill ?? 0 });
  return page.evaluate(`(async () => {
    const setup = ${setup};
    const names = { 0: "S_OK", [0x80004001 | 0]: "E_NOTIMPL", [0x80004005 | 0]: "E_FAIL", [0x80070057 | 0]: "E_INVALIDARG" };
    const fromHex = (h) => Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
    const buffers = Object.fromEntries(Object.entries(setup.buffers).map(([n, h]) => [n, fromHex(h)]));
    buffers.target = new Uint8Array(setup.targetSize).fill(setup.targetFill);
    const object = window.gpuNoise.createObject(setup.iid, { packedMath: setup.packedMath });
    const results = [];
    // A surface whose pixel 0 of row 0 is not its first byte goes as {bytes, base}.
    const named = (name) => (name in setup.bases ? { bytes: buffers[name], base: setup.bases[name] } : buffers[name]);
    for (const [method, ...args] of setup.calls) {
      const values = args.map((a) => (a === null ? null : typeof a === "string" ? named(a.slice(1)) : a.rect ? a.rect : a));
      const hr = await object[method](...values);
      results.push(names[hr | 0] ?? String(hr));
    }
    object.Release();
    return { results, target: Array.from(buffers.target, (b) => b.toString(16).padStart(2, "0")).join(""), unsupported: object.unsupported() };
  })()`);
}

// The first differing byte of two hex strings, as a pixel of the target.
function firstDifference(expected, actual, target) {
  for (let i = 0; i < expected.length; i += 2) {
    if (expected.slice(i, i + 2) !== actual.slice(i, i + 2)) {
      const byte = i / 2;
      const y = Math.floor(byte / target.pitch);
      const x = Math.floor((byte % target.pitch) / target.bytes);
      const from = (byte - (byte % target.pitch) + x * target.bytes) * 2;
      const pixel = (h) => h.slice(from, from + 2 * target.bytes);
      return `first differing pixel (${x}, ${y}) at byte ${byte}: native ${pixel(expected)}, GPU ${pixel(actual)}`;
    }
  }
  return "no difference";
}

const distinctBytes = (h) => new Set(h.match(/../g)).size;

test("the GPU frame equals the native library's frame for the same calls", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  for (const c of CASES) {
    for (const packedMath of [0, 1]) {
      await t.test(`${c.name} (${packedMath ? "packed" : "scalar"} arithmetic)`, async () => {
        const native = replay(c, packedMath);
        const gpu = await onGpu(c, packedMath);
        const calls = c.calls.map(([m]) => m);
        for (let i = 0; i < calls.length; ++i) {
          assert.equal(gpu.results[i], native.results[i], `${calls[i]}: the GPU object answers ${gpu.results[i]}, the component ${native.results[i]}`);
        }
        assert.equal(native.target.length, c.target.size * 2);
        if (c.blank) {
          assert.equal(native.results.at(-1), "E_FAIL", "Render has no routine here");
        } else {
          assert.equal(native.results.at(-1), "S_OK");
          // The case shows something: not one byte value everywhere.
          assert.ok(distinctBytes(native.target) > 2, "the native frame is blank: the case proves nothing");
        }
        assert.ok(gpu.target === native.target, `the GPU frame differs: ${firstDifference(native.target, gpu.target, c.target)}`);
      });
    }
  }
});

// A Render still pending when the host changes every setting, the tables and the key image,
// and releases the object, renders the frame of the settings at its call: the native frame of
// the calls up to the Render.
test("a pending Render renders the settings of its call, whatever the host changes or releases meanwhile", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  const colorCase = {
    iid: "INoiseColor", buffers: { source: gradient(W, H, W), table: palette32(), key: keyImage32(W, H, KEY) },
    target: { size: 4 * W * H, pitch: 4 * W, bytes: 4 },
    calls: [...colorCalls({ type: 18, w: W, h: H, bits: 32, amplitude: 9, offset: 4, drift: [2, -1], scale: [4, 3, 2], octaves: 3 }),
            ["SetColorTable", 1024, "@table"], ["SetKeyImage", "@key", W, H, 32], ["SetKeyColor", KEY], ["SetKeyEnable", 1],
            ["Render", 21, "@target", 4 * W, "@source", W]],
    after: [["Initialize", 99, 17, 0], ["SetAmplitude", 3], ["SetOffset", 90], ["SetDrift", 40, 40], ["SetScale", 1, 1, 1],
            ["SetColorTable", 1024, "@otherTable"], ["SetKeyImage", "@otherKey", W, H, 32], ["SetKeyEnable", 0],
            ["SetClipRect", rect(0, 0, 8, 8)], ["SetTargetFormat", W, H, 8]],
    extra: { otherTable: palette32(256).reverse(), otherKey: keyImage32(W, H, 0x445566) },
  };
  const warpCase = {
    iid: "INoiseWarp", buffers: { source: pattern(W * H, 11) }, target: { size: W * H, pitch: W, bytes: 1 },
    calls: [...warpCalls({ type: 18, w: W, h: H, amplitude: [6, 5], offset: [1, -2], octaves: 3 }), ["Render", 9, "@target", W, "@source", W]],
    after: [["Initialize", 5, 2, 0], ["SetAmplitude", 0, 0], ["SetOffset", 7, 7], ["SetScale", 1, 1, 1, 1, 1, 1],
            ["SetTargetFormat", W, H, 24]],
    extra: {},
  };
  for (const c of [colorCase, warpCase]) {
    for (const packedMath of [0, 1]) {
      await t.test(`${c.iid} (${packedMath ? "packed" : "scalar"} arithmetic)`, async () => {
        const native = replay(c, packedMath);
        assert.equal(native.results.at(-1), "S_OK");
        const buffers = Object.fromEntries(Object.entries({ ...c.buffers, ...c.extra }).map(([n, b]) => [n, hex(b)]));
        const setup = JSON.stringify({ iid: c.iid, calls: c.calls, after: c.after, buffers, targetSize: c.target.size, packedMath });
        const got = await page.evaluate(`(async () => {
          const setup = ${setup};
          const fromHex = (h) => Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
          const buffers = Object.fromEntries(Object.entries(setup.buffers).map(([n, h]) => [n, fromHex(h)]));
          buffers.target = new Uint8Array(setup.targetSize);
          const value = (a) => (a === null ? null : typeof a === "string" ? buffers[a.slice(1)] : a.rect ? a.rect : a);
          const object = window.gpuNoise.createObject(setup.iid, { packedMath: setup.packedMath });
          const results = [];
          for (const [method, ...args] of setup.calls.slice(0, -1)) results.push(object[method](...args.map(value)));
          const [, ...renderArgs] = setup.calls.at(-1);
          const pending = object.Render(...renderArgs.map(value));
          const changes = setup.after.map(([method, ...args]) => object[method](...args.map(value)));
          object.Release();
          const hr = await pending;
          const afterRelease = await object.Render(...renderArgs.map(value));
          return { results, changes, hr, afterRelease, target: Array.from(buffers.target, (b) => b.toString(16).padStart(2, "0")).join("") };
        })()`);
        assert.ok(got.changes.every((hr) => hr === 0), `the changes while pending: ${got.changes.join(", ")}`);
        assert.equal(got.hr, 0, "the pending Render answers S_OK");
        assert.ok(distinctBytes(native.target) > 2, "the native frame is blank: the case proves nothing");
        assert.ok(got.target === native.target, `the pending frame is not that of its call: ${firstDifference(native.target, got.target, c.target)}`);
        assert.equal(got.afterRelease | 0, 0x80004005 | 0, "a Render after Release answers E_FAIL");
      });
    }
  }
});

// The first `rows` rows of `bytes`, `rowBytes` apart, in the opposite order; the bytes after
// them as they are.
function flipRows(bytes, rowBytes, rows) {
  const flipped = Uint8Array.from(bytes);
  for (let y = 0; y < rows; ++y) flipped.set(bytes.subarray(y * rowBytes, (y + 1) * rowBytes), (rows - 1 - y) * rowBytes);
  return flipped;
}

// `shift` bytes first, then `bytes`.
const shifted = (bytes, shift) => Uint8Array.from([...new Uint8Array(shift).fill(0x5a), ...bytes]);

test("a warp between surfaces stored bottom-up (negative pitches), pixels off word boundaries, gives the native frame, rows reversed", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  // Both surfaces start 1 and 3 bytes into their arrays, so that no pixel of 2 or 4 bytes lies
  // on a word boundary.
  const targetShift = 1, sourceShift = 3;
  for (const c of CASES.filter((c) => c.iid === "INoiseWarp" && !c.blank)) {
    await t.test(c.name, async () => {
      const pitch = c.target.pitch;
      const sourcePitch = c.calls.at(-1)[5];
      // Rows lie whole pixels apart: a pitch that is no multiple of the pixel rounds down.
      const rowBytes = pitch - (pitch % c.target.bytes);
      const sourceRowBytes = sourcePitch - (sourcePitch % c.target.bytes);
      const native = replay(c, 1);
      // The same calls with both surfaces flipped: pixel 0 of row 0 at the start of the last row.
      const flipped = {
        ...c,
        buffers: { ...c.buffers, source: shifted(flipRows(c.buffers.source, sourceRowBytes, H), sourceShift) },
        bases: { source: sourceShift + (H - 1) * sourceRowBytes, target: targetShift + (H - 1) * rowBytes },
        target: { ...c.target, size: c.target.size + targetShift },
        calls: c.calls.map((call) => (call[0] === "Render" ? ["Render", call[1], "@target", -pitch, "@source", -sourcePitch] : call)),
      };
      const gpu = await onGpu(flipped, 1);
      assert.equal(gpu.results.at(-1), "S_OK");
      const expected = hex(Uint8Array.from([...new Uint8Array(targetShift), ...flipRows(Buffer.from(native.target, "hex"), rowBytes, H)]));
      assert.ok(gpu.target === expected, `the bottom-up frame differs: ${firstDifference(expected, gpu.target, c.target)}`);
    });
  }
});

// What the GPU renderer itself refuses: the call's HRESULT, and the target left as it was.
const REFUSALS = [
  {
    name: "point-form octave sums above 64 octaves are not covered",
    expect: "E_NOTIMPL", unsupported: /^Warp16Octaves with more than 64 octaves$/,
    iid: "INoiseWarp", buffers: { source: pattern(2 * W * H, 1) }, target: { size: 2 * W * H, fill: 0xa5 },
    calls: [...warpCalls({ type: 18, w: W, h: H, bits: 16, octaves: 65 }), ["Render", 1, "@target", 2 * W, "@source", 2 * W]],
  },
  {
    name: "a target array shorter than the frame",
    expect: "E_INVALIDARG",
    iid: "INoiseColor", buffers: { source: gradient(W, H, W) }, target: { size: W * H - 1, fill: 0xa5 },
    calls: [...colorCalls({ w: W, h: H }), ["Render", 1, "@target", W, "@source", W]],
  },
  {
    name: "a source array shorter than the rows it is read from",
    expect: "E_INVALIDARG",
    iid: "INoiseWarp", buffers: { source: pattern(4 * W * H - 4, 2) }, target: { size: 4 * W * H, fill: 0xa5 },
    calls: [...warpCalls({ w: W, h: H, bits: 32 }), ["Render", 1, "@target", 4 * W, "@source", 4 * W]],
  },
  {
    name: "a colour table shorter than the byte count given",
    expect: "E_INVALIDARG", at: "SetColorTable",
    iid: "INoiseColor", buffers: { table: palette32(10) }, target: { size: 4, fill: 0xa5 },
    calls: [["SetColorTable", 1024, "@table"]],
  },
];

test("what the GPU renderer cannot do it refuses by name and leaves the target as it was", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  for (const c of REFUSALS) {
    await t.test(c.name, async () => {
      const gpu = await onGpu(c, 1);
      const at = c.calls.findIndex(([m]) => m === (c.at ?? "Render"));
      assert.equal(gpu.results[at], c.expect, `${c.calls[at][0]} answers ${gpu.results[at]}`);
      assert.ok(gpu.results.slice(0, at).every((r) => r === "S_OK"), `the calls before: ${gpu.results.slice(0, at).join(", ")}`);
      assert.ok(/^(a5)*$/.test(gpu.target), "the target was written");
      if (c.unsupported) assert.match(gpu.unsupported, c.unsupported);
    });
  }
});

test("the example in docs/gpu.md runs as written and renders the native frame", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  const doc = fs.readFileSync(path.join(root, "docs/gpu.md"), "utf8");
  const code = /```js\n([\s\S]*?)```/.exec(doc)[1];
  // The page imports the module from where the repository serves it.
  const body = code.replace('import { createGpuNoise } from "./gpu.js";', 'const { createGpuNoise } = await import("/web/gpu.js");');
  assert.notEqual(body, code, "the example imports createGpuNoise from ./gpu.js");
  const got = await page.evaluate(`(async () => {
    ${body}
    return { hr, target: Array.from(target, (b) => b.toString(16).padStart(2, "0")).join("") };
  })()`);
  assert.equal(got.hr, 0, "Render answers S_OK");
  // The same calls natively: the example's method calls, its source and its target.
  const iid = /createObject\("(\w+)"\)/.exec(code)[1];
  const source = new Function(`return ${/const source = (.*);/.exec(code)[1]}`)();
  const targetSize = Number(new Function(`return ${/const target = new Uint8Array\((.*)\);/.exec(code)[1]}`)());
  const calls = Array.from(code.matchAll(/color\.(\w+)\(([^)]*)\)/g), ([, method, args]) => [
    method,
    ...args.split(",").map((a) => a.trim()).filter(Boolean).map((a) => (a === "target" || a === "source" ? `@${a}` : Number(a))),
  ]).filter(([method]) => method !== "Release");
  const c = { iid, calls, buffers: { source }, target: { size: targetSize, pitch: 64, bytes: 1 } };
  const native = replay(c, 1);
  assert.equal(native.results.at(-1), "S_OK");
  assert.ok(distinctBytes(native.target) > 2, "the example's frame is blank");
  assert.ok(got.target === native.target, `the example's frame differs: ${firstDifference(native.target, got.target, c.target)}`);
});

// ---- The period as a property of the GPU frames themselves --------------------------------------

// Whether a frame of `side` x `side` pixels of `bytes` bytes repeats 2 x 2; the first pixel that
// differs from its copy in the top-left quadrant otherwise. `margin` pixels along the frame's
// outer edges are left out (a warp clamps its fetches there).
function quadrantDifference(hexText, side, bytes, margin = 0) {
  const half = side / 2;
  const pixel = (x, y) => hexText.slice(2 * bytes * (y * side + x), 2 * bytes * (y * side + x + 1));
  for (let y = margin; y < half; ++y) {
    for (let x = margin; x < half; ++x) {
      for (const [dx, dy] of [[half, 0], [0, half], [half, half]]) {
        if (x + dx >= side - margin || y + dy >= side - margin) continue;
        if (pixel(x + dx, y + dy) !== pixel(x, y)) return `pixel (${x + dx}, ${y + dy}) ${pixel(x + dx, y + dy)} differs from (${x}, ${y}) ${pixel(x, y)}`;
      }
    }
  }
  return null;
}

// The frames' side: the warp's larger, so that its fetches stay inside the source well away from
// the edges.
const sideOf = (f) => (f.iid === "INoiseWarp2" ? 128 : 64);
// Every routine family: interface, bits, noise type; the source tiles (flat or periodic).
const PERIOD_FAMILIES = [
  { iid: "INoiseColor2", bits: 8, type: 2 }, { iid: "INoiseColor2", bits: 8, type: 18 },
  { iid: "INoiseColor2", bits: 16, type: 2 }, { iid: "INoiseColor2", bits: 16, type: 18 },
  { iid: "INoiseColor2", bits: 32, type: 1 }, { iid: "INoiseColor2", bits: 32, type: 17 },
  { iid: "INoiseColor2", bits: 32, type: 18, keyed: true },
  { iid: "INoiseWarp2", bits: 8, type: 2 }, { iid: "INoiseWarp2", bits: 8, type: 18 },
  { iid: "INoiseWarp2", bits: 16, type: 1 }, { iid: "INoiseWarp2", bits: 16, type: 18 },
  { iid: "INoiseWarp2", bits: 32, type: 18 },
];

function periodFamilyCase(f, { period, frame, drift }) {
  const size = sideOf(f);
  const bytes = f.bits / 8;
  const flatKey = new Uint8Array(4 * size * size).fill(0);
  if (f.iid === "INoiseColor2") {
    const sourceBytes = f.bits === 16 ? 2 : 1;
    const source = new Uint8Array(sourceBytes * size * size).fill(f.bits === 16 ? 0 : 100);
    if (f.bits === 16) for (let i = 0; i < size * size; ++i) source[2 * i] = 100;
    const calls = [...colorCalls({ type: f.type, w: size, h: size, sourceBits: f.bits === 16 ? 16 : 8, bits: f.bits, amplitude: f.bits === 16 ? 7 : 9,
                                   drift, scale: [1, 2, 1], octaves: f.type >= 17 ? 5 : null })];
    const buffers = { source };
    if (f.bits !== 8) {
      buffers.table = f.bits === 16 ? values16(256, 65536) : palette32();
      calls.push(["SetColorTable", f.bits === 16 ? 512 : 1024, "@table"]);
    }
    if (f.keyed) {
      buffers.key = flatKey;
      calls.push(["SetKeyImage", "@key", size, size, 32], ["SetKeyColor", 0], ["SetKeyEnable", 1]);
    }
    calls.push(["SetPeriod", ...period], ["Render", frame, "@target", f.bits === 16 ? size : bytes * size, "@source", size]);
    return { iid: f.iid, buffers, target: { size: bytes * size * size, pitch: bytes * size, bytes }, calls };
  }
  // A source that repeats every 16 pixels.
  const source = new Uint8Array(bytes * size * size);
  for (let y = 0; y < size; ++y) for (let x = 0; x < size; ++x) for (let b = 0; b < bytes; ++b) source[bytes * (y * size + x) + b] = ((x & 15) * 16 + (y & 15) * 7 + b * 50) & 0xff;
  const calls = [...warpCalls({ type: f.type, w: size, h: size, bits: f.bits, amplitude: [3, 3], drift: [drift[0], drift[1], drift[1], drift[0]],
                                scale: [2, 1, 1, 1, 2, 1], octaves: f.type >= 17 ? 4 : null }),
                 ["SetPeriod", ...period], ["Render", frame, "@target", bytes * size, "@source", bytes * size]];
  return { iid: f.iid, buffers: { source }, target: { size: bytes * size * size, pitch: bytes * size, bytes }, calls };
}

const familyName = (f) => `${f.iid} ${f.bits}-bit, type ${f.type}${f.keyed ? ", keyed" : ""}`;

test("with a period of half the frame the GPU frame repeats 2 x 2, and frame f + F is frame f when the drift closes", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  for (const f of PERIOD_FAMILIES) {
    for (const packedMath of [0, 1]) {
      await t.test(`${familyName(f)} (${packedMath ? "packed" : "scalar"} arithmetic)`, async () => {
        const bytes = f.bits / 8;
        const side = sideOf(f), half = side / 2;
        // The warp displaces by at most 8 pixels at amplitude 3: its fetches stay inside past that.
        const margin = f.iid === "INoiseWarp2" ? 12 : 0;
        const tiled = await onGpu(periodFamilyCase(f, { period: [half, half, 0], frame: 13, drift: [3, 5] }), packedMath);
        assert.equal(tiled.results.at(-1), "S_OK");
        assert.ok(distinctBytes(tiled.target) > 2, "the frame is blank: the case proves nothing");
        const difference = quadrantDifference(tiled.target, side, bytes, margin);
        assert.equal(difference, null, `with a period of ${half} x ${half}: ${difference}`);
        const untiled = await onGpu(periodFamilyCase(f, { period: [0, 0, 0], frame: 13, drift: [3, 5] }), packedMath);
        assert.notEqual(quadrantDifference(untiled.target, side, bytes, margin), null, "without a period the frame repeats: the case proves nothing");

        // A frame period of 8 and a drift of half / 8 pixels a frame: it closes; one pixel more does not.
        const loop = (frame, drift) => onGpu(periodFamilyCase(f, { period: [half, half, 8], frame, drift }), packedMath);
        const closing = [half / 8, half / 4];
        const [first, again] = [await loop(5, closing), await loop(13, closing)];
        const shape = periodFamilyCase(f, { period: [0, 0, 0], frame: 0, drift: [0, 0] }).target;
        assert.ok(first.target === again.target, `drift ${closing}: frame 13 differs from frame 5: ${firstDifference(first.target, again.target, shape)}`);
        const open = [half / 8 + 1, half / 4 + 1];
        const [from, to] = [await loop(5, open), await loop(13, open)];
        assert.ok(from.target !== to.target, `drift ${open} does not close over 8 frames of periods of ${half}, yet frame 13 is frame 5`);
      });
    }
  }
});

test("a period of 256 << s cells on every axis renders the frame of no period", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  for (const f of PERIOD_FAMILIES) {
    await t.test(familyName(f), async () => {
      // Every octave's shift s is at most 2 + 5 here, and every coordinate non-negative: a
      // period of 256 << 8 cells (65536, where the coordinates wrap) reduces no cell index.
      const a = await onGpu(periodFamilyCase(f, { period: [65536, 65536, 65536], frame: 40, drift: [3, 5] }), 1);
      const b = await onGpu(periodFamilyCase(f, { period: [0, 0, 0], frame: 40, drift: [3, 5] }), 1);
      assert.ok(a.target === b.target, `the largest periods change the frame: ${firstDifference(b.target, a.target, periodFamilyCase(f, { period: [0, 0, 0], frame: 0, drift: [0, 0] }).target)}`);
      // A single octave at shift s: 256 << s cells is the lattice's own period.
      if (f.type === 1 || f.type === 2) {
        const shifts = f.iid === "INoiseWarp2" ? [2, 2, 1] : [1, 2, 1];
        const c = await onGpu(periodFamilyCase(f, { period: shifts.map((s) => 256 << s), frame: 40, drift: [3, 5] }), 1);
        assert.ok(c.target === b.target, `periods of 256 << s change the single octave: ${firstDifference(b.target, c.target, periodFamilyCase(f, { period: [0, 0, 0], frame: 0, drift: [0, 0] }).target)}`);
      }
    });
  }
});
