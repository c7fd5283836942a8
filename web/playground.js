// The playground page: one live interface object of the component, configured from the controls
// and rendered into the canvas once per animation frame.
//
// Every change of a control configures a new interface object from all the controls, with the
// same calls a host makes, and renders the current frame with it. If the component refuses any
// of those calls, the new object is dropped, the refusal is shown by name, and the object it
// last accepted keeps playing. The calls of the live object are recorded (web/zorvane.js), which
// gives "copy as command" its C++ calls and lets the tests replay them natively.

import { loadZorvane, hresultName, succeeded, formatLog } from "./zorvane.js";
import * as images from "./images.js";
import { commandLine, cppCalls, modeNotes } from "./command.js";
import { loadPresets, presetControls, TOOL_DEFAULTS } from "./presets.js";
import { engine } from "./gpu-playground.js";

const $ = (id) => document.getElementById(id);
const MAX_SIDE = 1024;

// ---- Controls --------------------------------------------------------------------------------

const controls = $("controls");
const fieldIds = () => Array.from(controls.querySelectorAll("input[id], select[id]")).map((e) => e.id).filter((id) => id !== "file");

// A whole number in 32 bits, or an error message.
function wholeNumber(id) {
  const text = $(id).value.trim();
  if (!/^[-+]?\d+$/.test(text)) return { error: `${label(id)}: "${text}" is not a whole number` };
  const value = Number(text);
  if (value < -2147483648 || value > 4294967295) return { error: `${label(id)}: ${text} does not fit 32 bits` };
  return { value: value | 0 };
}

function label(id) {
  const element = $(id);
  return element.getAttribute("aria-label") || element.closest("label")?.firstChild?.textContent.trim() || id;
}

// The settings the controls describe; `errors` lists fields that are not numbers at all (the
// component never sees those).
function readSettings() {
  const errors = [];
  const int = (id) => {
    const got = wholeNumber(id);
    if (got.error) errors.push({ id, message: got.error });
    return got.value ?? 0;
  };
  const ints = (prefix, n) => Array.from({ length: n }, (_, i) => int(`${prefix}-${i}`));
  const s = {
    kind: $("kind").value,
    bits: Number($("bits").value),
    width: int("width"),
    height: int("height"),
    type: Number($("type").value),
    seed: int("seed"),
    octaves: int("octaves"),
    color: { amplitude: int("c-amplitude"), offset: int("c-offset"), drift: ints("c-drift", 2), scale: ints("c-scale", 3) },
    warp: { amplitude: ints("w-amplitude", 2), offset: ints("w-offset", 2), drift: ints("w-drift", 4), scale: ints("w-scale", 6) },
    clipWhole: $("clip-whole").checked,
    clip: ints("clip", 4),
    source: $("kind").value === "color" ? $("c-source").value : $("w-source").value,
    palette: $("palette").value,
    alpha: Number($("alpha").value),
    key: $("key").checked,
    keyColor: parseInt($("key-color").value.slice(1), 16),
    tile: $("tile").checked,
    loop: $("loop").checked,
    loopFrames: int("loop-frames"),
  };
  for (const id of ["width", "height"]) {
    const v = id === "width" ? s.width : s.height;
    if (!errors.length && (v < 1 || v > MAX_SIDE)) errors.push({ id, message: `${id}: the page renders 1 to ${MAX_SIDE} pixels a side` });
  }
  return { settings: s, errors };
}

// Controls that do not apply to the current choice are hidden or disabled.
function updateControlStates() {
  const kind = $("kind").value;
  document.body.dataset.kind = kind;
  const single = $("type").value === "1" || $("type").value === "2";
  $("octaves").disabled = single;
  if (single) $("octaves").value = "1";
  const whole = $("clip-whole").checked;
  for (let i = 0; i < 4; ++i) $(`clip-${i}`).disabled = whole;
  if (whole) {
    $("clip-0").value = "0";
    $("clip-1").value = "0";
    $("clip-2").value = $("width").value;
    $("clip-3").value = $("height").value;
  }
  $("key-color").disabled = !$("key").checked;
  $("loop-frames").disabled = !$("loop").checked;
}

