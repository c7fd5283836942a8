/*
 * Turns the arguments into a checked CommandLine, or throws a ToolError with the message and a
 * status. ParseCommandLine first fills the result by parsing the default definitions, then binds a
 * second CLI11 parser to the same object, lets WithPreset expand a preset into options, and
 * parses. An option keeps its last value, so defaults yield to a preset and a preset to the user's
 * own words. Validators judge one option at a time; CheckCommon and CheckColor run after parsing,
 * when all the values are known.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <sstream>

#include "palettes.h"
#include "presets.h"
#include "tool_error.h"
#include "zorvane_version.h"

namespace zorvane_render {

namespace {

// The two literals are joined by the compiler, so ZORVANE_VERSION has to be a macro that expands
// to a string literal.
constexpr const char* kVersion = "zorvane-render " ZORVANE_VERSION;

// WxH with sides 1 to `most`; `limit` says so in the message.
CLI::Validator WxH(int most, const std::string& limit)
{
    // A CLI11 validator returns an empty string to accept and the message to refuse. `most` and
    // `limit` are captured by value because the validator outlives this call; a caller has to keep
    // the two in agreement.
    return CLI::Validator(
        [most, limit](std::string& text) {
            return IsSize(text, most) ? std::string() : text + ": expected WxH, " + limit;
        },
        "", "WxH");
}

// `form` ("DX,DY"): as many whole numbers, separated by commas, in each occurrence.
CLI::Validator IntList(std::size_t count, const std::string& form)
{
    return CLI::Validator(
        [count, form](std::string& text) {
            // The null third argument means judge only; AddIntList calls IsIntList again with a
            // vector to store the numbers.
            return IsIntList(text, count, nullptr) ? std::string()
                                                   : text + ": expected " + form + " (" + std::to_string(count) +
                                                         " whole numbers separated by commas)";
        },
        "", form);
}

// A whole number from `low` to `high`, in the words of every range message of the tool.
CLI::Validator WholeNumber(long long low, long long high)
{
    return CLI::Validator(
        [low, high](std::string& text) {
            long long value = 0;
            std::size_t used = 0;
            // Twenty characters hold the longest 64-bit number, sign included. Empty text has to
            // be ruled out here, since its length of 0 would equal `used` below.
            bool number = !text.empty() && text.size() <= 20;
            try {
                value = number ? std::stoll(text, &used) : 0;
            } catch (const std::exception&) {
                // stoll throws when there are no digits and when the number does not fit 64 bits;
                // both end in the same range message.
                number = false;
            }
            // stoll stops at the first character that is no digit: "12px" gives 12 with `used` at
            // 2 of 4 characters, and is refused.
            if (number && used == text.size() && value >= low && value <= high) return std::string();
            return text + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        },
        "", "INT");
}

// Any 32-bit whole number.
CLI::Validator Int32() { return WholeNumber(INT32_MIN, INT32_MAX); }

// One of `names`, said as "expected a, b or c".
std::string OneOf(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name is tested before the last, so a single name gets no " or ": one name
        // gives "a", two "a or b", three "a, b or c".
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

CLI::Validator Choice(const std::vector<std::string>& names)
{
    // Only the exact spelling passes, so "Packed" is refused where "packed" is a choice. The names
    // are copied into the validator because callers pass temporary lists.
    return CLI::Validator(
        [names](std::string& text) {
            for (const std::string& name : names) {
                if (text == name) return std::string();
            }
            return text + ": expected " + OneOf(names);
        },
        "{" + [&] {
            // Called on the spot to build the braced list for the help, such as
            // "{auto,packed,scalar}".
            std::string list;
            for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
            return list;
        }() + "}",
        "");
}

// A noise type by name or number.
CLI::Validator NoiseType()
{
    // The names and numbers in the description below are written out by hand, while the check and
    // its message follow NoiseTypeNames(): a new type has to be added in both places.
    return CLI::Validator(
        [](std::string& text) {
            std::vector<std::string> names, numbers;
            for (const auto& entry : NoiseTypeNames()) {
                names.push_back(entry.first);
                numbers.push_back(std::to_string(entry.second));
                // numbers.back() is the number of the entry at hand. A match returns early, so the
                // two lists are complete only when the text is refused, which is when the message
                // needs them.
                if (text == entry.first || text == numbers.back()) return std::string();
            }
            return text + ": expected a noise type: " + OneOf(names) + ", or its number " + OneOf(numbers);
        },
        "{linear,smooth,linear-octaves,smooth-octaves} or {1,2,17,18}", "");
}

CLI::Validator KeyColor()
{
    return CLI::Validator(
        [](std::string& text) { return IsKeyColor(text) ? std::string() : text + ": expected RRGGBB in hexadecimal"; },
        "", "RRGGBB");
}

// The presets of a `kind` command, listed in the help.
CLI::Validator PresetOf(Command kind)
{
    std::string names;
    for (const Preset& preset : Presets()) {
        // The help lists the presets of this command only. The verdict is left to PresetRefusal,
        // which is given the same kind and whose text becomes the message.
        if (preset.kind == kind) names += (names.empty() ? "" : ",") + preset.name;
    }
    return CLI::Validator([kind](std::string& name) { return PresetRefusal(kind, name); }, "{" + names + "}", "PRESET");
}

std::vector<std::string> BuiltInPaletteNames()
{
    // The help, the check and the refusal of --palette all take their names from here, so they
    // list the same palettes in the same order.
    std::vector<std::string> names;
    for (const auto& palette : BuiltInPalettes()) names.push_back(palette.first);
    return names;
}

// An option of as many numbers as `values` holds, separated by commas: each occurrence gives all
// of them (a later one, a user's after a preset's, replaces them all).
void AddIntList(CLI::App* app, const std::string& name, std::vector<int>& values, const std::string& form,
                const std::string& help)
{
    // The vector's contents at this moment become the default shown in the help, and its size
    // fixes how many numbers the option takes. It must therefore be filled before this call, and
    // `form` must name as many parts: a vector {0, 1} shows "0,1" and goes with a form such as
    // "DX,DY".
    std::string shown;
    for (const int value : values) shown += (shown.empty() ? "" : ",") + std::to_string(value);
    const std::size_t count = values.size();
    // The callback's result can be ignored because CLI11 runs the check first and calls back only
    // with text that passed. `values` is held by reference and has to outlive the parser.
    app->add_option_function<std::string>(
           name, [&values, count](const std::string& text) { IsIntList(text, count, &values); }, help)
        ->check(IntList(count, form))
        ->type_name(form)
        ->default_str(shown);
}

// AddCommon calls this on both of its paths, so sample and the full commands take the same form of
// period.
void AddPeriod(CLI::App* app, Common& c)
{
    app->add_option("--period", c.period,
                    "Periods of the noise: W pixels along x, H along y and F frames (each 0, none, or a power of "
                    "two up to 65536); pixel (x + W, y) equals pixel (x, y), and frame f + F frame f when the drift "
                    "moves whole periods in F frames")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Judges this text alone; 256x0 means a period of 256 along x and none along y.
                // How it fits the other options cannot be seen from here.
                return IsPeriod(text) ? std::string()
                                      : text + ": expected WxH or WxHxF, each 0 or a power of two up to 65536";
            },
            "", "WxH[xF]"))
        ->type_name("WxH[xF]");
}

// The options of color and warp; `sample` (one texel) takes only those that change a texel.
void AddCommon(CLI::App* app, Command kind, Common& c, bool sample = false)
{
    // sample prints one value and writes no file, so it has no -o. For color and warp the option
    // is required, which is why ApplyDefaults has to supply one as well.
    if (!sample) {
        app->add_option("-o,--output", c.output,
                        "Output: NAME.gif (animation), NAME.png (first frame or --sheet), or DIR/")
            ->required();
    }
    // IsSize with a third argument stores the sides; the check calls it through WxH without one.
    // The limit of 8192 stands in both calls and in the texts, so change them together.
    app->add_option_function<std::string>(
           "--size", [&c](const std::string& text) { IsSize(text, 8192, &c.size); },
           "Size WxH of a generated source (1 to 8192 a side)")
        ->check(WxH(8192, "sides 1 to 8192"))
        ->type_name("WxH")
        ->default_str("256x256");
    if (!sample) {
        app->add_option("--frames", c.frames, "Number of frames (1 to 100000)")
            ->check(WholeNumber(1, 100000))
            ->capture_default_str();
        app->add_option("--frame-start", c.frameStart, "First frame number")->check(Int32())->capture_default_str();
    }
    app->add_option("--seed", c.seed, "Seed of the lattice")->check(Int32())->capture_default_str();
    // The transformer turns a name into its number and lets a number through. NoiseType accepts
    // both spellings, so it passes the value before or after that change. The empty description
    // keeps the mapping out of the help.
    app->add_option("--type", c.type, "Noise type, by name or number")
        ->check(NoiseType())
        ->transform(CLI::Transformer(NoiseTypeNames()).description(""))
        ->type_name("TYPE")
        ->default_str("smooth-octaves");
    // The check asks only for a 32-bit number. Whether the option was given at all matters too,
    // and ParseCommandLine records that in octavesGiven.
    app->add_option("--octaves", c.octaves,
                    "Octaves of types 17 and 18 (1 or more). Each added octave is a coarser one: more octaves "
                    "give a smoother picture with larger features")
        ->check(Int32())
        ->capture_default_str();
    app->add_option("--palette", c.palette,
                    "Palette: a built-in one (" + OneOf(BuiltInPaletteNames()) +
                        "), or a file (256 lines 'R G B', or GIMP .gpl)")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Built-in names are tried first, so a file of the same name does not affect the
                // check. CLI::ExistingFile returns an empty string when the path is a file.
                for (const std::string& name : BuiltInPaletteNames()) {
                    if (text == name) return std::string();
                }
                if (CLI::ExistingFile(text).empty()) return std::string();
                return text + ": expected a built-in palette (" + OneOf(BuiltInPaletteNames()) +
                       ") or a palette file, and there is no file " + text;
            },
            "{" + [] {
                std::string list;
                for (const std::string& name : BuiltInPaletteNames()) list += (list.empty() ? "" : ",") + name;
                return list;
            }() + "} or FILE",
            ""))
        ->type_name("PALETTE")
        ->capture_default_str();
    app->add_option("--source", c.source,
                    kind == Command::kWarp
                        ? "A source image (PNG), warped at its own depth unless --bits says otherwise; its size "
                          "replaces --size"
                        : "A source image (PNG) of colour indices: palette images keep their indices, others become "
                          "luminance, and --bits 16 takes a 16-bit greyscale PNG's values as they are; its size "
                          "replaces --size");
    if (!sample) {
        app->add_option("--sheet", c.sheet, "With a .png output: a contact sheet of COLSxROWS frames")
            ->check(WxH(64, "at most 64x64 cells"))
            ->type_name("COLSxROWS");
        app->add_option("--fps", c.fps, "Frames per second of a GIF (1 to 100)")
            ->check(WholeNumber(1, 100))
            ->capture_default_str();
    }
    // The preset's options are put into the arguments by WithPreset before the parser runs. This
    // definition gives the option its help and refuses a name that does not suit the command.
    app->add_option("--preset", c.preset, "A named bundle of options (see 'zorvane-render presets'); further options "
                    "override it")
        ->check(PresetOf(kind));
    app->add_option("--math", c.math,
                    "The component's arithmetic: auto (its own choice: packed wherever it can run, which is "
                    "everywhere for the shared library), packed, or scalar (a 4x larger noise term on 8-bit "
                    "targets for the octave types, 8x for single-octave ones)")
        ->check(Choice({"auto", "packed", "scalar"}))
        ->capture_default_str();
    if (sample) {
        // A texel of one frame: the period applies, nothing of an animation's output does.
        AddPeriod(app, c);
        app->add_flag("--tile", c.tile, "Periods of the source's size (its sides must be powers of two)");
        // The options below are unknown to sample, so giving it --loop or --threads is an error
        // and not silently ignored.
        return;
    }
    // The upper end is the value of --frames, which a check of this option cannot see, so any
    // 32-bit number passes at this stage.
    app->add_option("--loop-fade", c.loopFade,
                    "With a .gif output: render N frames more and cross-fade them, in colour, into the first N, so "
                    "that the last frame leads into the first as smoothly as one frame into the next (a preview: "
                    "those N frames are blends; PNG frames and sheets are always the component's exact output). "
                    "0 to --frames; 0 shows the frames as rendered")
        ->check(Int32())
        ->capture_default_str();
    AddPeriod(app, c);
    app->add_flag("--tile", c.tile,
                  "Periods of the frame's size, so that the frames tile (their sides must be powers of two)");
    app->add_flag("--loop", c.loop,
                  "A frame period of --frames (a power of two), so that the last frame leads into the first exactly; "
                  "the noise repeats at the frame's size along any axis it drifts on, and each drift must move a "
                  "whole number of periods in --frames frames");
    app->add_option("--threads", c.threads,
                    "Render frames on N threads, one object each (1 to 256; default: one per processor); "
                    "the output is the same")
        ->check(WholeNumber(1, 256));
}

// The colour command's own options, after the common ones.
void AddColorOptions(CLI::App* app, ColorOptions& o, bool sample = false)
{
    // Any 32-bit number passes this check; the range of 0 to 32 in the help is not tested here.
    app->add_option("--amplitude", o.amplitude, "Noise amplitude in bits (0 to 32; 0 converts without noise). The default suits the packed arithmetic "
                    "on 8-bit targets; --math scalar and 32-bit targets give a 4x larger term for the octave types")
        ->check(Int32())
        ->capture_default_str();
    app->add_option("--offset", o.offset, "Added to every index before the clamp")->check(Int32())->capture_default_str();
    AddIntList(app, "--drift", o.drift, "DX,DY", "Movement dx,dy of the noise per frame");
    AddIntList(app, "--scale", o.scale, "SX,SY,SZ", "Lattice shifts sx,sy,sz: cells of 2^s pixels or frames (0 or more)");
    app->add_option("--base", o.base, "Generated source without --source: flat, gradient or diagonal")
        ->check(Choice({"flat", "gradient", "diagonal"}))->capture_default_str();
    // sample prints an index or a 16-bit table entry, so its --bits has no 32. The two definitions
    // share a name and exclude each other, as CLI11 refuses to add the same option twice.
    if (sample) {
        app->add_option("--bits", o.bits,
                        "The colour renderers' depth the texel is computed for: 8 (the clamped index) or 16 (the "
                        "16-bit colour-table entry of a 16-bit source value)")
            ->check(Choice({"8", "16"}))
            ->capture_default_str();
    } else {
        app->add_option("--bits", o.bits,
                        "Target bits per pixel: 8 (colour indices), 16 (16-bit greyscale PNG frames of colour-table "
                        "entries; a GIF keeps their top byte) or 32 (colours through the palette; PNG frames are "
                        "RGBA, a GIF takes frames whose every pixel is a palette colour)")
            ->check(Choice({"8", "16", "32"}))
            ->capture_default_str();
    }
    app->add_option("--table16", o.table16,
                    "With --bits 16: the 16-bit colour table, 'ramp' (entry i is i, for 16-bit sources) or a file of "
                    "up to 65536 numbers; without it the palette's luminance over 256 entries");
    // What follows serves 32-bit output, which the --bits of sample does not offer.
    if (sample) return;
    app->add_option("--alpha", o.alpha, "With --bits 32: alpha of the generated pixels, opaque or half")
        ->check(Choice({"opaque", "half"}))->capture_default_str();
    app->add_option("--key", o.key,
                    "With --bits 32: a key image, 'logo' (generated) or a PNG of the frames' size; the texture shows "
                    "where it has the key colour, the rest of it is drawn over the texture, opaque");
    app->add_option("--key-color", o.keyColor, "The key colour of --key")
        ->check(KeyColor())
        ->type_name("RRGGBB")
        ->capture_default_str();
    // --key, --no-source and --table16 are checked against --bits after parsing (CheckColor),
    // so that each says what it needs in one wording whether --bits is given or not.
    app->add_flag("--no-source", o.noSource, "With --bits 32: render without a source (grey from a fixed base index)");
}

// The warp command's own options, after the common ones.
void AddWarpOptions(CLI::App* app, WarpOptions& o)
{
    // The same option names as in color take other counts here: two amplitudes, two offsets, four
    // drifts and six shifts. The counts come from the vectors in WarpOptions, so the forms have to
    // match their sizes.
    AddIntList(app, "--amplitude", o.amplitude, "AX,AY", "Displacement amplitudes ax,ay in bits (0 to 32)");
    AddIntList(app, "--offset", o.offset, "OX,OY", "Offsets ox,oy added to the displaced position");
    AddIntList(app, "--drift", o.drift, "D0,D1,D2,D3", "Drifts d0,d1 (x noise) and d2,d3 (y noise) per frame");
    AddIntList(app, "--scale", o.scale, "S0,S1,S2,S3,S4,S5", "Lattice shifts s0,s1,s2 (x noise) and s3,s4,s5 (y noise)");
    app->add_option("--image", o.image, "Built-in source without --source: checkerboard, rings (grey levels: at 8 and 16 bits as they are, "
                   "at 32 bits coloured by --palette) or colour-wheel")
        ->check(Choice({"checkerboard", "rings", "colour-wheel"}))->capture_default_str();
    // No default is captured, because it depends on the source: the help text says so in words
    // instead.
    app->add_option("--bits", o.bits,
                    "Bits per pixel: 8 (indices, coloured by --palette), 16 (grey) or 32 (colour and alpha); "
                    "default the source's own (a palette PNG is 8)")
        ->check(Choice({"8", "16", "32"}));
}

void AddSampleOptions(CLI::App* app, SampleOptions& o)
{
    // The upper bounds depend on the source's size, unknown while parsing, so these checks only
    // ask for 32-bit numbers. All three are required, having no sensible default.
    app->add_option("--x", o.x, "Column of the texel in the source (0 to its width - 1)")->check(Int32())->required();
    app->add_option("--y", o.y, "Row of the texel in the source (0 to its height - 1)")->check(Int32())->required();
    app->add_option("--frame", o.frame, "Frame number")->check(Int32())->required();
}

void AddGalleryOptions(CLI::App* app, GalleryOptions& o)
{
    app->add_option("-o,--output", o.dir, "Directory to write to")->required();
    // The check covers the range only: 48 passes it although it is no power of two.
    app->add_option("--frames", o.frames,
                    "Frames per animation, a power of two: each one loops over them (--loop), and the presets' "
                    "drifts close in 64 frames at 256 pixels")
        ->check(WholeNumber(1, 1024))
        ->capture_default_str();
    // Bound directly to o.size, unlike the --size of AddCommon, which stores its sides through
    // IsSize.
    app->add_option("--size", o.size, "Size WxH of each animation, powers of two (the textures that tile do so at it)")
        ->check(WxH(8192, "sides 1 to 8192"))
        ->type_name("WxH")
        ->capture_default_str();
    app->add_option("--math", o.math, "The component's arithmetic (the presets suit the packed one)")
        ->check(Choice({"auto", "packed", "scalar"}))
        ->capture_default_str();
}

// The whole command line, its options bound to `line`.
void Describe(CLI::App& app, CommandLine& line)
{
    // A preset's options come first; the user's later ones win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The flag makes parse() throw CLI::CallForVersion, whose text ParseCommandLine prints.
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    // Exactly one command per run; Selected relies on it when it takes the first.
    app.require_subcommand(1);

    CLI::App* color = app.add_subcommand("color", "Animated colour-index noise");
    // CLI11 keeps references to these fields and writes to them during parse(), so `line` must
    // stay where it is as long as `app` is used.
    Common& c = line.job.color.common;
    AddCommon(color, Command::kColor, c);
    AddColorOptions(color, line.job.color);

    CLI::App* warp = app.add_subcommand("warp", "An image displaced by two noise fields");
    AddCommon(warp, Command::kWarp, line.job.warp.common);
    AddWarpOptions(warp, line.job.warp);

    app.add_subcommand("presets", "List the built-in presets");
    AddGalleryOptions(app.add_subcommand("gallery", "Render every preset into a directory, with an index.html"),
                      line.gallery);

    CLI::App* sample = app.add_subcommand(
        "sample", "Print the value of one texel as the colour renderers compute it: the clamped index (--bits 8) or "
                  "the 16-bit colour-table entry (--bits 16)");
    // Takes colour options and colour presets but binds them to line.sample, so a sample run
    // leaves line.job.color at its defaults.
    AddCommon(sample, Command::kColor, line.sample.color.common, true);
    AddColorOptions(sample, line.sample.color, true);
    AddSampleOptions(sample, line.sample);

    // Set after the subcommands, which would take it over.
    app.footer("Each command's options: zorvane-render COMMAND --help\n"
               "example: zorvane-render color --preset fire -o fire.gif");
}

// Sets `line` to the defaults of the definitions (defaults.txt) by parsing each command's line of
// them, so that what a user does not give is the definition's, and shows them in the help.
void ApplyDefaults(CommandLine& line)
{
    // Each command gets a fresh parser, since one parse takes one command. Both write to the same
    // `line`, so the results add up.
    for (const Command kind : {Command::kColor, Command::kWarp}) {
        CLI::App app;
        Describe(app, line);
        std::vector<std::string> args {CommandName(kind)};
        const std::vector<std::string>& defaults = CommandDefaults(kind);
        args.insert(args.end(), defaults.begin(), defaults.end());
        // color and warp refuse to parse without -o; the "-" satisfies them and is cleared after
        // the loop.
        args.insert(args.end(), {"-o", "-"});
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& e) {
            // Status 1, not the 2 of a usage error: the definitions are at fault here, not what
            // the user typed.
            throw ToolError(std::string("the default definitions of ") + CommandName(kind) + ": " + e.what(), 1);
        }
    }
    line.job.color.common.output.clear();
    line.job.warp.common.output.clear();
    // sample has no definitions of its own. Copying after the clearing above keeps the "-" out of
    // it too.
    line.sample.color = line.job.color; // the texel of a colour frame
}

// The help's defaults as the definitions spell them (--type smooth-octaves, not 18).
void ShowDefaults(CLI::App& app)
{
    for (const char* command : {"color", "warp", "sample"}) {
        CLI::App* sub = app.get_subcommand(command);
        // sample shows the defaults of color, in line with the copy made in ApplyDefaults.
        const std::vector<std::string>& defaults = CommandDefaults(ParseCommand(command == std::string("warp") ? "warp" : "color"));
        // The definitions alternate option and value, such as "--type" and "smooth-octaves", so
        // the loop goes in pairs.
        for (std::size_t i = 0; i + 1 < defaults.size(); i += 2) {
            // sample lacks some of color's options, for which the lookup returns null. default_str
            // changes only the help, not the value.
            if (CLI::Option* option = sub->get_option_no_throw(defaults[i])) option->default_str(defaults[i + 1]);
        }
    }
}

// A parse error in the tool's words: a refused value as "--option VALUE: expected ...", an
// option the command does not take named with the command.
std::string ParseErrorText(const CLI::ParseError& e, const std::string& command)
{
    std::string text = e.what();
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
        // CLI11 says "--option: VALUE: expected ..."; the tool says "--option VALUE: expected ...".
        const std::size_t colon = text.find(": ");
        // "--fps: 0: expected ..." is cut at its first ": " and becomes "--fps 0: expected ...".
        // Text that does not begin with an option is left alone.
        if (colon != std::string::npos && text.rfind('-', 0) == 0) return text.substr(0, colon) + " " + text.substr(colon + 2);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // The arguments were parsed in reverse order: put them back in the user's.
        const std::size_t colon = text.find(": ");
        std::istringstream words(colon == std::string::npos ? text : text.substr(colon + 2));
        std::vector<std::string> extras;
        // Inserting each word at the front reverses the list: "b a" becomes "a b".
        for (std::string word; words >> word;) extras.insert(extras.begin(), word);
        std::string given;
        for (const std::string& word : extras) given += (given.empty() ? "" : " ") + word;
        // `command` is either empty or ends in a space, so both read well: "zorvane-render color
        // does not take --x".
        return "zorvane-render " + command + "does not take " + given;
    }
    return text;
}

// The command a subcommand word names, which ParseCommand knows.
Command Selected(CLI::App& app)
{
    // Without a filter CLI11 returns the commands met while parsing. None is there when parsing
    // failed before reaching one, and the result is then kUnknown.
    const std::vector<CLI::App*> selected = app.get_subcommands();
    return selected.empty() ? Command::kUnknown : ParseCommand(selected.front()->get_name());
}

} // namespace

// The arguments come without the program's name, so args[0] is the command. They are taken by
// value because they are rewritten below.
CommandLine ParseCommandLine(std::vector<std::string> args)
{
    CommandLine line;
    // Has to come before Describe, which reads `line` for the defaults it shows and for the length
    // of each number list.
    ApplyDefaults(line);
    CLI::App app(std::string(kVersion) + "\nRenders animated noise textures through the Zorvane component.",
                 "zorvane-render");
    Describe(app, line);
    ShowDefaults(app);
    if (args.empty()) {
        std::printf("%s", app.help().c_str());
        // The help is already printed, so the error carries no text. The status is 2 because a
        // command was missing, against 0 when help was asked for.
        throw ToolError("", 2);
    }
    if (args[0] == "help") args[0] = "--help";
    std::string names;
    bool known = false;
    // The filter that accepts everything lists the defined commands; without it only parsed ones
    // are returned, and nothing has been parsed yet.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
        known = known || sub->get_name() == args[0];
    }
    // A first word with a leading '-', such as --version, is left to CLI11. Any other unknown word
    // is refused here, with the list of commands.
    if (!known && args[0].rfind('-', 0) != 0) throw ToolError("unknown command '" + args[0] + "' (" + names + ")", 2);
    const Command named = ParseCommand(args[0]);
    if (named == Command::kColor || named == Command::kWarp || named == Command::kSample) {
        // The sample command takes the colour presets.
        const std::vector<std::string> rest =
            WithPreset(named == Command::kWarp ? Command::kWarp : Command::kColor, {args.begin() + 1, args.end()});
        // Keeps the command word and replaces what follows it with the expanded options. `rest`
        // holds its own copies, so shrinking `args` does not touch it.
        args.resize(1);
        args.insert(args.end(), rest.begin(), rest.end());
    }

    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // Help and version requests arrive as exceptions derived from CLI::ParseError, so their
        // handlers must stand before the general one.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // app.help() follows the selected command: after "color --help" it prints the options of
        // color.
        std::printf("%s", app.help().c_str());
        throw ToolError("", 0);
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        throw ToolError("", 0);
    } catch (const CLI::ParseError& e) {
        // The command may have been recognised before the error. Its name then goes into the hint,
        // as in 'zorvane-render color --help'; otherwise the hint points to the general help.
        const Command command = Selected(app);
        const std::string help = command == Command::kUnknown ? "" : std::string(CommandName(command)) + " ";
        throw ToolError(ParseErrorText(e, help) + " (see 'zorvane-render " + help + "--help')", 2);
    }

    line.command = Selected(app);
    switch (line.command) {
    case Command::kColor:
    case Command::kWarp: {
        line.job.kind = line.command;
        Common& c = line.job.common();
        // Counts occurrences in this parser only. The defaults went through other parsers in
        // ApplyDefaults and do not count, while an --octaves that a preset put into the arguments
        // does. Set before CheckCommon so that the check can see it.
        c.octavesGiven = app.get_subcommand(CommandName(line.command))->get_option("--octaves")->count() > 0;
        CheckCommon(c);
        if (line.command == Command::kColor) CheckColor(line.job.color);
        break;
    }
    case Command::kSample:
        // Read from the sample subcommand, which has its own --octaves option.
        line.sample.color.common.octavesGiven = app.get_subcommand("sample")->get_option("--octaves")->count() > 0;
        CheckColor(line.sample.color);
        break;
    default:
        // presets and gallery need no check beyond those of their options.
        break;
    }
    return line;
}

// For color or warp only, as `job` is what they fill; `args` leaves out the command word but must
// contain the required -o. The full path runs again, with defaults, presets and checks, so errors
// come as the same ToolError as from a typed command.
Job ParseJob(Command kind, const std::vector<std::string>& args)
{
    std::vector<std::string> line {CommandName(kind)};
    line.insert(line.end(), args.begin(), args.end());
    return ParseCommandLine(line).job;
}

} // namespace zorvane_render
