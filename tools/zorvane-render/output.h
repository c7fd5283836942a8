// Output: a job's frames written where -o says, as an animated GIF, one PNG, a PNG contact sheet
// or a directory of PNG frames, each frame as it is rendered.
#pragma once

#include <string>

#include "image.h"
#include "options.h"
#include "render.h"

namespace zorvane_render {

// mkdir -p.
void MakeDirectories(const std::string& dir);

// Writes a job's frames to c.output: NAME.gif (the animation), NAME.png (the first frame, or the
// contact sheet of c.sheet), or DIR/ (frame-0000.png, ...). Each kind of frame goes to the
// writers of its own type. A GIF of 32-bit frames uses `palette` itself when `gifColors` says
// so (colour noise through the palette: any other colour is a usage error), or else a palette of
// the frames' own colours (warped pictures). Frames are rendered as the file takes them: what
// is held at once is a few frames (and a contact sheet), however many the job has.
enum class GifColors { kPalette, kOwn };
class Output final : public FrameWriter {
public:
    Output(const Common& c, const Palette& palette, GifColors gifColors) : c_(c), palette_(palette), gifColors_(gifColors) {}
    void Write(FrameSource<std::uint8_t>& frames) override;
    void Write(FrameSource<std::uint16_t>& frames) override;
    void Write(FrameSource<std::uint32_t>& frames) override;

private:
    const Common& c_;
    const Palette& palette_;
    GifColors gifColors_;
};

} // namespace zorvane_render
