#include "command_line.h"

#include <cstdio>

#include "presets.h"

namespace zorvane_render {

namespace {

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

// The colour command's own options, after the common ones.
void AddColorOptions(CLI::App* app, ColorOptions& o)
{
    app->add_option("--amplitude", o.amplitude, "Noise amplitude in bits (0 to 32; 0 converts without noise)")
        ->capture_default_str();
    app->add_option("--offset", o.offset, "Added to every index before the clamp")->capture_default_str();
    app->add_option("--drift", o.drift, "Movement dx,dy of the noise per frame")->delimiter(',')->expected(2)
        ->capture_default_str();
    app->add_option("--scale", o.scale, "Lattice shifts sx,sy,sz: cells of 2^s pixels or frames (0 or more)")
        ->delimiter(',')->expected(3)->capture_default_str();
    app->add_option("--base", o.base, "Generated source without --source: flat, gradient or diagonal")
        ->check(CLI::IsMember({"flat", "gradient", "diagonal"}))->capture_default_str();
    app->add_option("--bits", o.bits, "Target bits per pixel (8)")->check(CLI::IsMember({8}))->capture_default_str();
}

// The warp command's own options, after the common ones.
void AddWarpOptions(CLI::App* app, WarpOptions& o)
{
    app->add_option("--amplitude", o.amplitude, "Displacement amplitudes ax,ay in bits (0 to 32)")->delimiter(',')
        ->expected(2)->capture_default_str();
    app->add_option("--offset", o.offset, "Offsets ox,oy added to the displaced position")->delimiter(',')->expected(2)
        ->capture_default_str();
    app->add_option("--drift", o.drift, "Drifts d0,d1 (x noise) and d2,d3 (y noise) per frame")->delimiter(',')
        ->expected(4)->capture_default_str();
    app->add_option("--scale", o.scale, "Lattice shifts s0,s1,s2 (x noise) and s3,s4,s5 (y noise)")->delimiter(',')
        ->expected(6)->capture_default_str();
    app->add_option("--image", o.image, "Built-in source without --source: checkerboard or rings")
        ->check(CLI::IsMember({"checkerboard", "rings"}))->capture_default_str();
}

} // namespace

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

Job ParseJob(Command kind, std::vector<std::string> args)
{
    args = WithPreset(kind, args);
    Job job;
    job.kind = kind;
    CLI::App app(kind == Command::kColor ? "Animated colour-index noise." : "An image displaced by two noise fields.",
                 std::string("zorvane-render ") + CommandName(kind));
    // A preset's options come first; the user's later ones win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string sizeText = "256x256";
    Common& c = job.common();
    AddCommon(&app, c, sizeText);
    if (kind == Command::kColor) {
        AddColorOptions(&app, job.color);
    } else {
        AddWarpOptions(&app, job.warp);
        // The warp's defaults; the help shows the common ones.
        c.type = "smooth-octaves";
        c.octaves = 3;
    }
    if (!ParseArguments(app, args)) throw ToolError("", 0);
    c.octavesGiven = app.get_option("--octaves")->count() > 0;
    c.size = ParseSize(sizeText, "--size");
    CheckCommon(c);
    return job;
}

} // namespace zorvane_render
