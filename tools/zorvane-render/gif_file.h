// Animated GIFs for zorvane-render.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace zorvane_render {

// Writers, one overload per kind of frame; the output stage picks them by the frame type.
// Index frames are coloured by `palette`; the top byte of 16-bit frames is coloured by
// `palette`; 32-bit frames are written with a palette of their own colours (reduced to 256 when
// they have more; a pixel of alpha below 128 is the GIF's transparent colour).
//
// `fades`, when not empty, replaces frames 1 to fades.size() of a GIF: the blended colour frames
// of a loop's cross-fade (whose frame 0 is a rendered frame), written with colour tables of their
// own (their colours, reduced to 256 when they have more); every other frame keeps its exact colours.
void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});
void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});
void WriteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette, int delayCentiseconds,
              const std::vector<ArgbImage>& fades = {});
// 32-bit frames as a GIF of `palette` itself: every pixel's colour must be one of the palette's
// (alpha is not kept), else a usage error naming the first pixel that is not.
void WritePaletteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette,
                     int delayCentiseconds, const std::vector<ArgbImage>& fades = {});

} // namespace zorvane_render
