/*
 * Renders each preset to picture files and writes an HTML page that shows them. For a preset,
 * Gallery first renders one frame at twice the size into a TiledView, whose verdict decides
 * whether the GIF and the contact sheet are made with --tile and whether the page shows a tiled
 * picture. The jobs are argument lists run through ParseJob, and the command lines on the page are
 * joined from the same lists, which keeps the two in step. The page is written last, once the
 * pictures it refers to have been rendered.
 */
#include "gallery.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_line.h"
#include "job.h"
#include "palettes.h"
#include "render.h"
#include "output.h"
#include "presets.h"
#include "tool_error.h"

namespace zorvane_render {

namespace {

// Works for element text and for attribute values in double quotes, such as the alt texts below. A
// single quote passes unchanged, so an attribute delimited by single quotes could not hold the
// result.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A command line in HTML: it wraps between words, never inside one ("--drift", "smooth-octaves").
std::string CommandHtml(const std::vector<std::string>& words)
{
    std::string line;
    // The separating space stands outside the spans, which the style sheet sets to nowrap, so a
    // line can break only there.
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + ("<span>" + Escaped(word) + "</span>");
    return line;
}

// Light text on a dark ground: every colour here is at least 4.5:1 against the ground it sits
// on (the body's #15171c and the cards' #1f232b): text #e8eaee 13:1 or more, the dimmer text
// #b4bcc8 8:1, links #9ccaff 9:1, visited ones #c9b3ff 8.5:1.
constexpr const char* kStyle =
    "body{margin:0;padding:16px 24px;background:#15171c;color:#e8eaee;font:15px/1.45 system-ui,sans-serif}"
    "h1{font-size:22px;margin:0 0 4px}p{margin:4px 0 14px;color:#b4bcc8;max-width:60em}"
    "a{color:#9ccaff}a:visited{color:#c9b3ff}"
    "main{display:grid;grid-template-columns:repeat(auto-fill,minmax(560px,1fr));gap:16px}"
    "figure{margin:0;display:flex;flex-wrap:wrap;gap:14px;align-items:flex-start;background:#1f232b;"
    "border:1px solid #3a4150;border-radius:8px;padding:12px}"
    ".pictures{display:flex;flex-wrap:wrap;gap:8px;flex:none;max-width:100%}"
    "figure img{flex:none;display:block;width:256px;height:256px;background:#000}"
    "figcaption{flex:1 1 240px}"
    "figcaption{min-width:0;color:#b4bcc8}figcaption b{color:#e8eaee;font-size:17px}"
    "code{display:block;margin:8px 0;padding:6px 8px;background:#15171c;color:#e8eaee;border-radius:4px;"
    "font:13px/1.4 ui-monospace,monospace}code span{white-space:nowrap}"
    "@media (max-width:620px){main{grid-template-columns:1fr}figure{flex-direction:column}}";

} // namespace

namespace {

// Whether a frame is one picture repeated 2 x 2: its four quadrants equal pixel for pixel.
template <class Pixel>
bool FourEqualQuadrants(const Image<Pixel>& frame)
{
    const int w = frame.width / 2, h = frame.height / 2;
    // An odd side cannot be split into equal halves: 255 / 2 is 127, and 127 * 2 is 254, not 255.
    if (w * 2 != frame.width || h * 2 != frame.height) return false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel p = frame.at(x, y);
            // Each pixel of the top left quadrant is compared with its counterparts to the right,
            // below and diagonally; the first difference settles the answer.
            if (frame.at(x + w, y) != p || frame.at(x, y + h) != p || frame.at(x + w, y + h) != p) return false;
        }
    }
    return true;
}

