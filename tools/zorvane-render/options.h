// The commands of zorvane-render and the options of its rendering jobs, with the checks that
// span several options (the command line checks each option's own value as it parses it).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zorvane_render {

enum class Command {
    kColor,   // animated colour-index noise
    kWarp,    // an image displaced by two noise fields
    kPresets, // list the presets
    kGallery, // render every preset
    kSample,  // print one texel's value
    kUnknown,
};

// The command a word names ("color", "warp", ...); kUnknown when none.
Command ParseCommand(const std::string& word);
// The command's own name, as a user types it.
const char* CommandName(Command command);

struct Size {
    int width = 256;
    int height = 256;
};

// Options every rendering job has. The command line first sets every field that defaults.txt
// names from that definition (ParseCommandLine), so the initial values below stand only for
// what it does not name; a job made otherwise gets them as they are.
struct Common {
    Size size;
    int frames = 48;
    int frameStart = 0;
    int seed = 1;
    int type = 18; // the noise type number: 1, 2, 17 or 18
    int octaves = 4;
    std::string palette = "grey";
    std::string source;
    std::string output;
    std::string sheet;
    int fps = 24;
    std::string preset;
    std::string math = "auto"; // auto, packed or scalar: the component's arithmetic
    bool octavesGiven = false;
    int threads = 0; // rendering threads, one object each; 0: one per processor
    // GIF only: the last frames' continuation cross-faded into the first ones, so that the
    // animation loops without a jump; 0 shows the frames as rendered.
    int loopFade = 0;
    std::string period; // --period WxH[xF]: the lattice's periods in pixels and frames
    bool tile = false;  // --tile: periods of the frame's size
    bool loop = false;  // --loop: a frame period of --frames
};

// The periods a job gives the component: pixels along x and y, frames; 0 on an axis is none.
struct Period {
    int width = 0;
    int height = 0;
    int frames = 0;
    bool Any() const { return width != 0 || height != 0 || frames != 0; }
};

// Whether `text` is WxH or WxHxF with every number 0 or a power of two from 1 to 65536; the
// periods in `period` when it is.
bool IsPeriod(const std::string& text, Period* period = nullptr);

// The drift of one noise field per frame, in pixels: the colour noise has one, the warp two.
struct FieldDrift {
    int dx;
    int dy;
};

// The periods of a job whose frames are `frame` in size: --period as given; --tile the frame's
// size, which must then be a power of two on each side; --loop a frame period of --frames, and
// where a field drifts along an axis that has no period, the frame's side there (the lattice
// must repeat along the drift for the animation to close). With --loop every field's drift
// must move a whole number of periods in the frame period. Anything else is a usage error that
// names what would tile or close.
Period PeriodFor(const Common& c, Size frame, const std::vector<FieldDrift>& drifts);

// How many frames a job renders: its --frames, and for a looping cross-fade as many more.
int RenderedFrames(const Common& c);

struct ColorOptions {
    Common common;
    int amplitude = 10; // suits the packed arithmetic, the default: its 8-bit term is a quarter of the scalar one
    int offset = 0;
    std::vector<int> drift {0, 0};
    std::vector<int> scale {3, 3, 2};
    std::string base = "gradient";
    int bits = 8;
    // 32-bit targets only.
    std::string alpha = "opaque";     // opaque or half: the alpha byte of the generated pixels
    std::string key;                  // a key image: "logo" (generated) or a PNG file
    std::string keyColor = "FF00FF";  // RRGGBB: where the key image has it, the texture shows
    bool noSource = false;            // render without a source (the grey path)
    std::string table16; // --table16 (16-bit targets only): empty (the palette's luminance), "ramp" or a file
};

// The texel that the sample command asks for.
struct SampleOptions {
    ColorOptions color;
    int x = 0;
    int y = 0;
    int frame = 0;
};

// Whether `text` is RRGGBB in hexadecimal.
bool IsKeyColor(const std::string& text);
// --key-color RRGGBB as a 24-bit colour.
unsigned ParseKeyColor(const std::string& text);

// The checks of the colour options that span several options and need neither the component
// nor a file.
void CheckColor(const ColorOptions& o);

struct WarpOptions {
    Common common;
    std::vector<int> amplitude {6, 6}; // the packed 8-bit displacement is a quarter of the scalar one
    std::vector<int> offset {0, 0};
    std::vector<int> drift {0, 1, 0, 1};
    std::vector<int> scale {4, 4, 3, 4, 4, 3};
    std::string image = "checkerboard";
    int bits = 0; // 8, 16 or 32; 0 renders at the source's own depth
};

// The names of the noise types that --type takes besides their numbers, in their order.
const std::vector<std::pair<std::string, int>>& NoiseTypeNames();

// Single-octave types take one octave unless the user asked for more.
int OctavesFor(const Common& c);

// Whether `text` is WxH with sides 1 to `most`; the size in `size` when it is.
bool IsSize(const std::string& text, int most, Size* size = nullptr);

// WxH with sides 1 to 8192; `option` names the option in the message.
Size ParseSize(const std::string& text, const char* option);

// Whether `text` is `count` whole numbers (of int) separated by commas, empty items skipped;
// the numbers in `values` when it is.
bool IsIntList(const std::string& text, std::size_t count, std::vector<int>* values = nullptr);

// --sheet COLSxROWS, at most 64x64 cells.
void ParseSheet(const std::string& text, int* cols, int* rows);

// Sets the component's arithmetic for the objects this process initialises from now on:
// "packed" and "scalar" set ZORVANE_PACKED_MATH to 1 or 0, "auto" leaves the environment as it
// is (the component's own probe, or a ZORVANE_PACKED_MATH the user set).
void ChooseArithmetic(const std::string& math);

// The checks of the options every job has that span several options and need neither the
// component nor a file.
void CheckCommon(const Common& c);

// The gallery command's options.
struct GalleryOptions {
    std::string dir;
    int frames = 64; // a power of two: every GIF loops over its frames
    std::string size = "256x256";
    std::string math = "auto";
};

bool EndsWith(const std::string& s, const std::string& end);

} // namespace zorvane_render
