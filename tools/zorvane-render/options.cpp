/*
 * Turns option text into values and refuses combinations that cannot work, throwing ToolError with
 * exit code 2 for usage errors. IsSize, IsPeriod and IsIntList return false on bad text and then
 * leave the caller's value alone; ParseSize and ParseKeyColor wrap such tests and throw instead.
 * CheckCommon has to pass before PeriodFor is used with --loop, since PeriodFor divides by the
 * frame count and counts on it being a power of two. The helpers at the top work out the nearest
 * sizes and drifts that the error messages suggest.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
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

// Read in both directions, by ParseCommand and by CommandName. kUnknown has no row, so both reach
// their fallback for it.
constexpr CommandWord kCommandWords[] = {
    {"color", Command::kColor},     {"warp", Command::kWarp},     {"presets", Command::kPresets},
    {"gallery", Command::kGallery}, {"sample", Command::kSample},
};

} // namespace

namespace {

// Limits the sides and the frame period alike. The messages below spell out 65536 as text, so a
// change here must be made there too.
constexpr int kLargestPeriod = 65536;

// A power of two has a single bit set, so n & (n - 1) clears it to 0: 64 & 63 is 0, but 48 & 47 is
// 32. Zero and negatives are ruled out first.
bool IsPowerOfTwo(long long n) { return n >= 1 && (n & (n - 1)) == 0; }

// The powers of two next below and above n (n >= 1), the smaller one first; one only when n is one.
std::vector<long long> PowersAround(long long n)
{
    long long below = 1;
    while (below * 2 <= n) below *= 2;
    // For 48 the loop stops at 32 and the result is 32 and 64; for 64 it stops at 64, which is
    // returned alone.
    if (below == n) return {n};
    return {below, below * 2};
}

// The power of two nearest n (the smaller one of a tie).
long long NearestPowerOfTwo(long long n)
{
    const std::vector<long long> around = PowersAround(std::max(1LL, n));
    if (around.size() == 1) return around[0];
    // 48 is 16 away from both 32 and 64, and <= settles the tie on 32.
    return n - around[0] <= around[1] - n ? around[0] : around[1];
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item is tested before the last, so a list of one gets no "or".
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    }
    return text;
}

std::string SizeText(long long w, long long h) { return std::to_string(w) + "x" + std::to_string(h); }

// A usage error for a frame of `frame` that must be a power of two along the axes `needX` and
// `needY`: names the nearest sizes that would be.
[[noreturn]] void NotPowersOfTwo(const std::string& what, Size frame, bool needX, bool needY)
{
    // An axis that need not be a power of two keeps its side as the only candidate, so the
    // suggestions never change it.
    std::vector<long long> widths = needX ? PowersAround(frame.width) : std::vector<long long> {frame.width};
    std::vector<long long> heights = needY ? PowersAround(frame.height) : std::vector<long long> {frame.height};
    for (std::vector<long long>* sides : {&widths, &heights}) {
        // Capping can make both candidates equal: 70000 gives 65536 and 131072, both capped to
        // 65536, and the erase drops the repeat.
        for (long long& side : *sides) side = std::min<long long>(side, kLargestPeriod);
        sides->erase(std::unique(sides->begin(), sides->end()), sides->end());
    }
    const long long nearW = needX ? std::min<long long>(NearestPowerOfTwo(frame.width), kLargestPeriod) : frame.width;
    const long long nearH = needY ? std::min<long long>(NearestPowerOfTwo(frame.height), kLargestPeriod) : frame.height;
    std::vector<std::string> others;
    for (const long long w : widths) {
        for (const long long h : heights) {
            // Each combination except the nearest one, which the message names by itself: 300x256
            // with only the width wrong suggests 256x256, then 512x256.
            if (w != nearW || h != nearH) others.push_back(SizeText(w, h));
        }
    }
    std::string message = what + ": the frames are " + SizeText(frame.width, frame.height) + ", which does not tile (" +
                          (needX && needY ? "each side" : needX ? "the width" : "the height") +
                          " must be a power of two up to 65536); the nearest size that would is " +
                          SizeText(nearW, nearH);
    if (!others.empty()) message += " (or " + Alternatives(others) + ")";
    throw ToolError(message + " (--size, or the --source picture's size)", 2);
}

// The drifts nearest `d` that move a whole number of `period`s in `frames` frames.
std::vector<long long> ClosingDrifts(long long d, long long period, long long frames)
{
    // The smallest drift that covers a whole number of periods: a period of 256 over 64 frames
    // needs steps of 4. With at least as many frames as the period, each whole drift closes and
    // the step is 1.
    const long long step = std::max(1LL, period / frames); // both powers of two
    // Rounds down for negatives too, where plain division would round toward zero: with a step of
    // 4, 3 gives 0 and -3 gives -4, so the pairs are 0, 4 and -4, 0.
    const long long below = (d >= 0 ? d / step : -((-d + step - 1) / step)) * step;
    if (below == d) return {d};
    return {below, below + step};
}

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
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::pair<std::string, int>> names = [] {
        std::vector<std::pair<std::string, int>> list;
        for (const zorvane::NoiseTypeName& type : zorvane::kNoiseTypeNames) list.emplace_back(type.name, type.code);
        return list;
    }();
    return names;
}

int OctavesFor(const Common& c)
{
    // Types 17 and 18 use the octave count even when it is only the default; for the others a
    // default count is ignored.
    return (c.type == 17 || c.type == 18 || c.octavesGiven) ? c.octaves : 1;
}

bool IsSize(const std::string& text, int most, Size* size)
{
    Size parsed;
    char x = 0;
    std::istringstream in(text);
    // The eof test refuses anything after the height, such as "256x256a", which the extraction
    // alone would accept.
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
        // A surplus item fails before it is converted, so the list never grows past `count`; too
        // few items are caught after the loop.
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
    // ParseSize allows sides up to 8192, so the tighter limit for cells is applied separately.
    Size size = ParseSize(text, "--sheet");
    if (size.width > 64 || size.height > 64) throw ToolError("--sheet " + text + ": at most 64x64 cells", 2);
    *cols = size.width;
    *rows = size.height;
}

void ChooseArithmetic(const std::string& math)
{
    // The last argument of setenv is 1, so an explicit choice replaces a value already in the
    // environment.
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
    // The upper bound keeps the extra frames from outnumbering the animation's own; 0 means no
    // fade.
    if (c.loopFade < 0 || c.loopFade > c.frames) {
        throw ToolError("--loop-fade " + std::to_string(c.loopFade) + ": expected 0 to --frames (" +
                            std::to_string(c.frames) + ")",
                        2);
    }
    if (c.loopFade > 0 && !EndsWith(c.output, ".gif")) {
        throw ToolError("--loop-fade is for a .gif output only (PNG frames are the component's exact output)", 2);
    }
    if (c.tile && !c.period.empty()) throw ToolError("--tile sets the periods to the frame's size: give --tile or --period", 2);
    Period period;
    // An empty --period is refused by IsPeriod, which leaves the zeros in place, meaning no period
    // on any axis.
    IsPeriod(c.period, &period);
    if (c.loop) {
        // With 48 frames the message offers 32 or 64. The count is capped before the search, so no
        // suggestion exceeds the limit.
        if (!IsPowerOfTwo(c.frames) || c.frames > kLargestPeriod) {
            std::vector<std::string> counts;
            for (const long long n : PowersAround(std::min(c.frames, kLargestPeriod))) counts.push_back(std::to_string(n));
            throw ToolError("--loop: --frames " + std::to_string(c.frames) +
                                " is not a power of two up to 65536, so the frames cannot be the frame period; --frames " +
                                Alternatives(counts) + " would",
                            2);
        }
        // A --period that names the same frame count as --loop is redundant but accepted.
        if (period.frames != 0 && period.frames != c.frames) {
            throw ToolError("--loop makes --frames (" + std::to_string(c.frames) + ") the frame period, but --period gives " +
                                std::to_string(period.frames) + ": give one",
                            2);
        }
        if (c.loopFade > 0) throw ToolError("--loop-fade: the frames of --loop already close; give one of the two", 2);
    }
}

// 48 frames with a fade of 8 render 56: the last 8 are the continuation that is blended into the
// start.
int RenderedFrames(const Common& c) { return c.frames + c.loopFade; }


bool IsPeriod(const std::string& text, Period* period)
{
    std::vector<long long> sides;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, 'x');) {
        // Digits only, so signs and spaces are refused, and at most six of them, which keeps stoll
        // from overflowing.
        if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        const long long n = std::stoll(item);
        if (n != 0 && (!IsPowerOfTwo(n) || n > kLargestPeriod)) return false;
        sides.push_back(n);
    }
    // getline yields no empty item after a final x, so "256x256x" would otherwise pass as two
    // numbers. The count is tested first, which keeps back() off an empty string.
    if ((sides.size() != 2 && sides.size() != 3) || text.back() == 'x') return false;
    if (period != nullptr) {
        period->width = static_cast<int>(sides[0]);
        period->height = static_cast<int>(sides[1]);
        period->frames = sides.size() == 3 ? static_cast<int>(sides[2]) : 0;
    }
    return true;
}

Period PeriodFor(const Common& c, Size frame, const std::vector<FieldDrift>& drifts)
{
    Period period;
    if (!c.period.empty()) IsPeriod(c.period, &period);
    // Overwrites both sides without looking at --period, which CheckCommon does not allow together
    // with --tile.
    if (c.tile) {
        const bool badX = !IsPowerOfTwo(frame.width) || frame.width > kLargestPeriod;
        const bool badY = !IsPowerOfTwo(frame.height) || frame.height > kLargestPeriod;
        if (badX || badY) NotPowersOfTwo("--tile", frame, badX, badY);
        period.width = frame.width;
        period.height = frame.height;
    }
    if (!c.loop) return period;
    period.frames = c.frames;
    // Along an axis the noise drifts on, the lattice repeats at the frame's side.
    bool driftsX = false, driftsY = false;
    // One moving field is enough to make its axis count as drifting for the whole job.
    for (const FieldDrift& d : drifts) driftsX |= d.dx != 0, driftsY |= d.dy != 0;
    // An axis that already has a period from --period or --tile keeps it, and the frame's side
    // there is then not tested.
    const bool needX = driftsX && period.width == 0, needY = driftsY && period.height == 0;
    const bool badX = needX && (!IsPowerOfTwo(frame.width) || frame.width > kLargestPeriod);
    const bool badY = needY && (!IsPowerOfTwo(frame.height) || frame.height > kLargestPeriod);
    if (badX || badY) NotPowersOfTwo("--loop (the noise drifts, so it repeats at the frame's size)", frame, badX, badY);
    if (needX) period.width = frame.width;
    if (needY) period.height = frame.height;
    // Each field's drift must come back to where it started: d * F a multiple of the period.
    const long long frames = period.frames;
    bool closes = true;
    std::vector<std::vector<long long>> options;
    for (const FieldDrift& d : drifts) {
        const long long dx = d.dx, dy = d.dy;
        // An axis without a period is taken modulo 1, which passes any drift and avoids dividing
        // by zero. With a period of 256 and 64 frames, a drift of 3 moves 192 and fails, while 4
        // moves 256 and closes.
        closes = closes && (dx * frames) % std::max(1, period.width) == 0 && (dy * frames) % std::max(1, period.height) == 0;
        // Two entries per field, x then y; the loop that builds the message relies on this order
        // to find the drift for entry i.
        options.push_back(period.width == 0 ? std::vector<long long> {dx} : ClosingDrifts(dx, period.width, frames));
        options.push_back(period.height == 0 ? std::vector<long long> {dy} : ClosingDrifts(dy, period.height, frames));
    }
    if (closes) return period;
    // The drifts that close nearest the given one: each axis rounded down, and each rounded up.
    std::string given, lower, upper;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const long long d = i % 2 == 0 ? drifts[i / 2].dx : drifts[i / 2].dy;
        given += (i == 0 ? "" : ",") + std::to_string(d);
        // An entry that already closes holds a single value, so front and back agree and it
        // appears unchanged in both suggestions.
        lower += (i == 0 ? "" : ",") + std::to_string(options[i].front());
        upper += (i == 0 ? "" : ",") + std::to_string(options[i].back());
    }
    std::string periods;
    if (period.width != 0) periods = std::to_string(period.width) + " pixels along x";
    if (period.height != 0) periods += (periods.empty() ? "" : " and ") + std::to_string(period.height) + " rows along y";
    throw ToolError("--loop: --drift " + given + " does not close in " + std::to_string(frames) + " frames with periods of " +
                        periods + " (each drift times the frames must be a whole number of periods); --drift " + lower +
                        (upper != lower ? " or --drift " + upper : "") + " would",
                    2);
}

bool IsKeyColor(const std::string& text)
{
    return text.size() == 6 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

unsigned ParseKeyColor(const std::string& text)
{
    if (!IsKeyColor(text)) throw ToolError("--key-color " + text + ": expected RRGGBB in hexadecimal", 2);
    // The check above leaves exactly six hex digits, so stoul cannot fail, and red lands in the
    // highest of the three bytes: FF0000 gives 0xFF0000.
    return static_cast<unsigned>(std::stoul(text, nullptr, 16));
}

void CheckColor(const ColorOptions& o)
{
    const Common& c = o.common;
    // These options are recognised by differing from their defaults, so an explicit --alpha opaque
    // passes at any depth.
    if (o.bits != 32) {
        if (!o.key.empty()) throw ToolError("--key needs --bits 32", 2);
        if (o.noSource) throw ToolError("--no-source needs --bits 32", 2);
        if (o.alpha != "opaque") throw ToolError("--alpha needs --bits 32", 2);
    }
    if (!o.table16.empty() && o.bits != 16) throw ToolError("--table16 needs --bits 16", 2);
    if (o.noSource && !c.source.empty()) throw ToolError("--no-source renders without a source: give --no-source or --source", 2);
    // An amplitude of 0 lifts the limit on the type, because the key image is then only converted.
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
    // The length test comes first because the unsigned subtraction would wrap for a shorter
    // string. Case counts: "a.GIF" does not end with ".gif".
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace zorvane_render
