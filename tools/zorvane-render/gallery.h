// The gallery command: every preset rendered as an animated GIF and a contact sheet, with an
// index.html showing them.
#pragma once

#include "options.h"

namespace zorvane_render {

// Runs `gallery` with its parsed options; the exit code.
int Gallery(const GalleryOptions& options);

} // namespace zorvane_render
