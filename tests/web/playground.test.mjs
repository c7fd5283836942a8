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
  const pixels = bytes.length / (bits / 8);
  const rgba = Buffer.alloc(pixels * 4);
  for (let i = 0; i < pixels; ++i) {
    if (bits === 16) {
      // A 16-bit value as the grey level of its top byte (little-endian in memory).
      rgba.fill(bytes[i * 2 + 1], i * 4, i * 4 + 3);
      rgba[i * 4 + 3] = 255;
    } else if (bits === 8) {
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
  ["colour noise, 16-bit target", "kind=color&bits=16&seed=9&type=18&octaves=3&c-amplitude=7&c-offset=3&c-source=gradient&palette=fire&width=44&height=36&frame=6"],
  ["warp, 16-bit target", "kind=warp&bits=16&seed=5&type=18&octaves=3&w-source=rings&palette=grey&width=48&height=40&frame=4"],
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
          assert.match(s.status, new RegExp(`Render\\(.*\\) → .*${renderResult}`));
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
        assert.ok(status.includes(`The component refused SetAmplitude(${refused}) → an amplitude is 0 to 32 bits (E_INVALIDARG)`), status);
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

test("a refusal whose cause the settings show names it, then the component's code", async (t) => {
  for (const [what, query, words] of [
    ["the colour key on an 8-bit target", "kind=color&bits=8&key=1&width=32&height=32",
      "→ the colour key needs a 32-bit target (this one is 8-bit) (E_FAIL)"],
    ["the colour key with a single-octave type", "kind=color&bits=32&key=1&type=2&width=32&height=32",
      "→ the colour key needs an octave type (17 or 18) (E_FAIL)"],
    ["a negative scale shift", "kind=color&c-scale-0=-1&width=32&height=32",
      "SetScale(-1, 3, 2) → scale shifts are 0 or more (E_INVALIDARG)"],
    ["amplitude 0 on a 16-bit target", "kind=color&bits=16&c-amplitude=0&width=32&height=32",
      "→ a 16-bit target has no amplitude-0 conversion (E_FAIL)"],
  ]) {
    await t.test(what, async () => {
      const page = await openPage(`paused=1&frame=0&${query}`);
      try {
        const s = await state(page);
        assert.equal(s.statusKind, "refused", s.status);
        assert.ok(s.status.includes(words), `${JSON.stringify(words)} not in ${JSON.stringify(s.status)}`);
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  }
  await t.test("a picture the browser cannot decode", async () => {
    const page = await openPage("kind=color&width=40&height=30&paused=1");
    try {
      const before = await state(page);
      const picked = await page.evaluate(`window.playground.pickFile(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]), "broken.png")`);
      assert.equal(picked, false);
      const s = await state(page);
      assert.equal(s.statusKind, "refused", s.status);
      assert.ok(s.status.startsWith("broken.png is not a picture this browser can decode"), s.status);
      assert.ok(!s.status.includes("S_OK"), s.status);
      assert.deepEqual(s.live, before.live, "the object it was playing plays on");
      assert.equal(await page.evaluate(`document.getElementById("file").getAttribute("aria-invalid")`), "true");
    } finally {
      await page.send("Page.close").catch(() => {});
    }
  });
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

// What the canvas shows for a PNG that zorvane-render writes, as RGBA hex: palette images through
// their palette, RGBA as it is, 16-bit grey as the grey level of each value's top byte.
function decodeToolPng(file) {
  const data = fs.readFileSync(file);
  let offset = 8;
  let width = 0, height = 0, depth = 0, colorType = 0, palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString("latin1", offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colorType = body[9];
      assert.equal(body[12], 0, "not interlaced");
    } else if (type === "PLTE") palette = body;
    else if (type === "IDAT") idat.push(body);
    offset += 12 + length;
  }
  const kinds = { "8,3": 1, "8,6": 4, "16,0": 2 };
  const bpp = kinds[`${depth},${colorType}`];
  assert.ok(bpp, `a PNG of depth ${depth} and colour type ${colorType}`);
  const stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? rows[y * stride + x - bpp] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? rows[(y - 1) * stride + x - bpp] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (bpp === 1) {
      palette.copy(rgba, i * 4, rows[i] * 3, rows[i] * 3 + 3);
      rgba[i * 4 + 3] = 255;
    } else if (bpp === 2) {
      rgba.fill(rows[i * 2], i * 4, i * 4 + 3); // the big-endian top byte
      rgba[i * 4 + 3] = 255;
    } else {
      rows.copy(rgba, i * 4, i * 4, i * 4 + 4);
    }
  }
  return { width, height, hex: rgba.toString("hex") };
}

// The first pixel at which two RGBA hex strings of one width differ, for the failure message.
function firstDifference(a, b, width) {
  for (let i = 0; i < Math.min(a.length, b.length); i += 8) {
    if (a.slice(i, i + 8) !== b.slice(i, i + 8)) {
      const pixel = i / 8;
      return `first differing pixel (${pixel % width}, ${Math.floor(pixel / width)}): ${a.slice(i, i + 8)} against ${b.slice(i, i + 8)}`;
    }
  }
  return a.length === b.length ? "none" : `lengths ${a.length / 8} and ${b.length / 8} pixels`;
}

// Renders one frame of a zorvane-render command line into a directory; the PNG as the canvas shows it.
function renderWithTool(args, dir) {
  const run = [...args];
  // A loop's frames are its frame period: they stay as they are.
  if (run.includes("--loop")) {
    // as given
  } else if (run.includes("--frames")) run[run.indexOf("--frames") + 1] = "1";
  else run.push("--frames", "1");
  if (run.includes("-o")) run[run.indexOf("-o") + 1] = dir + "/";
  else run.push("-o", dir + "/");
  const env = { ...process.env };
  delete env.ZORVANE_PACKED_MATH;
  execFileSync(renderTool, run, { env, stdio: ["ignore", "ignore", "pipe"] });
  return decodeToolPng(path.join(dir, "frame-0000.png"));
}

// Copy as command, and its first line as arguments.
async function copiedCommand(page) {
  await page.evaluate(`document.getElementById("copy").click()`);
  const text = await page.waitFor(`document.getElementById("command").value`, 5000, "the command text");
  return text.split("\n")[0];
}

// Every mode the page offers: colour noise at 8, 16 and 32 bits, the colour key, and the warp at
// 8, 16 and 32 bits with the grey palette and with another one.
const COMMAND_CASES = [
  ["colour 8-bit", CASES[0][1]],
  ["colour 8-bit, amplitude 0", CASES[3][1]],
  ["colour 8-bit, negative seed, frame past 65536", CASES[2][1]],
  ["colour 8-bit, single octave", "kind=color&seed=3&type=2&c-amplitude=9&c-offset=5&c-scale-0=4&c-scale-1=3&c-scale-2=1&c-source=diagonal&palette=ocean&width=80&height=56&frame=40"],
  ["colour 16-bit", CASES[9][1]],
  ["colour 16-bit, single octave", "kind=color&bits=16&seed=2&type=2&c-amplitude=8&c-source=diagonal&palette=sky&width=40&height=30&frame=11"],
  ["colour 32-bit", CASES[6][1]],
  ["colour 32-bit, half alpha, no source", "kind=color&bits=32&seed=4&type=18&octaves=3&c-amplitude=8&c-source=none&palette=fire&alpha=1&width=48&height=40&frame=5"],
  ["colour key", "kind=color&bits=32&seed=4&type=18&octaves=3&c-amplitude=8&c-source=flat&palette=fire&key=1&key-color=%2300ff00&width=96&height=48&frame=5"],
  ["warp 8-bit, grey", CASES[4][1]],
  ["warp 8-bit, palette", "kind=warp&seed=2&type=2&w-amplitude-0=7&w-amplitude-1=7&w-source=rings&palette=plasma&width=64&height=48&frame=21"],
  ["warp 16-bit, grey", CASES[10][1]],
  ["warp 16-bit, palette", "kind=warp&bits=16&seed=5&type=18&octaves=3&w-source=checkerboard&palette=fire&width=48&height=40&frame=4"],
  ["warp 32-bit, grey", "kind=warp&bits=32&seed=6&type=18&octaves=2&w-source=checkerboard&palette=grey&width=40&height=40&frame=2"],
  ["warp 32-bit, palette", "kind=warp&bits=32&seed=6&type=18&octaves=3&w-amplitude-0=5&w-amplitude-1=5&w-source=checkerboard&palette=plasma&width=40&height=40&frame=2"],
  ["warp 32-bit, colour wheel", "kind=warp&bits=32&seed=1&type=18&octaves=3&w-source=colour-wheel&palette=grey&width=64&height=64&frame=9"],
  ["warp 8-bit, colour wheel", "kind=warp&bits=8&seed=1&type=18&octaves=3&w-source=colour-wheel&palette=fire&width=64&height=64&frame=9"],
  ["colour 8-bit, tiled and looping", "kind=color&seed=5&type=18&octaves=4&c-amplitude=10&c-drift-0=4&c-drift-1=2&c-source=flat&palette=water&width=64&height=32&tile=1&loop=1&loop-frames=16&frame=5"],
  ["colour 32-bit, tiled", "kind=color&bits=32&seed=4&type=17&octaves=3&c-amplitude=8&c-source=flat&palette=plasma&width=32&height=64&tile=1&frame=7"],
  ["warp 8-bit, looping", "kind=warp&seed=3&type=18&octaves=3&w-drift-0=4&w-drift-1=0&w-drift-2=0&w-drift-3=4&w-source=checkerboard&palette=grey&width=64&height=64&loop=1&loop-frames=16&frame=3"],
];

async function assertCommandRendersTheCanvas(page, what) {
  const line = await copiedCommand(page);
  const args = line.split(" ");
  assert.equal(args[0], "zorvane-render", `${what}: a command line, not "${line}"`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-playground-"));
  try {
    const tool = renderWithTool(args.slice(1), dir);
    const { live } = await state(page);
    assert.equal(tool.width, live.width);
    const shownHex = await page.evaluate("window.playground.shownHex()");
    assert.ok(tool.hex === shownHex, `${what}: the tool's frame differs from the page's; ${firstDifference(tool.hex, shownHex, tool.width)}; ${line}`);
    // The canvas holds exactly those pixels where they are opaque (it premultiplies alpha).
    const opaque = tool.hex.match(/.{8}/g).every((p) => p.endsWith("ff"));
    if (opaque && !live.tile) {
      const canvasHex = await page.evaluate("window.playground.canvasHex()");
      assert.ok(tool.hex === canvasHex, `${what}: the canvas differs from the tool's frame; ${firstDifference(tool.hex, canvasHex, tool.width)}`);
    }
    return { line, tool };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test("the command line that copy as command gives renders, with zorvane-render, the frame the page shows", async (t) => {
  for (const [name, query] of COMMAND_CASES) {
    await t.test(name, async () => {
      const page = await openPage(`paused=1&${query}`);
      try {
        assert.equal((await state(page)).statusKind, "ok", (await state(page)).status);
        const { tool } = await assertCommandRendersTheCanvas(page, name);
        assert.ok(distinctBytes(tool.hex) > 2, "a blank frame");
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("every preset of the tool is in the menu and looks on the page as zorvane-render --preset renders it", async (t) => {
  const listed = execFileSync(renderTool, ["presets"]).toString().trim().split("\n").map((l) => l.split(/\s+/).slice(0, 2));
  const page = await openPage("paused=1");
  const menu = await page.evaluate("window.playground.presets()");
  await page.send("Page.close").catch(() => {});
  assert.deepEqual(menu.map((p) => [p.name, p.kind]), listed, "the page's presets are the tool's");
  for (const { name, kind } of menu) {
    await t.test(name, async () => {
      const page = await openPage(`paused=1&preset=${name}&width=96&height=80&frame=7`);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-preset-"));
      try {
        const s = await state(page);
        assert.equal(s.statusKind, "ok", s.status);
        assert.equal(await page.evaluate(`document.getElementById("preset").value`), name);
        // The preset by name: the tool's defaults under its options, as the page set its controls.
        const tool = renderWithTool([kind, "--preset", name, "--size", "96x80", "--frame-start", "7"], dir);
        const canvasHex = await page.evaluate("window.playground.shownHex()");
        assert.ok(tool.hex === canvasHex, `${name}: --preset ${name} differs from the page's frame; ${firstDifference(tool.hex, canvasHex, 96)}`);
        // And the copied command line, which spells every option out, renders it too.
        await assertCommandRendersTheCanvas(page, name);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("the page's palettes are the tool's definition, palettes.txt", async () => {
  const { PALETTES } = await import("../../web/images.js");
  const text = fs.readFileSync(path.join(root, "tools/zorvane-render/palettes.txt"), "utf8");
  const names = [];
  for (const line of text.split("\n")) {
    const words = line.trim().split(/\s+/);
    if (words[0] === "" || words[0].startsWith("#")) continue;
    names.push(words[0]);
    const stops = words.slice(1).map((w) => {
      const [at, rgb] = w.split(":");
      const v = parseInt(rgb, 16);
      return [Number(at), [v >> 16, (v >> 8) & 255, v & 255]];
    });
    const want = new Uint8Array(256 * 3);
    for (let i = 0, k = 0; i < 256; ++i) {
      while (k + 2 < stops.length && i > stops[k + 1][0]) ++k;
      const [[atA, a], [atB, b]] = [stops[k], stops[k + 1]];
      const span = atB - atA;
      const tt = Math.min(Math.max(i - atA, 0), span);
      for (let c = 0; c < 3; ++c) want[i * 3 + c] = a[c] + Math.trunc(((b[c] - a[c]) * tt) / span);
    }
    assert.ok(PALETTES[words[0]], `the page has no palette ${words[0]}`);
    assert.deepEqual(Array.from(PALETTES[words[0]]), Array.from(want), `palette ${words[0]} differs from palettes.txt`);
  }
  assert.deepEqual(Object.keys(PALETTES).sort(), names.sort(), "the page's palettes are palettes.txt's, no more");
});

test("a page opened with no settings shows zorvane-render's default frame, for each command", async (t) => {
  for (const kind of ["color", "warp"]) {
    await t.test(kind, async () => {
      const page = await openPage(`paused=1&kind=${kind}&width=64&height=48&frame=5`);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-defaults-"));
      try {
        assert.equal((await state(page)).statusKind, "ok", (await state(page)).status);
        // The tool with nothing but the size and the frame: its defaults.txt, which the page read.
        const tool = renderWithTool([kind, "--size", "64x48", "--frame-start", "5"], dir);
        const shownHex = await page.evaluate("window.playground.shownHex()");
        assert.ok(tool.hex === shownHex, `${kind}: the tool's default frame differs from the page's; ${firstDifference(tool.hex, shownHex, 64)}`);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
        await page.send("Page.close").catch(() => {});
      }
    });
  }
});

test("where the tool cannot render the page's frame, copy as command says so instead of a command line", async () => {
  const page = await openPage(`paused=1&${CASES[1][1]}`);
  try {
    const line = await copiedCommand(page);
    assert.match(line, /^# zorvane-render has no clip option/);
    assert.match(await page.evaluate(`document.getElementById("mode-note").textContent`), /no clip option/);
  } finally {
    await page.send("Page.close").catch(() => {});
  }
});

test("a picture the user picks becomes the source and decides the size", async (t) => {
  const pictures = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-picture-"));
  const picture = path.join(pictures, "picture.png");
  execFileSync(renderTool, ["color", "--preset", "marble", "--size", "120x90", "--frames", "1", "-o", picture]);
  t.after(() => fs.rmSync(pictures, { recursive: true, force: true }));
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

// The tile view and the loop: the second interfaces with the periods the tool's --tile and --loop
// give, the frame drawn 3 x 3, the frames kept to one loop, and the native library's frame for the
// calls the page made.
test("the tile view draws the frame 3 x 3 with the periods of its size, and the loop keeps frame f + F as frame f", async (t) => {
  await t.test("tile view", async () => {
    const page = await openPage("paused=1&kind=color&seed=5&type=18&octaves=4&c-amplitude=9&c-source=flat&palette=water&width=64&height=32&tile=1&frame=9");
    try {
      const s = await state(page);
      assert.equal(s.statusKind, "ok", s.status);
      assert.equal(s.live.iid, "INoiseColor2");
      const record = await page.evaluate("window.playground.attemptRecord()");
      assert.match(record, /^INoiseColor2 SetPeriod 64 32 0 -> S_OK$/m);
      const native = replay(record);
      assert.deepEqual(native.results, recordedResults(record));
      const target = await page.evaluate("window.playground.targetHex()");
      assert.ok(native.targets.get(targetId(record)) === target, "the page's frame differs from the native library's");
      // The canvas: nine copies of the frame.
      const size = await page.evaluate("[document.getElementById('view').width, document.getElementById('view').height]");
      assert.deepEqual(size, [192, 96]);
      const canvas = await page.evaluate("window.playground.canvasHex()");
      const frame = expectedCanvas(target, 8, await page.evaluate("window.playground.paletteHex()"));
      for (let copy = 0; copy < 9; ++copy) {
        const [cx, cy] = [(copy % 3) * 64, Math.floor(copy / 3) * 32];
        for (let y = 0; y < 32; ++y) {
          const row = canvas.slice(((cy + y) * 192 + cx) * 8, ((cy + y) * 192 + cx + 64) * 8);
          assert.ok(row === frame.slice(y * 64 * 8, (y + 1) * 64 * 8), `copy ${copy}, row ${y} is not the frame's`);
        }
      }
      // A size that is no power of two: the component refuses the period by name.
      await page.typeInto("width", "60");
      await page.waitFor(`window.playground.state().statusKind === "refused"`, 5000, "the refusal");
      assert.match((await state(page)).status, /SetPeriod\(60, 32, 0\) → E_INVALIDARG/);
      assert.match(await page.evaluate(`document.getElementById("period-note").textContent`), /powers of two/);
    } finally {
      await page.send("Page.close").catch(() => {});
    }
  });

  await t.test("loop", async () => {
    const query = "kind=warp&seed=3&type=18&octaves=3&w-drift-0=4&w-drift-1=0&w-drift-2=0&w-drift-3=4&w-source=checkerboard&palette=grey&width=64&height=64&loop=1&loop-frames=16";
    const page = await openPage(`paused=1&${query}&frame=15`);
    try {
      assert.equal((await state(page)).live.iid, "INoiseWarp2");
      const record = await page.evaluate("window.playground.attemptRecord()");
      assert.match(record, /^INoiseWarp2 SetPeriod 64 64 16 -> S_OK$/m);
      assert.match(await page.evaluate(`document.getElementById("period-note").textContent`), /^Frame f \+ 16 is frame f/);
      // Step: frame 15 leads to frame 0, which is the frame 16 of the same settings.
      await page.evaluate(`document.getElementById("step").click()`);
      await page.waitFor("window.playground.state().frame === 0", 5000, "frame 0");
      const first = await page.evaluate("window.playground.targetHex()");
      const later = await openPage(`paused=1&${query}&frame=32`);
      try {
        assert.ok((await later.evaluate("window.playground.targetHex()")) === first, "frame 32 differs from frame 0");
      } finally {
        await later.send("Page.close").catch(() => {});
      }
      const native = replay(await page.evaluate("window.playground.attemptRecord()"));
      assert.ok(native.targets.size > 0);
      // A drift that cannot close says which would.
      await page.typeInto("w-drift-0", "3");
      await page.waitFor(`document.getElementById("period-note").textContent.includes("does not close")`, 5000, "the note");
      assert.match(await page.evaluate(`document.getElementById("period-note").textContent`), /drift 4,0,0,4 would/);
    } finally {
      await page.send("Page.close").catch(() => {});
    }
  });
});

test("the address holds the page's state: a link opens the same texture", async () => {
  const page = await openPage("paused=1&kind=color&seed=7&type=18&octaves=4&palette=ocean&width=64&height=32&frame=3");
  try {
    await page.typeInto("c-amplitude", "12");
    await page.typeInto("seed", "9");
    await page.evaluate(`(() => { const e = document.getElementById("tile"); e.checked = true; e.dispatchEvent(new Event("change", { bubbles: true })); })()`);
    await page.waitFor(`window.playground.state().live.tile === true`, 5000, "the tile view");
    const search = await page.evaluate("location.search");
    for (const part of ["c-amplitude=12", "seed=9", "tile=1", "palette=ocean", "paused=1", "frame=3", "width=64"]) {
      assert.ok(search.includes(part), `${part} is not in the address ${search}`);
    }
    const target = await page.evaluate("window.playground.targetHex()");
    const copy = await openPage(search.slice(1));
    try {
      const s = await state(copy);
      assert.equal(s.frame, 3);
      assert.equal(s.live.tile, true);
      assert.ok((await copy.evaluate("window.playground.targetHex()")) === target, "the link opens another frame");
      assert.equal(await copy.evaluate("location.search"), search, "the link's page writes the same address");
    } finally {
      await copy.send("Page.close").catch(() => {});
    }
  } finally {
    await page.send("Page.close").catch(() => {});
  }
});

test("save frame as PNG gives the frame the page shows", async () => {
  const page = await openPage(`paused=1&${CASES[6][1]}`);
  try {
    const png = Buffer.from(await page.evaluate("window.playground.framePng()"), "base64");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-save-"));
    try {
      fs.writeFileSync(path.join(dir, "frame.png"), png);
      const decoded = decodeToolPng(path.join(dir, "frame.png"));
      assert.equal(decoded.width, 48);
      assert.ok(decoded.hex === (await page.evaluate("window.playground.shownHex()")), "the PNG differs from the frame shown");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    // The button itself: a download named after the frame.
    await page.evaluate(`document.getElementById("save-png").click()`);
    await page.waitFor(`document.getElementById("download-frame").download !== ""`, 5000, "the download");
    assert.equal(await page.evaluate(`document.getElementById("download-frame").download`), "zorvane-color-frame-5.png");
  } finally {
    await page.send("Page.close").catch(() => {});
  }
});

// The gallery page that zorvane-render writes: every piece of text and every link at a contrast of
// at least 4.5:1 against what it sits on, and each preset's 256-pixel picture beside its command.
test("the gallery is legible and shows each preset with its command line", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-gallery-"));
  const gallery = await startServer(dir);
  try {
    execFileSync(renderTool, ["gallery", "-o", dir], { stdio: "ignore" });
    for (const width of [800, 1400]) {
      const page = await browser.newPage(`${gallery.url}index.html`, { width, height: 1000 });
      try {
        await page.waitFor("document.readyState === 'complete' && [...document.images].every((i) => i.complete)", 10000, "the gallery");
        const report = await page.evaluate(`(() => {
          const channel = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
          const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
          const rgba = (text) => text.match(/[\\d.]+/g).map(Number);
          const ground = (element) => {
            for (let e = element; e; e = e.parentElement) {
              const c = rgba(getComputedStyle(e).backgroundColor);
              if (c.length < 4 || c[3] > 0) return c;
            }
            return [255, 255, 255];
          };
          const low = [];
          for (const element of document.body.querySelectorAll("*")) {
            const hasText = [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== "");
            if (!hasText) continue;
            const fg = luminance(rgba(getComputedStyle(element).color)), bg = luminance(ground(element));
            const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
            if (ratio < 4.5) low.push(element.tagName + " '" + element.textContent.trim().slice(0, 30) + "' " + ratio.toFixed(2));
          }
          const figures = [...document.querySelectorAll("figure")].map((f) => ({
            width: f.querySelector("img").naturalWidth,
            commands: [...f.querySelectorAll("code")].map((c) => c.textContent),
          }));
          return { low, figures, links: document.querySelectorAll("a").length };
        })()`);
        assert.deepEqual(report.low, [], `text below 4.5:1 at ${width} px`);
        const presets = execFileSync(renderTool, ["presets"]).toString().trim().split("\n").map((l) => l.split(/\s+/));
        assert.equal(report.figures.length, presets.length);
        report.figures.forEach((figure, i) => {
          const [name, kind] = presets[i];
          assert.equal(figure.width, 256, `${name}: the picture is ${figure.width} pixels wide`);
          assert.ok(figure.commands[0].startsWith(`zorvane-render ${kind} --preset ${name} `), figure.commands[0]);
        });
        assert.ok(report.links >= presets.length, "a link to each contact sheet");
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    }
  } finally {
    await gallery.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
