// zorvane-render: renders animated noise textures through the component and writes them as
// animated GIFs, PNG frames or PNG contact sheets.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "component.h"
#include "images.h"
#include "palettes.h"

using namespace zorvane_render;
using zorvane::INoiseColor;
using zorvane::INoiseWarp;

namespace {

constexpr const char* kVersion = "zorvane-render 0.1.0";

// ---- Options -------------------------------------------------------------------------------

struct Size {
    int width = 256;
    int height = 256;
};

struct Common {
    Size size;
    int frames = 48;
    int frameStart = 0;
    int seed = 1;
    std::string type = "smooth-octaves";
    int octaves = 4;
    std::string palette = "grey";
    std::string source;
    std::string output;
    std::string sheet;
    int fps = 24;
    std::string preset;
    bool octavesGiven = false;
};

int ParseType(const std::string& text)
{
    static const std::map<std::string, int> names = {{"1", 1},   {"2", 2},         {"17", 17},
                                                     {"18", 18}, {"linear", 1},    {"smooth", 2},
                                                     {"linear-octaves", 17}, {"smooth-octaves", 18}};
    const auto found = names.find(text);
    if (found == names.end()) {
        throw ToolError("--type " + text + ": not a noise type (1, 2, 17, 18, linear, smooth, linear-octaves, smooth-octaves)", 2);
    }
    return found->second;
}

// Single-octave types take one octave unless the user asked for more.
int OctavesFor(const Common& c)
{
    const int type = ParseType(c.type);
    return (type == 17 || type == 18 || c.octavesGiven) ? c.octaves : 1;
}

struct ColorOptions {
    Common common;
    int amplitude = 8;
    int offset = 0;
    std::vector<int> drift {0, 0};
    std::vector<int> scale {5, 5, 3};
    std::string base = "gradient";
    int bits = 8;
};

struct WarpOptions {
    Common common;
    std::vector<int> amplitude {4, 4};
    std::vector<int> offset {0, 0};
    std::vector<int> drift {0, 1, 0, 1};
    std::vector<int> scale {5, 5, 3, 5, 5, 3};
    std::string image = "checkerboard";
};

Size ParseSize(const std::string& text, const char* option)
{
    Size size;
    char x = 0;
    std::istringstream in(text);
    if (!(in >> size.width >> x >> size.height) || x != 'x' || !in.eof() || size.width < 1 || size.height < 1 ||
        size.width > 8192 || size.height > 8192) {
        throw ToolError(std::string(option) + " " + text + ": expected WxH with sides 1 to 8192", 2);
    }
    return size;
}

// ---- Presets ---------------------------------------------------------------------------------

struct Preset {
    const char* name;
    const char* kind; // "color" or "warp"
    const char* description;
    std::vector<std::string> arguments;
};

const std::vector<Preset>& Presets()
{
    static const std::vector<Preset> presets = {
        {"fire", "color", "flames rising over a dark base",
         {"--palette", "fire", "--base", "gradient", "--amplitude", "8", "--octaves", "5", "--scale", "3,3,2", "--drift",
          "0,2", "--offset", "-30"}},
        {"water", "color", "rolling caustic water",
         {"--palette", "ocean", "--base", "flat", "--amplitude", "8", "--octaves", "3", "--scale", "5,4,3", "--drift", "1,1",
          "--offset", "20"}},
        {"marble", "color", "slowly shifting veined stone",
         {"--palette", "marble", "--base", "diagonal", "--amplitude", "9", "--octaves", "5", "--scale", "5,5,4"}},
        {"clouds", "color", "drifting clouds",
         {"--palette", "sky", "--base", "flat", "--amplitude", "8", "--octaves", "5", "--scale", "6,5,4", "--drift", "1,0"}},
        {"plasma", "color", "colour bands of a plasma",
         {"--palette", "plasma", "--base", "flat", "--type", "smooth-octaves", "--octaves", "3", "--amplitude", "9",
          "--scale", "5,5,3"}},
        {"heat-haze", "warp", "a checkerboard seen through shimmering air",
         {"--image", "checkerboard", "--amplitude", "4,4", "--octaves", "3", "--scale", "3,3,2,3,3,2", "--drift",
          "0,2,0,2"}},
        {"ripples", "warp", "rings wobbling in water",
         {"--image", "rings", "--type", "smooth", "--amplitude", "4,4", "--scale", "5,5,3,5,5,3", "--drift", "1,0,0,1"}},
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

// ---- Rendering -------------------------------------------------------------------------------

IndexImage BaseImage(const std::string& base, Size size)
{
    IndexImage image(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            int v = 128;
            if (base == "gradient") v = size.height > 1 ? 255 * y / (size.height - 1) : 128;
            if (base == "diagonal") v = (x + y) * 255 / std::max(1, size.width + size.height - 2);
            image.at(x, y) = static_cast<std::uint8_t>(v);
        }
    }
    return image;
}

IndexImage TestImage(const std::string& name, Size size)
{
    IndexImage image(size.width, size.height);
    const int cell = std::max(4, std::min(size.width, size.height) / 8);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            if (name == "rings") {
                const int dx = x - size.width / 2, dy = y - size.height / 2;
                const int r = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                image.at(x, y) = static_cast<std::uint8_t>(((r / (cell / 2)) & 1) ? 230 : 25);
            } else {
                image.at(x, y) = static_cast<std::uint8_t>((((x / cell) + (y / cell)) & 1) ? 235 : 20);
            }
        }
    }
    return image;
}

