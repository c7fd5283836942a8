// PNG files for zorvane-render: frames and contact sheets written as indexed, 16-bit grey or RGBA
// images, and source images read at the depth a job renders.
#pragma once

#include <string>

#include "image.h"

namespace zorvane_render {

// Writers, one overload per kind of frame; the output stage picks them by the frame type.
// Index frames are coloured by `palette`; 16-bit frames are written as 16-bit grey PNGs and
// 32-bit frames as RGBA PNGs.
void WritePng(const std::string& path, const IndexImage& image, const Palette& palette);
void WritePng(const std::string& path, const Grey16Image& image, const Palette& palette);
void WritePng(const std::string& path, const ArgbImage& image, const Palette& palette);

// The bits per pixel of a PNG's own pixels as this tool reads them: 8 for palette images and
// grey of up to 8 bits, 16 for 16-bit grey, 32 for colour and for anything with alpha.
int PngBits(const std::string& path);
// Reads a PNG as colour indices: a palette image keeps its indices, any other is turned into
// luminance 0..255.
IndexImage ReadPngIndex(const std::string& path);
// Reads a PNG as 16-bit grey: 16-bit grey keeps its values, any other is turned into
// luminance scaled to 0..65535.
Grey16Image ReadPngGrey16(const std::string& path);
// Reads a PNG as 32-bit pixels: colour and alpha kept (opaque without alpha), 16-bit
// channels cut to their top byte.
ArgbImage ReadPngArgb(const std::string& path);

} // namespace zorvane_render