// ---- Tiling and looping ----------------------------------------------------------------------

const isPowerOfTwo = (n) => n >= 1 && (n & (n - 1)) === 0;

// The lattice's periods for the settings, as zorvane-render's --tile and --loop give them: the
// frame's size with the tile view; with the loop a frame period of F frames and, along an axis
// the noise drifts on, the frame's side. `note` says what keeps a loop from closing.
function periodsFor(s) {
  if (!s.tile && !s.loop) return { period: null, note: "" };
  const drifts = s.kind === "color" ? [s.color.drift] : [s.warp.drift.slice(0, 2), s.warp.drift.slice(2, 4)];
  const driftsX = drifts.some(([dx]) => dx !== 0), driftsY = drifts.some(([, dy]) => dy !== 0);
  const px = s.tile || (s.loop && driftsX) ? s.width : 0;
  const py = s.tile || (s.loop && driftsY) ? s.height : 0;
  const pz = s.loop ? s.loopFrames : 0;
  const notes = [];
  const sides = [[px, "width"], [py, "height"], [pz, "loop frames"]].filter(([v]) => v !== 0 && !(isPowerOfTwo(v) && v <= 65536));
  if (sides.length) notes.push(`The periods must be powers of two up to 65536: ${sides.map(([v, name]) => `${name} ${v}`).join(", ")} is not.`);
  else if (s.loop) {
    const closes = (d, p) => p === 0 || (d * pz) % p === 0;
    const open = drifts.some(([dx, dy]) => !closes(dx, px) || !closes(dy, py));
    if (open) {
      const step = (p) => Math.max(1, p / pz);
      const near = drifts.map(([dx, dy]) => [px ? Math.round(dx / step(px)) * step(px) : dx, py ? Math.round(dy / step(py)) * step(py) : dy]);
      notes.push(`The drift does not close in ${pz} frames (each drift times ${pz} must be a whole number of periods): drift ${near.flat().join(",")} would.`);
    } else {
      notes.push(`Frame f + ${pz} is frame f: the drift moves whole periods of ${px || "–"} × ${py || "–"} pixels in ${pz} frames.`);
    }
  }
  return { period: [px, py, pz], note: notes.join(" ") };
}

// ---- Presets ---------------------------------------------------------------------------------

let presets = [];

function setControl(id, value) {
  const element = $(id);
  if (element.type === "checkbox") element.checked = value === true || value === "1";
  else element.value = String(value);
}

// Sets every control as zorvane-render's --preset NAME renders (the tool's defaults under the
// preset's options), keeping the size; the whole target is rendered.
function choosePreset(name) {
  const preset = presets.find((p) => p.name === name);
  $("preset-note").textContent = preset ? `${preset.description}; zorvane-render ${preset.kind} --preset ${preset.name}` : "";
  if (!preset) return;
  for (const [id, value] of Object.entries(presetControls(preset))) setControl(id, value);
  setControl("clip-whole", true);
  $("preset").value = name;
}

// Every control as zorvane-render renders when no option is given (its defaults.txt): the
// other command's own controls first, then this one's.
function applyDefaults(kind) {
  const other = kind === "color" ? "warp" : "color";
  const prefix = other === "color" ? "c-" : "w-";
  for (const [id, value] of Object.entries(TOOL_DEFAULTS[other])) if (id.startsWith(prefix) && $(id)) setControl(id, value);
  for (const [id, value] of Object.entries(TOOL_DEFAULTS[kind])) if ($(id)) setControl(id, value);
}

// Settings from the address: ?kind=warp&c-amplitude=9&paused=1&frame=12 (the controls' ids);
// preset=NAME first sets the preset's, which the other fields then override.
function applyQuery() {
  const query = new URLSearchParams(location.search);
  if (query.has("preset")) choosePreset(query.get("preset"));
  for (const id of [...fieldIds(), "speed"]) {
    if (!query.has(id) || id === "preset") continue;
    const element = $(id);
    if (element.type === "checkbox") element.checked = query.get(id) === "1";
    else element.value = query.get(id);
  }
  return { paused: query.get("paused") === "1", frame: Number(query.get("frame") ?? 0) | 0 };
}

