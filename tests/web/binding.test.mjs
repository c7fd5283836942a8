// The JavaScript binding and the WebAssembly module under node, without a browser: arguments the
// component cannot take are refused by the binding before any call, and a copy the module has no
// memory for is E_OUTOFMEMORY with the object unchanged (the module goes on working).
//
//   ZORVANE_WEB_SITE   the built site (default build/web/site)
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.ZORVANE_WEB_SITE ?? path.join(root, "build/web/site");
const missing = fs.existsSync(path.join(site, "zorvane-core.wasm")) ? false : `no web build at ${site}`;

let binding;
before(async () => {
  if (missing) return;
  binding = await import(pathToFileURL(path.join(site, "zorvane.js")).href);
});

// A fresh module: every test starts with its memory as loading leaves it.
async function load() {
  return binding.loadZorvane({ wasmBinary: fs.readFileSync(path.join(site, "zorvane-core.wasm")) });
}

const S_OK = 0;
const E_OUTOFMEMORY = 0x8007000e | 0;
const hrName = (hr) => binding.hresultName(hr);

// A 32-bit colour object over a key image, with its table: the state a failed copy must keep.
function keyedColor(zv, w, h) {
  const texture = zv.createObject();
  const color = texture.QueryInterface("INoiseColor").value;
  texture.Release();
  const ok = (hr, call) => assert.equal(hrName(hr), "S_OK", call);
  ok(color.Initialize(5, 18, 0), "Initialize");
  ok(color.SetSourceFormat(w, h, 8), "SetSourceFormat");
  ok(color.SetTargetFormat(w, h, 32), "SetTargetFormat");
  ok(color.SetAmplitude(6), "SetAmplitude");
  ok(color.SetKeyColor(0x00ff00ff), "SetKeyColor");
  ok(color.SetKeyEnable(1), "SetKeyEnable");
  const source = zv.alloc(w * h);
  source.bytes().forEach((_, i, a) => (a[i] = (i * 5) & 255));
  const table = zv.alloc(1024);
  table.bytes().forEach((_, i, a) => (a[i] = (i * 37 + 11) & 255));
  ok(color.SetColorTable(1024, table), "SetColorTable");
  const key = zv.alloc(4 * w * h);
  key.bytes().forEach((_, i, a) => (a[i] = i % 12 < 4 ? [0xff, 0x00, 0xff, 0x00][i % 4] : (i * 3) & 255));
  ok(color.SetKeyImage(key, w, h, 32), "SetKeyImage");
  const target = zv.alloc(4 * w * h);
  const frame = () => {
    target.bytes().fill(0xa5);
    ok(color.Render(2, target, 4 * w, source, w), "Render");
    return Uint8Array.from(target.bytes());
  };
  return { color, frame, table, key };
}

test("alloc refuses sizes that are not a byte count of the module's memory", { skip: missing }, async () => {
  const zv = await load();
  const texture = zv.createObject();
  const color = texture.QueryInterface("INoiseColor").value;
  texture.Release();
  assert.equal(color.SetOffset(77), S_OK);
  for (const size of [-5, NaN, 2 ** 32 + 16, 2 ** 32, 1.5, Infinity, -0.5]) {
    assert.throws(() => zv.alloc(size), (e) => e instanceof RangeError && /alloc: size/.test(e.message), `alloc(${size})`);
  }
  for (const size of ["16", null, undefined, 16n]) {
    assert.throws(() => zv.alloc(size), (e) => (e instanceof TypeError || e instanceof RangeError) && /alloc: size/.test(e.message),
                  `alloc(${String(size)})`);
  }
  // Nothing of the module was touched: the object made before still answers, with its state.
  assert.deepEqual(color.GetOffset(), { hr: S_OK, values: [77] });
  assert.equal(zv.alloc(0).size, 0);
  assert.equal(zv.alloc(2 ** 16).bytes().every((b) => b === 0), true);
  assert.equal(color.Release(), 0);
});

