// An engine's use of Zorvane: a three.js plane textured with animated fire noise.
//
// With WebGPU, the GPU objects render each frame straight into the GPUTexture that three.js
// samples (an ExternalTexture on the renderer's own device): nothing is read back or uploaded.
// Without WebGPU (or with ?engine=wasm), the WebAssembly component renders the frame into its
// memory and three.js uploads it as a DataTexture. Either way the texture holds the component's
// frame byte for byte. ?frame=N shows frame N and stops there.
//
// ?present=copy (WebGPU only) draws into a render target and shows its pixels on a 2D canvas
// instead of presenting the WebGPU canvas: headless Chromium on a CPU device destroys the device
// at a WebGPU canvas's first present, so the browser test takes its screenshot that way.
import * as THREE from "three";
import { loadZorvane, createGpuNoise, GpuUnavailable, hresultName, succeeded } from "zorvane";

const W = 256, H = 256;
const params = new URLSearchParams(location.search);
const fixedFrame = params.has("frame") ? Number(params.get("frame")) : null;
const status = document.getElementById("status");

// A fire palette as a 256-entry colour table. The component writes a 32-bit pixel as the
// little-endian word of its table entry: entries stored as bytes R, G, B, A give RGBA texels.
function fireTable() {
  const bytes = new Uint8Array(1024);
  for (let i = 0; i < 256; ++i) {
    const t = i / 255;
    bytes.set([Math.min(255, 3 * 255 * t), Math.max(0, Math.min(255, 3 * 255 * t - 255)), Math.max(0, 3 * 255 * t - 510), 255], 4 * i);
  }
  return bytes;
}

// The source: a ramp that is hottest in row 0, which three.js puts at the plane's bottom (v = 0);
// the noise makes it flicker.
function heatRamp() {
  const bytes = new Uint8Array(W * H);
  for (let y = 0; y < H; ++y) bytes.fill(Math.round(((H - 1 - y) * 210) / (H - 1)), y * W, (y + 1) * W);
  return bytes;
}

// The interface calls, the same for both engines; "@table" is the colour table.
const SETUP = [
  ["Initialize", 2024, 18, 0],
  ["SetSourceFormat", W, H, 8],
  ["SetTargetFormat", W, H, 32],
  ["SetAmplitude", 8],
  ["SetOffset", -40],
  ["SetDrift", 0, -2],
  ["SetOctaves", 4],
  ["SetScale", 4, 4, 2],
  ["SetColorTable", 1024, "@table"],
];

function configure(object, table) {
  for (const [method, ...args] of SETUP) {
    const hr = object[method](...args.map((a) => (a === "@table" ? table : a)));
    if (!succeeded(hr)) throw new Error(`${method}: ${hresultName(hr)}`);
  }
}

// The WebGPU engine: one device for three.js and the GPU objects.
async function gpuEngine(canvas) {
  const gpu = await createGpuNoise();
  const device = gpu.device;
  device.lost.then((info) => console.error(`WebGPU device lost: ${info.reason} ${info.message}`));
  device.addEventListener("uncapturederror", (event) => console.error(`WebGPU: ${event.error.message}`));
  const renderer = new THREE.WebGPURenderer({ canvas, device, antialias: false });
  await renderer.init();
  const color = gpu.createObject("INoiseColor");
  configure(color, fireTable());
  const gpuTexture = device.createTexture({
    size: [W, H], format: "rgba8unorm", label: "zorvane frame",
    usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST,
  });
  const map = new THREE.ExternalTexture(gpuTexture);
  const source = heatRamp();
  return {
    name: "webgpu", renderer, map,
    async render(frame) {
      const hr = await color.Render(frame, { texture: gpuTexture }, 0, source, W);
      if (!succeeded(hr)) throw new Error(`Render: ${hresultName(hr)}`);
    },
    // What the texture holds, copied out (for the test; the page itself never reads it back).
    async textureBytes() {
      const rowBytes = 4 * W;
      const out = device.createBuffer({ size: rowBytes * H, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ });
      const encoder = device.createCommandEncoder();
      encoder.copyTextureToBuffer({ texture: gpuTexture }, { buffer: out, bytesPerRow: rowBytes }, [W, H]);
      device.queue.submit([encoder.finish()]);
      await out.mapAsync(GPUMapMode.READ);
      const bytes = new Uint8Array(out.getMappedRange()).slice();
      out.destroy();
      return bytes;
    },
  };
}