// ---- The component ---------------------------------------------------------------------------

let zv = null;
let live = null; // the accepted interface object with its buffers
let picked = null; // a picture the user chose: {name, rgba, width, height}
let lastAttempt = null; // the record of the latest configuration, accepted or refused

function formatArgs(args) {
  return args
    .map((a) => (a === null ? "null" : a && a.name ? a.name : Array.isArray(a) ? `{${a.join(", ")}}` : String(a)))
    .join(", ");
}

// The source as zorvane-render makes it for the same options: 8-bit indices, 16-bit values, or
// 32-bit pixels.
function sourcePixels(s) {
  const w = s.width, h = s.height;
  const palette = images.PALETTES[s.palette];
  const widen = (values, scale) => (s.bits === 16 ? images.widen16(values, scale) : values);
  if (s.kind === "color") {
    if (s.source === "none") return null;
    if (s.source === "file") return widen(picked ? images.rgbaToGrey(picked.rgba) : images.baseImage("flat", w, h), 1);
    return widen(images.baseImage(s.source, w, h), 1);
  }
  if (s.source === "file" && picked) return s.bits === 32 ? images.rgbaTo32(picked.rgba) : widen(images.rgbaToGrey(picked.rgba), 257);
  const name = s.source === "file" ? "checkerboard" : s.source;
  if (name === "colour-wheel") {
    const wheel = images.colorWheel(w, h);
    return s.bits === 32 ? wheel : widen(images.luminance32(wheel), 257);
  }
  const indices = images.testImage(name, w, h);
  return s.bits === 32 ? images.indexTo32(indices, palette) : widen(indices, 257);
}

function bufferFrom(bytes, name) {
  const buffer = zv.alloc(bytes.length);
  buffer.bytes().set(bytes);
  buffer.name = name;
  return buffer;
}

// Why the component refused a call, where the settings say it before the call is made: the
// ranges of the interfaces (include/zorvane/zorvane.h) and the targets that have no routine.
// Null where the page cannot tell; the code's name is shown after the reason either way.
function refusalReason(s, method, args, hr) {
  const invalid = (hr | 0) === (0x80070057 | 0);
  const outside = (values, low, high) => values.some((v) => v < low || v > high);
  if (invalid && method === "SetAmplitude" && outside(args, 0, 32)) return "an amplitude is 0 to 32 bits";
  if (invalid && method === "SetScale" && outside(args, 0, Infinity)) return "scale shifts are 0 or more";
  if (invalid && method === "SetOctaves") {
    if (args[0] < 1) return "the octave count is 1 or more";
    if (s.type === 1 || s.type === 2) return "only types 17 and 18 take more than one octave";
  }
  if (invalid && method === "Initialize") return "the noise type is 1, 2, 17 or 18";
  if (invalid && (method === "SetSourceFormat" || method === "SetTargetFormat") && (args[0] < 0 || args[1] < 0)) {
    return "width and height are 0 or more";
  }
  if ((hr | 0) === (0x80004005 | 0) && method === "Render") {
    const color = s.kind === "color";
    if (color && s.key && s.bits !== 32) return `the colour key needs a 32-bit target (this one is ${s.bits}-bit)`;
    if (color && s.key && (s.type === 1 || s.type === 2) && s.color.amplitude !== 0) {
      return "the colour key needs an octave type (17 or 18)";
    }
    if (color && s.bits === 16 && s.color.amplitude === 0) return "a 16-bit target has no amplitude-0 conversion";
    if (s.bits === 24) return "no routine renders 24-bit targets";
    return "no routine for this target, type and key";
  }
  return null;
}

// A refusal as the page shows it: the call, the reason when known, then the code's name.
function describeRefusal(r) {
  return r.reason ? `${r.call} → ${r.reason} (${hresultName(r.hr)})` : `${r.call} → ${hresultName(r.hr)}`;
}

