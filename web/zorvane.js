// The component protocol in JavaScript: the thin layer between a page and the WebAssembly build of
// the component. It calls DllGetClassObject, then calls every method through the object's own
// method table (the first word of an interface pointer is its table, each slot an entry of the
// module's function table), so the page makes the same calls, in the same slots, as a native host.
//
//   const zv = await loadZorvane();
//   const texture = zv.createObject();                 // IUnknown of a new texture object
//   const color = texture.QueryInterface("INoiseColor");
//   color.SetAmplitude(8);                              // -> HRESULT
//   color.GetAmplitude();                               // -> {hr, values: [8]}
//   const target = zv.alloc(w * h);                     // memory inside the module for pixels
//   color.Render(frame, target, w, source, w);
//   color.Release(); texture.Release();
//
// Integer arguments are checked against their 32-bit types and alloc's size against what the
// module's memory can hold: anything outside is a RangeError that names the method and the
// argument, never a wrapped value.
//
// Every call can be recorded (startLog): the record names the interface, method, arguments and
// result, and keeps a copy of each input buffer, so the same calls can be replayed by a native host.

import createZorvaneCore from "./zorvane-core.js";
// The identifiers, slot tables and result names, generated from the interface's definition.
import { GUIDS, HRESULT_NAMES, INTERFACES, VALUE_SLOTS } from "./zorvane_abi.js";

export { GUIDS, HRESULT_NAMES, INTERFACES };

// The name of an HRESULT, or its hexadecimal form when it has none.
export function hresultName(hr) {
  const code = hr >>> 0;
  return HRESULT_NAMES.get(code) ?? "0x" + code.toString(16).toUpperCase().padStart(8, "0");
}

export const succeeded = (hr) => (hr | 0) >= 0;

// What the component's integers hold. A number outside its argument's type, or not a whole
// number, is refused with a RangeError naming the argument, never wrapped to 32 bits (the module
// would see another value than the page gave); a value that is not a number at all is a
// TypeError. true and false count as 1 and 0.
const INTEGER_RANGES = {
  i: { type: "i32", min: -0x80000000, max: 0x7fffffff },
  u: { type: "u32", min: 0, max: 0xffffffff },
};
// The largest block the module's 32-bit memory can describe.
export const MAX_BLOCK_BYTES = 0xffffffff;

function describeValue(value) {
  return typeof value === "bigint" ? `${value}n` : typeof value === "string" ? JSON.stringify(value) : String(value);
}

// `value` as the integer of kind `kind` ("i" or "u") that the component takes, or the refusal.
function checkedInteger(value, kind, where) {
  if (typeof value === "boolean") return value ? 1 : 0;
  const range = INTEGER_RANGES[kind];
  if (typeof value !== "number") {
    throw new TypeError(`${where} must be a ${range.type} integer, not ${describeValue(value)}`);
  }
  if (!Number.isInteger(value) || value < range.min || value > range.max) {
    throw new RangeError(`${where} = ${describeValue(value)} does not fit the component's ${range.type} (${range.min} to ${range.max})`);
  }
  return value;
}

// A block of the module's memory. Pixel buffers, tables and key images live here, since the
// component reads and writes only the memory it was given.
export class ModuleBlock {
  constructor(zv, id, ptr, size) {
    this.zv = zv;
    this.id = id;
    this.ptr = ptr;
    this.size = size;
    this.name = `buffer${id}`;
  }
  // A view of the bytes; valid until the module's memory next grows.
  bytes() {
    return this.zv.core.HEAPU8.subarray(this.ptr, this.ptr + this.size);
  }
  free() {
    if (this.ptr !== 0) this.zv.core._free(this.ptr);
    this.ptr = 0;
  }
}

export class ComError extends Error {
  constructor(call, hr) {
    super(`${call}: ${hresultName(hr)}`);
    this.hr = hr;
  }
}

class Zorvane {
  constructor(core) {
    this.core = core;
    // A method slot holds an index into the module's function table; the build exports its
    // accessor, getWasmTableEntry.
    this.functionAt = core.getWasmTableEntry;
    if (typeof this.functionAt !== "function") throw new Error("the module does not export getWasmTableEntry");
    this.nextBlockId = 1;
    this.log = null;
    // Scratch memory for GUIDs and out-parameters.
    this.scratch = core._malloc(64);
    this.guids = {};
    for (const name of Object.keys(GUIDS)) this.guids[name] = this.writeGuid(core._malloc(16), GUIDS[name]);
  }

  writeGuid(ptr, [d1, d2, d3, d4]) {
    const view = new DataView(this.core.HEAPU8.buffer);
    view.setUint32(ptr, d1, true);
    view.setUint16(ptr + 4, d2, true);
    view.setUint16(ptr + 6, d3, true);
    d4.forEach((b, i) => view.setUint8(ptr + 8 + i, b));
    return ptr;
  }

