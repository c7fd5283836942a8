// A consumer project outside the source tree: a new directory under the system's temporary
// directory, into which the packed zorvane tarball is installed as a user installs it (`npm install
// --offline`: the package has no dependencies). The development tools of the tests, the
// TypeScript compiler, the WebGPU types and three.js, come from this folder's node_modules, which
// scripts/setup installs at the versions of package-lock.json; the project links them.
//
//   ZORVANE_NPM_TARBALL  the packed package (default build/web/npm/zorvane-*.tgz)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");

// The tarball, or null when the web build has not packed one.
export function findTarball() {
  if (process.env.ZORVANE_NPM_TARBALL) return process.env.ZORVANE_NPM_TARBALL;
  const dir = path.join(root, "build/web/npm");
  const found = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /^zorvane-\d+\.\d+\.\d+\.tgz$/.test(f)) : [];
  return found.length === 1 ? path.join(dir, found[0]) : null;
}

export const devModules = path.join(here, "node_modules");
export const tsc = path.join(devModules, "typescript/bin/tsc");

// Why the tests cannot run (no tarball, the development tools not installed), or null.
export function consumerMissing() {
  if (!findTarball()) return "no packed zorvane tarball (the web build packs it)";
  for (const name of ["typescript", "three", "@webgpu/types"]) {
    if (!fs.existsSync(path.join(devModules, name, "package.json"))) return `no ${name} in ${devModules} (scripts/setup installs it)`;
  }
  return null;
}

// Makes the project and installs the tarball into it; `files` are copied in too, the
// development tools linked. Returns its directory.
export function makeConsumer(tarball, files = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-consumer-"));
  fs.writeFileSync(path.join(dir, "package.json"), JSON.stringify({ name: "zorvane-consumer", private: true, type: "module" }, null, 2));
  for (const file of files) fs.copyFileSync(file, path.join(dir, path.basename(file)));
  try {
    execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", "--loglevel=error", tarball],
                 { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  } catch (error) {
    throw new Error(`npm install of ${tarball} in ${dir} failed: ${error.stderr ?? error.message}`);
  }
  fs.mkdirSync(path.join(dir, "node_modules/@webgpu"), { recursive: true });
  fs.symlinkSync(path.join(devModules, "@webgpu/types"), path.join(dir, "node_modules/@webgpu/types"));
  fs.symlinkSync(path.join(devModules, "three"), path.join(dir, "node_modules/three"));
  return dir;
}

export const removeConsumer = (dir) => dir && fs.rmSync(dir, { recursive: true, force: true });
