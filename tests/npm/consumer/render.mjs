// A consumer of the zorvane package in node: renders frame 17 of 32-bit colour noise through a
// colour table with the WebAssembly component, recording the calls, and prints the record (for
// the native library to replay) and the frame's bytes as JSON.
import { loadZorvane, formatLog, hresultName, succeeded } from "zorvane";

const W = 96, H = 64;
const zv = await loadZorvane();
const unknown = zv.createObject();
const { hr: qi, value: color } = unknown.QueryInterface("INoiseColor");
unknown.Release();
if (!succeeded(qi) || !color) throw new Error(`QueryInterface: ${hresultName(qi)}`);

const source = zv.alloc(W * H);
source.bytes().forEach((_, i, bytes) => { bytes[i] = ((i % W) * 255) / (W - 1); });
const table = zv.alloc(1024);
const words = new DataView(table.bytes().buffer, table.ptr, 1024);
for (let i = 0; i < 256; ++i) words.setUint32(4 * i, (0xff000000 | (i << 16) | ((i * 3) & 0xff) << 8 | (255 - i)) >>> 0, true);
const target = zv.alloc(4 * W * H);

zv.startLog();
const calls = [
  () => color.Initialize(2024, 18, 0),
  () => color.SetSourceFormat(W, H, 8),
  () => color.SetTargetFormat(W, H, 32),
  () => color.SetAmplitude(9),
  () => color.SetOctaves(4),
  () => color.SetScale(4, 4, 3),
  () => color.SetColorTable(1024, table),
  () => color.Render(17, target, 4 * W, source, W),
];
for (const call of calls) {
  const hr = call();
  if (!succeeded(hr)) throw new Error(`${call}: ${hresultName(hr)}`);
}
const record = formatLog(zv.stopLog());
const frame = Buffer.from(target.bytes()).toString("hex");
color.Release();
process.stdout.write(JSON.stringify({ record, target: target.id, frame }));
