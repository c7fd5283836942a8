// The zorvane package's entry: the WebAssembly component binding (zorvane.js) and the WebGPU
// objects (gpu.js), one ES module for browsers and node, with no bundler.
//
//   import { loadZorvane, createGpuNoise } from "zorvane";
//
// In node the module's .wasm is read from beside this file; in a browser the module fetches it
// from there itself (its URL is relative to zorvane-core.js), as it does on the playground page.
import { loadZorvane as loadModule } from "./zorvane.js";

export * from "./zorvane.js";
export * from "./gpu.js";

const inNode = typeof process === "object" && typeof process.versions?.node === "string" && typeof window === "undefined";

// Loads the WebAssembly component. `options` go to emscripten's module factory (wasmBinary,
// locateFile, instantiateWasm and so on).
export async function loadZorvane(options = {}) {
  if (inNode && options.wasmBinary === undefined && options.instantiateWasm === undefined) {
    const { readFile } = await import("node:fs/promises");
    const wasmBinary = await readFile(new URL("./zorvane-core.wasm", import.meta.url));
    return loadModule({ ...options, wasmBinary });
  }
  return loadModule(options);
}