// A tiled job's first frame, written where the job says when it is one picture repeated 2 x 2.
class TiledView final : public FrameWriter {
public:
    TiledView(const Common& c, const Palette& palette, GifColors gifColors) : output_(c, palette, gifColors) {}
    bool tiles() const { return tiles_; }
    // A template cannot be virtual, so each pixel type has its own override that forwards to the
    // shared template.
    void Write(FrameSource<std::uint8_t>& frames) override { WriteIfTiled(frames); }
    void Write(FrameSource<std::uint16_t>& frames) override { WriteIfTiled(frames); }
    void Write(FrameSource<std::uint32_t>& frames) override { WriteIfTiled(frames); }

private:
    template <class Pixel>
    void WriteIfTiled(FrameSource<Pixel>& frames)
    {
        // Only frame 0 is asked for. The callback sets tiles_ before the next line reads it, and a
        // frame that does not repeat is never passed on to the output.
        frames.Render({0}, [&](const Image<Pixel>& frame) { tiles_ = FourEqualQuadrants(frame); });
        if (tiles_) output_.Write(frames);
    }

    Output output_;
    // Stays false when no frame is ever written to this view, as for a size that is not rendered
    // tiled.
    bool tiles_ = false;
};

// n & (n - 1) clears the lowest set bit, so only a power of two gives 0: 64 & 63 is 0, while 96 &
// 95 is 64. The test n >= 1 keeps out 0, which would otherwise pass, and negative numbers.
bool IsPowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// The first list is taken by value, so the caller's list stays as it was and can be joined again
// with other words.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

