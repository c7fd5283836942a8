// A rendering job: one color or warp command with its options, rendered and written.
#pragma once

#include "component.h"
#include "options.h"

namespace zorvane_render {

struct Job {
    Command kind = Command::kColor; // kColor or kWarp
    ColorOptions color;
    WarpOptions warp;

    Common& common() { return kind == Command::kColor ? color.common : warp.common; }
    const Common& common() const { return kind == Command::kColor ? color.common : warp.common; }
};

// Renders the job with an object of `component` and writes its output.
void RunJob(Component& component, const Job& job);

} // namespace zorvane_render
