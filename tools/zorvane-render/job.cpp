/*
 * Runs one job: the palette named in its common options goes into an Output, which the color
 * renderer or, for any other kind, the warp renderer receives.
 */
#include "job.h"

#include "output.h"
#include "palettes.h"
#include "render.h"

namespace zorvane_render {

void RunJob(Component& component, const Job& job)
{
    const Palette palette = PaletteNamed(job.common().palette);
    Output output(job.common(), palette, job.kind == Command::kColor ? GifColors::kPalette : GifColors::kOwn);
    if (job.kind == Command::kColor) {
        RenderColor(component, job.color, output);
    } else {
        RenderWarp(component, job.warp, output);
    }
}

} // namespace zorvane_render