IndexImage ReadSource(const std::string& path)
{
    try {
        return ReadPngIndex(path);
    } catch (const ToolError& e) {
        throw ToolError(std::string("--source: ") + e.what(), e.exitCode);
    }
}

// Draws a progress bar on stderr when it is a terminal and the job is long.
class Progress {
public:
    Progress(int total, long long work) : total_(total), active_(::isatty(2) == 1 && work > 20'000'000) {}
    void Step(int done)
    {
        if (!active_) return;
        const int width = 40;
        const int filled = width * done / total_;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                     done, total_);
        if (done == total_) std::fprintf(stderr, "\n");
    }

private:
    int total_;
    bool active_;
};

// Renders the job's frames from `source` with either rendering interface; `channels` noise
// fields are evaluated per pixel (for the progress estimate).
template <class Renderer>
std::vector<IndexImage> RenderFrames(Renderer* renderer, const Common& c, const IndexImage& source, int channels)
{
    const int w = source.width, h = source.height;
    std::vector<IndexImage> frames;
    Progress progress(c.frames, 1LL * c.frames * w * h * std::max(1, c.octaves) * channels);
    for (int i = 0; i < c.frames; ++i) {
        IndexImage frame(w, h);
        Check(renderer->Render(c.frameStart + i, frame.pixels.data(), w, source.pixels.data(), w), "Render");
        frames.push_back(std::move(frame));
        progress.Step(i + 1);
    }
    return frames;
}

std::vector<IndexImage> RenderColor(Component& component, const ColorOptions& o)
{
    const Common& c = o.common;
    Ref<INoiseColor> color;
    component.Create(zorvane::IID_INoiseColor, color.out());
    // A source image decides the size.
    IndexImage source = c.source.empty() ? BaseImage(o.base, c.size) : ReadSource(c.source);
    const int w = source.width, h = source.height;
    Check(color->Initialize(c.seed, ParseType(c.type), 0), "--type " + c.type, true);
    Check(color->SetSourceFormat(w, h, 8), "source format");
    Check(color->SetTargetFormat(w, h, o.bits), "--bits " + std::to_string(o.bits), true);
    Check(color->SetAmplitude(o.amplitude), "--amplitude " + std::to_string(o.amplitude), true);
    Check(color->SetOffset(o.offset), "--offset");
    Check(color->SetDrift(o.drift[0], o.drift[1]), "--drift");
    Check(color->SetScale(o.scale[0], o.scale[1], o.scale[2]), "--scale", true);
    Check(color->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true);
    return RenderFrames(color.get(), c, source, 1);
}