// Makes and configures a new interface object; returns it with its buffers, or the refusals.
function configure(s, frame) {
  // A texture object of its own for every configuration: a texture object keeps each interface
  // object it made until it is freed, so one long-lived texture would grow with every change of
  // the controls. Released at once, it lives on through the one interface taken from it.
  const texture = zv.createObject();
  const outerLog = zv.log;
  zv.startLog();
  // The periods come through the second versions of the interfaces.
  const periods = periodsFor(s);
  const iid = (s.kind === "color" ? "INoiseColor" : "INoiseWarp") + (periods.period ? "2" : "");
  const made = texture.QueryInterface(iid);
  const recording = zv.log;
  zv.log = null;
  texture.Release();
  zv.log = recording;
  if (!succeeded(made.hr)) {
    zv.log = outerLog;
    return { refusals: [{ call: `QueryInterface(${iid})`, hr: made.hr, fields: ["kind"] }] };
  }
  const obj = made.value;
  const refusals = [];
  const temporary = [];
  const call = (fields, method, ...args) => {
    const hr = obj[method](...args);
    if (!succeeded(hr)) refusals.push({ call: `${method}(${formatArgs(args)})`, hr, fields, reason: refusalReason(s, method, args, hr) });
    return hr;
  };
  const w = s.width, h = s.height;
  const bytesPerPixel = s.bits / 8;
  const source = sourcePixels(s);
  const sourceBuffer = source ? bufferFrom(source, "source") : null;
  const target = zv.alloc(w * h * bytesPerPixel);
  target.name = "target";
  const sourceBits = s.kind === "color" ? (s.bits === 16 ? 16 : 8) : s.bits;

  call(["type", "seed"], "Initialize", s.seed, s.type, 0);
  if (periods.period) call(["tile", "loop", "loop-frames", "width", "height"], "SetPeriod", ...periods.period);
  call(["width", "height"], "SetSourceFormat", w, h, sourceBits);
  call(["bits", "width", "height"], "SetTargetFormat", w, h, s.bits);
  if (s.kind === "color") {
    const c = s.color;
    call(["c-amplitude"], "SetAmplitude", c.amplitude);
    call(["c-offset"], "SetOffset", c.offset);
    call(["c-drift-0", "c-drift-1"], "SetDrift", ...c.drift);
    call(["c-scale-0", "c-scale-1", "c-scale-2"], "SetScale", ...c.scale);
  } else {
    const p = s.warp;
    call(["w-amplitude-0", "w-amplitude-1"], "SetAmplitude", ...p.amplitude);
    call(["w-offset-0", "w-offset-1"], "SetOffset", ...p.offset);
    call(["w-drift-0", "w-drift-1", "w-drift-2", "w-drift-3"], "SetDrift", ...p.drift);
    call(["w-scale-0", "w-scale-1", "w-scale-2", "w-scale-3", "w-scale-4", "w-scale-5"], "SetScale", ...p.scale);
  }
  if (s.type === 17 || s.type === 18) call(["octaves"], "SetOctaves", s.octaves);
  if (!s.clipWhole) call(["clip-0", "clip-1", "clip-2", "clip-3"], "SetClipRect", s.clip);
  if (s.kind === "color" && s.bits === 32) {
    // The component keeps copies of the table and the key image: the page's go at once.
    const table = bufferFrom(images.colorTable(images.PALETTES[s.palette]), "colorTable");
    temporary.push(table);
    call(["palette"], "SetColorTable", 1024, table);
    call(["alpha"], "SetAlphaMode", s.alpha);
  }
  if (s.kind === "color" && s.bits === 16) {
    const table = bufferFrom(images.table16(images.PALETTES[s.palette]), "colorTable");
    temporary.push(table);
    call(["palette"], "SetColorTable", 512, table);
  }
  if (s.kind === "color" && s.key) {
    const key = bufferFrom(images.keyImage(w, h, images.PALETTES[s.palette], s.keyColor), "keyImage");
    temporary.push(key);
    call(["key"], "SetKeyImage", key, w, h, 32);
    call(["key-color"], "SetKeyColor", s.keyColor);
    call(["key"], "SetKeyEnable", 1);
  }
  temporary.forEach((b) => b.free());
  // INoiseColor counts both pitches of a 16-bit target in 16-bit values, every other pitch in bytes.
  const pitch = s.kind === "color" && s.bits === 16 ? w : w * bytesPerPixel;
  const sourcePitch = s.kind === "color" ? w : pitch;
  if (refusals.length === 0) call(["bits", "key", "c-source", "type"], "Render", frame, target, pitch, sourceBuffer, sourcePitch);
  const candidate = { obj, iid, s, w, h, target, source: sourceBuffer, pitch, sourcePitch, log: zv.log, sourceBytes: source };
  const log = candidate.log;
  if (refusals.length > 0) release(candidate);
  // Recording goes on into the record of whichever object plays next.
  zv.log = refusals.length > 0 ? outerLog : candidate.log;
  return refusals.length > 0 ? { refusals, log } : { accepted: candidate, log };
}