  // A block of `size` bytes, zero-filled: a whole number 0 to MAX_BLOCK_BYTES, or a RangeError
  // (never a block of another size); an Error when the module has no room for it.
  alloc(size) {
    if (typeof size !== "number" || !Number.isInteger(size) || size < 0 || size > MAX_BLOCK_BYTES) {
      const what = typeof size === "number" || typeof size === "bigint" ? RangeError : TypeError;
      throw new what(`alloc: size = ${describeValue(size)} is not a byte count of 0 to ${MAX_BLOCK_BYTES}`);
    }
    const ptr = this.core._malloc(Math.max(1, size));
    if (ptr === 0) throw new Error(`cannot allocate ${size} bytes in the module`);
    this.core.HEAPU8.fill(0, ptr, ptr + size);
    return new ModuleBlock(this, this.nextBlockId++, ptr, size);
  }

  // Wraps an interface pointer: one JavaScript method per slot of the interface.
  wrap(ptr, name) {
    return new Interface(this, ptr, name);
  }

  // The module's own exports.
  DllGetClassObject(clsidName, iidName) {
    const out = this.scratch;
    this.core.HEAP32[out >> 2] = 0;
    const hr = this.core._DllGetClassObject(this.guids[clsidName], this.guids[iidName], out) | 0;
    this.record({ iface: "module", method: "DllGetClassObject", args: [clsidName, iidName], hr });
    return { hr, ptr: this.core.HEAPU32[out >> 2] };
  }

  DllCanUnloadNow() {
    return this.core._DllCanUnloadNow() | 0;
  }

  // A new texture object through the class factory, as a host does it; its IUnknown.
  createObject() {
    const got = this.DllGetClassObject("CLSID_Zorvane", "IClassFactory");
    if (!succeeded(got.hr)) throw new ComError("DllGetClassObject", got.hr);
    const factory = this.wrap(got.ptr, "IClassFactory");
    const made = factory.CreateInstance(null, "IUnknown");
    factory.Release();
    if (!succeeded(made.hr)) throw new ComError("CreateInstance", made.hr);
    return made.value;
  }

  // Recording: every call from now on, with copies of the input buffers it names.
  startLog() {
    this.log = { calls: [], buffers: new Map() };
  }
  stopLog() {
    const log = this.log;
    this.log = null;
    return log;
  }
  // Frames rendered one after another keep only the latest Render in the record, so a record
  // stays as long as the settings that made it.
  record(entry) {
    if (this.log === null) return;
    const calls = this.log.calls;
    const last = calls[calls.length - 1];
    if (entry.method === "Render" && last && last.method === "Render" && last.iface === entry.iface) calls.pop();
    calls.push(entry);
  }
  snapshot(buffer) {
    if (this.log !== null && !this.log.buffers.has(buffer.id)) {
      this.log.buffers.set(buffer.id, { size: buffer.size, bytes: Uint8Array.from(buffer.bytes()) });
    }
  }
}

class Interface {
  constructor(zv, ptr, name) {
    this.zv = zv;
    this.ptr = ptr;
    this.name = name;
    const methods = INTERFACES[name];
    if (!methods) throw new Error(`unknown interface ${name}`);
    methods.forEach(([method, kinds], slot) => {
      this[method] = (...args) => this.call(slot, method, kinds, args);
    });
  }

