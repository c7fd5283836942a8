// The engine example (examples/three): a three.js page, installed with the packed zorvane
// tarball into a consumer project outside the tree, in headless Chromium. With WebGPU the GPU
// objects render into three.js's texture; with ?engine=wasm the WebAssembly component's frame is
// uploaded. Either way the texture's bytes must equal the native library's frame for the same
// calls, and the screenshot must show the texture on the plane.
//
//   ZORVANE_NPM_TARBALL  the packed package (default build/web/npm/zorvane-*.tgz)
//   ZORVANE_REPLAY       the native replay host (default build/native/bin/zorvane-replay-calls)
//   ZORVANE_EXAMPLE_SHOTS  a directory to keep the screenshots in (default: none kept)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { startServer } from "../../web/tools/serve.mjs";
import { launchChromium, findChromium } from "../../web/tools/chromium.mjs";
import { root, findTarball, makeConsumer, removeConsumer, consumerMissing } from "../npm/consumer.mjs";

const replayHost = process.env.ZORVANE_REPLAY ?? path.join(root, "build/native/bin/zorvane-replay-calls");
const missing = !findChromium() ? "no chromium" : consumerMissing() ?? (!fs.existsSync(replayHost) ? `no replay host at ${replayHost}` : null);
const FRAME = 40;
const VIEW = { width: 640, height: 480 };

let consumer = null;
let server;
let browser;

before(async () => {
  if (missing) return;
  consumer = makeConsumer(findTarball(), ["index.html", "main.js"].map((f) => path.join(root, "examples/three", f)));
  server = await startServer(consumer);
  browser = await launchChromium({ webgpu: true, ...VIEW });
});

after(async () => {
  await browser?.close();
  await server?.close();
  removeConsumer(consumer);
});

const hex = (bytes) => Buffer.from(bytes).toString("hex");

// The page's calls replayed against the native library: the frame's bytes as hex.
function nativeFrame(example) {
  const { setup, width, height, frame } = example;
  const table = Uint8Array.from(example.table), source = Uint8Array.from(example.source);
  const lines = [`buffer 1 ${table.length} ${hex(table)}`, `buffer 2 ${source.length} ${hex(source)}`, `target 3 ${4 * width * height}`];
  for (const [method, ...args] of setup) lines.push(`INoiseColor ${method} ${args.map((a) => (a === "@table" ? "@1" : a)).join(" ")}`);
  lines.push(`INoiseColor Render ${frame} @3 ${4 * width} @2 ${width}`);
  const out = execFileSync(replayHost, ["-"], { input: lines.join("\n") + "\n" }).toString().split("\n");
  const results = out.filter((l) => l.startsWith("hr ")).map((l) => l.split(" ")[1]);
  assert.deepEqual(results, Array(setup.length + 1).fill("S_OK"), `the native library answered ${results.join(", ")}`);
  return out.find((l) => l.startsWith("target 3 ")).split(" ")[2];
}

// The RGB pixels of an 8-bit RGB or RGBA PNG (as Chromium writes screenshots).
function decodePng(data) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString("latin1", offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      assert.equal(body[8], 8, "an 8-bit PNG");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `PNG colour type ${body[9]}`);
    } else if (type === "IDAT") idat.push(body);
    offset += 12 + length;
  }
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + x] = (raw[y * (stride + 1) + 1 + x] + predictor) & 0xff;
    }
  }
  return { width, height, pixel: (x, y) => [...rows.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

for (const engine of ["webgpu", "wasm"]) {
  test(`the three.js example's texture (${engine}) holds the native frame and the screenshot shows it`, { skip: missing ?? false }, async (t) => {
    const page = await browser.newPage(`${server.url}index.html?frame=${FRAME}${engine === "wasm" ? "&engine=wasm" : "&present=copy"}`, VIEW);
    try {
      await page.waitFor("window.exampleReady.then(() => true, () => true)", 60000, "the example");
      const status = await page.evaluate(`document.getElementById("status").textContent`);
      const example = await page.evaluate(`window.example ? (async () => ({
        engine: window.example.engine, frame: window.example.frame, width: window.example.width, height: window.example.height,
        setup: window.example.setup, table: Array.from(window.example.table), source: Array.from(window.example.source),
        texture: Array.from(await window.example.textureBytes(), (b) => b.toString(16).padStart(2, "0")).join(""),
      }))() : null`);
      assert.ok(example, `the example did not start: ${status}; ${page.console.join("; ")}`);
      if (engine === "webgpu" && example.engine !== "webgpu") {
        t.skip(`no WebGPU here (${status})`);
        return;
      }
      assert.equal(example.engine, engine);
      const expected = nativeFrame(example);
      assert.ok(new Set(expected.match(/.{8}/g)).size > 50, "the native frame has hardly any colours: the case proves nothing");
      if (example.texture !== expected) {
        const i = [...example.texture].findIndex((c, k) => c !== expected[k]);
        const pixel = Math.floor(i / 8);
        assert.fail(`the texture differs at pixel (${pixel % example.width}, ${Math.floor(pixel / example.width)}): native ` +
                    `${expected.slice(pixel * 8, pixel * 8 + 8)}, texture ${example.texture.slice(pixel * 8, pixel * 8 + 8)}`);
      }

      // The screenshot: one dark clear colour at the corners, the fire's colours on the plane in
      // the middle. (The WebGPU page shows a render target's pixels, without the canvas's
      // colour-space conversion, so its clear colour is darker.)
      const { data } = await page.send("Page.captureScreenshot", { format: "png" });
      const png = Buffer.from(data, "base64");
      if (process.env.ZORVANE_EXAMPLE_SHOTS) fs.writeFileSync(path.join(process.env.ZORVANE_EXAMPLE_SHOTS, `three-${engine}.png`), png);
      const shot = decodePng(png);
      const near = (p, q) => p.every((v, k) => Math.abs(v - q[k]) <= 2);
      const background = shot.pixel(2, shot.height - 3);
      assert.ok(background.every((v) => v < 0x40), `the corner is ${background}, not the dark background`);
      for (const [x, y] of [[shot.width - 3, shot.height - 3], [shot.width - 3, 40], [2, 40]]) {
        assert.ok(near(shot.pixel(x, y), background), `screenshot pixel (${x}, ${y}) is ${shot.pixel(x, y)}, not the background ${background}`);
      }
      const seen = new Set();
      let warm = 0;
      for (let y = shot.height * 0.35; y < shot.height * 0.65; y += 4) {
        for (let x = shot.width * 0.35; x < shot.width * 0.65; x += 4) {
          const [r, g, b] = shot.pixel(Math.floor(x), Math.floor(y));
          seen.add(`${r},${g},${b}`);
          if (r > g && g >= b && !near([r, g, b], background)) ++warm;
        }
      }
      assert.ok(seen.size > 40, `the middle of the screenshot has ${seen.size} colours: no texture on the plane`);
      assert.ok(warm > seen.size / 2, `the middle of the screenshot is not fire-coloured (${warm} warm samples)`);
    } finally {
      await page.send("Page.close").catch(() => {});
    }
  });
}
