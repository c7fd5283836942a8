// Palettes and built-in pictures of the playground. The palettes and the generated sources are
// the same as zorvane-render's, so that the command the page offers renders the same frames.

function gradient(stops) {
  const palette = new Uint8Array(256 * 3);
  for (let i = 0; i < 256; ++i) {
    let k = 0;
    while (k + 2 < stops.length && i > stops[k + 1][0]) ++k;
    const [atA, a] = stops[k];
    const [atB, b] = stops[k + 1];
    const span = atB - atA;
    const t = span > 0 ? Math.min(Math.max(i - atA, 0), span) : 0;
    // Integer division truncating toward zero, as the tool's C++ does.
    const mix = (x, y) => (span > 0 ? x + Math.trunc(((y - x) * t) / span) : x);
    palette.set([mix(a[0], b[0]), mix(a[1], b[1]), mix(a[2], b[2])], i * 3);
  }
  return palette;
}

export const PALETTES = {
  grey: gradient([[0, [0, 0, 0]], [255, [255, 255, 255]]]),
  fire: gradient([[0, [0, 0, 0]], [70, [120, 10, 0]], [140, [230, 70, 0]], [200, [255, 190, 30]], [255, [255, 255, 220]]]),
  ocean: gradient([[0, [0, 8, 40]], [100, [0, 60, 130]], [170, [20, 150, 190]], [230, [150, 230, 240]], [255, [255, 255, 255]]]),
  // Dark veins, each fading over twenty indices on either side.
  marble: gradient([
    [0, [240, 236, 228]], [10, [238, 234, 226]], [22, [200, 192, 182]], [32, [72, 64, 62]], [42, [200, 192, 182]],
    [54, [238, 234, 226]], [74, [238, 234, 226]], [86, [200, 192, 182]], [96, [72, 64, 62]], [106, [200, 192, 182]],
    [118, [238, 234, 226]], [138, [238, 234, 226]], [150, [200, 192, 182]], [160, [72, 64, 62]], [170, [200, 192, 182]],
    [182, [238, 234, 226]], [202, [238, 234, 226]], [214, [200, 192, 182]], [224, [72, 64, 62]], [234, [200, 192, 182]],
    [246, [238, 234, 226]], [255, [240, 236, 228]],
  ]),
  // Deep blue with four thin bright bands: caustic lines where the noise crosses them.
  water: gradient([
    [0, [0, 30, 75]], [16, [0, 80, 130]], [35, [30, 150, 190]], [40, [210, 250, 255]], [45, [30, 150, 190]],
    [64, [0, 80, 130]], [80, [0, 80, 130]], [99, [30, 150, 190]], [104, [210, 250, 255]], [109, [30, 150, 190]],
    [128, [0, 80, 130]], [144, [0, 80, 130]], [163, [30, 150, 190]], [168, [210, 250, 255]], [173, [30, 150, 190]],
    [192, [0, 80, 130]], [208, [0, 80, 130]], [227, [30, 150, 190]], [232, [210, 250, 255]], [237, [30, 150, 190]],
    [255, [0, 60, 110]],
  ]),
  plasma: gradient([
    [0, [13, 8, 135]], [28, [204, 71, 120]], [56, [240, 249, 33]], [85, [13, 8, 135]], [113, [204, 71, 120]],
    [141, [240, 249, 33]], [170, [13, 8, 135]], [198, [204, 71, 120]], [226, [240, 249, 33]], [255, [13, 8, 135]],
  ]),
  sky: gradient([[0, [30, 70, 160]], [110, [90, 140, 210]], [170, [220, 230, 245]], [255, [255, 255, 255]]]),
};

// A colour table for 32-bit targets: 256 entries of 0x00RRGGBB, little-endian.
export function colorTable(palette) {
  const table = new Uint8Array(1024);
  for (let i = 0; i < 256; ++i) {
    table[i * 4] = palette[i * 3 + 2];
    table[i * 4 + 1] = palette[i * 3 + 1];
    table[i * 4 + 2] = palette[i * 3];
    table[i * 4 + 3] = 0;
  }
  return table;
}

// Generated colour-noise sources: one index a pixel.
export function baseImage(name, w, h) {
  const image = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      let v = 128;
      if (name === "gradient") v = h > 1 ? Math.trunc((255 * y) / (h - 1)) : 128;
      if (name === "diagonal") v = Math.trunc(((x + y) * 255) / Math.max(1, w + h - 2));
      image[y * w + x] = v;
    }
  }
  return image;
}

