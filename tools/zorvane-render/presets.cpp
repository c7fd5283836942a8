#include "presets.h"

#include "images.h"

namespace zorvane_render {

// The amplitudes are set for the component's default arithmetic, the packed one: on 8-bit
// targets its noise is a quarter of the scalar arithmetic's for the octave types (two bits more
// here) and an eighth for the single-octave ones (three bits more); 32-bit targets see no
// difference. With --math scalar the 8-bit presets come out that much stronger.
const std::vector<Preset>& Presets()
{
    static const std::vector<Preset> presets = {
        {"fire", Command::kColor, "flames rising over a dark base",
         {"--palette", "fire", "--base", "gradient", "--amplitude", "10", "--octaves", "5", "--scale", "3,3,2", "--drift",
          "0,2", "--offset", "-30"}},
        {"water", Command::kColor, "rolling caustic water",
         {"--palette", "ocean", "--base", "flat", "--amplitude", "10", "--octaves", "3", "--scale", "5,4,3", "--drift", "1,1",
          "--offset", "20"}},
        {"marble", Command::kColor, "slowly shifting veined stone",
         {"--palette", "marble", "--base", "diagonal", "--amplitude", "11", "--octaves", "5", "--scale", "5,5,4"}},
        {"clouds", Command::kColor, "drifting clouds",
         {"--palette", "sky", "--base", "flat", "--amplitude", "10", "--octaves", "5", "--scale", "6,5,4", "--drift", "1,0"}},
        {"plasma", Command::kColor, "colour bands of a plasma",
         {"--palette", "plasma", "--base", "flat", "--type", "smooth-octaves", "--octaves", "3", "--amplitude", "11",
          "--scale", "5,5,3"}},
        {"stencil", Command::kColor, "fire seen through a stencilled logo plate",
         {"--palette", "fire", "--base", "gradient", "--amplitude", "8", "--octaves", "5", "--scale", "3,3,2", "--drift",
          "0,2", "--offset", "-10", "--bits", "32", "--key", "logo", "--key-color", "FF00FF"}},
        {"heat-haze", Command::kWarp, "a checkerboard seen through shimmering air",
         {"--image", "checkerboard", "--amplitude", "6,6", "--octaves", "3", "--scale", "3,3,2,3,3,2", "--drift",
          "0,2,0,2"}},
        {"ripples", Command::kWarp, "rings wobbling in water",
         {"--image", "rings", "--type", "smooth", "--amplitude", "7,7", "--scale", "5,5,3,5,5,3", "--drift", "1,0,0,1"}},
        {"stained-glass", Command::kWarp, "a colour wheel seen through rippled glass",
         {"--image", "colour-wheel", "--amplitude", "5,5", "--octaves", "3", "--scale", "4,4,3,4,4,3", "--drift",
          "1,0,0,1"}},
    };
    return presets;
}

const Preset& FindPreset(const std::string& name)
{
    for (const Preset& preset : Presets()) {
        if (name == preset.name) return preset;
    }
    throw ToolError("--preset " + name + ": no such preset (see 'zorvane-render presets')", 2);
}

std::vector<std::string> WithPreset(Command kind, const std::vector<std::string>& args)
{
    std::string preset;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--preset") preset = args[i + 1];
        if (args[i].rfind("--preset=", 0) == 0) preset = args[i].substr(9);
    }
    if (args.size() > 0 && args.back().rfind("--preset=", 0) == 0) preset = args.back().substr(9);
    if (preset.empty()) return args;
    const Preset& found = FindPreset(preset);
    if (kind != found.kind) {
        throw ToolError("--preset " + preset + ": a '" + CommandName(found.kind) + "' preset, not a '" +
                            CommandName(kind) + "' one",
                        2);
    }
    std::vector<std::string> merged(found.arguments.begin(), found.arguments.end());
    merged.insert(merged.end(), args.begin(), args.end());
    return merged;
}

} // namespace zorvane_render
