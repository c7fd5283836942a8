// The playground's engine control in headless Chromium: with WebGPU the GPU engine shows the
// native library's frame for the page's calls and follows the controls; without WebGPU the
// control says so and the page renders on the CPU.
//
//   ZORVANE_WEB_SITE   the built site (default build/web/site)
//   ZORVANE_REPLAY     the native replay host (default build/native/bin/zorvane-replay-calls)
//   CHROMIUM           the browser (default: chromium on PATH)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startServer } from "../../web/tools/serve.mjs";
import { launchChromium, findChromium } from "../../web/tools/chromium.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.ZORVANE_WEB_SITE ?? path.join(root, "build/web/site");
const replayHost = process.env.ZORVANE_REPLAY ?? path.join(root, "build/native/bin/zorvane-replay-calls");

const missing = !findChromium()
  ? "no chromium"
  : !fs.existsSync(path.join(site, "zorvane-core.js")) ? `no web build at ${site}`
  : !fs.existsSync(replayHost) ? `no replay host at ${replayHost}` : null;

let server;
before(async () => {
  if (!missing) server = await startServer(site);
});
after(async () => {
  await server?.close();
});

async function openPage(browser, query) {
  const page = await browser.newPage(`${server.url}index.html?${query}`, { width: 1280, height: 1000 });
  await page.waitFor("window.playground && window.playground.ready.then(() => true)", 20000, "the playground to start");
  await page.waitFor("window.playgroundEngine && window.playgroundEngine.ready.then(() => true)", 20000, "the engine control");
  return page;
}

const engineState = (page) => page.evaluate("window.playgroundEngine.state()");

// Waits for a GPU frame after `count` GPU frames, with nothing left on its way.
async function gpuFrameAfter(page, count) {
  await page.waitFor(`(() => { const s = window.playgroundEngine.state(); return s.gpuRenders > ${count} && !s.busy && s.lastEngine === "gpu"; })()`,
    15000, "a GPU frame");
}

function replay(record) {
  const env = { ...process.env };
  delete env.ZORVANE_PACKED_MATH; // the page has no environment
  const out = execFileSync(replayHost, ["-"], { input: record, env }).toString();
  const targets = new Map();
  for (const line of out.split("\n")) {
    const [word, a, b] = line.split(" ");
    if (word === "target") targets.set(Number(a), b);
  }
  return targets;
}
const targetId = (record) => Number(/^target (\d+) /m.exec(record)[1]);

async function expectNativeFrame(page, what) {
  const record = await page.evaluate("window.playground.record()");
  const native = replay(record).get(targetId(record));
  const shown = await page.evaluate("window.playground.targetHex()");
  assert.equal(shown.length, native.length);
  assert.ok(shown === native, `${what}: the GPU frame differs from the native frame`);
}

const CASES = [
  ["8-bit colour noise, smooth octaves", "kind=color&seed=7&type=18&octaves=4&c-amplitude=8&c-offset=-20&c-drift-0=1&c-drift-1=2&c-scale-0=3&c-scale-1=4&c-scale-2=2&c-source=gradient&palette=fire&width=96&height=64&frame=40000"],
  ["32-bit colour noise, colour key, clipped", "kind=color&bits=32&seed=4&type=18&octaves=3&c-amplitude=8&c-source=gradient&palette=fire&alpha=1&key=1&width=48&height=40&clip-whole=0&clip-0=3&clip-1=2&clip-2=44&clip-3=37&frame=5"],
  ["32-bit warp", "kind=warp&bits=32&seed=6&type=17&octaves=12&w-source=checkerboard&palette=ocean&width=40&height=40&frame=-3"],
  ["8-bit colour noise, tile view and loop", "kind=color&seed=3&type=18&octaves=5&c-amplitude=9&c-drift-0=4&c-drift-1=2&c-source=flat&palette=water&width=64&height=32&tile=1&loop=1&loop-frames=16&frame=21"],
  ["16-bit warp, loop", "kind=warp&bits=16&seed=5&type=18&octaves=3&w-drift-0=4&w-drift-1=0&w-drift-2=0&w-drift-3=4&w-source=rings&palette=grey&width=64&height=64&loop=1&loop-frames=16&frame=7"],
];

