// zorvane-render: renders animated noise textures through the component and writes them as
// animated GIFs, PNG frames or PNG contact sheets.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "component.h"
#include "gallery.h"
#include "images.h"
#include "job.h"
#include "options.h"
#include "presets.h"
#include "render.h"
#include "zorvane_version.h"

using namespace zorvane_render;

namespace {

constexpr const char* kVersion = "zorvane-render " ZORVANE_VERSION;

int ListPresets()
{
    for (const Preset& preset : Presets()) {
        std::printf("%-13s %-5s  %s\n", preset.name.c_str(), CommandName(preset.kind), preset.description.c_str());
    }
    return 0;
}

void PrintUsage()
{
    std::printf("%s\nRenders animated noise textures through the Zorvane component.\n\n"
                "usage: zorvane-render COMMAND [OPTIONS]\n\n"
                "commands:\n"
                "  color     animated colour-index noise   (zorvane-render color --help)\n"
                "  warp      an image warped by noise      (zorvane-render warp --help)\n"
                "  presets   list the built-in presets\n"
                "  gallery   render every preset into a directory with an index.html\n"
                "  sample    print one texel's value         (zorvane-render sample --help)\n\n"
                "example: zorvane-render color --preset fire -o fire.gif\n",
                kVersion);
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintUsage();
        return 2;
    }
    const Command command = ParseCommand(args[0]);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    switch (command) {
    case Command::kHelp:
        PrintUsage();
        return 0;
    case Command::kVersion:
        std::printf("%s\n", kVersion);
        return 0;
    case Command::kPresets:
        return ListPresets();
    case Command::kGallery:
        return Gallery(rest);
    case Command::kColor:
    case Command::kWarp: {
        const Job job = ParseJob(command, rest);
        Component component("");
        RunJob(component, job);
        return 0;
    }
    case Command::kSample: {
        const SampleOptions sample = ParseSample(rest);
        Component component("");
        std::printf("%u\n", SampleTexel(component, sample));
        return 0;
    }
    case Command::kUnknown:
        break;
    }
    throw ToolError("unknown command '" + args[0] + "' (color, warp, presets, gallery, sample)", 2);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ToolError& e) {
        if (e.exitCode != 0 && e.what()[0] != '\0') std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return e.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return 1;
    }
}
