// GPU-resident frames (web/gpu.js): the GPU objects render into a GPUTexture or a GPUBuffer of
// the caller's, with no read-back. Each case renders into the caller's object in headless
// Chromium, copies it out with WebGPU's own copies, and compares the bytes with the frame the
// native library renders for the same calls (zorvane-replay-calls), with both arithmetics.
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
  server = await startServer(root);
  browser = await launchChromium({ webgpu: true });
  page = await browser.newPage(`${server.url}shaders/`);
  await page.waitFor("document.readyState === 'complete'", 10000, "the page");
  noAdapter = await page.evaluate(`(async () => {
    const gpu = await import("/web/gpu.js");
    const reason = await gpu.gpuUnavailableReason();
    if (reason) return reason;
    window.gpuNoise = await gpu.createGpuNoise({ shaderBase: new URL("/shaders/", location.href) });
    return null;
  })()`);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- Fixtures --------------------------------------------------------------------------------

function gradient(width, height, pitch) {
  const bytes = new Uint8Array(pitch * height);
  for (let y = 0; y < height; ++y) for (let x = 0; x < pitch; ++x) bytes[y * pitch + x] = (x * 255 / Math.max(1, width - 1) + y * 3) & 0xff;
  return bytes;
}

function palette32() {
  const bytes = new Uint8Array(1024);
  for (let i = 0; i < 256; ++i) bytes.set([i, (i * 5) & 0xff, 255 - i, 0xff], 4 * i);
  return bytes;
}

function image32(width, height) {
  const bytes = new Uint8Array(4 * width * height);
  for (let i = 0; i < width * height; ++i) bytes.set([(i * 7) & 0xff, (i >> 3) & 0xff, (i * 13) & 0xff, 0xff], 4 * i);
  return bytes;
}

function values16(count) {
  const bytes = new Uint8Array(2 * count);
  for (let i = 0; i < count; ++i) {
    const v = (i * 7 + (i >> 5) * 13) % 256;
    bytes[2 * i] = v;
  }
  return bytes;
}

function ramp16() {
  const bytes = new Uint8Array(512);
  for (let i = 0; i < 256; ++i) {
    bytes[2 * i] = (i * 37) & 0xff;
    bytes[2 * i + 1] = i;
  }
  return bytes;
}

const rect = (l, t, r, b) => ({ rect: [l, t, r, b] });

function colorSetup({ w, h, bits, sourceBits = 8, amplitude = 8, octaves = 3 }) {
  return [["Initialize", 7, 18, 0], ["SetSourceFormat", w, h, sourceBits], ["SetTargetFormat", w, h, bits],
          ["SetAmplitude", amplitude], ["SetOffset", -12], ["SetDrift", 1, -2], ["SetScale", 3, 3, 2], ["SetOctaves", octaves]];
}

