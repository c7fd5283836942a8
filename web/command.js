// "Copy as command": the zorvane-render command line that renders what the page shows, and the
// C++ calls the page made, taken from the record of the live object.

import { NOISE_TYPES } from "./zorvane_abi.js";

// The noise types by their codes, from the interface's definition.
const TYPE_NAMES = Object.fromEntries(Object.entries(NOISE_TYPES).map(([name, code]) => [code, name]));

const hex6 = (rgb) => rgb.toString(16).toUpperCase().padStart(6, "0");

// What the page shows that zorvane-render cannot render, or renders only so: notes for the page.
export function modeNotes(s) {
  const notes = [];
  if (!s.clipWhole) notes.push("zorvane-render has no clip option: copy as command gives no command line for a clipped frame.");
  if (s.bits === 16 && s.kind === "color") {
    notes.push("16-bit frames are entries of a 16-bit table, the palette's luminance (zorvane-render's default table), shown as grey levels as its 16-bit PNG frames are.");
    notes.push("With the packed arithmetic, which the page's component uses, the 16-bit renderers read the halved lattice table, so their noise only lowers the values: a smaller amplitude or a positive offset keeps the frame off black.");
  }
  if (s.bits === 16 && s.kind === "warp") notes.push("A 16-bit warp is grey, as zorvane-render's 16-bit PNG frames are: the palette is not used.");
  return notes;
}

// The zorvane-render command line that renders the frame the page shows, or, where the tool
// cannot render it, a comment that says why.
export function commandLine(s, frame) {
  if (!s.clipWhole) {
    return `# zorvane-render has no clip option, so no command line renders this frame: the page clips to ${s.clip.join(",")} (left,top,right,bottom)`;
  }
  const args = ["zorvane-render", s.kind];
  const notes = [];
  const fromFile = s.source === "file";
  if (!fromFile) args.push("--size", `${s.width}x${s.height}`);
  args.push("--type", TYPE_NAMES[s.type], "--seed", String(s.seed));
  if (s.type === 17 || s.type === 18) args.push("--octaves", String(s.octaves));
  if (s.kind === "color") {
    const c = s.color;
    args.push("--amplitude", String(c.amplitude), "--offset", String(c.offset), "--drift", c.drift.join(","),
              "--scale", c.scale.join(","));
    if (fromFile) args.push("--source", "source.png");
    else if (s.source === "none") args.push("--no-source");
    else args.push("--base", s.source);
  } else {
    const w = s.warp;
    args.push("--amplitude", w.amplitude.join(","), "--offset", w.offset.join(","), "--drift", w.drift.join(","),
              "--scale", w.scale.join(","));
    if (fromFile) args.push("--source", "source.png");
    else args.push("--image", s.source);
  }
  args.push("--palette", s.palette);
  // The warp renders at a source's own depth unless told: always say which.
  if (s.bits !== 8 || s.kind === "warp") args.push("--bits", String(s.bits));
  if (s.kind === "color" && s.bits === 32) args.push("--alpha", s.alpha === 1 ? "half" : "opaque");
  if (s.kind === "color" && s.key) args.push("--key", "logo", "--key-color", hex6(s.keyColor));
  // The tile view and the loop: the tool's --tile and --loop give the page's periods.
  if (s.tile) args.push("--tile");
  const frames = s.loop ? String(s.loopFrames) : "48";
  if (s.loop) args.push("--loop");
  args.push("--frame-start", String(frame), "--frames", frames, "-o", s.bits === 8 ? `${s.kind}.gif` : `${s.kind}-frames/`);
  if (fromFile) notes.push("# source.png: the picture as the component saw it (the link beside the button)");
  return [`${args.join(" ")}`, ...notes].join("\n");
}

function cppArgument(arg) {
  if (arg === null) return "nullptr";
  if (typeof arg === "object" && "buffer" in arg) return arg.name;
  if (typeof arg === "object" && "rect" in arg) return "&clip";
  return String(arg);
}

const HRESULTS = { 0: "S_OK", 1: "S_FALSE" };

export function cppCalls(log, s) {
  // The periods come through the second versions of the interfaces.
  const iface = (s.kind === "color" ? "INoiseColor" : "INoiseWarp") + (s.tile || s.loop ? "2" : "");
  const name = s.kind === "color" ? "color" : "warp";
  const lines = [
    `// The calls the page made on its ${iface}, in order. texture is the IUnknown that`,
    "// IClassFactory::CreateInstance(nullptr, IID_IUnknown, ...) gave; source and target are",
    `// ${s.width}x${s.height} surfaces of ${s.kind === "color" ? (s.bits === 16 ? "16-bit values" : "8-bit indices") : `${s.bits}-bit pixels`} and ${s.bits}-bit pixels.`,
    `zorvane::${iface}* ${name} = nullptr;`,
    `texture->QueryInterface(zorvane::IID_${iface}, reinterpret_cast<void**>(&${name}));`,
  ];
  for (const call of log.calls) {
    if (call.iface !== iface || ["QueryInterface", "AddRef", "Release"].includes(call.method)) continue;
    const args = call.args.map(cppArgument);
    const rect = call.args.find((a) => a && typeof a === "object" && "rect" in a);
    if (rect) lines.push(`const zorvane::Rect clip = {${rect.rect.join(", ")}};`);
    let comment = "";
    if (call.method === "Render") {
      args[0] = "frame";
      comment = ` // once a frame; frame ${call.args[0]} here`;
    } else if (call.method === "SetColorTable") {
      comment = s.bits === 16 ? ` // the luminance of palette "${s.palette}", 256 16-bit entries` : ` // palette "${s.palette}" as 256 entries 0x00RRGGBB`;
    } else if (call.method === "SetKeyImage") {
      comment = " // the logo plate as 0xAARRGGBB pixels";
    } else if (call.method === "SetKeyColor") {
      args[0] = "0x" + (call.args[0] >>> 0).toString(16).toUpperCase().padStart(8, "0");
    }
    const result = HRESULTS[call.hr] ?? "refused";
    lines.push(`${name}->${call.method}(${args.join(", ")});${comment || (result === "S_OK" ? "" : ` // ${result}`)}`);
  }
  lines.push(`${name}->Release();`);
  return lines.join("\n");
}
