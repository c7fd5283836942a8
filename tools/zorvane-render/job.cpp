/*
 * Carries one job from its palette lookup through rendering to the output stage, with all frames
 * held in memory between the two.
 */
#include "job.h"

#include "output.h"
#include "palettes.h"
#include "render.h"

namespace zorvane_render {

void RunJob(Component& component, const Job& job)
{
    const Palette palette = PaletteNamed(job.common().palette);
    const Animation frames = job.kind == Command::kColor ? RenderColor(component, job.color) : RenderWarp(component, job.warp);
    // A 32-bit color GIF keeps to the named palette, while a warp GIF takes its colour table from
    // its own pixels.
    WriteOutput(job.common(), frames, palette, job.kind == Command::kColor ? GifColors::kPalette : GifColors::kOwn);
}

} // namespace zorvane_render