std::vector<IndexImage> RenderWarp(Component& component, const WarpOptions& o)
{
    const Common& c = o.common;
    Ref<INoiseWarp> warp;
    component.Create(zorvane::IID_INoiseWarp, warp.out());
    IndexImage source = c.source.empty() ? TestImage(o.image, c.size) : ReadSource(c.source);
    const int w = source.width, h = source.height;
    Check(warp->Initialize(c.seed, ParseType(c.type), 0), "--type " + c.type, true);
    Check(warp->SetSourceFormat(w, h, 8), "source format");
    Check(warp->SetTargetFormat(w, h, 8), "target format");
    Check(warp->SetAmplitude(o.amplitude[0], o.amplitude[1]),
          "--amplitude " + std::to_string(o.amplitude[0]) + "," + std::to_string(o.amplitude[1]), true);
    Check(warp->SetOffset(o.offset[0], o.offset[1]), "--offset");
    Check(warp->SetDrift(o.drift[0], o.drift[1], o.drift[2], o.drift[3]), "--drift");
    Check(warp->SetScale(o.scale[0], o.scale[1], o.scale[2], o.scale[3], o.scale[4], o.scale[5]), "--scale", true);
    Check(warp->SetOctaves(OctavesFor(c)), "--octaves " + std::to_string(c.octaves), true);
    return RenderFrames(warp.get(), c, source, 2);
}

// ---- Output ------------------------------------------------------------------------------------

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// mkdir -p.
void MakeDirectories(const std::string& dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            throw ToolError("cannot write " + dir + ": " + std::strerror(errno), 1);
        }
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ToolError("cannot write " + dir + ": not a directory", 1);
}

// A grid of frames spread evenly over the animation, with a 2-pixel gutter of index 0.
IndexImage ContactSheet(const std::vector<IndexImage>& frames, int cols, int rows)
{
    const int gutter = 2;
    const int w = frames[0].width, h = frames[0].height;
    IndexImage sheet(cols * w + (cols + 1) * gutter, rows * h + (rows + 1) * gutter, 0);
    const int cells = cols * rows;
    for (int cell = 0; cell < cells; ++cell) {
        const std::size_t index = static_cast<std::size_t>(cell) * frames.size() / static_cast<std::size_t>(cells);
        const IndexImage& frame = frames[index];
        const int ox = gutter + (cell % cols) * (w + gutter), oy = gutter + (cell / cols) * (h + gutter);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) sheet.at(ox + x, oy + y) = frame.at(x, y);
        }
    }
    return sheet;
}

void ParseSheet(const std::string& text, int* cols, int* rows)
{
    Size size = ParseSize(text, "--sheet");
    if (size.width > 64 || size.height > 64) throw ToolError("--sheet " + text + ": at most 64x64 cells", 2);
    *cols = size.width;
    *rows = size.height;
}

void WriteOutput(const Common& c, const std::vector<IndexImage>& frames, const Palette& palette)
{
    const std::string& out = c.output;
    struct stat st {};
    const bool isDir = EndsWith(out, "/") || (::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (isDir) {
        const std::string dir = EndsWith(out, "/") ? out.substr(0, out.size() - 1) : out;
        MakeDirectories(dir);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%04zu.png", i);
            WritePng(dir + name, frames[i], palette);
        }
    } else if (EndsWith(out, ".gif")) {
        WriteGif(out, frames, palette, std::max(1, 100 / c.fps));
    } else if (EndsWith(out, ".png")) {
        if (c.sheet.empty()) {
            WritePng(out, frames[0], palette);
        } else {
            int cols = 0, rows = 0;
            ParseSheet(c.sheet, &cols, &rows);
            WritePng(out, ContactSheet(frames, cols, rows), palette);
        }
    } else {
        throw ToolError("-o " + out + ": the output must end in .gif or .png, or be a directory", 2);
    }
}

void CheckCommon(const Common& c)
{
    if (c.output.empty()) throw ToolError("-o is required", 2);
    if (!c.sheet.empty()) {
        int cols = 0, rows = 0;
        ParseSheet(c.sheet, &cols, &rows);
        if (!EndsWith(c.output, ".png")) throw ToolError("--sheet needs a .png output", 2);
    }
    ParseType(c.type);
}

