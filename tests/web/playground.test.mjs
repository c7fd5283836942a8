// The playground in headless Chromium, against the native library.
//
// The page is served from a loopback server and loaded with fixed settings; the calls it made
// on the WebAssembly build are replayed by a native host (zorvane-replay-calls) against the
// shared library, and the results, the target bytes and the canvas must agree exactly.
//
//   ZORVANE_WEB_SITE   the built site (default build/web/site)
//   ZORVANE_REPLAY     the native replay host (default build/native/bin/zorvane-replay-calls)
//   ZORVANE_RENDER     the command-line tool (default build/native/bin/zorvane-render)
//   CHROMIUM           the browser (default: chromium on PATH)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

import { startServer } from "../../web/tools/serve.mjs";
import { launchChromium } from "../../web/tools/chromium.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.ZORVANE_WEB_SITE ?? path.join(root, "build/web/site");
const replayHost = process.env.ZORVANE_REPLAY ?? path.join(root, "build/native/bin/zorvane-replay-calls");
const renderTool = process.env.ZORVANE_RENDER ?? path.join(root, "build/native/bin/zorvane-render");

let server;
let browser;

before(async () => {
  server = await startServer(site);
  browser = await launchChromium({ width: 1280, height: 1000 });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(query) {
  const page = await browser.newPage(`${server.url}index.html?${query}`, { width: 1280, height: 1000 });
  await page.waitFor("window.playground && window.playground.ready.then(() => true)", 20000, "the playground to start");
  return page;
}

const state = (page) => page.evaluate("window.playground.state()");

// Replays a record natively: the result of every call and the bytes of every target.
function replay(record) {
  // The page cannot see the environment, so neither does the native side.
  const env = { ...process.env };
  delete env.ZORVANE_PACKED_MATH;
  const out = execFileSync(replayHost, ["-"], { input: record, env }).toString();
  const results = [];
  const targets = new Map();
  for (const line of out.split("\n")) {
    const [word, a, b] = line.split(" ");
    if (word === "hr") results.push(a);
    if (word === "target") targets.set(Number(a), b);
  }
  return { results, targets };
}

const recordedResults = (record) =>
  record.split("\n").filter((l) => l.includes(" -> ")).map((l) => l.slice(l.lastIndexOf(" -> ") + 4));
const targetId = (record) => Number(/^target (\d+) /m.exec(record)[1]);

// What the canvas must show for a frame: 8-bit indices through the palette, 32-bit pixels as
// alpha and colour.
function expectedCanvas(targetHex, bits, paletteHex) {
  const bytes = Buffer.from(targetHex, "hex");
  const palette = Buffer.from(paletteHex, "hex");
  const pixels = bits === 8 ? bytes.length : bytes.length / 4;
  const rgba = Buffer.alloc(pixels * 4);
  for (let i = 0; i < pixels; ++i) {
    if (bits === 8) {
      palette.copy(rgba, i * 4, bytes[i] * 3, bytes[i] * 3 + 3);
      rgba[i * 4 + 3] = 255;
    } else {
      rgba[i * 4] = bytes[i * 4 + 2];
      rgba[i * 4 + 1] = bytes[i * 4 + 1];
      rgba[i * 4 + 2] = bytes[i * 4];
      rgba[i * 4 + 3] = bytes[i * 4 + 3];
    }
  }
  return rgba.toString("hex");
}

const distinctBytes = (hex) => new Set(hex.match(/../g)).size;

// Fixed settings: both interfaces, every noise type, a clip, amplitude 0, a non-square size, and
// the 32-bit cases, which match the native library whatever it answers today.
const CASES = [
  ["colour noise, smooth octaves, fire", "kind=color&seed=7&type=18&octaves=4&c-amplitude=8&c-offset=-20&c-drift-0=1&c-drift-1=2&c-scale-0=3&c-scale-1=4&c-scale-2=2&c-source=gradient&palette=fire&width=96&height=64&frame=12"],
  ["colour noise, linear single octave, clipped", "kind=color&seed=3&type=1&c-amplitude=7&c-offset=5&c-scale-0=4&c-scale-1=3&c-scale-2=1&c-source=diagonal&palette=ocean&width=80&height=56&clip-whole=0&clip-0=9&clip-1=5&clip-2=70&clip-3=41&frame=40"],
  ["colour noise, linear octaves, large amplitude", "kind=color&seed=-5&type=17&octaves=3&c-amplitude=10&c-offset=0&c-drift-0=-3&c-drift-1=0&c-scale-0=3&c-scale-1=3&c-scale-2=3&c-source=flat&palette=plasma&width=64&height=64&frame=65541"],
  ["colour noise, amplitude 0 converts the source", "kind=color&type=2&c-amplitude=0&c-source=diagonal&palette=grey&width=50&height=30&frame=3"],
  ["warp, smooth octaves, checkerboard", "kind=warp&seed=11&type=18&octaves=3&w-amplitude-0=4&w-amplitude-1=5&w-offset-0=1&w-offset-1=-2&w-drift-0=0&w-drift-1=2&w-drift-2=1&w-drift-3=2&w-scale-0=3&w-scale-1=3&w-scale-2=2&w-scale-3=4&w-scale-4=3&w-scale-5=2&w-source=checkerboard&palette=grey&width=72&height=60&frame=9"],
  ["warp, smooth single octave, rings, clipped", "kind=warp&seed=2&type=2&w-amplitude-0=3&w-amplitude-1=3&w-scale-0=4&w-scale-1=4&w-scale-2=3&w-scale-3=4&w-scale-4=4&w-scale-5=3&w-source=rings&palette=sky&width=64&height=48&clip-whole=0&clip-0=4&clip-1=4&clip-2=60&clip-3=44&frame=21"],
  ["colour noise, 32-bit target, opaque", "kind=color&bits=32&seed=4&type=18&octaves=3&c-amplitude=8&c-source=gradient&palette=fire&alpha=0&width=48&height=40&frame=5"],
  ["colour noise, 32-bit target, colour key", "kind=color&bits=32&seed=4&type=18&octaves=3&c-amplitude=8&c-source=gradient&palette=fire&alpha=0&key=1&width=48&height=40&frame=5"],
  ["warp, 32-bit target", "kind=warp&bits=32&seed=6&type=18&octaves=2&w-source=checkerboard&palette=ocean&width=40&height=40&frame=2"],
];

test("the frame on the canvas equals the native library's frame for the same calls", async (t) => {
  for (const [name, query] of CASES) {
    await t.test(name, async () => {
      const page = await openPage(`paused=1&${query}`);
      try {
        const s = await state(page);
        const attempt = await page.evaluate("window.playground.attemptRecord()");
        assert.ok(attempt.includes(" Render "), "the page rendered");
        const native = replay(attempt);
        // Every call got the same answer from both builds, refusals included.
        assert.deepEqual(recordedResults(attempt), native.results);
        const renderResult = recordedResults(attempt).at(-1);
        if (renderResult !== "S_OK") {
          // Not renderable by this build of the component: the page names the refusal.
          assert.equal(s.statusKind, "refused");
          assert.match(s.status, new RegExp(`Render\\(.*\\) → ${renderResult}`));
          t.diagnostic(`${name}: the component answers Render with ${renderResult}; the page shows it`);
          return;
        }
        assert.equal(s.statusKind, "ok", s.status);
        const targetHex = await page.evaluate("window.playground.targetHex()");
        const nativeTarget = native.targets.get(targetId(attempt));
        assert.equal(targetHex.length, nativeTarget.length);
        assert.ok(targetHex === nativeTarget, "the WebAssembly frame differs from the native frame");
        // Not a blank frame, and unless the amplitude is 0 not the source unchanged.
        assert.ok(distinctBytes(nativeTarget) > 1, "a blank frame");
        const source = /^buffer \d+ \d+ ([0-9a-f]+)$/m.exec(attempt)[1];
        if (!query.includes("amplitude=0&")) assert.notEqual(nativeTarget, source, "the noise left the source as it was");
        const canvasHex = await page.evaluate("window.playground.canvasHex()");
        const paletteHex = await page.evaluate("window.playground.paletteHex()");
        assert.ok(canvasHex === expectedCanvas(nativeTarget, s.live.bits, paletteHex), "the canvas differs from the native frame");
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("changing a control changes the picture, and the new picture still matches native", async () => {
  const page = await openPage(`paused=1&${CASES[0][1]}`);
  const before = await page.evaluate("window.playground.canvasHex()");
  const count = (await state(page)).renderCount;
  await page.typeInto("seed", "8");
  await page.waitFor(`window.playground.state().renderCount > ${count}`, 5000, "a new render");
  const afterSeed = await page.evaluate("window.playground.canvasHex()");
  assert.notEqual(afterSeed, before);
  const record = await page.evaluate("window.playground.record()");
  assert.match(record, /^INoiseColor Initialize 8 18 0 -> S_OK$/m);
  const native = replay(record);
  assert.equal(await page.evaluate("window.playground.targetHex()"), native.targets.get(targetId(record)));

  // A list choice: the palette changes the colours, not the indices.
  const target = await page.evaluate("window.playground.targetHex()");
  await page.evaluate(`(() => { const e = document.getElementById("palette"); e.value = "ocean"; e.dispatchEvent(new Event("change", { bubbles: true })); })()`);
  await page.waitFor(`window.playground.state().live.palette === "ocean"`, 5000, "the new palette");
  assert.notEqual(await page.evaluate("window.playground.canvasHex()"), afterSeed);
  assert.equal(await page.evaluate("window.playground.targetHex()"), target);
  await page.send("Page.close").catch(() => {});
});

test("an amplitude of 40 shows the component's refusal by name and the animation goes on", async (t) => {
  for (const [kind, fields] of [
    ["color", ["c-amplitude"]],
    ["warp", ["w-amplitude-0", "w-amplitude-1"]],
  ]) {
    const field = fields[0];
    await t.test(kind, async () => {
      const page = await openPage(`kind=${kind}&width=96&height=96&speed=0`);
      try {
        await page.waitFor("window.playground.state().frame > 3", 10000, "the animation to run");
        // The page's own amplitudes, which the object keeps playing with after the refusal.
        const amplitudes = [];
        for (const id of fields) amplitudes.push(await page.evaluate(`document.getElementById("${id}").value`));
        const accepted = `SetAmplitude ${amplitudes.join(" ")} -> S_OK`;
        await page.typeInto(field, "40");
        const status = await page.waitFor(
          `window.playground.state().status.includes("E_INVALIDARG") && window.playground.state().status`, 5000, "the refusal");
        const refused = ["40", ...amplitudes.slice(1)].join(", ");
        assert.ok(status.includes(`The component refused SetAmplitude(${refused}) → E_INVALIDARG`), status);
        assert.equal(await page.evaluate(`document.getElementById("${field}").getAttribute("aria-invalid")`), "true");
        // The object it last accepted keeps playing: the frame number and the picture move on.
        const first = await state(page);
        const firstCanvas = await page.evaluate("window.playground.canvasHex()");
        await page.waitFor(`window.playground.state().frame >= ${first.frame + 5}`, 10000, "more frames");
        assert.notEqual(await page.evaluate("window.playground.canvasHex()"), firstCanvas);
        const later = await state(page);
        assert.equal(later.statusKind, "refused");
        assert.equal(later.lastRenderHr, "S_OK");
        assert.ok((await page.evaluate("window.playground.record()")).includes(accepted));
        // A value it takes clears the refusal.
        await page.typeInto(field, "6");
        await page.waitFor(`window.playground.state().statusKind === "ok"`, 5000, "the refusal to clear");
        assert.equal(await page.evaluate(`document.getElementById("${field}").getAttribute("aria-invalid")`), null);
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("copy as command gives the tool's command line and the calls the page made", async () => {
  const page = await openPage(`paused=1&${CASES[0][1]}`);
  await page.evaluate(`document.getElementById("copy").click()`);
  const text = await page.waitFor(`document.getElementById("command").value`, 5000, "the command text");
  assert.match(text, /^zorvane-render color --size 96x64 --type smooth-octaves --seed 7 --octaves 4 --amplitude 8 --offset -20 --drift 1,2 --scale 3,4,2 --base gradient --palette fire --frame-start 12 /m);
  assert.match(text, /^color->Initialize\(7, 18, 0\);$/m);
  assert.match(text, /^color->SetScale\(3, 4, 2\);$/m);
  assert.match(text, /^color->Render\(frame, target, 96, source, 96\); \/\/ once a frame; frame 12 here$/m);
  await page.send("Page.close").catch(() => {});
});

// RGBA of an 8-bit palette PNG, as zorvane-render writes them.
function decodePalettePng(file) {
  const data = fs.readFileSync(file);
  let offset = 8;
  let width = 0, height = 0, palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString("latin1", offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a sample");
      assert.equal(body[9], 3, "a palette image");
      assert.equal(body[12], 0, "not interlaced");
    } else if (type === "PLTE") palette = body;
    else if (type === "IDAT") idat.push(body);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rows = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? rows[y * width + x - 1] : 0;
      const b = y > 0 ? rows[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? rows[(y - 1) * width + x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * width + x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    palette.copy(rgba, i * 4, rows[i] * 3, rows[i] * 3 + 3);
    rgba[i * 4 + 3] = 255;
  }
  return rgba.toString("hex");
}

test("the command line that copy as command gives renders, with zorvane-render, the frame the page shows", async (t) => {
  for (const [name, query] of [CASES[0], CASES[2], CASES[3], CASES[4]]) {
    await t.test(name, async () => {
      const page = await openPage(`paused=1&${query}`);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-playground-"));
      try {
        await page.evaluate(`document.getElementById("copy").click()`);
        const text = await page.waitFor(`document.getElementById("command").value`, 5000, "the command text");
        const args = text.split("\n")[0].split(" ");
        assert.equal(args[0], "zorvane-render");
        // One frame, as PNG files in a directory of the test's own.
        args[args.indexOf("--frames") + 1] = "1";
        args[args.indexOf("-o") + 1] = dir + "/";
        execFileSync(renderTool, args.slice(1));
        const canvasHex = await page.evaluate("window.playground.canvasHex()");
        assert.ok(decodePalettePng(path.join(dir, "frame-0000.png")) === canvasHex, "the tool's frame differs from the page's");
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("a picture the user picks becomes the source and decides the size", async (t) => {
  const picture = path.join(root, "docs/marble-sheet.png");
  for (const kind of ["color", "warp"]) {
    await t.test(kind, async () => {
      const page = await openPage(`paused=1&kind=${kind}&frame=7&palette=grey`);
      try {
        const { root: documentNode } = await page.send("DOM.getDocument");
        const { nodeId } = await page.send("DOM.querySelector", { nodeId: documentNode.nodeId, selector: "#file" });
        await page.send("DOM.setFileInputFiles", { nodeId, files: [picture] });
        const size = await page.waitFor(
          `(() => { const s = window.playground.state(); return s.live && s.live.width !== 256 && [s.live.width, s.live.height]; })()`,
          10000, "the picture to load");
        const png = fs.readFileSync(picture);
        assert.deepEqual(size, [png.readUInt32BE(16), png.readUInt32BE(20)]);
        assert.equal((await state(page)).statusKind, "ok");
        const record = await page.evaluate("window.playground.record()");
        const native = replay(record);
        assert.deepEqual(recordedResults(record), native.results);
        assert.ok((await page.evaluate("window.playground.targetHex()")) === native.targets.get(targetId(record)));
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});