test("integers outside their 32-bit types are refused, naming the argument, and nothing is called", { skip: missing }, async () => {
  const zv = await load();
  const texture = zv.createObject();
  const color = texture.QueryInterface("INoiseColor").value;
  texture.Release();
  assert.equal(color.SetAmplitude(5), S_OK);
  const refused = [
    // [method, arguments, the argument's name in the message]
    ["SetAmplitude", [2 ** 32 + 8], /INoiseColor::SetAmplitude argument 1 = 4294967304 .*i32/],
    ["SetAmplitude", [2 ** 31], /SetAmplitude argument 1 = 2147483648/],
    ["SetAmplitude", [-(2 ** 31) - 1], /SetAmplitude argument 1 = -2147483649/],
    ["SetAmplitude", [NaN], /SetAmplitude argument 1 = NaN/],
    ["SetAmplitude", [2.5], /SetAmplitude argument 1 = 2.5/],
    ["SetOffset", [Infinity], /SetOffset argument 1 = Infinity/],
    ["SetDrift", [0, 2 ** 40], /SetDrift argument 2 = /],
    ["SetKeyColor", [-1], /SetKeyColor argument 1 = -1 .*u32/],
    ["SetKeyColor", [2 ** 32], /SetKeyColor argument 1 = 4294967296 .*u32/],
    ["SetClipRect", [[0, 0, 2 ** 31, 4]], /SetClipRect argument 1 \(right\)/],
    ["Render", [2 ** 53, null, 4, null, 4], /Render argument 1 = /],
    ["SetColorTable", [2 ** 32, null], /SetColorTable argument 1 = 4294967296 .*u32/],
  ];
  zv.startLog();
  for (const [method, args, message] of refused) {
    assert.throws(() => color[method](...args), (e) => e instanceof RangeError && message.test(e.message),
                  `${method}(${args.map(String).join(", ")})`);
  }
  assert.throws(() => color.SetAmplitude("8"), TypeError, "a string is not a number");
  assert.throws(() => color.Render(0, new Uint8Array(16), 4, null, 4), TypeError, "a target outside the module's memory");
  assert.deepEqual(zv.stopLog().calls, [], "no refused call reached the module");
  assert.deepEqual(color.GetAmplitude(), { hr: S_OK, values: [5] }, "the amplitude the object had");
  // The ends of each type are taken as they are.
  assert.equal(color.SetKeyColor(0xffffffff), S_OK);
  assert.deepEqual(color.GetKeyColor(), { hr: S_OK, values: [-1] }, "0xFFFFFFFF, read back as an int32 word");
  assert.equal(color.SetOffset(-(2 ** 31)), S_OK);
  assert.deepEqual(color.GetOffset(), { hr: S_OK, values: [-(2 ** 31)] });
  assert.equal(color.SetAmplitude(2 ** 31 - 1), 0x80070057 | 0, "in range for the binding, refused by the component");
  assert.equal(color.Release(), 0);
});

test("a colour table or key image the module has no memory for is E_OUTOFMEMORY and changes nothing", { skip: missing }, async () => {
  const zv = await load();
  const w = 40, h = 12;
  const { color, frame, table, key } = keyedColor(zv, w, h);
  const before = frame();
  // Copies of nearly 4 GiB and of 2 GiB: more than the module's memory can ever grow to.
  assert.equal(hrName(color.SetColorTable(0xfffffff0, table)), "E_OUTOFMEMORY");
  assert.equal(hrName(color.SetKeyImage(key, 16384, 32767, 32)), "E_OUTOFMEMORY");
  assert.deepEqual(frame(), before, "the object keeps its table and key image");
  // With memory to spare the same object takes a new table, and the frame shows it.
  table.bytes().forEach((_, i, a) => (a[i] = 255 - a[i]));
  assert.equal(color.SetColorTable(1024, table), S_OK);
  assert.notDeepEqual(frame(), before);
  assert.equal(color.Release(), 0);
  assert.equal(zv.DllCanUnloadNow(), S_OK);
});