// ---- Command line ------------------------------------------------------------------------------

void AddCommon(CLI::App* app, Common& c, std::string& sizeText)
{
    app->add_option("-o,--output", c.output, "Output: NAME.gif (animation), NAME.png (first frame or --sheet), or DIR/")
        ->required();
    app->add_option("--size", sizeText, "Size WxH of a generated source (1 to 8192 a side)")->capture_default_str();
    app->add_option("--frames", c.frames, "Number of frames")->check(CLI::Range(1, 100000))->capture_default_str();
    app->add_option("--frame-start", c.frameStart, "First frame number")->capture_default_str();
    app->add_option("--seed", c.seed, "Seed of the lattice")->capture_default_str();
    app->add_option("--type", c.type, "Noise type: 1, 2, 17, 18, linear, smooth, linear-octaves, smooth-octaves")
        ->capture_default_str();
    app->add_option("--octaves", c.octaves, "Octaves of types 17 and 18 (1 or more)")->capture_default_str();
    app->add_option("--palette", c.palette,
                    "Palette: grey, fire, ocean, marble, plasma, sky, or a file (256 lines 'R G B', or GIMP .gpl)")
        ->capture_default_str();
    app->add_option("--source", c.source, "An 8-bit source image (PNG); its size replaces --size");
    app->add_option("--sheet", c.sheet, "With a .png output: a contact sheet of COLSxROWS frames");
    app->add_option("--fps", c.fps, "Frames per second of a GIF (1 to 100)")->check(CLI::Range(1, 100))->capture_default_str();
    app->add_option("--preset", c.preset, "A named bundle of options; further options override it");
}

// Parses `args` (without the program and command names); false when help was printed.
bool ParseArguments(CLI::App& app, const std::vector<std::string>& args)
{
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(app.get_name());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& arg : storage) argv.push_back(arg.c_str());
    app.allow_extras(true);
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return false;
    } catch (const CLI::ParseError& e) {
        throw ToolError(e.what(), 2);
    }
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        std::string list;
        for (const std::string& extra : extras) list += (list.empty() ? "" : " ") + extra;
        throw ToolError("unknown option or argument: " + list + " (see --help)", 2);
    }
    return true;
}

// The preset's arguments come first, so the user's own arguments override them.
std::vector<std::string> WithPreset(const std::string& command, const std::vector<std::string>& args)
{
    std::string preset;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--preset") preset = args[i + 1];
        if (args[i].rfind("--preset=", 0) == 0) preset = args[i].substr(9);
    }
    if (args.size() > 0 && args.back().rfind("--preset=", 0) == 0) preset = args.back().substr(9);
    if (preset.empty()) return args;
    const Preset& found = FindPreset(preset);
    if (command != found.kind) {
        throw ToolError("--preset " + preset + ": a '" + found.kind + "' preset, not a '" + command + "' one", 2);
    }
    std::vector<std::string> merged(found.arguments.begin(), found.arguments.end());
    merged.insert(merged.end(), args.begin(), args.end());
    return merged;
}

struct Job {
    std::string kind;
    ColorOptions color;
    WarpOptions warp;
};