int Gallery(const GalleryOptions& options)
{
    const std::string& dir = options.dir;
    const std::string frames = std::to_string(options.frames);
    const std::string& math = options.math;
    Size size;
    IsSize(options.size, 8192, &size);
    // Every GIF loops exactly and a preset that tiles is shown tiled: both need powers of two.
    if (!IsPowerOfTwo(size.width) || !IsPowerOfTwo(size.height) || !IsPowerOfTwo(options.frames)) {
        throw ToolError("gallery: --size " + options.size + " and --frames " + frames +
                            " must be powers of two, so that every animation loops and every texture that can tile "
                            "does (as --size 256x256 --frames 64)",
                        2);
    }
    const std::string sizeText = options.size;
    // With --size 256x256 --frames 64 the tiled size is 512x512 and the period 256x256x64, so the
    // doubled frame spans two periods each way.
    const std::string tiledSize = std::to_string(2 * size.width) + "x" + std::to_string(2 * size.height);
    const std::string period = sizeText + "x" + frames;
    // The directory has to exist before the first job runs, since every output path lies in it.
    MakeDirectories(dir);
    // One component serves all presets; the empty path selects the default library.
    Component component("");
    std::string html = std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                   "<title>Zorvane gallery</title>\n<style>") +
                       kStyle +
                       "</style></head><body>\n<h1>Zorvane gallery</h1>\n<p>Every preset of zorvane-render, "
                       "rendered by the component. Each command line renders the animation beside it; the "
                       "options under it are what the preset stands for, and any of them can be added after "
                       "<code style=\"display:inline;padding:1px 4px\">--preset</code> to change it. Every GIF "
                       "is the component's own frames and loops exactly (<code style=\"display:inline;padding:1px "
                       "4px\">--loop</code>: the lattice repeats every " + frames +
                       " frames, and along the drift at the frame's size). A texture that tiles "
                       "(<code style=\"display:inline;padding:1px 4px\">--tile</code>) is shown beside its "
                       "animation as 2 x 2 copies of its first frame.</p>\n<main>\n";
    for (const Preset& preset : Presets()) {
        const std::string name = preset.name;
        const std::string command = CommandName(preset.kind);
        const std::vector<std::string> shared = {"--preset", name, "--frames", frames, "--size", sizeText};
        // Passed to every job, but shown on the page only when it differs from "auto".
        const std::vector<std::string> arithmetic = {"--math", math};

        // Whether the preset tiles: its first frame at twice the size, with the periods of the
        // frame, repeats 2 x 2 exactly (flat bases do; gradients, key images and warped pictures
        // at their edges do not).
        const std::vector<std::string> tiledArgs = {"--preset", name,   "--frames", "1",
                                                    "--size",   tiledSize, "--period", period};
        const std::string tiledFile = name + "-tiled.png";
        // Frames of more than half the largest size are shown without a tiled view.
        const bool fits = 2 * size.width <= 8192 && 2 * size.height <= 8192;
        // A side of 4096 doubles to 8192 and still fits; 8192 would double to 16384. In that case
        // an empty Job takes the place of the parsed one, so that the palette and the view below
        // can still be built, and neither render call is reached.
        const Job tiledJob =
            fits ? ParseJob(preset.kind, Joined(Joined(tiledArgs, arithmetic), {"-o", dir + "/" + tiledFile})) : Job {};
        const Palette tiledPalette = PaletteNamed(tiledJob.common().palette);
        TiledView tiled(tiledJob.common(), tiledPalette, preset.kind == Command::kColor ? GifColors::kPalette : GifColors::kOwn);
        if (fits) {
            if (preset.kind == Command::kColor) {
                RenderColor(component, tiledJob.color, tiled);
            } else {
                RenderWarp(component, tiledJob.warp, tiled);
            }
        }
        const bool tiles = fits && tiled.tiles();

        // The same list goes into both jobs and into the command shown, so --tile appears on the
        // page exactly when the files were made with it.
        std::vector<std::string> loop = {"--loop"};
        if (tiles) loop.push_back("--tile");
        RunJob(component, ParseJob(preset.kind, Joined(Joined(Joined(shared, arithmetic), loop), {"-o", dir + "/" + name + ".gif"})));
        // The same animation again as a sheet of 4 x 2 cells, the 8 frames named in the caption
        // below.
        RunJob(component, ParseJob(preset.kind, Joined(Joined(Joined(shared, arithmetic), loop),
                                                       {"--sheet", "4x2", "-o", dir + "/" + name + "-sheet.png"})));
        std::printf("%s/%s.gif\n%s/%s-sheet.png\n", dir.c_str(), name.c_str(), dir.c_str(), name.c_str());
        if (tiles) std::printf("%s/%s\n", dir.c_str(), tiledFile.c_str());

        const std::vector<std::string> shownMath = math != "auto" ? arithmetic : std::vector<std::string> {};
        // The output name leaves out the directory, so the command shown writes to wherever it is
        // run.
        const std::vector<std::string> shown =
            Joined(Joined(Joined(Joined({"zorvane-render", command}, shared), shownMath), loop), {"-o", name + ".gif"});
        const std::string alt = Escaped(name) + ": " + Escaped(preset.description);
        // The picture names are relative, which works because index.html goes into the same
        // directory.
        html += "<figure><div class=\"pictures\"><img src=\"" + name + ".gif\" width=\"256\" height=\"256\" alt=\"" + alt + "\">";
        if (tiles) {
            html += "<a href=\"" + tiledFile + "\"><img src=\"" + tiledFile + "\" width=\"256\" height=\"256\" alt=\"" +
                    alt + ", its first frame tiled 2 x 2\"></a>";
        }
        html += "</div><figcaption><b>" + Escaped(name) + "</b><br>" + Escaped(preset.description) + "<code>" +
                CommandHtml(shown) + "</code>";
        if (tiles) {
            // Joined in the order used for the tiled job above: preset and sizes, then the
            // arithmetic, then the output file.
            const std::vector<std::string> shownTiled =
                Joined(Joined(Joined({"zorvane-render", command}, tiledArgs), shownMath), {"-o", tiledFile});
            html += "tiled 2 x 2:<code>" + CommandHtml(shownTiled) + "</code>";
        }
        html += "--preset " + Escaped(name) + " stands for<code>" + CommandHtml(preset.arguments) + "</code><a href=\"" +
                name + "-sheet.png\">contact sheet</a> (8 frames)</figcaption></figure>\n";
    }
    html += "</main>\n</body></html>\n";
    {
        AtomicFile index(dir + "/index.html");
        std::ofstream out(index.temporary());
        out << html;
        // Closing flushes what is still buffered, and a failure there shows in the stream's state,
        // so the test comes after the close and before Commit. A throw here leaves the index
        // uncommitted.
        out.close();
        if (!out) throw ToolError("cannot write " + dir + "/index.html", 1);
        index.Commit();
    }
    std::printf("%s/index.html\n", dir.c_str());
    // Success is the only value returned; failures leave as a ToolError.
    return 0;
}

} // namespace zorvane_render
