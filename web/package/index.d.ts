// Declarations of the zorvane package's entry: everything of zorvane.js and gpu.js.
export * from "./zorvane.js";
export * from "./gpu.js";
export { loadZorvane } from "./zorvane.js";