// Each case: the calls (a second Render under a clip shows that pixels outside it keep the first
// frame's), the input buffers, and where the frame goes: a texture of `format` (`size` texels,
// at least the frame), or a GPU buffer; sources named in `gpuSources` go as GPU buffers too.
// `pixel` is the frame's pixel size, `w` its width: the native target's rows are w * pixel bytes.
const CASES = [
  {
    name: "8-bit colour into an r8unorm texture larger than the frame (rows not 256 bytes long), then clipped",
    iid: "INoiseColor", w: 61, h: 37, pixel: 1, buffers: { source: gradient(61, 37, 61) },
    into: { texture: "r8unorm", size: [70, 40], origin: [5, 2] },
    calls: [...colorSetup({ w: 61, h: 37, bits: 8 }), ["Render", 12, "@target", 61, "@source", 61],
            ["SetClipRect", rect(7, 5, 40, 30)], ["SetOctaves", 5], ["Render", 900, "@target", 61, "@source", 61]],
  },
  {
    name: "32-bit colour through the table into a bgra8unorm texture",
    iid: "INoiseColor", w: 50, h: 30, pixel: 4, buffers: { source: gradient(50, 30, 50), table: palette32() },
    into: { texture: "bgra8unorm", size: [50, 30] },
    calls: [...colorSetup({ w: 50, h: 30, bits: 32, amplitude: 9 }), ["SetColorTable", 1024, "@table"],
            ["Render", 33000, "@target", 200, "@source", 50]],
  },
  {
    name: "16-bit colour into an r16uint texture",
    iid: "INoiseColor", w: 40, h: 24, pixel: 2, buffers: { source: values16(40 * 24), table: ramp16() },
    into: { texture: "r16uint", size: [40, 24] },
    calls: [...colorSetup({ w: 40, h: 24, bits: 16, sourceBits: 16, amplitude: 6, octaves: 4 }), ["SetColorTable", 512, "@table"],
            ["Render", 5, "@target", 40, "@source", 40]],
  },
  {
    name: "32-bit warp from a GPU buffer into a GPU buffer, then clipped",
    iid: "INoiseWarp", w: 48, h: 32, pixel: 4, buffers: { source: image32(48, 32) }, gpuSources: ["source"],
    into: { buffer: true },
    calls: [["Initialize", 11, 18, 0], ["SetSourceFormat", 48, 32, 32], ["SetTargetFormat", 48, 32, 32], ["SetAmplitude", 4, 5],
            ["SetDrift", 0, 2, 1, 2], ["SetScale", 3, 3, 2, 4, 3, 2], ["SetOctaves", 3],
            ["Render", 7, "@target", 192, "@source", 192],
            ["SetClipRect", rect(10, 3, 30, 29)], ["Render", 60, "@target", 192, "@source", 192]],
  },
];

// ---- Running a case natively and on the GPU ----------------------------------------------------

const hex = (bytes) => Buffer.from(bytes).toString("hex");

function replay(c, packedMath) {
  const names = Object.keys(c.buffers);
  const ids = new Map(names.map((n, i) => [n, i + 1]));
  const targetId = names.length + 1;
  ids.set("target", targetId);
  const lines = names.map((n) => `buffer ${ids.get(n)} ${c.buffers[n].length} ${hex(c.buffers[n])}`);
  lines.push(`target ${targetId} ${c.w * c.h * c.pixel}`);
  for (const [method, ...args] of c.calls) {
    const words = args.map((a) => (typeof a === "string" ? `@${ids.get(a.slice(1))}` : a.rect ? `rect ${a.rect.join(" ")}` : String(a)));
    lines.push(`${c.iid} ${method} ${words.join(" ")}`);
  }
  const env = { ...process.env, ZORVANE_PACKED_MATH: String(packedMath) };
  const out = execFileSync(replayHost, ["-"], { input: lines.join("\n") + "\n", env }).toString();
  const results = [];
  let target = null;
  for (const line of out.split("\n")) {
    const [word, a, b] = line.split(" ");
    if (word === "hr") results.push(a);
    if (word === "target" && Number(a) === targetId) target = b;
  }
  return { results, target };
}

