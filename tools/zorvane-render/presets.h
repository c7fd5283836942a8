// Presets: named bundles of options for the color and warp commands.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace zorvane_render {

struct Preset {
    const char* name;
    Command kind; // the command it belongs to: kColor or kWarp
    const char* description;
    std::vector<std::string> arguments;
};

const std::vector<Preset>& Presets();

const Preset& FindPreset(const std::string& name);

// `args` of a `kind` command with the arguments of the preset they name (--preset NAME or
// --preset=NAME, the last one wins) put first, so the user's own arguments override them.
std::vector<std::string> WithPreset(Command kind, const std::vector<std::string>& args);

} // namespace zorvane_render
