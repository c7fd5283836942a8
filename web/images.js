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
  marble: gradient([
    [0, [236, 232, 224]], [26, [226, 220, 210]], [32, [70, 62, 60]], [38, [220, 214, 204]], [90, [240, 236, 228]],
    [96, [96, 86, 80]], [102, [230, 224, 214]], [154, [244, 240, 232]], [160, [80, 72, 68]], [166, [226, 220, 210]],
    [218, [238, 234, 226]], [224, [90, 80, 76]], [230, [232, 226, 218]], [255, [240, 236, 228]],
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

// The built-in key image, 32 bits a pixel (0xAARRGGBB little-endian): an opaque slate panel with
// a light rim, cut by a large round window and a row of small ones in `holeRgb`, the colour
// through which the texture shows when it is the key colour.
export const KEY_HOLE_RGB = 0xff00ff;
export function keyImage(w, h, holeRgb = KEY_HOLE_RGB) {
  const pixels = new Uint32Array(w * h);
  const panel = 0xff2a3340;
  const rim = 0xff8a96a8;
  const hole = (0xff000000 | holeRgb) >>> 0;
  const cx = w / 2;
  const cy = h * 0.42;
  const big = Math.min(w, h) * 0.3;
  const small = Math.max(2, Math.min(w, h) * 0.06);
  const border = Math.max(1, Math.round(Math.min(w, h) / 40));
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      let p = panel;
      if (x < border || y < border || x >= w - border || y >= h - border) p = rim;
      const bx = x + 0.5 - cx;
      const by = y + 0.5 - cy;
      if (bx * bx + by * by < big * big) p = hole;
      for (let k = 0; k < 5; ++k) {
        const sx = x + 0.5 - w * (0.18 + 0.16 * k);
        const sy = y + 0.5 - h * 0.84;
        if (sx * sx + sy * sy < small * small) p = hole;
      }
      pixels[y * w + x] = p;
    }
  }
  return new Uint8Array(pixels.buffer);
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
export function rgbaToGrey(rgba) {
  const out = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < out.length; ++i) {
    const r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2];
    out[i] = Math.round(0.299 * r + 0.587 * g + 0.114 * b);
  }
  return out;
}

// What the canvas shows for a frame: 8-bit indices through the palette, 32-bit pixels as they are.
export function frameToRgba(bytes, bits, palette, rgba) {
  if (bits === 8) {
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
