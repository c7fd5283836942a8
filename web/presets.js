// zorvane-render's presets on the page: the tool's own definition file (presets.txt, served
// beside the page), read the way the tool reads it, and turned into the page's control values.
//
// A preset's options apply over the tool's defaults, so choosing one first sets every control
// to what the tool uses when an option is not given. The defaults are the tool's own definition
// (defaults.txt, served beside the page as presets.txt is), read by loadPresets over the
// page-only controls below.

import { NOISE_TYPES } from "./zorvane_abi.js";

const PAGE_BASE = {
  color: { palette: "grey", bits: "8", alpha: "0", key: false, "key-color": "#ff00ff" },
  warp: { palette: "grey", bits: "8" },
};

export const TOOL_DEFAULTS = { color: { ...PAGE_BASE.color }, warp: { ...PAGE_BASE.warp } };

// --type takes a noise type's code or its name (from the interface's definition).
const TYPE_NUMBERS = Object.fromEntries(
  Object.entries(NOISE_TYPES).flatMap(([name, code]) => [[String(code), String(code)], [name, String(code)]]),
);

// The presets of a definition text: [{name, kind, description, options: [...]}], in order. A line
// the page cannot read throws, naming it, as the tool refuses it.
export function parsePresets(text) {
  const presets = [];
  text.split("\n").forEach((line, i) => {
    const trimmed = line.trim();
    if (trimmed === "" || trimmed.startsWith("#")) return;
    const bar = line.indexOf(" | ");
    const head = (bar < 0 ? line : line.slice(0, bar)).trim().split(/\s+/);
    if (bar < 0 || head.length < 3 || !["color", "warp"].includes(head[1])) {
      throw new Error(`presets.txt, line ${i + 1}: expected NAME color|warp DESCRIPTION | OPTIONS`);
    }
    presets.push({ name: head[0], kind: head[1], description: head.slice(2).join(" "), options: line.slice(bar + 3).trim().split(/\s+/) });
  });
  return presets;
}

// Each command's default options of a definition text: {color: [...], warp: [...]}, from its
// "COMMAND | OPTIONS" lines. A line the page cannot read throws, naming it, as the tool refuses it.
export function parseDefaults(text) {
  const defaults = {};
  text.split("\n").forEach((line, i) => {
    const trimmed = line.trim();
    if (trimmed === "" || trimmed.startsWith("#")) return;
    const bar = line.indexOf(" | ");
    const head = (bar < 0 ? line : line.slice(0, bar)).trim().split(/\s+/);
    if (bar < 0 || head.length !== 1 || !["color", "warp"].includes(head[0])) {
      throw new Error(`defaults.txt, line ${i + 1}: expected color|warp | OPTIONS`);
    }
    defaults[head[0]] = line.slice(bar + 3).trim().split(/\s+/);
  });
  return defaults;
}

// The control values of each command's defaults, over the page-only controls.
export function setDefaults(defaults) {
  for (const kind of ["color", "warp"]) {
    TOOL_DEFAULTS[kind] = controlsOf({ kind, name: "defaults", options: defaults[kind] ?? [] }, PAGE_BASE[kind]);
  }
}

async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.text();
}

// The presets, after the defaults they apply over.
export async function loadPresets(url = "presets.txt", defaultsUrl = "defaults.txt") {
  const [presetText, defaultText] = await Promise.all([fetchText(url), fetchText(defaultsUrl)]);
  setDefaults(parseDefaults(defaultText));
  return parsePresets(presetText);
}

// The control values of a preset: {controlId: value}, with "kind" for the interface. An option
// the page has no control for throws, so that a preset is never shown as something else.
export function presetControls(preset) {
  return { kind: preset.kind, ...controlsOf(preset, TOOL_DEFAULTS[preset.kind]) };
}

// The control values of `preset`'s options over `base`. --size is the page's own (a preset keeps
// the size, and the defaults' size is the tool's when no --source is given).
function controlsOf(preset, base) {
  const kind = preset.kind;
  const values = { ...base };
  const prefix = kind === "color" ? "c" : "w";
  const list = (id, text, n) => {
    const parts = text.split(",");
    if (parts.length !== n) throw new Error(`preset ${preset.name}: ${id} takes ${n} values`);
    parts.forEach((v, i) => (values[`${prefix}-${id}-${i}`] = v));
  };
  const o = preset.options;
  for (let i = 0; i < o.length; i += 2) {
    const [option, value] = [o[i], o[i + 1]];
    switch (option) {
      case "--palette": values.palette = value; break;
      case "--type": values.type = TYPE_NUMBERS[value]; break;
      case "--octaves": values.octaves = value; break;
      case "--seed": values.seed = value; break;
      case "--bits": values.bits = value; break;
      case "--base": values["c-source"] = value; break;
      case "--image": values["w-source"] = value; break;
      case "--offset": if (kind === "color") values["c-offset"] = value; else list("offset", value, 2); break;
      case "--amplitude": if (kind === "color") values["c-amplitude"] = value; else list("amplitude", value, 2); break;
      case "--drift": list("drift", value, kind === "color" ? 2 : 4); break;
      case "--scale": list("scale", value, kind === "color" ? 3 : 6); break;
      case "--alpha": values.alpha = value === "half" ? "1" : "0"; break;
      case "--key":
        if (value !== "logo") throw new Error(`preset ${preset.name}: the page has the logo key image only`);
        values.key = true;
        break;
      case "--key-color": values["key-color"] = `#${value.toLowerCase()}`; break;
      case "--size": break;
      default: throw new Error(`preset ${preset.name}: the page has no control for ${option}`);
    }
  }
  if (values.type === undefined) throw new Error(`preset ${preset.name}: unknown noise type`);
  // The warp renders the colour picture at 32 bits unless told otherwise, as the tool does.
  if (kind === "warp" && values["w-source"] === "colour-wheel" && !o.includes("--bits")) values.bits = "32";
  return values;
}