// The page's helpers: the HRESULT names, a texture or buffer read back with WebGPU's copies, and
// a count of mapAsync calls (Render into GPU objects must make none).
const PAGE_HELPERS = `
  const names = { 0: "S_OK", [0x80004001 | 0]: "E_NOTIMPL", [0x80004005 | 0]: "E_FAIL", [0x80070057 | 0]: "E_INVALIDARG" };
  const device = window.gpuNoise.device;
  const fromHex = (h) => Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
  const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  async function readTexture(texture, [x, y], width, height, pixel) {
    const rowBytes = Math.ceil((width * pixel) / 256) * 256;
    const out = device.createBuffer({ size: rowBytes * height, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ });
    const encoder = device.createCommandEncoder();
    encoder.copyTextureToBuffer({ texture, origin: [x, y] }, { buffer: out, bytesPerRow: rowBytes, rowsPerImage: height }, [width, height]);
    device.queue.submit([encoder.finish()]);
    await out.mapAsync(GPUMapMode.READ);
    const all = new Uint8Array(out.getMappedRange());
    const frame = new Uint8Array(width * height * pixel);
    for (let row = 0; row < height; ++row) frame.set(all.subarray(row * rowBytes, row * rowBytes + width * pixel), row * width * pixel);
    out.destroy();
    return frame;
  }
  async function readBuffer(buffer, offset, size) {
    const out = device.createBuffer({ size: (size + 3) & ~3, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ });
    const encoder = device.createCommandEncoder();
    encoder.copyBufferToBuffer(buffer, offset, out, 0, (size + 3) & ~3);
    device.queue.submit([encoder.finish()]);
    await out.mapAsync(GPUMapMode.READ);
    const bytes = new Uint8Array(out.getMappedRange()).slice(0, size);
    out.destroy();
    return bytes;
  }
  function gpuBuffer(bytes, usage) {
    const buffer = device.createBuffer({ size: Math.max(16, (bytes.length + 3) & ~3), usage: usage | GPUBufferUsage.COPY_DST });
    const padded = new Uint8Array(buffer.size);
    padded.set(bytes);
    device.queue.writeBuffer(buffer, 0, padded);
    return buffer;
  }
  window.mapCalls = 0;
  if (!window.mapCounted) {
    const map = GPUBuffer.prototype.mapAsync;
    GPUBuffer.prototype.mapAsync = function (...args) { window.mapCalls += 1; return map.apply(this, args); };
    window.mapCounted = true;
  }
`;

async function onGpu(c, packedMath) {
  const buffers = Object.fromEntries(Object.entries(c.buffers).map(([n, b]) => [n, hex(b)]));
  const setup = JSON.stringify({ ...c, buffers, packedMath });
  return page.evaluate(`(async () => {
    const setup = ${setup};
    ${PAGE_HELPERS}
    const inputs = Object.fromEntries(Object.entries(setup.buffers).map(([n, h]) => [n, fromHex(h)]));
    for (const name of setup.gpuSources ?? []) inputs[name] = { buffer: gpuBuffer(inputs[name], GPUBufferUsage.STORAGE) };
    const frameBytes = setup.w * setup.h * setup.pixel;
    let target;
    if (setup.into.texture) {
      const [width, height] = setup.into.size;
      const texture = device.createTexture({ size: [width, height], format: setup.into.texture,
        usage: GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST | GPUTextureUsage.TEXTURE_BINDING });
      target = { texture, origin: setup.into.origin ?? [0, 0] };
    } else {
      // The frame at an offset of 256 bytes into a buffer of the caller's.
      target = { buffer: gpuBuffer(new Uint8Array(256 + frameBytes), GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_SRC), offset: 256 };
    }
    inputs.target = target;
    const object = window.gpuNoise.createObject(setup.iid, { packedMath: setup.packedMath });
    const results = [];
    window.mapCalls = 0;
    for (const [method, ...args] of setup.calls) {
      const values = args.map((a) => (typeof a === "string" ? inputs[a.slice(1)] : a.rect ? a.rect : a));
      const hr = await object[method](...values);
      results.push(names[hr | 0] ?? String(hr));
    }
    const mapCalls = window.mapCalls;
    const frame = setup.into.texture ? await readTexture(target.texture, target.origin, setup.w, setup.h, setup.pixel)
                                     : await readBuffer(target.buffer, target.offset, frameBytes);
    object.Release();
    return { results, target: toHex(frame), mapCalls };
  })()`);
}

function firstDifference(expected, actual, c) {
  for (let i = 0; i < expected.length; i += 2) {
    if (expected.slice(i, i + 2) !== actual.slice(i, i + 2)) {
      const pixel = Math.floor(i / 2 / c.pixel);
      const at = (h) => h.slice(pixel * c.pixel * 2, (pixel + 1) * c.pixel * 2);
      return `first differing pixel (${pixel % c.w}, ${Math.floor(pixel / c.w)}): native ${at(expected)}, GPU ${at(actual)}`;
    }
  }
  return "no difference";
}