  // Calls slot `slot` through the object's method table.
  call(slot, method, kinds, args) {
    const zv = this.zv;
    const core = zv.core;
    if (this.ptr === 0) throw new Error(`${this.name}::${method} on a released interface`);
    const vtable = core.HEAPU32[this.ptr >> 2];
    const fn = zv.functionAt(core.HEAPU32[(vtable >> 2) + slot]);
    const wasmArgs = [this.ptr];
    const outs = [];
    const logged = [];
    const inputs = [];
    let scratch = zv.scratch;
    let argIndex = 0;
    let iid = null;
    let outInterface = 0;
    // Every argument is checked before the call: a refused one throws and nothing is called.
    const where = (n) => `${this.name}::${method} argument ${n}`;
    for (const kind of kinds) {
      const position = argIndex + 1;
      const arg = kind === "O" ? undefined : args[argIndex++];
      switch (kind) {
        case "i":
        case "u": {
          const value = checkedInteger(arg, kind, where(position));
          wasmArgs.push(value | 0);
          logged.push(kind === "u" ? value >>> 0 : value | 0);
          break;
        }
        case "p":
        case "t": {
          if (arg !== null && arg !== undefined && !(arg instanceof ModuleBlock)) {
            throw new TypeError(`${where(position)} must be a block of the module's memory (alloc) or null`);
          }
          const ptr = arg === null || arg === undefined ? 0 : arg.ptr;
          wasmArgs.push(ptr);
          logged.push(ptr === 0 ? null : { buffer: arg.id, size: arg.size, target: kind === "t", name: arg.name });
          if (ptr !== 0 && kind === "p") inputs.push(arg);
          break;
        }
        case "g":
          if (!(arg in zv.guids)) throw new Error(`unknown interface identifier ${arg}`);
          wasmArgs.push(zv.guids[arg]);
          logged.push(arg);
          iid = arg;
          break;
        case "O":
          outInterface = scratch;
          core.HEAP32[scratch >> 2] = 0;
          wasmArgs.push(scratch);
          scratch += 4;
          break;
        case "o":
          core.HEAP32[scratch >> 2] = 0;
          outs.push(scratch);
          wasmArgs.push(scratch);
          scratch += 4;
          break;
        case "r":
        case "R": {
          const rect = scratch;
          scratch += 16;
          let values = [0, 0, 0, 0];
          if (kind === "r" && arg !== null) {
            if (!Array.isArray(arg) || arg.length !== 4) {
              throw new TypeError(`${where(position)} must be a rectangle [left, top, right, bottom] or null`);
            }
            const sides = ["left", "top", "right", "bottom"];
            values = arg.map((v, i) => checkedInteger(v, "i", `${where(position)} (${sides[i]})`));
          }
          for (let i = 0; i < 4; ++i) core.HEAP32[(rect >> 2) + i] = values[i] | 0;
          wasmArgs.push(arg === null ? 0 : rect);
          if (kind === "r") logged.push(arg === null ? null : { rect: values.map((v) => v | 0) });
          else outs.push(rect, rect + 4, rect + 8, rect + 12);
          break;
        }
        default:
          throw new Error(`argument kind ${kind}`);
      }
    }
    // Input buffers are copied into the record before the call, as the component sees them.
    inputs.forEach((buffer) => zv.snapshot(buffer));
    const raw = fn(...wasmArgs);
    const values = outs.map((p) => core.HEAP32[p >> 2]);
    const entry = { iface: this.name, method, args: logged };
    if (method === "AddRef" || method === "Release") {
      entry.count = raw >>> 0;
      zv.record(entry);
      // A wrapper stands for the one reference it was made with; Release gives that up.
      if (method === "Release") this.ptr = 0;
      return raw >>> 0;
    }
    if (VALUE_SLOTS[this.name]?.includes(slot)) {
      entry.value = raw;
      zv.record(entry);
      return raw;
    }
    const hr = raw | 0;
    entry.hr = hr;
    zv.record(entry);
    if (outInterface !== 0) {
      const ptr = core.HEAPU32[outInterface >> 2];
      return { hr, value: succeeded(hr) && ptr !== 0 ? zv.wrap(ptr, iid) : null };
    }
    if (outs.length > 0) return { hr, values };
    return hr;
  }
}

// The record as text, one line a call, for a native host to replay (tests/web/replay_calls.cpp):
//   buffer ID SIZE HEX      an input buffer and its bytes at the time of the call
//   target ID SIZE          a target buffer, zero-filled before the first call
//   IFACE METHOD ARGS -> HRESULT
// with @ID for a buffer address, null for a null one and rect L T R B for a Rect.
export function formatLog(log) {
  const lines = [];
  const targets = new Map();
  for (const call of log.calls) {
    for (const arg of call.args) if (arg && arg.target) targets.set(arg.buffer, arg.size);
  }
  for (const [id, { size, bytes }] of log.buffers) {
    let hex = "";
    for (const b of bytes) hex += b.toString(16).padStart(2, "0");
    lines.push(`buffer ${id} ${size} ${hex}`);
  }
  for (const [id, size] of targets) lines.push(`target ${id} ${size}`);
  for (const call of log.calls) {
    if (call.iface === "module" || call.iface === "IClassFactory" || call.iface === "IUnknown") continue;
    if (call.method === "AddRef" || call.method === "Release" || call.method === "QueryInterface") continue;
    const args = call.args.map((arg) => {
      if (arg === null) return "null";
      if (typeof arg === "object" && "buffer" in arg) return `@${arg.buffer}`;
      if (typeof arg === "object" && "rect" in arg) return `rect ${arg.rect.join(" ")}`;
      return String(arg);
    });
    const result = "hr" in call ? hresultName(call.hr) : String(call.value);
    lines.push(`${call.iface} ${call.method}${args.length ? " " + args.join(" ") : ""} -> ${result}`);
  }
  return lines.join("\n") + "\n";
}

// Loads the module. `options` go to emscripten's module factory (locateFile and so on).
export async function loadZorvane(options = {}) {
  const core = await createZorvaneCore(options);
  return new Zorvane(core);
}
