// The playground's engine control: the frame rendered by the component compiled to WebAssembly
// (CPU) or by the WebGPU shaders (GPU), with the frame time of each.
//
// The GPU object is configured from the calls the page's live interface object received, as
// recorded (web/zorvane.js), so both hold the same settings; its frame goes into the live
// object's target, where the page's display reads it. Once a second the engine not shown
// renders the same frame too, so that both frame times stay current. Where the browser has no
// WebGPU, or the shaders do not cover the settings, the control says so and the page stays on
// (or falls back to) the CPU.

import { createGpuNoise, gpuUnavailableReason, MAX_POINT_OCTAVES } from "./gpu.js";

const $ = (id) => document.getElementById(id);
const SAMPLE_MS = 1000;

// What the page shows when the GPU cannot take a setting.
export const GPU_COVERAGE =
  "The GPU renders every INoiseColor and INoiseWarp routine in both arithmetics, the amplitude-0 conversions included; " +
  `not the 16-bit point-form octave sums above ${MAX_POINT_OCTAVES} octaves, nor targets beyond the device's limits.`;

class Engine {
  constructor() {
    this.mode = "cpu";
    this.gpu = null; // the GpuNoise once WebGPU is there
    this.reason = "checking for WebGPU…";
    this.adopted = null; // the live object the GPU object was made for
    this.object = null;
    this.fallback = null; // why the present settings run on the CPU in GPU mode
    this.busy = false;
    this.pending = null; // the frame asked for while one was on its way
    this.times = { cpu: null, gpu: null };
    this.sampled = { cpu: -Infinity, gpu: -Infinity }; // when each was last timed
    this.gpuRenders = 0;
    this.lastEngine = "cpu";
    this.ready = Promise.resolve();
  }

  // Hooks the control up: `initial` the engine the address asks for (?engine=gpu),
  // `rerender` shows the present frame again with the engine just chosen.
  attach(initial, rerender) {
    this.select = $("engine");
    this.note = $("engine-note");
    this.time = $("engine-time");
    this.onChange = rerender;
    if (!this.select) return;
    this.select.addEventListener("change", () => this.choose(this.select.value));
    this.ready = this.start(initial);
    window.playgroundEngine = { ready: this.ready, state: () => this.state() };
  }

  async start(initial) {
    const reason = await gpuUnavailableReason();
    if (!reason) {
      try {
        this.gpu = await createGpuNoise();
        const info = this.gpu.device.adapterInfo ?? {};
        this.adapter = [info.vendor, info.architecture, info.description].filter(Boolean).join(" ") || "WebGPU";
      } catch (error) {
        this.reason = `WebGPU did not start: ${error.message ?? error}`;
      }
    } else {
      this.reason = reason;
    }
    const gpuOption = this.select.querySelector('option[value="gpu"]');
    gpuOption.disabled = !this.gpu;
    this.choose(initial === "gpu" ? "gpu" : "cpu");
  }

  choose(mode) {
    this.mode = mode === "gpu" && this.gpu ? "gpu" : "cpu";
    this.select.value = this.mode;
    if (mode === "gpu" && !this.gpu) this.select.value = "cpu";
    this.showNote();
    this.onChange?.();
  }

  active() {
    return this.mode === "gpu";
  }

  showNote() {
    if (!this.note) return;
    let text;
    if (!this.gpu) text = `GPU: ${this.reason}; rendering on the CPU.`;
    else if (this.mode === "gpu" && this.fallback) text = `GPU: not for these settings (${this.fallback}); showing the CPU frame.`;
    else if (this.mode === "gpu") text = `GPU: WebGPU compute shaders on ${this.adapter}, the same bytes as the CPU.`;
    else text = `CPU: the component compiled to WebAssembly. GPU available (${this.adapter}).`;
    const coverage = document.createElement("small");
    coverage.textContent = GPU_COVERAGE;
    this.note.replaceChildren(text, document.createElement("br"), coverage);
  }

  showTimes() {
    if (!this.time) return;
    const ms = (t) => (t === null ? "–" : `${t.toFixed(2)} ms`);
    const gpu = this.gpu ? ms(this.times.gpu) : "no WebGPU";
    this.time.textContent = `frame time: CPU ${ms(this.times.cpu)} · GPU ${gpu}`;
  }