test("in GPU mode the page shows the native frame and follows its controls", { skip: missing ?? false }, async (t) => {
  const browser = await launchChromium({ width: 1280, height: 1000, webgpu: true });
  try {
    const probe = await openPage(browser, "paused=1");
    const available = (await engineState(probe)).available;
    await probe.send("Page.close").catch(() => {});
    if (!available) {
      t.skip("this Chromium gives no WebGPU adapter");
      return;
    }
    for (const [name, query] of CASES) {
      await t.test(name, async () => {
        const page = await openPage(browser, `paused=1&engine=gpu&${query}`);
        try {
          await gpuFrameAfter(page, 0);
          const s = await engineState(page);
          assert.equal(s.mode, "gpu");
          assert.equal(s.fallback, null);
          assert.match(s.note, /^GPU: WebGPU compute shaders on /);
          assert.match(s.coverage, /not the 16-bit point-form octave sums above 64 octaves/, "the page says what the GPU does not cover");
          await expectNativeFrame(page, name);
        } finally {
          await page.send("Page.close").catch(() => {});
        }
      });
    }

    await t.test("changing a control changes the GPU picture", async () => {
      const page = await openPage(browser, `paused=1&engine=gpu&${CASES[0][1]}`);
      try {
        await gpuFrameAfter(page, 0);
        const before = await page.evaluate("window.playground.canvasHex()");
        for (const [id, value] of [["seed", "8"], ["c-amplitude", "10"], ["octaves", "12"]]) {
          const count = (await engineState(page)).gpuRenders;
          const canvas = await page.evaluate("window.playground.canvasHex()");
          await page.typeInto(id, value);
          await gpuFrameAfter(page, count);
          assert.notEqual(await page.evaluate("window.playground.canvasHex()"), canvas, `${id} = ${value} left the GPU picture as it was`);
          await expectNativeFrame(page, `after ${id} = ${value}`);
        }
        assert.notEqual(await page.evaluate("window.playground.canvasHex()"), before);
        // Switching to the CPU shows the same frame, rendered by the WebAssembly build.
        const gpuTarget = await page.evaluate("window.playground.targetHex()");
        await page.evaluate(`(() => { const e = document.getElementById("engine"); e.value = "cpu"; e.dispatchEvent(new Event("change")); })()`);
        await page.waitFor(`window.playgroundEngine.state().mode === "cpu" && window.playgroundEngine.state().lastEngine === "cpu"`, 5000, "the CPU engine");
        assert.equal(await page.evaluate("window.playground.targetHex()"), gpuTarget);
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });

    await t.test("both frame times are shown while the animation runs", async () => {
      const page = await openPage(browser, `engine=gpu&speed=0&${CASES[0][1]}`);
      try {
        await page.waitFor(`(() => { const s = window.playgroundEngine.state(); return s.times.cpu !== null && s.times.gpu !== null && s.gpuRenders > 3; })()`,
          15000, "both frame times");
        const text = await page.evaluate(`document.getElementById("engine-time").textContent`);
        assert.match(text, /^frame time: CPU \d+\.\d\d ms · GPU \d+\.\d\d ms$/);
        assert.ok((await page.evaluate("window.playground.state()")).frame > 3, "the animation runs on the GPU");
      } finally {
        await page.send("Page.close").catch(() => {});
      }
    });
  } finally {
    await browser.close();
  }
});

test("without WebGPU the control says so and the page stays on the CPU", { skip: missing ?? false }, async () => {
  const browser = await launchChromium({ width: 1280, height: 1000 }); // the GPU switched off
  try {
    const page = await openPage(browser, `paused=1&engine=gpu&${CASES[0][1]}`);
    const s = await engineState(page);
    assert.equal(s.available, false);
    assert.equal(s.mode, "cpu");
    assert.match(s.note, /^GPU: .*; rendering on the CPU\.$/);
    assert.equal(await page.evaluate(`document.getElementById("engine").value`), "cpu");
    assert.equal(await page.evaluate(`document.querySelector('#engine option[value="gpu"]').disabled`), true);
    assert.equal((await page.evaluate("window.playground.state()")).statusKind, "ok");
    const record = await page.evaluate("window.playground.record()");
    assert.equal(await page.evaluate("window.playground.targetHex()"), replay(record).get(targetId(record)));
  } finally {
    await browser.close();
  }
});