function release(object) {
  const recording = zv.log;
  zv.log = null;
  object.obj.Release();
  zv.log = recording;
  object.target.free();
  if (object.source) object.source.free();
}

// ---- Display ---------------------------------------------------------------------------------

const canvas = $("view");
const context = canvas.getContext("2d", { willReadFrequently: true });
let imageData = null;

// The tile view draws the frame 3 x 3, so that a seam between copies would show.
const tileCopies = () => (live.s.tile ? 3 : 1);

function present() {
  const copies = tileCopies();
  if (canvas.width !== live.w * copies || canvas.height !== live.h * copies || !imageData ||
      imageData.width !== live.w || imageData.height !== live.h) {
    canvas.width = live.w * copies;
    canvas.height = live.h * copies;
    imageData = context.createImageData(live.w, live.h);
    const side = Math.max(canvas.width, canvas.height);
    const scale = side >= 512 ? Math.min(1, 768 / side) : Math.floor(512 / side);
    canvas.style.width = `${Math.round(canvas.width * scale)}px`;
    canvas.style.height = `${Math.round(canvas.height * scale)}px`;
  }
  images.frameToRgba(live.target.bytes(), live.s.bits, images.PALETTES[live.s.palette], imageData.data);
  for (let row = 0; row < copies; ++row) {
    for (let column = 0; column < copies; ++column) context.putImageData(imageData, column * live.w, row * live.h);
  }
  $("frame").value = String(frame);
}

let statusKind = "";
function showStatus(text, kind) {
  const status = $("status");
  status.textContent = text;
  status.className = kind;
  statusKind = kind;
}

function markFields(fields, message) {
  for (const element of controls.querySelectorAll(".refused")) {
    element.classList.remove("refused");
    element.removeAttribute("aria-invalid");
    element.title = "";
  }
  for (const id of fields) {
    const element = $(id);
    if (!element) continue;
    element.classList.add("refused");
    element.setAttribute("aria-invalid", "true");
    element.title = message;
  }
}

function describe(object) {
  const s = object.s;
  const iface = s.kind === "color" ? "INoiseColor" : "INoiseWarp";
  return `${iface}, ${s.width}×${s.height}, ${s.bits}-bit target`;
}

// ---- Animation -------------------------------------------------------------------------------

let frame = 0;
let playing = true;
let renderCount = 0;
let lastAdvance = 0;
let fpsFrames = 0;
let fpsSince = 0;
let renderTime = 0;
let lastRenderHr = 0;

// The page's renderer: renders the live settings at `frame` into the canvas and returns the
// HRESULT. It is the one place a frame is made, so another engine can take its place.
const componentRenderer = {
  name: "component",
  draw(at) {
    const hr = live.obj.Render(at, live.target, live.pitch, live.source, live.sourcePitch);
    if (succeeded(hr)) present();
    return hr;
  },
};
let activeRenderer = componentRenderer;