// Built-in warp sources: a checkerboard and rings.
export function testImage(name, w, h) {
  const image = new Uint8Array(w * h);
  const cell = Math.max(4, Math.trunc(Math.min(w, h) / 8));
  const half = Math.trunc(cell / 2);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      let v;
      if (name === "rings") {
        const dx = x - Math.trunc(w / 2);
        const dy = y - Math.trunc(h / 2);
        const r = Math.trunc(Math.sqrt(dx * dx + dy * dy));
        v = Math.trunc(r / half) & 1 ? 230 : 25;
      } else {
        v = (Math.trunc(x / cell) + Math.trunc(y / cell)) & 1 ? 235 : 20;
      }
      image[y * w + x] = v;
    }
  }
  return image;
}

// The built-in key image, 32 bits a pixel (0xAARRGGBB little-endian), zorvane-render's --key logo:
// a plate across the middle with the letters of the name cut out of it in bold strokes, in the
// key colour, through which the texture shows. The plate and its rim take palette colours.
const GLYPHS = {
  Z: [0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f], O: [0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e],
  R: [0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11], V: [0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04],
  A: [0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11], N: [0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11],
  E: [0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f],
};
const opaque = (palette, i) => (0xff000000 | (palette[i * 3] << 16) | (palette[i * 3 + 1] << 8) | palette[i * 3 + 2]) >>> 0;
export function keyImage(w, h, palette, keyColor) {
  const text = w >= 55 ? "ZORVANE" : "Z";
  const perLetter = 7;
  const cells = text.length * perLetter - 1;
  const scale = Math.max(1, Math.trunc(Math.trunc((w * 9) / 10) / cells));
  const textWidth = cells * scale, textHeight = 7 * scale;
  const pad = Math.max(1, 2 * scale);
  const bandTop = Math.trunc(h / 2) - Math.trunc(textHeight / 2) - pad, bandBottom = bandTop + textHeight + 2 * pad;
  const textLeft = Math.trunc((w - textWidth) / 2), textTop = bandTop + pad;
  const hole = (0xff000000 | keyColor) >>> 0;
  const plate = opaque(palette, 8), rim = opaque(palette, 160);
  const pixels = new Uint32Array(w * h).fill(hole);
  for (let y = Math.max(0, bandTop); y < Math.min(h, bandBottom); ++y) {
    const edge = y === bandTop || y === bandBottom - 1;
    pixels.fill(edge ? rim : plate, y * w, (y + 1) * w);
    if (y < textTop || y >= textTop + textHeight) continue;
    const row = Math.trunc((y - textTop) / scale);
    for (let x = Math.max(0, textLeft); x < Math.min(w, textLeft + textWidth); ++x) {
      const cell = Math.trunc((x - textLeft) / scale);
      const column = cell % perLetter;
      if (column === perLetter - 1) continue;
      const glyphRow = GLYPHS[text[Math.trunc(cell / perLetter)]][row];
      if (((glyphRow << 1) | glyphRow) & (0x20 >> column)) pixels[y * w + x] = hole;
    }
  }
  return new Uint8Array(pixels.buffer);
}

// zorvane-render's colour-wheel picture (--image colour-wheel), 32-bit pixels.
function hueColor(sector, saturation, value) {
  const region = Math.trunc(sector / 4), step = sector % 4;
  const p = Math.trunc((value * (255 - saturation)) / 255);
  const q = Math.trunc((value * (255 - Math.trunc((saturation * step) / 4))) / 255);
  const t = Math.trunc((value * (255 - Math.trunc((saturation * (4 - step)) / 4))) / 255);
  const rgb = [[value, t, p], [q, value, p], [p, value, t], [p, q, value], [t, p, value], [value, p, q]][Math.min(region, 5)];
  return (0xff000000 | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]) >>> 0;
}
export function colorWheel(w, h) {
  const pixels = new Uint32Array(w * h);
  const side = Math.min(w, h);
  const radius = Math.max(4, Math.trunc((side * 2) / 5));
  const rim = Math.max(1, Math.trunc(side / 48));
  const cell = Math.max(4, Math.trunc(side / 12));
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const dx = x - Math.trunc(w / 2), dy = y - Math.trunc(h / 2);
      const r = Math.sqrt(dx * dx + dy * dy);
      let v;
      if (r < radius) {
        const sector = Math.trunc(((Math.atan2(dy, dx) + Math.PI) / (2 * Math.PI)) * 24) % 24;
        const ring = Math.min(5, Math.trunc((r * 6) / radius));
        v = hueColor(sector, 80 + 35 * ring, ring & 1 ? 215 : 255);
      } else if (r < radius + rim) {
        v = 0xfffafafa;
      } else {
        const band = Math.min(7, Math.trunc((y * 8) / Math.max(1, h)));
        const shade = Math.trunc((x + y) / cell) & 1 ? 24 : 0;
        v = (0xff000000 | ((30 + 14 * band + shade) << 16) | ((20 + shade / 2) << 8) | (110 - 6 * band + shade)) >>> 0;
      }
      pixels[y * w + x] = v;
    }
  }
  return new Uint8Array(pixels.buffer);
}

