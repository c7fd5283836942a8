#include "gallery.h"

#include <cstdio>
#include <fstream>

#include "command_line.h"
#include "output.h"
#include "presets.h"

namespace zorvane_render {

int Gallery(const std::vector<std::string>& args)
{
    std::string dir;
    int frames = 48;
    std::string sizeText = "192x192";
    std::string math = "auto";
    CLI::App app("Renders every preset as an animated GIF and a contact sheet, with an index.html.",
                 "zorvane-render gallery");
    app.add_option("-o,--output", dir, "Directory to write to")->required();
    app.add_option("--frames", frames, "Frames per animation")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--size", sizeText, "Size WxH of each animation")->capture_default_str();
    app.add_option("--math", math, "The component's arithmetic: auto, packed or scalar (the presets suit the packed one)")
        ->check(CLI::IsMember({"auto", "packed", "scalar"}))
        ->capture_default_str();
    if (!ParseArguments(app, args)) return 0;
    ParseSize(sizeText, "--size");
    MakeDirectories(dir);
    Component component("");
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zorvane gallery</title>\n"
                       "<style>body{font-family:sans-serif;background:#222;color:#eee}figure{display:inline-block;"
                       "margin:1em}img{image-rendering:pixelated}</style></head><body>\n<h1>Zorvane gallery</h1>\n";
    for (const Preset& preset : Presets()) {
        const std::string name = preset.name;
        for (const bool sheet : {false, true}) {
            std::vector<std::string> jobArgs = {"--preset", name, "--frames", std::to_string(frames), "--size", sizeText,
                                                "--math", math, "-o", dir + "/" + name + (sheet ? "-sheet.png" : ".gif")};
            if (sheet) jobArgs.insert(jobArgs.end(), {"--sheet", "4x2"});
            RunJob(component, ParseJob(preset.kind, jobArgs));
        }
        std::printf("%s/%s.gif\n%s/%s-sheet.png\n", dir.c_str(), name.c_str(), dir.c_str(), name.c_str());
        html += "<figure><img src=\"" + name + ".gif\" alt=\"" + name + "\"><figcaption>" + name + ": " +
                preset.description + "<br><a href=\"" + name + "-sheet.png\">contact sheet</a></figcaption></figure>\n";
    }
    html += "</body></html>\n";
    {
        AtomicFile index(dir + "/index.html");
        std::ofstream out(index.temporary());
        out << html;
        out.close();
        if (!out) throw ToolError("cannot write " + dir + "/index.html", 1);
        index.Commit();
    }
    std::printf("%s/index.html\n", dir.c_str());
    return 0;
}

} // namespace zorvane_render
