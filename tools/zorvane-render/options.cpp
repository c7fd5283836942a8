#include "options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <sstream>

#include "tool_error.h"
#include "zorvane_noise_types.h"

namespace zorvane_render {

namespace {

struct CommandWord {
    const char* word;
    Command command;
};

constexpr CommandWord kCommandWords[] = {
    {"color", Command::kColor},     {"warp", Command::kWarp},     {"presets", Command::kPresets},
    {"gallery", Command::kGallery}, {"sample", Command::kSample},
};

} // namespace

Command ParseCommand(const std::string& word)
{
    for (const CommandWord& entry : kCommandWords) {
        if (word == entry.word) return entry.command;
    }
    return Command::kUnknown;
}

const char* CommandName(Command command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (command == entry.command) return entry.word;
    }
    return "unknown";
}

const std::vector<std::pair<std::string, int>>& NoiseTypeNames()
{
    static const std::vector<std::pair<std::string, int>> names = [] {
        std::vector<std::pair<std::string, int>> list;
        for (const zorvane::NoiseTypeName& type : zorvane::kNoiseTypeNames) list.emplace_back(type.name, type.code);
        return list;
    }();
    return names;
}

int OctavesFor(const Common& c)
{
    return (c.type == 17 || c.type == 18 || c.octavesGiven) ? c.octaves : 1;
}

bool IsSize(const std::string& text, int most, Size* size)
{
    Size parsed;
    char x = 0;
    std::istringstream in(text);
    if (!(in >> parsed.width >> x >> parsed.height) || x != 'x' || !in.eof() || parsed.width < 1 || parsed.height < 1 ||
        parsed.width > most || parsed.height > most) {
        return false;
    }
    if (size != nullptr) *size = parsed;
    return true;
}

Size ParseSize(const std::string& text, const char* option)
{
    Size size;
    if (!IsSize(text, 8192, &size)) {
        throw ToolError(std::string(option) + " " + text + ": expected WxH with sides 1 to 8192", 2);
    }
    return size;
}

bool IsIntList(const std::string& text, std::size_t count, std::vector<int>* values)
{
    std::vector<int> parsed;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        // Empty items are skipped ("1,,2" is 1,2), as the command line splits lists.
        if (item.empty()) continue;
        int value = 0;
        // The command line's own conversion, as for a single number.
        if (parsed.size() == count || !CLI::detail::lexical_cast(item, value)) return false;
        parsed.push_back(value);
    }
    if (parsed.size() != count) return false;
    if (values != nullptr) *values = parsed;
    return true;
}

void ParseSheet(const std::string& text, int* cols, int* rows)
{
    Size size = ParseSize(text, "--sheet");
    if (size.width > 64 || size.height > 64) throw ToolError("--sheet " + text + ": at most 64x64 cells", 2);
    *cols = size.width;
    *rows = size.height;
}

void ChooseArithmetic(const std::string& math)
{
    if (math == "packed") {
        ::setenv("ZORVANE_PACKED_MATH", "1", 1);
    } else if (math == "scalar") {
        ::setenv("ZORVANE_PACKED_MATH", "0", 1);
    } else if (math != "auto") {
        throw ToolError("--math " + math + ": expected auto, packed or scalar", 2);
    }
}

void CheckCommon(const Common& c)
{
    if (c.output.empty()) throw ToolError("-o is required", 2);
    if (!c.sheet.empty() && !EndsWith(c.output, ".png")) throw ToolError("--sheet needs a .png output", 2);
    if (c.loopFade < 0 || c.loopFade > c.frames) {
        throw ToolError("--loop-fade " + std::to_string(c.loopFade) + ": expected 0 to --frames (" +
                            std::to_string(c.frames) + ")",
                        2);
    }
    if (c.loopFade > 0 && !EndsWith(c.output, ".gif")) {
        throw ToolError("--loop-fade is for a .gif output only (PNG frames are the component's exact output)", 2);
    }
}

int RenderedFrames(const Common& c) { return c.frames + c.loopFade; }

bool IsKeyColor(const std::string& text)
{
    return text.size() == 6 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

unsigned ParseKeyColor(const std::string& text)
{
    if (!IsKeyColor(text)) throw ToolError("--key-color " + text + ": expected RRGGBB in hexadecimal", 2);
    return static_cast<unsigned>(std::stoul(text, nullptr, 16));
}

void CheckColor(const ColorOptions& o)
{
    const Common& c = o.common;
    if (o.bits != 32) {
        if (!o.key.empty()) throw ToolError("--key needs --bits 32", 2);
        if (o.noSource) throw ToolError("--no-source needs --bits 32", 2);
        if (o.alpha != "opaque") throw ToolError("--alpha needs --bits 32", 2);
    }
    if (!o.table16.empty() && o.bits != 16) throw ToolError("--table16 needs --bits 16", 2);
    if (!o.key.empty() && o.amplitude != 0 && c.type != 17 && c.type != 18) {
        throw ToolError("--key renders noise with the multi-octave types only (--type 17, 18, linear-octaves or "
                        "smooth-octaves), or converts with --amplitude 0",
                        2);
    }
    if (o.alpha == "half" && EndsWith(c.output, ".gif")) {
        throw ToolError("--alpha half: a GIF keeps no alpha (write a .png)", 2);
    }
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace zorvane_render