// 8-bit values as 16-bit ones (little-endian bytes): as they are, or scaled to 0..65535.
export function widen16(values, scale = 1) {
  const out = new Uint16Array(values.length);
  for (let i = 0; i < values.length; ++i) out[i] = values[i] * scale;
  return new Uint8Array(out.buffer);
}

// zorvane-render's 16-bit colour table without --table16: the palette's luminance, 256 entries.
export function table16(palette) {
  const table = new Uint16Array(256);
  for (let i = 0; i < 256; ++i) {
    const r = palette[i * 3], g = palette[i * 3 + 1], b = palette[i * 3 + 2];
    table[i] = Math.trunc((299 * r + 587 * g + 114 * b + 500) / 1000) * 257;
  }
  return new Uint8Array(table.buffer);
}

// Index image through a palette into 32-bit pixels (opaque).
export function indexTo32(indices, palette) {
  const pixels = new Uint32Array(indices.length);
  for (let i = 0; i < indices.length; ++i) {
    const v = indices[i] * 3;
    pixels[i] = (0xff000000 | (palette[v] << 16) | (palette[v + 1] << 8) | palette[v + 2]) >>> 0;
  }
  return new Uint8Array(pixels.buffer);
}

// RGBA (canvas order) into 32-bit pixels 0xAARRGGBB, and grey levels for index sources.
export function rgbaTo32(rgba) {
  const out = new Uint8Array(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  return out;
}
// The luminance of 32-bit pixels (0xAARRGGBB little-endian), as zorvane-render turns a colour
// picture into 8-bit values.
export function luminance32(bytes) {
  const out = new Uint8Array(bytes.length / 4);
  for (let i = 0; i < out.length; ++i) {
    const b = bytes[i * 4], g = bytes[i * 4 + 1], r = bytes[i * 4 + 2];
    out[i] = Math.trunc((299 * r + 587 * g + 114 * b + 500) / 1000);
  }
  return out;
}
export function rgbaToGrey(rgba) {
  const out = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < out.length; ++i) {
    const r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2];
    out[i] = Math.round(0.299 * r + 0.587 * g + 0.114 * b);
  }
  return out;
}

// What the canvas shows for a frame: 8-bit indices through the palette, 16-bit values as grey
// levels of their top byte (as a 16-bit grey PNG shows them), 32-bit pixels as they are.
export function frameToRgba(bytes, bits, palette, rgba) {
  if (bits === 16) {
    for (let i = 0; i < bytes.length / 2; ++i) {
      const v = bytes[i * 2 + 1];
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
      rgba[i * 4 + 3] = 255;
    }
  } else if (bits === 8) {
    for (let i = 0; i < bytes.length; ++i) {
      const v = bytes[i] * 3;
      rgba[i * 4] = palette[v];
      rgba[i * 4 + 1] = palette[v + 1];
      rgba[i * 4 + 2] = palette[v + 2];
      rgba[i * 4 + 3] = 255;
    }
  } else {
    for (let i = 0; i < bytes.length; i += 4) {
      rgba[i] = bytes[i + 2];
      rgba[i + 1] = bytes[i + 1];
      rgba[i + 2] = bytes[i];
      rgba[i + 3] = bytes[i + 3];
    }
  }
}

// A PNG of RGBA pixels, for the downloads that the command line refers to.
export async function pngBlob(rgba, w, h) {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), 0, 0);
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}
