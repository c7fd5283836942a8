/*
 * Turns definition texts into presets and per-command default options, and puts a named preset's
 * options into a command line. One line walker feeds both parsers, which supply the form check and
 * decide when to stop. The built-in texts are parsed on first use and kept in function statics, so
 * the references and pointers handed out stay valid. Merging asks the refusal check first and
 * looks the preset up only once it has passed.
 */
#include "presets.h"

#include <sstream>

#include "palettes.h"

#include "tool_error.h"

namespace zorvane_render {

namespace {

// Splits on runs of whitespace, so a trailing carriage return never ends up in a word; blank text
// gives an empty list.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Calls take(number, head, bar, line) for each definition line of `text` (not blank, not a
// comment): its line number, the words before " | ", and where " | " is (npos for none).
template <class Take>
void ForEachDefinition(const std::string& text, Take&& take)
{
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before the skip below, so the numbers in error messages match the text's own
        // lines.
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::size_t bar = line.find(" | ");
        // Without a bar, substr takes the whole line as head. A true result from take ends the
        // walk.
        if (take(number, Words(line.substr(0, bar)), bar, line)) return;
    }
}

} // namespace

std::vector<Preset> ParsePresets(const std::string& text)
{
    std::vector<Preset> presets;
    ForEachDefinition(
        text, [&](int number, const std::vector<std::string>& head, std::size_t bar, const std::string& line) {
            // The size test keeps head[1] from being read on a one-word line.
            const Command kind = head.size() >= 2 ? ParseCommand(head[1]) : Command::kUnknown;
            if (bar == std::string::npos || head.size() < 3 || (kind != Command::kColor && kind != Command::kWarp)) {
                throw ToolError("preset definitions, line " + std::to_string(number) +
                                    ": expected NAME color|warp DESCRIPTION | OPTIONS",
                                1);
            }
            std::string description;
            for (std::size_t i = 2; i < head.size(); ++i) description += (i > 2 ? " " : "") + head[i];
            // The bar is three characters wide: "a color soft glow | --x 1" gives the description
            // "soft glow" and the options "--x" and "1".
            presets.push_back({head[0], kind, description, Words(line.substr(bar + 3))});
            return false;
        });
    return presets;
}

std::vector<std::string> CommandDefaults(Command kind, const std::string& text)
{
    std::vector<std::string> options;
    ForEachDefinition(text, [&](int number, const std::vector<std::string>& head, std::size_t bar,
                                const std::string& line) {
        if (bar == std::string::npos || head.size() != 1) {
            throw ToolError("default definitions, line " + std::to_string(number) + ": expected COMMAND | OPTIONS", 1);
        }
        // The first line for the command wins, and lines after it are not checked.
        if (ParseCommand(head[0]) != kind) return false;
        options = Words(line.substr(bar + 3));
        return true;
    });
    return options;
}

const std::vector<std::string>& CommandDefaults(Command kind)
{
    static const std::vector<std::string> color = CommandDefaults(Command::kColor, DefaultDefinitions());
    static const std::vector<std::string> warp = CommandDefaults(Command::kWarp, DefaultDefinitions());
    static const std::vector<std::string> none;
    return kind == Command::kColor ? color : kind == Command::kWarp ? warp : none;
}

const std::vector<Preset>& Presets()
{
    static const std::vector<Preset> presets = ParsePresets(PresetDefinitions());
    return presets;
}

const Preset* LookUpPreset(const std::string& name)
{
    for (const Preset& preset : Presets()) {
        // With duplicate names the earliest definition is found.
        if (name == preset.name) return &preset;
    }
    return nullptr;
}

std::string PresetRefusal(Command kind, const std::string& name)
{
    const Preset* found = LookUpPreset(name);
    if (found == nullptr) return name + ": no such preset";
    if (found->kind != kind) {
        return name + ": a '" + CommandName(found->kind) + "' preset, not a '" + CommandName(kind) + "' one";
    }
    return "";
}

std::vector<std::string> WithPreset(Command kind, const std::vector<std::string>& args)
{
    std::string preset;
    // Stops one short so that args[i + 1] exists; the last argument can only be the "--preset="
    // form, handled after the loop.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--preset") preset = args[i + 1];
        if (args[i].rfind("--preset=", 0) == 0) preset = args[i].substr(9);
    }
    if (args.size() > 0 && args.back().rfind("--preset=", 0) == 0) preset = args.back().substr(9);
    // A preset of another command or of no name is left to the command line to refuse.
    if (preset.empty() || !PresetRefusal(kind, preset).empty()) return args;
    // Not null here, since an empty refusal means the name was found.
    const Preset& found = *LookUpPreset(preset);
    std::vector<std::string> merged(found.arguments.begin(), found.arguments.end());
    merged.insert(merged.end(), args.begin(), args.end());
    return merged;
}

} // namespace zorvane_render
