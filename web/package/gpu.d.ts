// Declarations of gpu.js: the component's textures rendered by WebGPU compute shaders.
/// <reference types="@webgpu/types" />
import type { HRESULT, Rect } from "./zorvane.js";

export declare const S_OK: HRESULT;
export declare const E_NOTIMPL: HRESULT;
export declare const E_FAIL: HRESULT;
export declare const E_INVALIDARG: HRESULT;
/** The arithmetic an object takes unless told otherwise: 1, the packed one. */
export declare const DEFAULT_PACKED_MATH: number;
/** The most octaves the point-form sums (16-bit colour, warps) render on the GPU. */
export declare const MAX_POINT_OCTAVES: number;

/** Thrown by createGpuNoise where there is no WebGPU or no adapter. */
export declare class GpuUnavailable extends Error {}

export declare const PERM_TABLE: Uint32Array;
export declare const FADE_TABLE: Uint32Array;
/** The value table of a seed, as Initialize uploads it. */
export declare function valueTable(seed: number, packedMath: number): Uint32Array;

export declare const SHADER_FILES: string[];
export type ShaderSources = Record<string, string>;
/** The shader sources, from `base` or from shaders/ beside gpu.js. */
export declare function loadShaderSources(base?: string | URL | null): Promise<ShaderSources>;
/** The field names of the shaders' settings block, in order. */
export declare function paramFields(noiseSource: string): string[];
/** Why this browser cannot run the GPU objects, or null when it can. */
export declare function gpuUnavailableReason(): Promise<string | null>;

export interface GpuNoiseOptions {
  /** A device of the caller's (an engine's); by default one is requested. */
  device?: GPUDevice | null;
  shaderBase?: string | URL;
  sources?: ShaderSources | null;
}
export declare function createGpuNoise(options?: GpuNoiseOptions): Promise<GpuNoise>;

export declare class GpuNoise {
  constructor(device: GPUDevice, sources: ShaderSources);
  readonly device: GPUDevice;
  /** The second versions ("INoiseColor2", "INoiseWarp2") also take SetPeriod and GetPeriod. */
  createObject(iid: "INoiseColor" | "INoiseColor2", options?: { packedMath?: number }): GpuColor;
  createObject(iid: "INoiseWarp" | "INoiseWarp2", options?: { packedMath?: number }): GpuWarp;
  destroy(): void;
}

/** Host bytes: byte 0 is pixel 0 of row 0, or pixel 0 of row 0 is bytes[base]. */
export type HostSurface = Uint8Array | { bytes: Uint8Array; base?: number };
/** A GPU buffer of the caller's with STORAGE usage, rendered in place (offset: a multiple of the
 * device's minStorageBufferOffsetAlignment). */
export interface GpuBufferSurface {
  buffer: GPUBuffer;
  offset?: number;
  base?: number;
}
/** A texture of the caller's with COPY_SRC and COPY_DST usage and texels of the target's pixel
 * size: it receives the target's width x height pixels at origin. */
export interface GpuTextureTarget {
  texture: GPUTexture;
  origin?: [number, number];
}
export type Target = HostSurface | GpuBufferSurface | GpuTextureTarget;
export type Source = HostSurface | GpuBufferSurface | null;

/** What both GPU objects share: the interfaces' setters, answered as the component answers. */
export declare class GpuObject {
  Initialize(seed: number, type: number, reserved?: number): HRESULT;
  SetSourceFormat(width: number, height: number, bits: number): HRESULT;
  SetTargetFormat(width: number, height: number, bits: number): HRESULT;
  SetOctaves(count: number): HRESULT;
  SetClipRect(rect: Rect | null): HRESULT;
  /** The lattice's periods (objects made as a second version). */
  SetPeriod(width: number, height: number, frames: number): HRESULT;
  GetPeriod(): { hr: HRESULT; value: [number, number, number] };
  /** Host-bytes targets are read back before the promise resolves; GPU targets are not read back. */
  Render(frame: number, target: Target, targetPitch: number, source: Source, sourcePitch: number): Promise<HRESULT>;
  /** Compiles the pipelines of the present settings. */
  prepare(): Promise<void>;
  /** Why the shaders do not render the present settings, or null. */
  unsupported(): string | null;
  Release(): number;
}

export declare class GpuColor extends GpuObject {
  SetAmplitude(amplitude: number): HRESULT;
  SetOffset(offset: number): HRESULT;
  SetDrift(dx: number, dy: number): HRESULT;
  SetScale(sx: number, sy: number, sz: number): HRESULT;
  SetAlphaMode(mode: number): HRESULT;
  SetKeyColor(color: number): HRESULT;
  SetKeyEnable(enable: number): HRESULT;
  SetColorTable(byteCount: number, table: Uint8Array | null): HRESULT;
  SetKeyImage(image: Uint8Array | null, width: number, height: number, bits: number): HRESULT;
}

export declare class GpuWarp extends GpuObject {
  SetAmplitude(ampX: number, ampY: number): HRESULT;
  SetOffset(offX: number, offY: number): HRESULT;
  SetDrift(d0: number, d1: number, d2: number, d3: number): HRESULT;
  SetScale(s0: number, s1: number, s2: number, s3: number, s4: number, s5: number): HRESULT;
}
