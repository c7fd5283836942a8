// zorvane-render's presets on the page: the tool's own definition file (presets.txt, served
// beside the page), read the way the tool reads it, and turned into the page's control values.
//
// A preset's options apply over the tool's defaults, so choosing one first sets every control
// to what the tool uses when an option is not given; the defaults below are the tool's
// (zorvane-render color --help, warp --help).

import { NOISE_TYPES } from "./zorvane_abi.js";

export const TOOL_DEFAULTS = {
  color: {
    type: "18", seed: "1", octaves: "4", palette: "grey", bits: "8", "c-source": "gradient",
    "c-amplitude": "10", "c-offset": "0", "c-drift-0": "0", "c-drift-1": "0",
    "c-scale-0": "3", "c-scale-1": "3", "c-scale-2": "2", alpha: "0", key: false, "key-color": "#ff00ff",
  },
  warp: {
    type: "18", seed: "1", octaves: "3", palette: "grey", bits: "8", "w-source": "checkerboard",
    "w-amplitude-0": "6", "w-amplitude-1": "6", "w-offset-0": "0", "w-offset-1": "0",
    "w-drift-0": "0", "w-drift-1": "1", "w-drift-2": "0", "w-drift-3": "1",
    "w-scale-0": "4", "w-scale-1": "4", "w-scale-2": "3", "w-scale-3": "4", "w-scale-4": "4", "w-scale-5": "3",
  },
};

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

export async function loadPresets(url = "presets.txt") {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return parsePresets(await response.text());
}

// The control values of a preset: {controlId: value}, with "kind" for the interface. An option
// the page has no control for throws, so that a preset is never shown as something else.
export function presetControls(preset) {
  const kind = preset.kind;
  const values = { kind, ...TOOL_DEFAULTS[kind] };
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
      default: throw new Error(`preset ${preset.name}: the page has no control for ${option}`);
    }
  }
  if (values.type === undefined) throw new Error(`preset ${preset.name}: unknown noise type`);
  // The warp renders the colour picture at 32 bits unless told otherwise, as the tool does.
  if (kind === "warp" && values["w-source"] === "colour-wheel" && !o.includes("--bits")) values.bits = "32";
  return values;
}
