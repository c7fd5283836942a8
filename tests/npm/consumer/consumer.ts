// A TypeScript consumer of the zorvane package, type-checked with tsc --strict: the WebAssembly
// component and the WebGPU objects as an engine uses them.
import {
  loadZorvane, createGpuNoise, GpuUnavailable, hresultName, succeeded, E_INVALIDARG,
  type INoiseColor, type INoiseColor2, type INoiseWarp, type ModuleBlock, type HRESULT, type GpuColor, type Target,
} from "zorvane";

export async function renderOnCpu(frame: number): Promise<Uint8Array> {
  const zv = await loadZorvane();
  const unknown = zv.createObject();
  const color: INoiseColor | null = unknown.QueryInterface("INoiseColor").value;
  const warp: INoiseWarp | null = unknown.QueryInterface("INoiseWarp").value;
  const tiled: INoiseColor2 | null = unknown.QueryInterface("INoiseColor2").value;
  unknown.Release();
  tiled?.SetPeriod(64, 64, 0);
  tiled?.Release();
  if (!color || !warp) throw new Error("no interface");
  const target: ModuleBlock = zv.alloc(64 * 64);
  const source: ModuleBlock = zv.alloc(64 * 64);
  let hr: HRESULT = color.Initialize(7, 18, 0);
  if (succeeded(hr)) hr = color.SetSourceFormat(64, 64, 8);
  if (succeeded(hr)) hr = color.SetTargetFormat(64, 64, 8);
  if (succeeded(hr)) hr = color.Render(frame, target, 64, source, 64);
  const amplitude: number = color.GetAmplitude().values[0];
  warp.SetScale(3, 3, 2, 3, 3, 2);
  warp.Release();
  color.Release();
  if (!succeeded(hr)) throw new Error(hresultName(hr) + " " + amplitude);
  return target.bytes().slice();
}

export async function renderOnGpu(device: GPUDevice, frame: number): Promise<GPUTexture | null> {
  try {
    const gpu = await createGpuNoise({ device });
    const color: GpuColor = gpu.createObject("INoiseColor");
    color.Initialize(7, 18, 0);
    color.SetSourceFormat(64, 64, 8);
    color.SetTargetFormat(64, 64, 32);
    color.SetColorTable(1024, new Uint8Array(1024));
    const texture = device.createTexture({
      size: [64, 64], format: "bgra8unorm",
      usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_SRC | GPUTextureUsage.COPY_DST,
    });
    const into: Target = { texture };
    const hr: HRESULT = await color.Render(frame, into, 0, new Uint8Array(64 * 64), 64);
    if (hr === E_INVALIDARG) return null;
    return texture;
  } catch (error) {
    if (error instanceof GpuUnavailable) return null;
    throw error;
  }
}