  // A GPU object with the settings the live object received, or the reason there is none.
  adopt(live) {
    if (this.adopted === live) return;
    this.object?.Release();
    this.object = null;
    this.adopted = live;
    this.fallback = null;
    // The interface the live object was made for: a second version when it has periods.
    const iface = live.iid ?? (live.s.kind === "color" ? "INoiseColor" : "INoiseWarp");
    const object = this.gpu.createObject(iface);
    for (const call of live.log.calls) {
      if (call.iface !== iface || !("hr" in call) || call.method === "Render" || call.method.startsWith("Get")) continue;
      if (call.method === "QueryInterface" || call.method === "SampleTexel") continue;
      const args = call.args.map((a) => {
        if (a === null) return null;
        if (typeof a === "object" && "buffer" in a) return live.log.buffers.get(a.buffer)?.bytes ?? null;
        if (typeof a === "object" && "rect" in a) return a.rect;
        return a;
      });
      const hr = object[call.method](...args);
      if ((hr | 0) !== (call.hr | 0)) {
        this.fallback = `the GPU object answers ${call.method} differently`;
        object.Release();
        return;
      }
    }
    this.object = object;
    this.source = live.source ? Uint8Array.from(live.source.bytes()) : null;
    this.target = new Uint8Array(live.target.size);
    this.fallback = object.unsupported();
    this.showNote();
  }

  // One GPU frame into the live object's target; true when it rendered.
  async renderGpu(live, frame) {
    await this.object.prepare();
    if (this.adopted !== live) return false;
    this.target.set(live.target.bytes());
    const start = performance.now();
    const hr = await this.object.Render(frame, this.target, live.pitch, this.source, live.sourcePitch);
    const elapsed = performance.now() - start;
    if (this.adopted !== live) return false; // the settings changed meanwhile
    if ((hr | 0) !== 0) {
      this.fallback = `Render answers 0x${(hr >>> 0).toString(16)}`;
      this.showNote();
      return false;
    }
    this.times.gpu = elapsed;
    this.sampled.gpu = performance.now();
    ++this.gpuRenders;
    return true;
  }

  // The CPU frame time, from one Render of the live object.
  sampleCpu(live, frame) {
    const start = performance.now();
    live.obj.Render(frame, live.target, live.pitch, live.source, live.sourcePitch);
    this.times.cpu = performance.now() - start;
    this.sampled.cpu = performance.now();
  }

  // Called by the page for every frame it renders. In CPU mode it returns false (the page
  // renders) after timing both engines now and then; in GPU mode it renders on the GPU, calls
  // `shown(ms)` once the frame is in the target and returns true, unless these settings stay
  // on the CPU.
  renderFrame(live, frame, shown) {
    const now = performance.now();
    if (!this.gpu) {
      if (now - this.sampled.cpu >= SAMPLE_MS) this.sampleCpu(live, frame);
      this.showTimes();
      return false;
    }
    this.adopt(live);
    if (this.mode === "cpu" || this.fallback || !this.object) {
      if (now - this.sampled.cpu >= SAMPLE_MS) this.sampleCpu(live, frame);
      if (this.object && !this.fallback && !this.busy && now - this.sampled.gpu >= SAMPLE_MS) {
        this.busy = true;
        // Timed only: the CPU frame stays on display.
        const copy = new Uint8Array(live.target.size);
        const start = performance.now();
        this.object.Render(frame, copy, live.pitch, this.source, live.sourcePitch).then((hr) => {
          if ((hr | 0) === 0) this.times.gpu = performance.now() - start;
          this.sampled.gpu = performance.now();
          this.busy = false;
          this.showTimes();
        });
      }
      this.lastEngine = "cpu";
      this.showTimes();
      return false;
    }
    if (this.busy) {
      // The frame before is still on its way: this one follows it (a later one replaces it).
      this.pending = { live, frame, shown };
      return true;
    }
    this.busy = true;
    if (now - this.sampled.cpu >= SAMPLE_MS) this.sampleCpu(live, frame);
    this.renderGpu(live, frame).then((rendered) => {
      this.busy = false;
      // A live object the page has replaced meanwhile has given its buffers back.
      const replaced = live.target.ptr === 0 || (this.pending !== null && this.pending.live !== live);
      if (rendered && this.adopted === live && !replaced) {
        live.target.bytes().set(this.target);
        this.lastEngine = "gpu";
        shown(this.times.gpu);
      }
      this.showTimes();
      const next = this.pending;
      this.pending = null;
      if (next) this.renderFrame(next.live, next.frame, next.shown);
    });
    return true;
  }

  state() {
    return {
      mode: this.mode,
      available: !!this.gpu,
      reason: this.gpu ? null : this.reason,
      fallback: this.fallback,
      gpuRenders: this.gpuRenders,
      lastEngine: this.lastEngine,
      busy: this.busy,
      times: { ...this.times },
      note: this.note?.firstChild?.textContent ?? "",
      coverage: this.note?.querySelector("small")?.textContent ?? "",
    };
  }
}

export const engine = new Engine();
