/*
 * Builds a static gallery page: for each preset it renders a GIF and a contact sheet with one
 * shared Component and appends a figure to an HTML string. The renders go through ParseJob and
 * RunJob as argument lists, and the command line shown on the page is put together from the same
 * values. The page is written last, so an exception from a job leaves an earlier index.html as it
 * was.
 */
#include "gallery.h"

#include <cstdio>
#include <fstream>

#include "atomic_file.h"
#include "command_line.h"
#include "output.h"
#include "presets.h"
#include "tool_error.h"

namespace zorvane_render {

namespace {

std::string Escaped(const std::string& text)
{
    // The input is read once and never the output, so the ampersand of an inserted entity is not
    // escaped again. The double quote is covered because the result also goes into alt attributes,
    // which are double-quoted.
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
    // The separating space stays outside the spans. The style sheet sets nowrap on each span, so a
    // line can break only at these spaces.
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
    "figure{margin:0;display:flex;gap:14px;align-items:flex-start;background:#1f232b;border:1px solid #3a4150;"
    "border-radius:8px;padding:12px}"
    "figure img{flex:none;width:256px;height:256px;background:#000}"
    "figcaption{min-width:0;color:#b4bcc8}figcaption b{color:#e8eaee;font-size:17px}"
    "code{display:block;margin:8px 0;padding:6px 8px;background:#15171c;color:#e8eaee;border-radius:4px;"
    "font:13px/1.4 ui-monospace,monospace}code span{white-space:nowrap}"
    "@media (max-width:620px){main{grid-template-columns:1fr}figure{flex-direction:column}}";

} // namespace

int Gallery(const GalleryOptions& options)
{
    const std::string& dir = options.dir;
    const int frames = options.frames;
    const int loopFade = options.loopFade;
    const std::string& sizeText = options.size;
    const std::string& math = options.math;
    // The directory has to exist before the jobs and the index create files in it.
    MakeDirectories(dir);
    // An empty path makes Component look for the library itself; a failed load throws before
    // anything is rendered.
    Component component("");
    std::string html = std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                   "<title>Zorvane gallery</title>\n<style>") +
                       kStyle +
                       "</style></head><body>\n<h1>Zorvane gallery</h1>\n<p>Every preset of zorvane-render, "
                       "rendered by the component. Each command line renders the animation beside it; the "
                       "options under it are what the preset stands for, and any of them can be added after "
                       "<code style=\"display:inline;padding:1px 4px\">--preset</code> to change it. The GIFs "
                       "loop through a cross-fade of their last " +
                       std::to_string(loopFade) +
                       " frames; the contact sheets show the component's own frames.</p>\n<main>\n";
    for (const Preset& preset : Presets()) {
        const std::string name = preset.name;
        const std::string command = CommandName(preset.kind);
        // Both renders of a preset start from a copy of these arguments, so the GIF and the sheet
        // agree in frame count, size and math.
        const std::vector<std::string> shared = {"--preset", name, "--frames", std::to_string(frames), "--size", sizeText,
                                                 "--math", math};
        std::vector<std::string> gifArgs = shared;
        // Only the GIF gets the cross-fade; the sheet is made without it, as the page's
        // introduction says.
        gifArgs.insert(gifArgs.end(), {"--loop-fade", std::to_string(loopFade), "-o", dir + "/" + name + ".gif"});
        std::vector<std::string> sheetArgs = shared;
        // A 4x2 sheet has 8 cells, the number the caption below gives in words; change both
        // together.
        sheetArgs.insert(sheetArgs.end(), {"--sheet", "4x2", "-o", dir + "/" + name + "-sheet.png"});
        // ParseJob takes the kind as its own argument, so these lists hold no command word, unlike
        // the line shown on the page.
        RunJob(component, ParseJob(preset.kind, gifArgs));
        RunJob(component, ParseJob(preset.kind, sheetArgs));
        std::printf("%s/%s.gif\n%s/%s-sheet.png\n", dir.c_str(), name.c_str(), dir.c_str(), name.c_str());
        // This list is for display only: it begins with the program and command names, and its
        // output is a bare file name without the gallery's directory.
        std::vector<std::string> shown = {"zorvane-render", command, "--preset", name, "--frames", std::to_string(frames),
                                          "--size", sizeText};
        // The jobs get the math value in every case; the page leaves it out when it is "auto".
        if (math != "auto") shown.insert(shown.end(), {"--math", math});
        shown.insert(shown.end(), {"--loop-fade", std::to_string(loopFade), "-o", name + ".gif"});
        // The image and sheet links are bare file names, so they resolve only while the page lies
        // in the same directory as the files. The preset's name serves as file name and link
        // alike.
        html += "<figure><img src=\"" + name + ".gif\" width=\"256\" height=\"256\" alt=\"" + Escaped(name) + ": " +
                Escaped(preset.description) + "\"><figcaption><b>" + Escaped(name) + "</b><br>" +
                Escaped(preset.description) + "<code>" + CommandHtml(shown) + "</code>--preset " + Escaped(name) +
                " stands for<code>" + CommandHtml(preset.arguments) + "</code><a href=\"" + name +
                "-sheet.png\">contact sheet</a> (8 frames)</figcaption></figure>\n";
    }
    html += "</main>\n</body></html>\n";
    {
        AtomicFile index(dir + "/index.html");
        std::ofstream out(index.temporary());
        out << html;
        // Closing flushes the stream before its state is tested, so a full disk is noticed here,
        // ahead of Commit. On the throw, AtomicFile's destructor removes the temporary.
        out.close();
        if (!out) throw ToolError("cannot write " + dir + "/index.html", 1);
        index.Commit();
    }
    std::printf("%s/index.html\n", dir.c_str());
    return 0;
}

} // namespace zorvane_render
