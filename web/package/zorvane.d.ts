// Declarations of zorvane.js: the component protocol over the WebAssembly build.

/** A result code: negative (as int32) for failure. */
export type HRESULT = number;
/** left, top, right, bottom. */
export type Rect = [number, number, number, number];

export declare const HRESULT_NAMES: Map<number, string>;
/** The name of an HRESULT ("E_INVALIDARG"), or its hexadecimal form when it has none. */
export declare function hresultName(hr: HRESULT): string;
export declare const succeeded: (hr: HRESULT) => boolean;

export type Guid = [number, number, number, number[]];
export type InterfaceName = "IUnknown" | "IClassFactory" | "INoiseColor" | "INoiseWarp" | "INoise" | "INoiseColor2" |
  "INoiseWarp2" | "INoise2";
export declare const GUIDS: Record<"CLSID_Zorvane" | InterfaceName, Guid>;
/** Each interface's methods in slot order: [name, argument kinds]. */
export declare const INTERFACES: Record<InterfaceName, Array<[string, string]>>;
/** The largest block the module's 32-bit memory can describe. */
export declare const MAX_BLOCK_BYTES: number;

/** A block of the module's memory: pixel buffers, tables and key images live here. */
export declare class ModuleBlock {
  readonly id: number;
  readonly ptr: number;
  readonly size: number;
  readonly name: string;
  /** A view of the bytes; valid until the module's memory next grows. */
  bytes(): Uint8Array;
  free(): void;
}

export declare class ComError extends Error {
  constructor(call: string, hr: HRESULT);
  readonly hr: HRESULT;
}

/** A call with out-parameters: its HRESULT and the values written. */
export interface OutValues {
  hr: HRESULT;
  values: number[];
}
/** QueryInterface and CreateInstance: the HRESULT and the new interface (null on failure). */
export interface InterfaceResult<T> {
  hr: HRESULT;
  value: T | null;
}

export interface InterfaceMap {
  IUnknown: IUnknown;
  IClassFactory: IClassFactory;
  INoiseColor: INoiseColor;
  INoiseWarp: INoiseWarp;
  INoise: INoise;
  INoiseColor2: INoiseColor2;
  INoiseWarp2: INoiseWarp2;
  INoise2: INoise2;
}

export interface IUnknown {
  readonly ptr: number;
  readonly name: InterfaceName;
  QueryInterface<K extends keyof InterfaceMap>(iid: K): InterfaceResult<InterfaceMap[K]>;
  AddRef(): number;
  /** Gives up the one reference this wrapper stands for; the wrapper is unusable afterwards. */
  Release(): number;
}

export interface IClassFactory extends IUnknown {
  CreateInstance<K extends keyof InterfaceMap>(outer: null, iid: K): InterfaceResult<InterfaceMap[K]>;
  LockServer(lock: number): HRESULT;
}

/** What both rendering interfaces share. */
export interface INoiseTexture extends IUnknown {
  Initialize(seed: number, type: number, reserved: number): HRESULT;
  GetSourceFormat(): OutValues;
  GetTargetFormat(): OutValues;
  GetAmplitude(): OutValues;
  GetOffset(): OutValues;
  GetDrift(): OutValues;
  GetScale(): OutValues;
  GetOctaves(): OutValues;
  GetClipRect(): OutValues;
  SetSourceFormat(width: number, height: number, bits: number): HRESULT;
  SetTargetFormat(width: number, height: number, bits: number): HRESULT;
  SetOctaves(count: number): HRESULT;
  SetClipRect(rect: Rect | null): HRESULT;
  Render(frame: number, target: ModuleBlock | null, targetPitch: number, source: ModuleBlock | null, sourcePitch: number): HRESULT;
  SampleTexel(x: number, y: number, frame: number, source: ModuleBlock | null, sourcePitch: number): OutValues;
}

export interface INoiseColor extends INoiseTexture {
  SetAmplitude(amplitude: number): HRESULT;
  SetOffset(offset: number): HRESULT;
  SetDrift(dx: number, dy: number): HRESULT;
  SetScale(sx: number, sy: number, sz: number): HRESULT;
  SetColorTable(byteCount: number, table: ModuleBlock | null): HRESULT;
  SetKeyImage(image: ModuleBlock | null, width: number, height: number, bits: number): HRESULT;
  GetKeyEnable(): OutValues;
  SetKeyEnable(enable: number): HRESULT;
  GetKeyColor(): OutValues;
  SetKeyColor(color: number): HRESULT;
  GetAlphaMode(): OutValues;
  SetAlphaMode(mode: number): HRESULT;
}

export interface INoiseWarp extends INoiseTexture {
  SetAmplitude(ampX: number, ampY: number): HRESULT;
  SetOffset(offX: number, offY: number): HRESULT;
  SetDrift(d0: number, d1: number, d2: number, d3: number): HRESULT;
  SetScale(s0: number, s1: number, s2: number, s3: number, s4: number, s5: number): HRESULT;
}

export interface INoise extends IUnknown {
  Initialize(seed: number, type: number, reserved: number): HRESULT;
  SetScale(shiftX: number, shiftY: number, shiftZ: number): HRESULT;
  SetOctaves(count: number): HRESULT;
  Lerp(a: number, b: number, t: number): number;
  SmoothLerp(a: number, b: number, t: number): number;
  Noise(x: number, y: number, z: number): number;
  Turbulence(x: number, y: number, z: number): number;
}

/** The second versions' addition: the lattice's periods in pixels, rows and frames (0: none). */
export interface IPeriod {
  SetPeriod(width: number, height: number, frames: number): HRESULT;
  GetPeriod(): OutValues;
}
export interface INoiseColor2 extends INoiseColor, IPeriod {}
export interface INoiseWarp2 extends INoiseWarp, IPeriod {}
export interface INoise2 extends INoise, IPeriod {}

/** One recorded call. */
export interface LoggedCall {
  iface: string;
  method: string;
  args: unknown[];
  hr?: HRESULT;
  value?: number;
  count?: number;
}
export interface CallLog {
  calls: LoggedCall[];
  buffers: Map<number, { size: number; bytes: Uint8Array }>;
}

/** The loaded WebAssembly component. */
export interface Zorvane {
  /** The emscripten module. */
  readonly core: unknown;
  alloc(size: number): ModuleBlock;
  wrap<K extends keyof InterfaceMap>(ptr: number, name: K): InterfaceMap[K];
  DllGetClassObject(clsidName: "CLSID_Zorvane", iidName: InterfaceName): { hr: HRESULT; ptr: number };
  DllCanUnloadNow(): HRESULT;
  /** A new texture object through the class factory: its IUnknown. Throws ComError on failure. */
  createObject(): IUnknown;
  /** Records every call from now on, with copies of the input buffers it names. */
  startLog(): void;
  stopLog(): CallLog | null;
}

/** A record as text for a native host to replay, one line a call. */
export declare function formatLog(log: CallLog): string;

/** Options for emscripten's module factory. */
export interface LoadOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, prefix: string) => string;
  instantiateWasm?: (imports: WebAssembly.Imports, done: (instance: WebAssembly.Instance, module?: WebAssembly.Module) => void) => unknown;
  [option: string]: unknown;
}

export declare function loadZorvane(options?: LoadOptions): Promise<Zorvane>;
