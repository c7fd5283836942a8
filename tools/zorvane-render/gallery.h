// The gallery command: every preset rendered as an animated GIF and a contact sheet, with an
// index.html showing them.
#pragma once

#include <string>
#include <vector>

namespace zorvane_render {

// Runs `gallery` with its arguments; the exit code.
int Gallery(const std::vector<std::string>& args);

} // namespace zorvane_render