function renderFrame() {
  if (!live) return;
  // The GPU engine renders the frame itself, asynchronously.
  if (engine.renderFrame(live, frame, (ms) => { renderTime += ms; present(); ++renderCount; ++fpsFrames; })) return;
  const start = performance.now();
  const hr = activeRenderer.draw(frame);
  renderTime += performance.now() - start;
  lastRenderHr = hr;
  if (!succeeded(hr)) {
    showStatus(`The component refused ${describeRefusal({ call: `Render(${frame}, …)`, hr, reason: refusalReason(live.s, "Render", [], hr) })}.`, "refused");
    return;
  }
  ++renderCount;
  ++fpsFrames;
}

// The frame after `at`: with the loop on, frames stay in 0..F-1 (frame F is frame 0).
function nextFrame(at) {
  const loopFrames = live?.s.loop ? live.s.loopFrames : 0;
  if (loopFrames > 0) return (((at + 1) % loopFrames) + loopFrames) % loopFrames;
  return (at + 1) | 0;
}

function tick(now) {
  requestAnimationFrame(tick);
  const speed = Number($("speed").value);
  if (playing && live && (speed === 0 || now - lastAdvance >= 1000 / speed - 1)) {
    lastAdvance = now;
    frame = nextFrame(frame);
    renderFrame();
  }
  if (now - fpsSince >= 1000) {
    const seconds = (now - fpsSince) / 1000;
    const fps = fpsFrames / seconds;
    const ms = fpsFrames ? renderTime / fpsFrames : 0;
    $("fps").textContent = playing ? `${fps.toFixed(1)} fps · Render ${ms.toFixed(2)} ms` : `paused · Render ${ms.toFixed(2)} ms`;
    fpsFrames = 0;
    renderTime = 0;
    fpsSince = now;
  }
}

// ---- Changes ---------------------------------------------------------------------------------

function apply() {
  updateControlStates();
  const { settings, errors } = readSettings();
  if (errors.length > 0) {
    markFields(errors.map((e) => e.id), errors[0].message);
    showStatus(`${errors[0].message}; the animation goes on with the last settings the component accepted.`, "refused");
    return;
  }
  const result = configure(settings, frame);
  lastAttempt = result.log;
  if (result.refusals) {
    $("period-note").textContent = periodsFor(settings).note;
    const first = result.refusals[0];
    const names = result.refusals.map(describeRefusal).join("; ");
    markFields(result.refusals.flatMap((r) => r.fields), names);
    showStatus(
      `The component refused ${names}. ` +
        (live ? `The animation goes on with the last settings it accepted (${describe(live)}).` : "Nothing to show yet."),
      "refused",
    );
    return first;
  }
  if (live) release(live);
  live = result.accepted;
  $("period-note").textContent = periodsFor(live.s).note;
  updateAddress();
  markFields([], "");
  present();
  ++renderCount;
  if (engine.active()) renderFrame();
  showStatus(`Rendering ${describe(live)}: S_OK.`, "ok");
  updateDownloads();
  return null;
}

// A picture the browser cannot decode is named on the page, and the animation goes on.
async function pickFile(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch (error) {
    const why = error?.message ? `: ${error.message}` : "";
    markFields(["file"], `${file.name} is not a picture the browser can decode`);
    showStatus(
      `${file.name} is not a picture this browser can decode (PNG, GIF, JPEG or WebP)${why}. ` +
        (live ? `The animation goes on with ${describe(live)}.` : "Nothing to show yet."),
      "refused",
    );
    return false;
  }
  const scale = Math.min(1, MAX_SIDE / Math.max(bitmap.width, bitmap.height));
  const w = Math.max(1, Math.round(bitmap.width * scale));
  const h = Math.max(1, Math.round(bitmap.height * scale));
  const scratch = document.createElement("canvas");
  scratch.width = w;
  scratch.height = h;
  const ctx = scratch.getContext("2d");
  ctx.drawImage(bitmap, 0, 0, w, h);
  picked = { name: file.name, rgba: ctx.getImageData(0, 0, w, h).data, width: w, height: h };
  // The picture decides the size, as the tool's --source does.
  $("width").value = String(w);
  $("height").value = String(h);
  $($("kind").value === "color" ? "c-source" : "w-source").value = "file";
  apply();
  return true;
}

