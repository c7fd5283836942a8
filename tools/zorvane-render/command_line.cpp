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
                    "Palette: grey, fire, ocean, water, marble, plasma, sky, or a file (256 lines 'R G B', or GIMP .gpl)")
        ->capture_default_str();
    app->add_option("--source", c.source,
                    "A source image (PNG; color --bits 16 takes a 16-bit greyscale PNG's values as they are); its "
                    "size replaces --size");
    app->add_option("--sheet", c.sheet, "With a .png output: a contact sheet of COLSxROWS frames");
    app->add_option("--fps", c.fps, "Frames per second of a GIF (1 to 100)")->check(CLI::Range(1, 100))->capture_default_str();
    app->add_option("--preset", c.preset, "A named bundle of options; further options override it");
    app->add_option("--math", c.math,
                    "The component's arithmetic: auto (its own choice: packed wherever it can run, which is "
                    "everywhere for the shared library), packed, or scalar (a 4x larger noise term on 8-bit "
                    "targets for the octave types, 8x for single-octave ones)")
        ->check(CLI::IsMember({"auto", "packed", "scalar"}))
        ->capture_default_str();
    app->add_option("--loop-fade", c.loopFade,
                    "With a .gif output: render N frames more and cross-fade them, in colour, into the first N, so "
                    "that the last frame leads into the first as smoothly as one frame into the next (a preview: "
                    "those N frames are blends; PNG frames and sheets are always the component's exact output). "
                    "0 to --frames; 0 shows the frames as rendered")
        ->capture_default_str();
    app->add_option("--threads", c.threads,
                    "Render frames on N threads, one object each (1 to 256; default: one per processor); "
                    "the output is the same")
        ->check(CLI::Range(1, 256));
}

// The colour command's own options, after the common ones.
void AddColorOptions(CLI::App* app, ColorOptions& o)
{
    app->add_option("--amplitude", o.amplitude, "Noise amplitude in bits (0 to 32; 0 converts without noise). The default suits the packed arithmetic "
                    "on 8-bit targets; --math scalar and 32-bit targets give a 4x larger term for the octave types")
        ->capture_default_str();
    app->add_option("--offset", o.offset, "Added to every index before the clamp")->capture_default_str();
    app->add_option("--drift", o.drift, "Movement dx,dy of the noise per frame")->delimiter(',')->expected(2)
        ->capture_default_str();
    app->add_option("--scale", o.scale, "Lattice shifts sx,sy,sz: cells of 2^s pixels or frames (0 or more)")
        ->delimiter(',')->expected(3)->capture_default_str();
    app->add_option("--base", o.base, "Generated source without --source: flat, gradient or diagonal")
        ->check(CLI::IsMember({"flat", "gradient", "diagonal"}))->capture_default_str();
    app->add_option("--bits", o.bits,
                    "Target bits per pixel: 8 (colour indices), 16 (16-bit greyscale PNG frames of colour-table "
                    "entries; a GIF keeps their top byte) or 32 (colours through the palette; PNG frames are RGBA, a "
                    "GIF takes frames whose every pixel is a palette colour)")
        ->check(CLI::IsMember({8, 16, 32}))->capture_default_str();
    app->add_option("--table16", o.table16,
                    "With --bits 16: the 16-bit colour table, 'ramp' (entry i is i, for 16-bit sources) or a file of "
                    "up to 65536 numbers; without it the palette's luminance over 256 entries");
    app->add_option("--alpha", o.alpha, "With --bits 32: alpha of the generated pixels, opaque or half")
        ->check(CLI::IsMember({"opaque", "half"}))->capture_default_str();
    app->add_option("--key", o.key,
                    "With --bits 32: a key image, 'logo' (generated) or a PNG of the frames' size; the texture shows "
                    "where it has the key colour, the rest of it is drawn over the texture, opaque");
    app->add_option("--key-color", o.keyColor, "The key colour RRGGBB of --key")->capture_default_str();
    app->add_flag("--no-source", o.noSource, "With --bits 32: render without a source (grey from a fixed base index)");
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
    app->add_option("--image", o.image, "Built-in source without --source: checkerboard, rings (grey levels: at 8 and 16 bits as they are, "
                   "at 32 bits coloured by --palette) or colour-wheel")
        ->check(CLI::IsMember({"checkerboard", "rings", "colour-wheel"}))->capture_default_str();
    app->add_option("--bits", o.bits,
                    "Bits per pixel: 8 (indices, coloured by --palette), 16 (grey) or 32 (colour and alpha); "
                    "default the source's own (a palette PNG is 8)")
        ->check(CLI::IsMember({8, 16, 32}));
}

void AddSampleOptions(CLI::App* app, SampleOptions& o)
{
    app->add_option("--x", o.x, "Column of the texel in the source")->required();
    app->add_option("--y", o.y, "Row of the texel in the source")->required();
    app->add_option("--frame", o.frame, "Frame number")->required();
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
    // The warp's own default, set before the options capture their defaults for the help.
    if (kind == Command::kWarp) c.octaves = 3;
    AddCommon(&app, c, sizeText);
    if (kind == Command::kColor) {
        AddColorOptions(&app, job.color);
    } else {
        AddWarpOptions(&app, job.warp);
    }
    if (!ParseArguments(app, args)) throw ToolError("", 0);
    c.octavesGiven = app.get_option("--octaves")->count() > 0;
    c.size = ParseSize(sizeText, "--size");
    CheckCommon(c);
    if (kind == Command::kColor) CheckColor(job.color);
    return job;
}

SampleOptions ParseSample(std::vector<std::string> args)
{
    args = WithPreset(Command::kColor, args);
    SampleOptions sample;
    CLI::App app("Prints the value of one texel as the colour renderers compute it: the clamped index (--bits 8) or "
                 "the 16-bit colour-table entry (--bits 16).",
                 "zorvane-render sample");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string sizeText = "256x256";
    Common& c = sample.color.common;
    AddCommon(&app, c, sizeText);
    app.get_option("--output")->required(false);
    AddColorOptions(&app, sample.color);
    AddSampleOptions(&app, sample);
    if (!ParseArguments(app, args)) throw ToolError("", 0);
    c.octavesGiven = app.get_option("--octaves")->count() > 0;
    c.size = ParseSize(sizeText, "--size");
    CheckColor(sample.color);
    if (sample.color.bits == 32) throw ToolError("sample takes --bits 8 or 16: a texel is an index or a 16-bit entry", 2);
    return sample;
}

} // namespace zorvane_render