test("frames rendered into the caller's texture or buffer equal the native library's, with no read-back", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  for (const c of CASES) {
    for (const packedMath of [0, 1]) {
      await t.test(`${c.name} (${packedMath ? "packed" : "scalar"} arithmetic)`, async () => {
        const native = replay(c, packedMath);
        const gpu = await onGpu(c, packedMath);
        c.calls.forEach(([method], i) => {
          assert.equal(gpu.results[i], native.results[i], `${method}: the GPU object answers ${gpu.results[i]}, the component ${native.results[i]}`);
        });
        assert.equal(native.results.at(-1), "S_OK");
        assert.ok(new Set(native.target.match(/../g)).size > 2, "the native frame is blank: the case proves nothing");
        assert.ok(gpu.target === native.target, `the GPU frame differs: ${firstDifference(native.target, gpu.target, c)}`);
        assert.equal(gpu.mapCalls, 0, "Render into a GPU object mapped a buffer (read the frame back)");
      });
    }
  }
});

test("a texture or buffer that cannot take the frame is refused with E_INVALIDARG and left as it was", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  const got = await page.evaluate(`(async () => {
    ${PAGE_HELPERS}
    const W = 32, H = 16;
    const color = window.gpuNoise.createObject("INoiseColor");
    color.Initialize(7, 18, 0);
    color.SetSourceFormat(W, H, 8); color.SetTargetFormat(W, H, 8); color.SetAmplitude(8); color.SetScale(3, 3, 2);
    const source = new Uint8Array(W * H).fill(100);
    const copyUsage = GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST;
    const texture = (size, format, usage = copyUsage) => device.createTexture({ size, format, usage });
    const marked = (size, format) => {
      const t = texture(size, format);
      const bytesPerRow = 256;
      const fill = new Uint8Array(bytesPerRow * size[1]).fill(0x5a);
      device.queue.writeTexture({ texture: t }, fill, { bytesPerRow }, size);
      return t;
    };
    const outcomes = {};
    const small = marked([W - 1, H], "r8unorm");
    outcomes["texture narrower than the target"] = [names[await color.Render(1, { texture: small }, 0, source, W)], await readTexture(small, [0, 0], W - 1, H, 1)];
    const offEdge = marked([W, H], "r8unorm");
    outcomes["origin that puts the frame past the edge"] = [names[await color.Render(1, { texture: offEdge, origin: [1, 0] }, 0, source, W)], await readTexture(offEdge, [0, 0], W, H, 1)];
    const wide = marked([W, H], "rgba8unorm");
    outcomes["four-byte texels for one-byte pixels"] = [names[await color.Render(1, { texture: wide }, 0, source, W)], await readTexture(wide, [0, 0], W, H, 4)];
    const noCopyOut = texture([W, H], "r8unorm", GPUTextureUsage.COPY_DST);
    outcomes["a texture without COPY_SRC"] = [names[await color.Render(1, { texture: noCopyOut }, 0, source, W)], null];
    outcomes["not a texture"] = [names[await color.Render(1, { texture: {} }, 0, source, W)], null];
    // A 32-bit target renders without a source too: a texture source must not pass for none.
    const color32 = window.gpuNoise.createObject("INoiseColor");
    color32.Initialize(7, 18, 0); color32.SetSourceFormat(W, H, 8); color32.SetTargetFormat(W, H, 32); color32.SetAmplitude(8);
    const hosts = new Uint8Array(4 * W * H).fill(0x5a);
    const asSource = marked([W, H], "r8unorm");
    outcomes["host bytes from a texture source"] = [names[await color32.Render(1, hosts, 4 * W, { texture: asSource }, W)], hosts];
    color32.Release();
    const plain = gpuBuffer(new Uint8Array(W * H).fill(0x5a), GPUBufferUsage.COPY_SRC);
    outcomes["a buffer without STORAGE"] = [names[await color.Render(1, { buffer: plain }, W, source, W)], await readBuffer(plain, 0, W * H)];
    const storage = gpuBuffer(new Uint8Array(512 + W * H).fill(0x5a), GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_SRC);
    outcomes["an offset off the storage alignment"] = [names[await color.Render(1, { buffer: storage, offset: 4 }, W, source, W)], await readBuffer(storage, 0, 512 + W * H)];
    outcomes["a buffer too small for the frame"] = [names[await color.Render(1, { buffer: storage, offset: 512 }, 2 * W, source, W)], await readBuffer(storage, 0, 512 + W * H)];
    outcomes["an offset past the buffer's end"] = [names[await color.Render(1, { buffer: storage, offset: 4096 }, W, source, W)], null];
    color.Release();
    return Object.fromEntries(Object.entries(outcomes).map(([k, [hr, bytes]]) => [k, { hr, untouched: bytes === null || bytes.every((b) => b === 0x5a) }]));
  })()`);
  for (const [name, { hr, untouched }] of Object.entries(got)) {
    assert.equal(hr, "E_INVALIDARG", `Render into ${name}: ${hr}`);
    assert.ok(untouched, `Render into ${name} changed its bytes`);
  }
});

