// Presets: named bundles of options for the color and warp commands.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace zorvane_render {

struct Preset {
    std::string name;
    Command kind; // the command it belongs to: kColor or kWarp
    std::string description;
    std::vector<std::string> arguments;
};

// The presets in the order of their definition (presets.txt, which the playground page reads
// too, so that the tool and the page offer the same ones).
const std::vector<Preset>& Presets();

// The presets of a definition text: one a line, "NAME COMMAND DESCRIPTION | OPTIONS"; blank lines
// and lines starting with # are skipped. A line of another form throws, naming its number.
std::vector<Preset> ParsePresets(const std::string& text);

// The definition text built into the tool.
const char* PresetDefinitions();

// The options a `kind` command (color or warp) takes when they are not given, from the
// definitions of the defaults (defaults.txt, which the Python package and the playground page
// read too), in their order; a preset's options and the user's apply over them.
const std::vector<std::string>& CommandDefaults(Command kind);
// The same from a definition text: its "COMMAND | OPTIONS" line for `kind`, none when it has
// none. A line of another form throws, naming its number.
std::vector<std::string> CommandDefaults(Command kind, const std::string& text);

// The preset of that name; null when there is none.
const Preset* LookUpPreset(const std::string& name);

// Why a `kind` command cannot take the preset `name` (there is none, or it belongs to the other
// command); empty when it can.
std::string PresetRefusal(Command kind, const std::string& name);

// `args` of a `kind` command with the arguments of the preset they name (--preset NAME or
// --preset=NAME, the last one wins) put first, so the user's own arguments override them. A name
// that PresetRefusal refuses leaves `args` as they are, for the command line to refuse.
std::vector<std::string> WithPreset(Command kind, const std::vector<std::string>& args);

} // namespace zorvane_render