// Parses one color or warp command line into a job.
Job ParseJob(const std::string& kind, std::vector<std::string> args)
{
    args = WithPreset(kind, args);
    Job job;
    job.kind = kind;
    CLI::App app(kind == "color" ? "Animated colour-index noise." : "An image displaced by two noise fields.",
                 "zorvane-render " + kind);
    // A preset's options come first; the user's later ones win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string sizeText = "256x256";
    Common& c = kind == "color" ? job.color.common : job.warp.common;
    AddCommon(&app, c, sizeText);
    std::string driftText, scaleText, amplitudeText, offsetText;
    if (kind == "color") {
        ColorOptions& o = job.color;
        app.add_option("--amplitude", o.amplitude, "Noise amplitude in bits (0 to 32; 0 converts without noise)")
            ->capture_default_str();
        app.add_option("--offset", o.offset, "Added to every index before the clamp")->capture_default_str();
        app.add_option("--drift", o.drift, "Movement dx,dy of the noise per frame")->delimiter(',')->expected(2)
            ->capture_default_str();
        app.add_option("--scale", o.scale, "Lattice shifts sx,sy,sz: cells of 2^s pixels or frames (0 or more)")
            ->delimiter(',')->expected(3)->capture_default_str();
        app.add_option("--base", o.base, "Generated source without --source: flat, gradient or diagonal")
            ->check(CLI::IsMember({"flat", "gradient", "diagonal"}))->capture_default_str();
        app.add_option("--bits", o.bits, "Target bits per pixel (8)")->check(CLI::IsMember({8}))->capture_default_str();
    } else {
        WarpOptions& o = job.warp;
        app.add_option("--amplitude", o.amplitude, "Displacement amplitudes ax,ay in bits (0 to 32)")->delimiter(',')
            ->expected(2)->capture_default_str();
        app.add_option("--offset", o.offset, "Offsets ox,oy added to the displaced position")->delimiter(',')->expected(2)
            ->capture_default_str();
        app.add_option("--drift", o.drift, "Drifts d0,d1 (x noise) and d2,d3 (y noise) per frame")->delimiter(',')
            ->expected(4)->capture_default_str();
        app.add_option("--scale", o.scale, "Lattice shifts s0,s1,s2 (x noise) and s3,s4,s5 (y noise)")->delimiter(',')
            ->expected(6)->capture_default_str();
        app.add_option("--image", o.image, "Built-in source without --source: checkerboard or rings")
            ->check(CLI::IsMember({"checkerboard", "rings"}))->capture_default_str();
        c.type = "smooth-octaves";
        c.octaves = 3;
    }
    if (!ParseArguments(app, args)) throw ToolError("", 0);
    c.octavesGiven = app.get_option("--octaves")->count() > 0;
    c.size = ParseSize(sizeText, "--size");
    CheckCommon(c);
    return job;
}

void RunJob(Component& component, const Job& job)
{
    if (job.kind == "color") {
        const Palette palette = PaletteNamed(job.color.common.palette);
        WriteOutput(job.color.common, RenderColor(component, job.color), palette);
    } else {
        const Palette palette = PaletteNamed(job.warp.common.palette);
        WriteOutput(job.warp.common, RenderWarp(component, job.warp), palette);
    }
}

int Gallery(const std::vector<std::string>& args)
{
    std::string dir;
    int frames = 48;
    std::string sizeText = "192x192";
    CLI::App app("Renders every preset as an animated GIF and a contact sheet, with an index.html.",
                 "zorvane-render gallery");
    app.add_option("-o,--output", dir, "Directory to write to")->required();
    app.add_option("--frames", frames, "Frames per animation")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--size", sizeText, "Size WxH of each animation")->capture_default_str();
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
                                                "-o", dir + "/" + name + (sheet ? "-sheet.png" : ".gif")};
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

int ListPresets()
{
    for (const Preset& preset : Presets()) std::printf("%-10s %-5s  %s\n", preset.name, preset.kind, preset.description);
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
                "  gallery   render every preset into a directory with an index.html\n\n"
                "example: zorvane-render color --preset fire -o fire.gif\n",
                kVersion);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) {
            PrintUsage();
            return 2;
        }
        const std::string command = args[0];
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "-h" || command == "--help" || command == "help") {
            PrintUsage();
            return 0;
        }
        if (command == "--version") {
            std::printf("%s\n", kVersion);
            return 0;
        }
        if (command == "presets") return ListPresets();
        if (command == "gallery") return Gallery(rest);
        if (command == "color" || command == "warp") {
            const Job job = ParseJob(command, rest);
            Component component("");
            RunJob(component, job);
            return 0;
        }
        throw ToolError("unknown command '" + command + "' (color, warp, presets, gallery)", 2);
    } catch (const ToolError& e) {
        if (e.exitCode != 0 && e.what()[0] != '\0') std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return e.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-render: %s\n", e.what());
        return 1;
    }
}