// The WebAssembly engine: the frame in the module's memory, uploaded as a DataTexture.
async function wasmEngine(canvas) {
  const zv = await loadZorvane();
  const unknown = zv.createObject();
  const color = unknown.QueryInterface("INoiseColor").value;
  unknown.Release();
  const table = zv.alloc(1024);
  table.bytes().set(fireTable());
  configure(color, table);
  const source = zv.alloc(W * H);
  source.bytes().set(heatRamp());
  const target = zv.alloc(4 * W * H);
  const pixels = new Uint8Array(4 * W * H);
  const map = new THREE.DataTexture(pixels, W, H, THREE.RGBAFormat);
  const renderer = new THREE.WebGPURenderer({ canvas, antialias: false, forceWebGL: true });
  await renderer.init();
  return {
    name: "wasm", renderer, map,
    async render(frame) {
      const hr = color.Render(frame, target, 4 * W, source, W);
      if (!succeeded(hr)) throw new Error(`Render: ${hresultName(hr)}`);
      pixels.set(target.bytes());
      map.needsUpdate = true;
    },
    async textureBytes() {
      return pixels.slice();
    },
  };
}

// Renders into a render target and puts its pixels on a 2D canvas over the WebGPU one.
function presentByCopy(renderer, canvas) {
  const width = canvas.clientWidth, height = canvas.clientHeight;
  const target = new THREE.RenderTarget(width, height);
  const shown = document.createElement("canvas");
  Object.assign(shown, { width, height, id: "copy" });
  shown.style.cssText = "position: absolute; left: 0; top: 0; width: 100%; height: 100%";
  canvas.after(shown);
  const context = shown.getContext("2d");
  return {
    async draw(scene, camera) {
      renderer.setRenderTarget(target);
      renderer.render(scene, camera);
      const pixels = await renderer.readRenderTargetPixelsAsync(target, 0, 0, width, height);
      const image = context.createImageData(width, height);
      image.data.set(pixels.subarray(0, 4 * width * height));
      context.putImageData(image, 0, 0);
    },
  };
}

async function start() {
  const canvas = document.getElementById("view");
  let engine = null;
  if (params.get("engine") !== "wasm") {
    try {
      engine = await gpuEngine(canvas);
    } catch (error) {
      if (!(error instanceof GpuUnavailable)) throw error;
      status.textContent = `${error.message}: the WebAssembly component`;
    }
  }
  engine ??= await wasmEngine(canvas);
  const { renderer, map } = engine;
  map.colorSpace = THREE.SRGBColorSpace;
  map.flipY = false;
  renderer.setPixelRatio(1);
  renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
  renderer.setClearColor(0x1d2230);

  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(45, canvas.clientWidth / canvas.clientHeight, 0.1, 10);
  camera.position.set(0, 0, 2.6);
  const plane = new THREE.Mesh(new THREE.PlaneGeometry(1.6, 1.6), new THREE.MeshBasicMaterial({ map, side: THREE.DoubleSide }));
  plane.rotation.x = -0.35;
  scene.add(plane);

  let frame = fixedFrame ?? 0;
  const copyTarget = params.get("present") === "copy" && engine.name === "webgpu" ? presentByCopy(renderer, canvas) : null;
  const draw = async () => {
    await engine.render(frame);
    if (copyTarget) await copyTarget.draw(scene, camera);
    else renderer.render(scene, camera);
  };
  await draw();
  status.textContent = `${engine.name === "webgpu" ? "WebGPU: rendered into three.js's texture" : "WebAssembly: uploaded"}, frame ${frame}`;
  window.example = { engine: engine.name, frame, width: W, height: H, setup: SETUP, table: fireTable(), source: heatRamp(),
                     textureBytes: () => engine.textureBytes() };
  if (fixedFrame !== null) return;
  renderer.setAnimationLoop(async () => {
    frame += 1;
    await draw();
  });
}

window.exampleReady = start().catch((error) => {
  status.textContent = `failed: ${error.message}`;
  throw error;
});