// The picture the command line names when the source is the user's.
function updateDownloads() {
  const s = live.s;
  $("download-source").hidden = !(s.source === "file" && picked);
  $("mode-note").textContent = modeNotes(s).join(" ");
}

async function makeDownload(link, rgba, w, h) {
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(await images.pngBlob(rgba, w, h));
}

async function copyAsCommand() {
  if (!live) return;
  const s = live.s;
  if (s.source === "file" && picked) {
    // The component saw grey levels (or 32-bit pixels): the download is exactly that picture.
    const rgba = new Uint8ClampedArray(s.width * s.height * 4);
    if (s.kind === "warp" && s.bits === 32) rgba.set(picked.rgba);
    else images.frameToRgba(images.rgbaToGrey(picked.rgba), 8, images.PALETTES.grey, rgba);
    await makeDownload($("download-source"), rgba, s.width, s.height);
  }
  const text = `${commandLine(s, frame)}\n\n${cppCalls(live.log, s)}`;
  $("command").value = text;
  $("command").hidden = false;
  try {
    await navigator.clipboard.writeText(text);
    showStatus("Copied the command line and the C++ calls (also shown below).", statusKind === "refused" ? "refused" : "ok");
  } catch {
    showStatus("The command line and the C++ calls are below (the clipboard is not available here).", statusKind === "refused" ? "refused" : "ok");
  }
}

// ---- The address and the saved frame ---------------------------------------------------------

// The page's state in its address: every control that differs from the page's own default, the
// preset the menu shows, the engine, and the frame when paused, so that the link opens the same
// texture (applyQuery reads it back).
function addressQuery() {
  const query = new URLSearchParams();
  if ($("preset").value) query.set("preset", $("preset").value);
  for (const id of fieldIds()) {
    if (id === "preset" || id === "engine") continue;
    const element = $(id);
    if (element.type === "checkbox") {
      if (element.checked !== element.defaultChecked) query.set(id, element.checked ? "1" : "0");
    } else if (element.tagName === "SELECT") {
      const initial = Array.from(element.options).find((o) => o.defaultSelected) ?? element.options[0];
      if (element.value !== initial?.value) query.set(id, element.value);
    } else if (element.value !== element.defaultValue) {
      query.set(id, element.value);
    }
  }
  if ($("speed").value !== "30") query.set("speed", $("speed").value);
  if ($("engine").value === "gpu") query.set("engine", "gpu");
  if (!playing) {
    query.set("paused", "1");
    query.set("frame", String(frame));
  }
  return query;
}

function updateAddress() {
  const query = addressQuery().toString();
  const url = `${location.pathname}${query ? `?${query}` : ""}${location.hash}`;
  if (url !== `${location.pathname}${location.search}${location.hash}`) history.replaceState(null, "", url);
}

// The frame on display (one copy, without the tile view) as a PNG file.
async function saveFrame() {
  if (!live) return;
  const rgba = new Uint8ClampedArray(live.w * live.h * 4);
  images.frameToRgba(live.target.bytes(), live.s.bits, images.PALETTES[live.s.palette], rgba);
  const link = $("download-frame");
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(await images.pngBlob(rgba, live.w, live.h));
  link.download = `zorvane-${live.s.kind}-frame-${frame}.png`;
  link.click();
  showStatus(`Saved frame ${frame} as ${link.download}.`, statusKind === "refused" ? "refused" : "ok");
}

// ---- Start -----------------------------------------------------------------------------------

function setPlaying(on) {
  playing = on;
  $("play").textContent = on ? "Pause" : "Play";
  if (!on) $("fps").textContent = "paused";
  if (zv) updateAddress();
}

