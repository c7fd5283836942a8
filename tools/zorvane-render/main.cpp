// zorvane-render: renders animated noise textures through the component and writes them as
// animated GIFs, PNG frames or PNG contact sheets.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "component.h"
#include "gallery.h"
#include "interrupt.h"
#include "tool_error.h"
#include "job.h"
#include "options.h"
#include "presets.h"
#include "render.h"

using namespace zorvane_render;

namespace {

int ListPresets()
{
    for (const Preset& preset : Presets()) {
        std::printf("%-13s %-5s  %s\n", preset.name.c_str(), CommandName(preset.kind), preset.description.c_str());
    }
    return 0;
}

// Parses everything before acting, then returns the process exit code; failures leave as
// exceptions for main to report.
int Run(const std::vector<std::string>& args)
{
    const CommandLine line = ParseCommandLine(args);
    switch (line.command) {
    case Command::kPresets:
        return ListPresets();
    case Command::kGallery:
        return Gallery(line.gallery);
    case Command::kColor:
    case Command::kWarp: {
        // Built inside the branches that use it, so listing the presets never needs a component.
        Component component("");
        RunJob(component, line.job);
        return 0;
    }
    case Command::kSample: {
        Component component("");
        std::printf("%u\n", SampleTexel(component, line.sample));
        return 0;
    }
    default:
        break;
    }
    // Reached when parsing left the command at kUnknown; code 2 is the one used for usage errors.
    throw ToolError("no command (color, warp, presets, gallery, sample)", 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: an interrupt removes what is unfinished.
    WatchInterrupts();
    // A file grown past the size limit is a write that fails and is reported, not the end.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ToolError& e) {
        if (e.exitCode != 0 && e.what()[0] != '\0') std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return e.exitCode;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zorvane-render: out of memory: use a smaller --size or source image, a smaller --sheet or "
                             "fewer --threads\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return 1;
    }
}