test("pixels of the caller's texture outside the clip keep what the caller put there", { skip: missing ?? false }, async (t) => {
  if (noAdapter) {
    t.skip(noAdapter);
    return;
  }
  // The same calls into a texture the caller filled, and into host bytes filled alike (the
  // read-back path, which the GPU tests check against the native library): the same bytes.
  const got = await page.evaluate(`(async () => {
    ${PAGE_HELPERS}
    const W = 40, H = 20;
    const color = window.gpuNoise.createObject("INoiseColor");
    color.Initialize(3, 18, 0); color.SetSourceFormat(W, H, 8); color.SetTargetFormat(W, H, 8);
    color.SetAmplitude(8); color.SetScale(3, 3, 2); color.SetOctaves(3); color.SetClipRect([6, 3, 29, 15]);
    const source = new Uint8Array(W * H).map((_, i) => i & 0xff);
    const fill = new Uint8Array(256 * H).map((_, i) => (i * 11) & 0xff);
    const texture = device.createTexture({ size: [W, H], format: "r8uint", usage: GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST });
    const hosts = new Uint8Array(W * H);
    for (let y = 0; y < H; ++y) hosts.set(fill.subarray(y * 256, y * 256 + W), y * W);
    // A frame first, so that the object's own staging holds other bytes than the caller's.
    color.SetClipRect([0, 0, W, H]);
    await color.Render(1, { texture }, 0, source, W);
    device.queue.writeTexture({ texture }, fill, { bytesPerRow: 256 }, [W, H]);
    color.SetClipRect([6, 3, 29, 15]);
    const hr = await color.Render(2, { texture }, 0, source, W);
    const onTexture = await readTexture(texture, [0, 0], W, H, 1);
    await color.Render(2, hosts, W, source, W);
    color.Release();
    const filled = new Uint8Array(W * H);
    for (let y = 0; y < H; ++y) filled.set(fill.subarray(y * 256, y * 256 + W), y * W);
    let changed = 0;
    for (let i = 0; i < W * H; ++i) if (hosts[i] !== filled[i]) ++changed;
    return { hr: names[hr], same: toHex(onTexture) === toHex(hosts), changed };
  })()`);
  assert.equal(got.hr, "S_OK");
  assert.ok(got.changed > 100, `the clipped frame changed only ${got.changed} pixels: the case proves nothing`);
  assert.ok(got.same, "the texture differs from the host bytes rendered with the same calls");
});
