// Writes a screenshot of the playground: node web/tools/screenshot.mjs SITE_DIR OUT.png
// The page is paused on a fixed frame with the command box filled in, so the picture shows
// every part of the page.
import { startServer } from "./serve.mjs";
import { launchChromium } from "./chromium.mjs";

const [site, out] = process.argv.slice(2);
if (!site || !out) {
  console.error("usage: node web/tools/screenshot.mjs SITE_DIR OUT.png");
  process.exit(2);
}
const width = 1280;
const height = 1080;
const server = await startServer(site);
const browser = await launchChromium({ width, height });
try {
  const query = "paused=1&frame=40&width=256&height=256&palette=fire&c-source=gradient";
  const page = await browser.newPage(`${server.url}index.html?${query}`, { width, height });
  await page.waitFor("window.playground && window.playground.ready.then(() => true)", 20000, "the playground");
  await page.evaluate(`document.getElementById("copy").click()`);
  await page.waitFor(`document.getElementById("command").value`, 5000, "the command text");
  await page.screenshot(out);
  console.log(out);
} finally {
  await browser.close();
  await server.close();
}