async function start() {
  try {
    presets = await loadPresets();
    for (const preset of presets) {
      const option = document.createElement("option");
      option.value = preset.name;
      option.textContent = `${preset.name} (${preset.kind})`;
      $("preset").append(option);
    }
    applyDefaults(new URLSearchParams(location.search).get("kind") ?? $("kind").value);
  } catch (error) {
    $("preset-note").textContent = `The presets did not load: ${error.message ?? error}`;
  }
  const initial = applyQuery();
  frame = initial.frame;
  setPlaying(!initial.paused);
  updateControlStates();
  try {
    zv = await loadZorvane();
    zv.createObject().Release(); // a component that cannot make its object shows here
  } catch (error) {
    showStatus(`The component did not load: ${error.message ?? error}`, "refused");
    throw error;
  }
  engine.attach(new URLSearchParams(location.search).get("engine"), () => renderFrame());
  apply();
  controls.addEventListener("change", (event) => {
    if (event.target.id === "file") {
      if (event.target.files[0]) pickFile(event.target.files[0]);
      return;
    }
    if (event.target.id === "preset") {
      choosePreset(event.target.value);
    } else if ($("preset").value !== "") {
      // The controls no longer say what the preset says.
      $("preset").value = "";
      $("preset-note").textContent = "";
    }
    apply();
  });
  controls.addEventListener("submit", (event) => event.preventDefault());
  $("play").addEventListener("click", () => setPlaying(!playing));
  $("step").addEventListener("click", () => {
    setPlaying(false);
    frame = nextFrame(frame);
    renderFrame();
    updateAddress();
  });
  $("frame").addEventListener("change", () => {
    const got = wholeNumber("frame");
    if (got.error) return;
    frame = got.value;
    renderFrame();
  });
  $("copy").addEventListener("click", copyAsCommand);
  $("save-png").addEventListener("click", saveFrame);
  $("speed").addEventListener("change", updateAddress);
  $("engine").addEventListener("change", updateAddress);
  requestAnimationFrame(tick);
}

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

// For the tests and for the curious: the page's state and its record of calls.
window.playground = {
  ready: start(),
  state: () => ({
    frame,
    playing,
    renderCount,
    status: $("status").textContent,
    statusKind,
    lastRenderHr: hresultName(lastRenderHr),
    live: live && { kind: live.s.kind, bits: live.s.bits, width: live.w, height: live.h, palette: live.s.palette,
                    iid: live.iid, tile: live.s.tile, loop: live.s.loop, loopFrames: live.s.loopFrames },
  }),
  pause: () => setPlaying(false),
  // The file control's path, for a file made in the page (the tests' undecodable picture).
  pickFile: (bytes, name) => pickFile(new File([bytes], name)),
  play: () => setPlaying(true),
  record: () => (live ? formatLog(live.log) : ""),
  presets: () => presets.map((p) => ({ name: p.name, kind: p.kind })),
  address: () => addressQuery().toString(),
  // The PNG that "Save frame as PNG" gives, as base64.
  framePng: async () => {
    const rgba = new Uint8ClampedArray(live.w * live.h * 4);
    images.frameToRgba(live.target.bytes(), live.s.bits, images.PALETTES[live.s.palette], rgba);
    const bytes = new Uint8Array(await (await images.pngBlob(rgba, live.w, live.h)).arrayBuffer());
    return btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(""));
  },
  // Puts another renderer in the component's place: {name, draw(frame) -> HRESULT}; null restores it.
  setRenderer: (renderer) => {
    activeRenderer = renderer ?? componentRenderer;
    renderFrame();
  },
  attemptRecord: () => (lastAttempt ? formatLog(lastAttempt) : ""),
  targetHex: () => (live ? hex(live.target.bytes()) : ""),
  paletteHex: () => (live ? hex(images.PALETTES[live.s.palette]) : ""),
  canvasHex: () => hex(context.getImageData(0, 0, canvas.width, canvas.height).data),
  // The RGBA the page put on the canvas; the canvas keeps colours premultiplied by alpha, so for
  // pixels that are not opaque reading it back gives slightly other colours.
  shownHex: () => (imageData ? hex(imageData.data) : ""),
};
