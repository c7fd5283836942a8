// The npm package as a user gets it: a consumer project outside the tree installs the packed
// tarball, renders a frame in node that the native library, replaying the same calls, renders
// byte for byte; a TypeScript consumer type-checks with tsc --strict against the declarations,
// which declare every export; the package's modules are the playground's.
//
//   ZORVANE_NPM_TARBALL  the packed package (default build/web/npm/zorvane-*.tgz)
//   ZORVANE_REPLAY       the native replay host (default build/native/bin/zorvane-replay-calls)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { root, findTarball, makeConsumer, removeConsumer, consumerMissing, tsc } from "./consumer.mjs";

const replayHost = process.env.ZORVANE_REPLAY ?? path.join(root, "build/native/bin/zorvane-replay-calls");
const tarball = findTarball();
const missing = consumerMissing() ?? (!fs.existsSync(replayHost) ? `no replay host at ${replayHost}` : null);

let consumer = null;
before(() => {
  if (!missing) consumer = makeConsumer(tarball, ["render.mjs", "consumer.ts", "tsconfig.json"].map((f) => path.join(root, "tests/npm/consumer", f)));
});
after(() => removeConsumer(consumer));

const installed = () => path.join(consumer, "node_modules/zorvane");

test("a frame rendered in node from the installed package equals the native library's", { skip: missing ?? false }, () => {
  const out = JSON.parse(execFileSync("node", ["render.mjs"], { cwd: consumer }).toString());
  const native = execFileSync(replayHost, ["-"], { input: out.record }).toString().split("\n");
  const results = native.filter((line) => line.startsWith("hr ")).map((line) => line.split(" ")[1]);
  assert.deepEqual(results, Array(8).fill("S_OK"), `the native library answered ${results.join(", ")}`);
  const targetLine = native.find((line) => line.startsWith(`target ${out.target} `));
  assert.ok(targetLine, "the replay printed no target");
  const expected = targetLine.split(" ")[2];
  assert.equal(out.frame.length, 4 * 96 * 64 * 2);
  assert.ok(new Set(out.frame.match(/.{8}/g)).size > 50, "the frame has hardly any colours: the case proves nothing");
  if (out.frame !== expected) {
    const i = [...out.frame].findIndex((c, k) => c !== expected[k]);
    const pixel = Math.floor(i / 8);
    assert.fail(`first differing pixel (${pixel % 96}, ${Math.floor(pixel / 96)}): native ${expected.slice(pixel * 8, pixel * 8 + 8)}, package ${out.frame.slice(pixel * 8, pixel * 8 + 8)}`);
  }
});

test("the declarations declare every export and a consumer type-checks with tsc --strict", { skip: missing ?? false }, async () => {
  const module = await import(pathToFileURL(path.join(installed(), "index.js")).href);
  const names = Object.keys(module).sort();
  assert.ok(names.includes("loadZorvane") && names.includes("createGpuNoise") && names.includes("formatLog"), names.join(", "));
  // Every runtime export used through the declarations: tsc fails on a name they lack.
  fs.writeFileSync(path.join(consumer, "exports.ts"),
                   `import * as zorvane from "zorvane";\nexport const everyExport = [${names.map((n) => `zorvane.${n}`).join(", ")}];\n`);
  try {
    execFileSync("node", [tsc, "--strict", "-p", "tsconfig.json"], { cwd: consumer, stdio: "pipe" });
  } catch (error) {
    assert.fail(`tsc --strict failed:\n${error.stdout}${error.stderr}`);
  }
});

test("the package's modules are the playground's files", { skip: missing ?? false }, () => {
  const site = path.join(root, "build/web/site");
  const shipped = fs.readdirSync(installed()).filter((f) => /\.(js|wasm)$/.test(f) && f !== "index.js");
  assert.ok(shipped.includes("zorvane.js") && shipped.includes("gpu.js") && shipped.includes("zorvane-core.wasm"), shipped.join(", "));
  for (const file of [...shipped, ...fs.readdirSync(path.join(installed(), "shaders")).map((f) => `shaders/${f}`)]) {
    assert.ok(fs.readFileSync(path.join(installed(), file)).equals(fs.readFileSync(path.join(site, file))), `${file} differs from the site's`);
  }
  const manifest = JSON.parse(fs.readFileSync(path.join(installed(), "package.json")));
  assert.equal(manifest.name, "zorvane");
  assert.equal(manifest.type, "module");
  for (const [entry, target] of Object.entries(manifest.exports)) {
    const files = typeof target === "string" ? [target] : Object.values(target);
    for (const file of files) if (!file.includes("*")) assert.ok(fs.existsSync(path.join(installed(), file)), `exports ${entry}: no ${file}`);
  }
});

test("the package README's node example runs as written", { skip: missing ?? false }, () => {
  const readme = fs.readFileSync(path.join(installed(), "README.md"), "utf8");
  const example = /## In node\n[\s\S]*?```js\n([\s\S]*?)```/.exec(readme);
  assert.ok(example, "the package README has no node example");
  fs.writeFileSync(path.join(consumer, "readme-example.mjs"), example[1]);
  const printed = execFileSync("node", ["readme-example.mjs"], { cwd: consumer }).toString();
  assert.match(printed, /^S_OK Uint8Array\(8\)/, printed);
});
