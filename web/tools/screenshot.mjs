// Writes a screenshot of the playground:
//   node web/tools/screenshot.mjs SITE_DIR OUT.png [WIDTH [HEIGHT [QUERY]]]
// The page is paused on a fixed frame (the fire preset unless QUERY says otherwise) with the
// command box filled in, so the picture shows every part of the page, and the frame on the
// canvas is the GPU engine's: Chromium runs with WebGPU (SwiftShader's Vulkan device where
// there is no GPU), and the screenshot waits until a WebGPU render has reached the canvas. It
// fails when WebGPU does not start.
import { startServer } from "./serve.mjs";
import { launchChromium } from "./chromium.mjs";

const [site, out, widthText, heightText, queryText] = process.argv.slice(2);
if (!site || !out) {
  console.error("usage: node web/tools/screenshot.mjs SITE_DIR OUT.png [WIDTH [HEIGHT [QUERY]]]");
  process.exit(2);
}
const width = Number(widthText ?? 1280);
const height = Number(heightText ?? 1080);
const server = await startServer(site);
const browser = await launchChromium({ width, height, webgpu: true });
try {
  const query = queryText ?? "paused=1&frame=40&preset=fire&width=256&height=256&engine=gpu";
  const page = await browser.newPage(`${server.url}index.html?${query}`, { width, height });
  await page.waitFor("window.playground && window.playground.ready.then(() => true)", 20000, "the playground");
  await page.waitFor("window.playgroundEngine && window.playgroundEngine.ready.then(() => true)", 20000, "the engine");
  const engine = await page.evaluate("JSON.stringify(window.playgroundEngine.state())");
  if (!JSON.parse(engine).available) throw new Error(`WebGPU did not start: ${engine}`);
  await page.waitFor(`(() => { const s = window.playgroundEngine.state();
    return s.mode === "gpu" && s.lastEngine === "gpu" && !s.busy && s.times.gpu !== null; })()`, 60000, "a GPU frame");
  await page.evaluate(`document.getElementById("copy").click()`);
  await page.waitFor(`document.getElementById("command").value`, 5000, "the command text");
  await page.screenshot(out);
  console.log(out);
} finally {
  await browser.close();
  await server.close();
}
