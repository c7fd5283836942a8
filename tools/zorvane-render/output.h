// Output: a job's frames written where -o says, as an animated GIF, one PNG, a PNG contact sheet
// or a directory of PNG frames.
#pragma once

#include <string>

#include "image.h"
#include "options.h"

namespace zorvane_render {

// mkdir -p.
void MakeDirectories(const std::string& dir);

// Writes `frames` to c.output: NAME.gif (the animation), NAME.png (the first frame, or the
// contact sheet of c.sheet), or DIR/ (frame-0000.png, ...). Each kind of frame goes to the
// writers of its own type. A GIF of 32-bit frames uses `palette` itself when `gifColors` says
// so (colour noise through the palette: any other colour is a usage error), or else a palette of
// the frames' own colours (warped pictures).
enum class GifColors { kPalette, kOwn };
void WriteOutput(const Common& c, const Animation& frames, const Palette& palette, GifColors gifColors);

} // namespace zorvane_render
