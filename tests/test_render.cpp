// zorvane-render as a user runs it: output files read back with giflib and libpng, the same
// arguments giving the same bytes, and bad input giving its exit code, a message and no file.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png_image.h"
#include "zorvane_version.h"

namespace {

using zorvane::test::PngImage;
using zorvane::test::ReadPngImage;
using zorvane::test::WritePngImage;

// The length check comes first because both sizes are unsigned: with a shorter `s` the subtraction
// would wrap to a huge position and compare() would throw. For "a.gif" and ".gif", 5 >= 4 holds
// and the comparison starts at position 1. An empty `end` matches any string.
bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What one run of the tool left behind. exitCode is -1 when the shell did not end by a normal
// exit, a value that no test expects, so such a run fails whichever code was asked for.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Gives each test a fresh directory, so tests can reuse names such as x.gif without seeing each
// other's files. Within one test the names are shared: a later run that writes to the same path
// replaces the earlier result, so a comparison has to be made before the next run overwrites it.
class RenderTool : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array and not a string literal, because mkdtemp replaces the six X characters
        // in place. The directory's real name therefore exists only after the call, which is why
        // dir_ is taken from the array afterwards.
        char pattern[] = "/tmp/zorvane-render-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    // Runs even when an ASSERT has ended the test body early, so nothing piles up in /tmp. It
    // deletes recursively because some tests leave subdirectories such as gallery/ and frames/.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs the tool through the shell and waits for it to end. The child inherits this process's
    // environment, which MathChoosesTheComponentsArithmetic relies on. Both output streams go to
    // files in the test directory, which are read and then deleted, so Files() afterwards lists
    // what the tool and the test made and not the captures.
    Result Run(const std::string& args)
    {
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        // The program path and the two redirect targets are quoted, but `args` is left bare so
        // that the shell splits "--frames 4" into two words. Text in `args` is therefore subject
        // to shell rules: a caller that needs a blank inside one argument has to quote it itself.
        const std::string command = std::string("'") + ZORVANE_RENDER + "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        // The members of a braced list are evaluated in order, so both captures are in memory
        // before the files are removed below. WEXITSTATUS has a meaning only when WIFEXITED is
        // true, hence the test in front of it.
        Result r {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }

    // Reads a file whole, in binary mode so that comparisons are exact to the byte. A file that
    // cannot be opened gives an empty string and no error. Two absent files would therefore
    // compare equal, which is why callers assert the exit code of the runs before they compare
    // their outputs.
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The result is put unquoted into command lines. That works because the directory pattern has
    // no blank or shell character, and it asks the same of `name`.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The files of the test directory (output and any leftovers).
    std::vector<std::string> Files() const
    {
        // The names come in the order readdir gives, unsorted, so callers use only the count. A
        // subdirectory counts as one name and its contents are not visited. Names that begin with
        // a dot are included, so the captures would be counted too had Run() not deleted them.
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                // readdir also reports the directory itself and its parent; without this test an
                // empty directory would count two files.
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        return names;
    }

    // Set once the directory exists and used by Run(), Path() and Files(); it has no trailing
    // slash, so each of them adds its own.
    std::string dir_;
};

// The defaults describe a file that could not be read. Callers check `ok` before they trust the
// other members.
struct PngInfo {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int colorType = -1;
};

PngInfo ReadPng(const std::string& path)
{
    const PngImage image = ReadPngImage(path);
    PngInfo info;
    info.ok = image.ok;
    info.width = static_cast<png_uint_32>(image.width);
    info.height = static_cast<png_uint_32>(image.height);
    info.colorType = image.colorType;
    return info;
}

// An RGBA PNG's pixels, 4 bytes each; empty when the file is not one.
std::vector<std::uint8_t> ReadRgba(const std::string& path, png_uint_32* width = nullptr)
{
    PngImage image = ReadPngImage(path);
    if (!image.ok || image.colorType != PNG_COLOR_TYPE_RGB_ALPHA || image.depth != 8) return {};
    if (width != nullptr) *width = static_cast<png_uint_32>(image.width);
    return std::move(image.bytes);
}

// An RGB PNG of `width` x `height` whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <class Color>
void WriteRgb(const std::string& path, int width, int height, Color color)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned c = color(x, y);
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                       static_cast<std::uint8_t>(c)});
        }
    }
    ASSERT_TRUE(WritePngImage(path, width, height, 8, PNG_COLOR_TYPE_RGB, bytes)) << path;
}

// Renders the texture once without a key as the reference, then with the key image for both alpha
// settings. At chosen pixels the keyed picture must equal the reference where the key colour was,
// and the key image elsewhere.
TEST_F(RenderTool, ThirtyTwoBitFramesWithAKeyImage)
{
    // Key: the left half in the key colour, the right half a colour of its own.
    constexpr int kW = 32, kH = 24;
    // Columns 0 to 15 get the key colour and columns 16 to 31 a colour that differs from it, so
    // the column alone tells which of the two pictures must show at a pixel.
    WriteRgb(Path("key.png"), kW, kH, [](int x, int) { return x < kW / 2 ? 0xFF00FFu : 0x0A141Eu; });
    const std::string common = "color --preset fire --bits 32 --frames 2 --size 32x24 ";
    ASSERT_EQ(0, Run(common + "-o " + Path("plain.png")).exitCode);
    for (const char* alpha : {"opaque", "half"}) {
        SCOPED_TRACE(alpha);
        const Result r = Run(common + "--alpha " + alpha + " --key " + Path("key.png") + " --key-color ff00ff -o " +
                             Path("keyed.png"));
        ASSERT_EQ(0, r.exitCode) << r.err;
        const std::vector<std::uint8_t> plain = ReadRgba(Path("plain.png")), keyed = ReadRgba(Path("keyed.png"));
        // One 32x24 RGBA frame is 3072 bytes. An unreadable file gives 0 here, and the ASSERT
        // stops the test before the pointers below reach into an empty vector.
        ASSERT_EQ(4u * kW * kH, plain.size());
        ASSERT_EQ(plain.size(), keyed.size());
        // The asked-for alpha belongs to the texture only; pixels of the key image stay at 0xFF in
        // both passes.
        const int alphaByte = std::string(alpha) == "half" ? 0x80 : 0xFF;
        // Two corners of the picture and both sides of the split: x = 15 is the last column that
        // shows the texture and x = 16 the first of the key image.
        for (const auto& spot : {std::pair<int, int>{0, 0}, {5, 20}, {15, 11}, {16, 0}, {31, 23}, {20, 9}}) {
            // Four bytes per pixel, rows of kW pixels: the spot (5, 20) is at 4 * (20 * 32 + 5) =
            // 2580.
            const std::uint8_t* p = &keyed[4 * (spot.second * kW + spot.first)];
            const std::uint8_t* q = &plain[4 * (spot.second * kW + spot.first)];
            if (spot.first < kW / 2) {
                // The texture shows through, with the alpha asked for.
                EXPECT_EQ(0, std::memcmp(p, q, 3)) << spot.first << "," << spot.second;
                // Checked apart from the colours, because only the first 3 bytes are compared with
                // the reference, whose alpha may differ.
                EXPECT_EQ(alphaByte, p[3]);
            } else {
                // The key image, opaque.
                EXPECT_EQ(0x0A, p[0]);
                EXPECT_EQ(0x14, p[1]);
                EXPECT_EQ(0x1E, p[2]);
                EXPECT_EQ(0xFF, p[3]);
            }
        }
    }
    // A GIF takes the key image only when its colours are palette colours.
    const Result gif = Run(common + "--key " + Path("key.png") + " -o " + Path("keyed.gif"));
    // Exit code 2, as for a usage error, although the conflict between the key image and the
    // palette depends on the picture's contents.
    EXPECT_EQ(2, gif.exitCode);
    EXPECT_NE(std::string::npos, gif.err.find("not in the palette")) << gif.err;
    EXPECT_FALSE(ReadPng(Path("keyed.gif")).ok);
    // A key image of another size is refused.
    const Result size = Run("color --bits 32 --frames 1 --size 16x16 --key " + Path("key.png") + " -o " + Path("s.png"));
    EXPECT_EQ(2, size.exitCode);
    // The message has to name the key image's own size, not only the 16x16 that was asked for.
    EXPECT_NE(std::string::npos, size.err.find("32x24")) << size.err;
}

// Follows the rule that a 32-bit render can become a GIF when its pixels are palette colours. The
// grey path gives greys whatever the palette, so it works with the grey palette and is refused
// with the fire one.
TEST_F(RenderTool, ThirtyTwoBitGifsAndTheGreyPathWithoutASource)
{
    // Every pixel is a palette colour: the 32-bit frames make a GIF.
    ASSERT_EQ(0, Run("color --preset stencil --frames 3 --size 48x32 -o " + Path("stencil.gif")).exitCode);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Path("stencil.gif").c_str(), &error);
    ASSERT_NE(nullptr, gif);
    // DGifSlurp fills in the images and ImageCount, so it has to succeed before anything is read
    // from the structure.
    ASSERT_EQ(GIF_OK, DGifSlurp(gif));
    EXPECT_EQ(3, gif->ImageCount);
    DGifCloseFile(gif, &error);
    // Without a source every pixel is a grey, whatever the palette.
    ASSERT_EQ(0, Run("color --bits 32 --no-source --palette fire --frames 1 --size 20x10 -o " + Path("grey.png")).exitCode);
    const std::vector<std::uint8_t> grey = ReadRgba(Path("grey.png"));
    ASSERT_EQ(4u * 20 * 10, grey.size());
    // Steps pixel by pixel, 4 bytes each; equal red, green and blue make a grey, and alpha must be
    // opaque. i / 4 in the message is the pixel's number. The size check above matters, since this
    // loop would pass on an empty vector.
    for (std::size_t i = 0; i < grey.size(); i += 4) {
        ASSERT_TRUE(grey[i] == grey[i + 1] && grey[i] == grey[i + 2] && grey[i + 3] == 0xFF) << i / 4;
    }
    ASSERT_EQ(0, Run("color --bits 32 --no-source --palette grey --frames 2 --size 20x10 -o " + Path("grey.gif")).exitCode);
    // The frames are the same kind of greys as in the run before, but the fire palette does not
    // hold them, so the same request ends with exit code 2.
    EXPECT_EQ(2, Run("color --bits 32 --no-source --palette fire --frames 2 --size 20x10 -o " + Path("fire.gif")).exitCode);
}

TEST_F(RenderTool, AnimatedGifHasTheFramesSizePaletteAndLoop)
{
    const Result r = Run("color --frames 5 --size 40x30 --palette fire --fps 20 -o " + Path("fire.gif"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Path("fire.gif").c_str(), &error);
    ASSERT_NE(nullptr, gif);
    ASSERT_EQ(GIF_OK, DGifSlurp(gif));
    EXPECT_EQ(5, gif->ImageCount);
    EXPECT_EQ(40, gif->SWidth);
    EXPECT_EQ(30, gif->SHeight);
    ASSERT_NE(nullptr, gif->SColorMap);
    // Confirmed before the entries are used, so that index 255 below exists.
    EXPECT_EQ(256, gif->SColorMap->ColorCount);
    const GifColorType first = gif->SColorMap->Colors[0], last = gif->SColorMap->Colors[255];
    // The components are unsigned bytes, so their sum is 0 only when all three are.
    EXPECT_EQ(0, first.Red + first.Green + first.Blue) << "the fire palette starts black";
    EXPECT_EQ(255, last.Red);
    GraphicsControlBlock control {};
    // Reads the graphics control block of the second frame, where its delay is kept. The call
    // fails if the frame has no such block.
    ASSERT_EQ(GIF_OK, DGifSavedExtensionToGCB(gif, 1, &control));
    // GIF delays are in hundredths of a second: 20 frames a second give 100 / 20 = 5.
    EXPECT_EQ(5, control.DelayTime);
    bool loops = false;
    // The request to repeat is an application extension in front of the first image, so giflib
    // attaches it to image 0. Other extensions, such as the frame's control block, sit in the same
    // list, so each one is looked at.
    for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[i];
        // The length is tested before memcmp, so a shorter block is not read beyond its end. The
        // |= keeps a match found earlier when later blocks do not match.
        loops |= block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                 std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0;
    }
    EXPECT_TRUE(loops);
    // Frames differ: it is an animation.
    EXPECT_NE(0, std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[4].RasterBits, 40 * 30));
    DGifCloseFile(gif, &error);
}

TEST_F(RenderTool, PngFrameContactSheetAndDirectory)
{
    ASSERT_EQ(0, Run("color --frames 3 --size 40x30 -o " + Path("one.png")).exitCode);
    PngInfo one = ReadPng(Path("one.png"));
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(40u, one.width);
    EXPECT_EQ(30u, one.height);
    // Without --bits the colour command writes palette indices, so the PNG carries a palette and
    // no direct colours.
    EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, one.colorType);

    ASSERT_EQ(0, Run("warp --frames 6 --size 40x30 --sheet 3x2 -o " + Path("sheet.png")).exitCode);
    PngInfo sheet = ReadPng(Path("sheet.png"));
    ASSERT_TRUE(sheet.ok);
    // The gutters are 2 pixels wide and also run around the outside, so there is one more of them
    // than there are cells: 3 * 40 + 4 * 2 = 128 wide and 2 * 30 + 3 * 2 = 66 high.
    EXPECT_EQ(3u * 40 + 4 * 2, sheet.width) << "three columns and their gutters";
    EXPECT_EQ(2u * 30 + 3 * 2, sheet.height);

    // An existing directory as the output asks for one PNG per frame inside it, instead of one
    // picture.
    ASSERT_EQ(0, mkdir(Path("frames").c_str(), 0755));
    ASSERT_EQ(0, Run("color --frames 4 --size 16x16 -o " + Path("frames")).exitCode);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        // Frame numbers start at 0 and are padded to four digits, so sorting by name keeps the
        // frames in order.
        std::snprintf(name, sizeof name, "frames/frame-%04d.png", i);
        EXPECT_TRUE(ReadPng(Path(name)).ok) << name;
    }
}

// Compares whole files, so anything that varies between runs, in the pixels or in the file's
// headers, would fail it. The third run shows that the seed has an effect, without which the
// equality would prove little.
TEST_F(RenderTool, SameArgumentsSameBytesAndSeedsDiffer)
{
    for (const char* kind : {"color", "warp"}) {
        const std::string common = std::string(kind) + " --frames 4 --size 32x32 ";
        ASSERT_EQ(0, Run(common + "--seed 5 -o " + Path("a.gif")).exitCode);
        ASSERT_EQ(0, Run(common + "--seed 5 -o " + Path("b.gif")).exitCode);
        ASSERT_EQ(0, Run(common + "--seed 6 -o " + Path("c.gif")).exitCode);
        EXPECT_EQ(Slurp(Path("a.gif")), Slurp(Path("b.gif"))) << kind;
        EXPECT_NE(Slurp(Path("a.gif")), Slurp(Path("c.gif"))) << kind;
    }
}

// Frames rendered on several threads, one object each, are those of one thread, in order.
TEST_F(RenderTool, ThreadsRenderTheSameBytes)
{
    // Covers both commands, each with and without 32-bit frames. Most frame counts do not divide
    // evenly among 3 threads: 7 frames leave one over.
    const char* jobs[] = {"color --frames 7 --size 40x24 --drift 3,1", "color --bits 32 --frames 5 --size 24x16",
                          "warp --frames 6 --size 32x20 --type 2", "warp --frames 5 --size 32x20 --bits 32"};
    for (const char* job : jobs) {
        // The sheet has 8 cells and no job more than 7 frames, so every frame lands in a single
        // file at the place of its number. Two frames swapped by the threads would change the
        // bytes.
        const std::string common = std::string(job) + " --sheet 8x1 ";
        ASSERT_EQ(0, Run(common + "--threads 1 -o " + Path("one.png")).exitCode) << job;
        // Fewer threads than frames, more threads than frames, and no option at all, which leaves
        // the number to the tool.
        for (const char* threads : {"--threads 3 ", "--threads 8 ", ""}) {
            ASSERT_EQ(0, Run(common + threads + "-o " + Path("many.png")).exitCode) << job << " " << threads;
            EXPECT_EQ(Slurp(Path("one.png")), Slurp(Path("many.png"))) << job << " " << threads;
        }
    }
    // Zero threads is a usage error, not a request for the default.
    EXPECT_EQ(2, Run("color --frames 2 --threads 0 -o " + Path("x.gif")).exitCode);
}

TEST_F(RenderTool, MathChoosesTheComponentsArithmetic)
{
    // --math packed and scalar set ZORVANE_PACKED_MATH for the tool's own process; auto leaves
    // the environment alone, and without a setting the shared library takes the packed path.
    struct Case {
        // The variable's value in the tool's environment before the tool looks at its own --math
        // option.
        const char* env; // null: unset
        const char* math;
        const char* file;
    };
    // Each explicit setting is tried with the variable unset and with the variable saying the
    // opposite, so it has to win over the environment. The two auto runs differ only in the
    // variable and so must follow it.
    const Case runs[] = {{nullptr, "packed", "packed.gif"}, {"0", "packed", "packed-over-0.gif"},
                         {nullptr, "scalar", "scalar.gif"}, {"1", "scalar", "scalar-over-1.gif"},
                         {nullptr, "auto", "auto.gif"},     {"0", "auto", "auto-0.gif"}};
    for (const char* kind : {"color", "warp"}) {
        for (const Case& r : runs) {
            // The variable is set or removed for each run, so a value in the environment of
            // whoever starts the tests has no influence on the cases that need it unset.
            if (r.env != nullptr) {
                ::setenv("ZORVANE_PACKED_MATH", r.env, 1);
            } else {
                ::unsetenv("ZORVANE_PACKED_MATH");
            }
            // The result is kept and the variable removed before the exit code is asserted. An
            // ASSERT leaves the test at once, and a variable still set would then reach the tests
            // that run later in this process.
            const Result result = Run(std::string(kind) + " --frames 3 --size 48x32 --math " + r.math + " -o " + Path(r.file));
            ::unsetenv("ZORVANE_PACKED_MATH");
            ASSERT_EQ(0, result.exitCode) << kind << " " << r.math << ": " << result.err;
        }
        // This gives the equalities below their meaning: if both arithmetics wrote the same bytes,
        // the comparisons could not tell which one had been used.
        EXPECT_NE(Slurp(Path("packed.gif")), Slurp(Path("scalar.gif"))) << kind;
        EXPECT_EQ(Slurp(Path("packed.gif")), Slurp(Path("packed-over-0.gif"))) << kind;
        EXPECT_EQ(Slurp(Path("scalar.gif")), Slurp(Path("scalar-over-1.gif"))) << kind;
        EXPECT_EQ(Slurp(Path("packed.gif")), Slurp(Path("auto.gif"))) << kind;
        EXPECT_EQ(Slurp(Path("scalar.gif")), Slurp(Path("auto-0.gif"))) << kind;
        const Result bad = Run(std::string(kind) + " --frames 1 --math fast -o " + Path("bad.gif"));
        // An unknown --math value is refused as a usage error and does not fall back to auto.
        EXPECT_EQ(2, bad.exitCode) << kind;
    }
}

TEST_F(RenderTool, PresetsListAndApplyWithOverrides)
{
    // The list goes to standard output and holds presets of both commands: fire is a colour preset
    // and heat-haze a warp one.
    const Result list = Run("presets");
    ASSERT_EQ(0, list.exitCode);
    for (const char* name : {"fire", "water", "marble", "clouds", "heat-haze"}) {
        EXPECT_NE(std::string::npos, list.out.find(name)) << name;
    }
    ASSERT_EQ(0, Run("color --preset fire --frames 2 --size 24x24 -o " + Path("p.gif")).exitCode);
    // The palette option stands after the preset on the command line and replaces only that part
    // of it.
    ASSERT_EQ(0, Run("color --preset fire --frames 2 --size 24x24 --palette grey -o " + Path("q.gif")).exitCode);
    EXPECT_NE(Slurp(Path("p.gif")), Slurp(Path("q.gif"))) << "a later option overrides the preset";
    const Result wrongKind = Run("color --preset heat-haze -o " + Path("w.gif"));
    // heat-haze exists but belongs to the warp command, so it is refused here, and the message has
    // to name it.
    EXPECT_EQ(2, wrongKind.exitCode);
    EXPECT_NE(std::string::npos, wrongKind.err.find("heat-haze"));
}

TEST_F(RenderTool, GalleryWritesEveryPresetAndAnIndex)
{
    const Result r = Run("gallery --frames 8 --size 32x32 -o " + Path("gallery"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string index = Slurp(Path("gallery/index.html"));
    for (const char* name : {"fire", "marble", "ripples", "stencil"}) {
        EXPECT_NE(std::string::npos, index.find(std::string(name) + ".gif"));
        EXPECT_TRUE(ReadPng(Path(std::string("gallery/") + name + "-sheet.png")).ok) << name;
        EXPECT_NE(std::string::npos, r.out.find(std::string(name) + ".gif"));
    }
}

// Palette files are followed to the colour table of the GIF. A plain list and a GIMP palette are
// both read, and one with fewer than 256 colours is stretched over all the indices.
TEST_F(RenderTool, PaletteFilesAndASourceImage)
{
    {
        // The inner scope closes both streams, which writes out what they still buffer. Without it
        // the tool could read files that are cut short.
        std::ofstream lines(Path("red.txt"));
        // Entry i is (i, 0, 0), so an index and its red value are the same number, and a shifted
        // table would show.
        for (int i = 0; i < 256; ++i) lines << i << " 0 0\n";
        std::ofstream gpl(Path("two.gpl"));
        gpl << "GIMP Palette\nName: two\nColumns: 2\n#\n  0   0 255 blue\n255 255   0 yellow\n";
    }
    ASSERT_EQ(0, Run("color --frames 1 --size 16x16 --palette " + Path("red.txt") + " -o " + Path("r.gif")).exitCode);
    ASSERT_EQ(0, Run("color --frames 1 --size 16x16 --palette " + Path("two.gpl") + " -o " + Path("t.gif")).exitCode);
    int error = 0;
    for (const char* name : {"r.gif", "t.gif"}) {
        GifFileType* gif = DGifOpenFileName(Path(name).c_str(), &error);
        ASSERT_NE(nullptr, gif);
        ASSERT_EQ(GIF_OK, DGifSlurp(gif));
        const GifColorType* colors = gif->SColorMap->Colors;
        if (std::string(name) == "r.gif") {
            // Index 200 has to be exactly (200, 0, 0), which also shows that 256 entries are taken
            // as they are, without stretching.
            EXPECT_EQ(200, colors[200].Red);
            EXPECT_EQ(0, colors[200].Green + colors[200].Blue);
        } else {
            EXPECT_EQ(255, colors[0].Blue) << "the first half is the first colour";
            EXPECT_EQ(255, colors[255].Red + colors[255].Blue) << "the second half is the second";
        }
        DGifCloseFile(gif, &error);
    }
    // Inside a short palette's stretch: three colours share the 256 indices as i * 3 / 256,
    // so the first ends at index 85 and the last begins at 171.
    std::ofstream(Path("three.txt")) << "255 0 0\n0 255 0\n0 0 255\n";
    ASSERT_EQ(0, Run("color --frames 1 --size 16x16 --palette " + Path("three.txt") + " -o " + Path("3.gif")).exitCode);
    {
        GifFileType* gif = DGifOpenFileName(Path("3.gif").c_str(), &error);
        ASSERT_NE(nullptr, gif);
        ASSERT_EQ(GIF_OK, DGifSlurp(gif));
        ASSERT_NE(nullptr, gif->SColorMap);
        ASSERT_EQ(256, gif->SColorMap->ColorCount);
        const GifColorType* colors = gif->SColorMap->Colors;
        for (int i = 0; i < 256; ++i) {
            // Integer division makes the bands: 85 * 3 = 255 gives 0 and 86 * 3 = 258 gives 1; 170
            // * 3 = 510 still gives 1 and 171 * 3 = 513 gives 2. Each index is checked, so a band
            // that begins one place off fails.
            const int expected = i * 3 / 256; // 0 red, 1 green, 2 blue
            EXPECT_EQ(expected == 0 ? 255 : 0, colors[i].Red) << "index " << i;
            EXPECT_EQ(expected == 1 ? 255 : 0, colors[i].Green) << "index " << i;
            EXPECT_EQ(expected == 2 ? 255 : 0, colors[i].Blue) << "index " << i;
        }
        DGifCloseFile(gif, &error);
    }
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // complete before the tool starts. Its one line has two numbers where a colour needs three,
    // and the message must name that line.
    std::ofstream(Path("bad.txt")) << "1 2\n";
    const Result bad = Run("color --palette " + Path("bad.txt") + " -o " + Path("x.gif"));
    EXPECT_EQ(2, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.err.find("line 1"));

    // A rendered frame serves as the source of a warp, whose output takes the source's size.
    ASSERT_EQ(0, Run("color --frames 1 --size 24x18 -o " + Path("src.png")).exitCode);
    // No --size is given; the 24x18 checked below can come only from the source picture.
    ASSERT_EQ(0, Run("warp --frames 2 --source " + Path("src.png") + " -o " + Path("w.png")).exitCode);
    const PngInfo warped = ReadPng(Path("w.png"));
    ASSERT_TRUE(warped.ok);
    EXPECT_EQ(24u, warped.width);
    EXPECT_EQ(18u, warped.height);
}

// A 16-bit greyscale PNG's samples, rows top to bottom; empty when the file is not one.
struct Grey16 {
    png_uint_32 width = 0, height = 0;
    std::vector<unsigned> values;
    // Row by row from the top: in a picture 21 wide, (20, 12) is 12 * 21 + 20 = 272, the last of
    // its 273 samples. There is no range check, so the picture must have been read and x and y
    // must lie inside it.
    unsigned at(png_uint_32 x, png_uint_32 y) const { return values[y * width + x]; }
};

Grey16 ReadGrey16(const std::string& path)
{
    Grey16 image;
    const PngImage png = ReadPngImage(path);
    if (!png.ok || png.depth != 16 || png.colorType != PNG_COLOR_TYPE_GRAY) return image;
    image.width = static_cast<png_uint_32>(png.width);
    image.height = static_cast<png_uint_32>(png.height);
    for (int y = 0; y < png.height; ++y) {
        const std::uint8_t* row = png.bytes.data() + static_cast<std::size_t>(y) * png.rowBytes;
        for (int x = 0; x < png.width; ++x) image.values.push_back(row[2 * x] << 8 | row[2 * x + 1]);
    }
    return image;
}

TEST_F(RenderTool, SixteenBitFramesSourcesTablesAndSample)
{
    // 16-bit frames of the palette's luminance table: 16-bit greyscale, entries i * 257.
    const std::string options = " --size 21x13 --seed 4 --type smooth-octaves --octaves 3 --drift 2,-1 --scale 3,3,2";
    ASSERT_EQ(0, Run("color --bits 16 --frames 1 --frame-start 9" + options + " -o " + Path("a.png")).exitCode);
    const Grey16 a = ReadGrey16(Path("a.png"));
    ASSERT_EQ(21u, a.width);
    ASSERT_EQ(13u, a.height);
    for (unsigned v : a.values) ASSERT_EQ(0u, v % 257) << v;

    // sample prints what the renderer wrote at the texel.
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {20, 12}, {7, 5}}) {
        const Result r = Run("sample --bits 16 --frame 9 --x " + std::to_string(x) + " --y " + std::to_string(y) + options);
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::to_string(a.at(x, y)) + "\n", r.out) << x << "," << y;
    }
    const Result outside = Run("sample --bits 16 --frame 9 --x 21 --y 0" + options);
    EXPECT_EQ(2, outside.exitCode);
    EXPECT_NE(std::string::npos, outside.err.find("--x 21"));

    // A 16-bit source through the ramp at amplitude 1: every value the source's or one less.
    ASSERT_EQ(0, Run("color --bits 16 --frames 1 --type smooth --scale 1,1,1 --amplitude 1 --table16 ramp --source " + Path("a.png") + " -o " +
                     Path("b.png"))
                     .exitCode);
    const Grey16 b = ReadGrey16(Path("b.png"));
    ASSERT_EQ(a.values.size(), b.values.size());
    int lowered = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        ASSERT_TRUE(b.values[i] == a.values[i] || b.values[i] + 1 == a.values[i]) << i;
        lowered += b.values[i] != a.values[i];
    }
    EXPECT_GT(lowered, 0);

    // A table file: every pixel is one of its entries.
    std::ofstream(Path("three.txt")) << "10 20\n30\n";
    ASSERT_EQ(0, Run("color --bits 16 --frames 1 --table16 " + Path("three.txt") + options + " -o " + Path("c.png")).exitCode);
    for (unsigned v : ReadGrey16(Path("c.png")).values) ASSERT_TRUE(v == 10 || v == 20 || v == 30) << v;
    // A bad table file is a usage error, as a bad palette file is: the same exit code.
    std::ofstream(Path("bad16.txt")) << "10 70000\n";
    std::ofstream(Path("empty16.txt")) << "";
    std::ofstream(Path("bad.gpl")) << "1 2\n";
    const int badPalette = Run("color --palette " + Path("bad.gpl") + " -o " + Path("d.png")).exitCode;
    EXPECT_EQ(2, badPalette);
    for (const char* table : {"bad16.txt", "empty16.txt", "missing16.txt"}) {
        const Result r = Run("color --bits 16 --table16 " + Path(table) + " -o " + Path("d.png"));
        EXPECT_EQ(badPalette, r.exitCode) << table << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find("--table16")) << table << ": " << r.err;
    }
    EXPECT_EQ(2, Run("color --table16 ramp -o " + Path("d.png")).exitCode) << "--table16 needs --bits 16";

    // A GIF of 16-bit frames keeps their top bytes.
    ASSERT_EQ(0, Run("color --bits 16 --frames 2 --frame-start 9" + options + " -o " + Path("a.gif")).exitCode);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Path("a.gif").c_str(), &error);
    ASSERT_NE(nullptr, gif);
    ASSERT_EQ(GIF_OK, DGifSlurp(gif));
    ASSERT_EQ(2, gif->ImageCount);
    for (png_uint_32 i = 0; i < a.values.size(); ++i) ASSERT_EQ(a.values[i] >> 8, gif->SavedImages[0].RasterBits[i]);
    DGifCloseFile(gif, &error);
}

TEST_F(RenderTool, HelpAndVersion)
{
    const Result help = Run("color --help");
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.out.find("--amplitude"));
    EXPECT_NE(std::string::npos, help.out.find("0 to 32"));
    // Each command's help shows the default it renders with.
    EXPECT_NE(std::string::npos, help.out.find("--octaves INT=4"));
    // The two commands share the option's name but not its default: 4 octaves for color and 3 for
    // warp.
    const Result warpHelp = Run("warp --help");
    EXPECT_EQ(0, warpHelp.exitCode);
    EXPECT_NE(std::string::npos, warpHelp.out.find("--octaves INT=3"));
    const Result version = Run("--version");
    EXPECT_EQ(0, version.exitCode);
    EXPECT_NE(std::string::npos, version.out.find("zorvane-render"));
    // The whole output is compared, so any extra line or text fails even though the name is
    // present.
    EXPECT_EQ(std::string("zorvane-render ") + ZORVANE_VERSION + "\n", version.out) << "the version of the definition";
}

TEST_F(RenderTool, BadInputGivesItsCodeAOneLineMessageAndNoFile)
{
    std::ofstream(Path("not.png")) << "plain text";
    struct Case {
        const char* what;
        std::string args;
        int exitCode;
        const char* mentions;
    };
    const Case cases[] = {
        {"unknown option", "color --bogus 1 -o " + Path("x.gif"), 2, "--bogus"},
        {"amplitude out of range", "color --amplitude 40 -o " + Path("x.gif"), 2, "E_INVALIDARG"},
        {"bad size", "color --size 0x10 -o " + Path("x.gif"), 2, "--size"},
        {"bad type", "color --type 3 -o " + Path("x.gif"), 2, "--type"},
        {"missing source", "color --source " + Path("missing.png") + " -o " + Path("x.gif"), 1, "missing.png"},
        {"source not a PNG", "warp --source " + Path("not.png") + " -o " + Path("x.gif"), 1, "not a PNG"},
        {"unwritable output", "color --frames 2 --size 8x8 -o " + Path("no/such/dir/x.gif"), 1, "no/such/dir/x.gif"},
        {"unknown extension", "color --frames 2 --size 8x8 -o " + Path("x.jpg"), 2, "x.jpg"},
        {"unknown command", "paint -o " + Path("x.gif"), 2, "paint"},
        {"key without --bits", "color --key logo -o " + Path("x.png"), 2, "--key needs --bits 32"},
        {"key on a 16-bit target", "color --bits 16 --key logo -o " + Path("x.png"), 2, "--bits 32"},
        {"grey path without --bits", "color --no-source -o " + Path("x.png"), 2, "--no-source needs --bits 32"},
        {"grey path on an 8-bit target", "color --bits 8 --no-source -o " + Path("x.png"), 2, "--bits 32"},
        {"key with a single-octave type", "color --bits 32 --key logo --type smooth -o " + Path("x.png"), 2, "--type"},
        {"bad key colour", "color --bits 32 --key logo --key-color red -o " + Path("x.png"), 2, "RRGGBB"},
        {"half alpha in a GIF", "color --bits 32 --alpha half -o " + Path("x.gif"), 2, "--alpha"},
        {"missing key image", "color --bits 32 --key " + Path("nokey.png") + " -o " + Path("x.png"), 1, "nokey.png"},
        {"octaves with a single-octave type", "color --type smooth --octaves 3 --frames 1 -o " + Path("x.png"), 2,
         "--octaves 3"},
        {"warp octaves with a single-octave type", "warp --type linear --octaves 2 --frames 1 -o " + Path("x.png"), 2,
         "--octaves 2"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode) << c.what << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.mentions)) << c.what << ": " << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.what << ": " << r.err;
        const std::vector<std::string> files = Files();
        EXPECT_EQ(1u, files.size()) << c.what << ": only not.png is left";
    }
}

std::string OptionLine(const std::string& help, const std::string& option);

// Every refusal whose cause is known before the component is called says why: the range or the
// reason, in one wording per condition ("expected ...", "needs ..."), then the component's code
// where the component refused it; no parser or library wording.
TEST_F(RenderTool, RefusalsSayWhy)
{
    std::string damaged;
    {
        std::ifstream tiles(std::string(ZORVANE_SOURCE_DIR) + "/examples/images/tiles.png", std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(tiles), {});
        ASSERT_GT(damaged.size(), 200u);
        damaged.resize(200); // the image data cut short
        std::ofstream(Path("cut.png"), std::ios::binary) << damaged;
    }
    const std::string out = " -o " + Path("x.png");
    struct Case {
        std::string args;
        std::vector<std::string> words;
    };
    const std::string refused = "the component refused it: E_INVALIDARG (0x80070057)";
    const Case cases[] = {
        {"color --amplitude 40" + out, {"--amplitude 40: expected 0 to 32 bits; " + refused}},
        {"color --octaves 0" + out, {"--octaves 0: expected 1 or more; " + refused}},
        {"color --scale -1,3,2" + out, {"--scale -1,3,2: expected shifts of 0 or more; " + refused}},
        {"color --type smooth --octaves 2" + out,
         {"--octaves 2: --type smooth (2) has one octave; only the octave types", refused}},
        {"warp --amplitude 33,0" + out, {"--amplitude 33,0: expected two amplitudes of 0 to 32 bits; " + refused}},
        {"warp --scale 4,4,3,4,-4,3" + out, {"--scale 4,4,3,4,-4,3: expected shifts of 0 or more; " + refused}},
        {"sample --x 999 --y 4 --frame 0",
         {"--x 999 --y 4: outside the source, which is 256x256 (expected --x 0 to 255, --y 0 to 255); " + refused}},
        {"color --frames abc" + out, {"--frames abc: expected a whole number from 1 to 100000"}},
        {"color --frames 0" + out, {"--frames 0: expected a whole number from 1 to 100000"}},
        {"color --seed 1.5" + out, {"--seed 1.5: expected a whole number from -2147483648 to 2147483647"}},
        {"color --threads 999" + out, {"--threads 999: expected a whole number from 1 to 256"}},
        {"color --type 5" + out,
         {"--type 5: expected a noise type: linear, smooth, linear-octaves or smooth-octaves, or its number 1, 2, 17 or 18"}},
        {"color --math fast" + out, {"--math fast: expected auto, packed or scalar"}},
        {"color --bits 24" + out, {"--bits 24: expected 8, 16 or 32"}},
        {"color --palette nosuch" + out, {"--palette nosuch: expected a built-in palette (fire, grey, marble",
                                          "or a palette file, and there is no file nosuch"}},
        {"color --key logo" + out, {"--key needs --bits 32"}},
        {"color --key logo --bits 8" + out, {"--key needs --bits 32"}},
        {"color --no-source" + out, {"--no-source needs --bits 32"}},
        {"color --table16 ramp" + out, {"--table16 needs --bits 16"}},
        {"color --source " + Path("cut.png") + out, {"cannot read " + Path("cut.png") +
                                                     ": damaged PNG data (the file ends before its image data)"}},
        {"color --bogus 1" + out, {"zorvane-render color does not take --bogus 1"}},
        {"sample --x 1 --y 1 --frame 1 --frames 3", {"zorvane-render sample does not take --frames 3"}},
        {"sample --x 1 --y 1 --frame 1 --bits 32", {"--bits 32: expected 8 or 16"}},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_NE(0, r.exitCode) << c.args;
        for (const std::string& words : c.words) {
            EXPECT_NE(std::string::npos, r.err.find(words)) << c.args << "\n  expected: " << words << "\n  said:     " << r.err;
        }
        // The tool's one line; nothing of the parser's or libpng's own.
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << ": " << r.err;
        EXPECT_EQ(0u, r.err.rfind("zorvane-render: ", 0)) << c.args << ": " << r.err;
        for (const char* jargon : {"libpng", "Check ", "FAILED", "not in range", "not in {", "Could not convert",
                                   "requires", "Excludes", "excludes", "The following argument"}) {
            EXPECT_EQ(std::string::npos, r.err.find(jargon)) << c.args << ": " << r.err;
        }
    }
}

// Each command's help lists only the options it takes: sample computes one texel, so nothing of
// an animation's output; warp's --source is the warp's.
TEST_F(RenderTool, EachCommandsHelpListsWhatItTakes)
{
    const std::string sample = Run("sample --help").out;
    for (const char* option : {"--source", "--seed", "--type", "--octaves", "--amplitude", "--offset", "--drift",
                               "--scale", "--base", "--bits", "--table16", "--palette", "--x", "--y", "--frame"}) {
        EXPECT_FALSE(OptionLine(sample, option).empty()) << "sample --help lacks " << option;
    }
    for (const char* option : {"-o,--output", "--frames", "--frame-start", "--sheet", "--fps", "--loop-fade", "--loop",
                               "--threads", "--alpha", "--key", "--key-color", "--no-source"}) {
        EXPECT_TRUE(OptionLine(sample, option).empty()) << "sample --help lists " << option << ", which sample ignores";
    }
    EXPECT_EQ(std::string::npos, OptionLine(sample, "--bits").find("32")) << OptionLine(sample, "--bits");
    const std::string warp = Run("warp --help").out;
    const std::string source = warp.substr(warp.find("  --source "), 200);
    EXPECT_EQ(std::string::npos, source.find("color")) << source;
    EXPECT_NE(std::string::npos, source.find("warped")) << source;
    // Every option sample lists is one it takes.
    EXPECT_EQ(0, Run("sample --x 1 --y 2 --frame 3 --seed 4 --type 17 --octaves 3 --amplitude 9 --offset 1 --drift 1,1 "
                     "--scale 2,2,2 --base flat --bits 16 --table16 ramp --palette fire --math scalar --period 64x64 "
                     "--size 64x64").exitCode);
}

// Usage errors are refused as the command line is parsed, before any file is read: each case
// names a source that does not exist, which would be exit code 1 had it been read first.
TEST_F(RenderTool, UsageErrorsAreRefusedBeforeAnythingIsRead)
{
    const std::string missing = " --source " + Path("missing.png") + " -o " + Path("x.png");
    struct Case {
        std::string args;
        const char* mentions;
    };
    const Case cases[] = {
        // Lists take exactly their count of numbers in each occurrence, a preset's as well as the user's.
        {"color --drift 1", "--drift 1: expected DX,DY"},
        {"color --drift 1,2,3", "--drift 1,2,3: expected DX,DY"},
        {"color --scale 1,2", "--scale 1,2: expected SX,SY,SZ"},
        {"color --preset fire --drift 5", "--drift 5"},
        {"color --drift 1,x", "--drift 1,x"},
        {"color --drift 1,99999999999", "--drift 1,99999999999"},
        {"warp --amplitude 5", "--amplitude 5: expected AX,AY"},
        {"warp --scale 1,2,3", "--scale 1,2,3: expected S0,S1,S2,S3,S4,S5"},
        {"warp --preset ripples --drift 1,0", "--drift 1,0: expected D0,D1,D2,D3"},
        // Options that need or exclude others.
        {"color --key logo", "--key needs --bits 32"},
        {"color --table16 ramp", "--table16 needs --bits 16"},
        {"color --bits 32 --no-source", "give --no-source or --source"},
        // Values outside their choices.
        {"color --type 3", "--type"},
        {"warp --type smooth-octave", "--type"},
        {"color --size 0x10", "--size 0x10"},
        {"color --size 8193x1", "--size 8193x1"},
        {"color --sheet 65x1", "--sheet 65x1"},
        {"color --key-color 12345", "--key-color 12345: expected RRGGBB"},
        {"color --palette nosuch", "--palette"},
        {"color --bits 12", "--bits 12: expected 8, 16 or 32"},
        {"color --preset heat-haze", "heat-haze: a 'warp' preset, not a 'color' one"},
        {"warp --preset fire", "fire: a 'color' preset, not a 'warp' one"},
        {"color --preset nothing", "nothing: no such preset"},
        {"sample --bits 32 --x 0 --y 0 --frame 0", "--bits 32: expected 8 or 16"},
        // Periods: 0 or powers of two up to 65536; --tile is the frame's; --loop's frames are the period.
        {"color --period 300x256", "--period 300x256: expected WxH or WxHxF"},
        {"color --period 256", "--period 256: expected"},
        {"warp --period 256x256x131072", "--period 256x256x131072"},
        {"color --period 256x-4", "--period 256x-4"},
        {"color --tile --period 64x64", "give --tile or --period"},
        {"color --loop --frames 48", "--frames 32 or 64 would"},
        {"warp --loop --frames 100000", "--frames 65536 would"},
        {"color --loop --frames 64 --period 64x64x32", "--period gives 32"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args + missing);
        EXPECT_EQ(2, r.exitCode) << c.args << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.mentions)) << c.args << ": " << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("missing.png")) << c.args << ": refused only after reading";
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << ": " << r.err;
        EXPECT_TRUE(Files().empty()) << c.args;
    }
    // The same source read first gives its own error: the cases above are refused for their options.
    EXPECT_EQ(1, Run("color --bits 32 --key logo" + missing).exitCode);
    // A gallery that cannot loop or tile is refused before it makes its directory.
    for (const char* gallery : {"gallery --frames 48", "gallery --size 300x200", "gallery --loop-fade 3"}) {
        EXPECT_EQ(2, Run(std::string(gallery) + " -o " + Path("g")).exitCode) << gallery;
        EXPECT_TRUE(Files().empty()) << gallery;
    }
}

// The options a preset stands for, from the definitions the tool is built with, with the values
// of `replaced` (option, value) in place of its own.
std::string PresetWrittenOut(const std::string& name, const std::vector<std::pair<std::string, std::string>>& replaced)
{
    // Read from the source tree on each call, so a changed preset needs no change here as long as
    // it still has the replaced options.
    std::ifstream definitions(std::string(ZORVANE_SOURCE_DIR) + "/tools/zorvane-render/presets.txt");
    for (std::string line; std::getline(definitions, line);) {
        std::istringstream head(line);
        std::string first;
        const std::size_t bar = line.find(" | ");
        // A definition is the preset's name, further words and then its options after " | ". The
        // first word must equal the name as a whole, so a preset whose name merely begins with it
        // does not match, and lines without the bar are passed over.
        if (!(head >> first) || first != name || bar == std::string::npos) continue;
        // The separator is 3 characters long, so the options start at bar + 3.
        std::istringstream words(line.substr(bar + 3));
        std::vector<std::string> options;
        for (std::string word; words >> word;) options.push_back(word);
        for (const auto& [option, value] : replaced) {
            const auto found = std::find(options.begin(), options.end(), option);
            // An option that the preset does not have, or that ends the line without a value,
            // gives an empty result. The tests assert that the text is not empty, so a preset that
            // loses the option fails there instead of comparing something else.
            if (found == options.end() || found + 1 == options.end()) return "";
            // The word after the option is its value: replacing --drift with 3,1 overwrites the
            // one element behind "--drift" and leaves the order of the options as it was.
            found[1] = value;
        }
        std::string text;
        // Each word is followed by a blank, the last one too, so callers can append further
        // options directly.
        for (const std::string& option : options) text += option + " ";
        return text;
    }
    return "";
}

// A user's list replaces the preset's whole: the same bytes as the preset's options written out
// with that list in place.
TEST_F(RenderTool, ALaterListReplacesThePresetsWhole)
{
    // Ends with "-o ", so that only the path has to be added in each run.
    const std::string rest = "--frames 3 --size 40x24 --threads 1 -o ";
    const std::string fire = PresetWrittenOut("fire", {{"--drift", "3,1"}, {"--scale", "2,2,1"}});
    // An empty text would leave a command made of defaults only, and the comparison would then
    // fail for a misleading reason.
    ASSERT_FALSE(fire.empty()) << "the fire preset with --drift and --scale";
    ASSERT_EQ(0, Run("color --preset fire --drift 3,1 --scale 2,2,1 " + rest + Path("a.gif")).exitCode);
    ASSERT_EQ(0, Run("color " + fire + rest + Path("b.gif")).exitCode) << fire;
    EXPECT_EQ(Slurp(Path("b.gif")), Slurp(Path("a.gif"))) << fire;
    const std::string ripples = PresetWrittenOut("ripples", {{"--amplitude", "4,5"}, {"--drift", "0,1,1,0"}});
    ASSERT_FALSE(ripples.empty()) << "the ripples preset with --amplitude and --drift";
    ASSERT_EQ(0, Run("warp --preset ripples --amplitude 4,5 --drift 0,1,1,0 " + rest + Path("c.gif")).exitCode);
    ASSERT_EQ(0, Run("warp " + ripples + rest + Path("d.gif")).exitCode) << ripples;
    EXPECT_EQ(Slurp(Path("d.gif")), Slurp(Path("c.gif"))) << ripples;
    // And differs from the preset's own.
    ASSERT_EQ(0, Run("warp --preset ripples " + rest + Path("e.gif")).exitCode);
    // Shows that the lists given by the user change the picture; otherwise the equality above
    // could hold with both of them ignored.
    EXPECT_NE(Slurp(Path("e.gif")), Slurp(Path("c.gif")));
}

// The first line of an option in a help text (its name, type and choices).
std::string OptionLine(const std::string& help, const std::string& option)
{
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests only the start of the line. The blank after the option keeps
        // "--key" from matching the line of "--key-color", and the two in front pass over mentions
        // inside descriptions. An option that is not listed gives an empty string.
        if (line.rfind("  " + option + " ", 0) == 0) return line;
    }
    return "";
}

// Each command's help lists the choices its options take, the presets among them.
TEST_F(RenderTool, HelpListsTheChoices)
{
    struct Case {
        const char* command;
        const char* option;
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        {"color", "--type", {"linear", "smooth", "linear-octaves", "smooth-octaves", "1", "2", "17", "18"}},
        {"warp", "--type", {"linear", "smooth", "linear-octaves", "smooth-octaves"}},
        {"color", "--palette", {"grey", "fire", "ocean", "water", "marble", "plasma", "sky", "FILE"}},
        {"color", "--bits", {"{8,16,32}"}},
        {"warp", "--bits", {"{8,16,32}"}},
        {"sample", "--bits", {"{8,16}"}},
        {"color", "--alpha", {"{opaque,half}"}},
        {"color", "--math", {"{auto,packed,scalar}"}},
        {"warp", "--math", {"{auto,packed,scalar}"}},
        {"gallery", "--math", {"{auto,packed,scalar}"}},
        {"color", "--base", {"{flat,gradient,diagonal}"}},
        {"warp", "--image", {"{checkerboard,rings,colour-wheel}"}},
        {"color", "--size", {"WxH"}},
        {"color", "--drift", {"DX,DY=0,0"}},
        {"warp", "--scale", {"S0,S1,S2,S3,S4,S5=4,4,3,4,4,3"}},
    };
    for (const Case& c : cases) {
        const Result help = Run(std::string(c.command) + " --help");
        ASSERT_EQ(0, help.exitCode) << c.command;
        const std::string line = OptionLine(help.out, c.option);
        ASSERT_FALSE(line.empty()) << c.command << " --help has no " << c.option << ":\n" << help.out;
        for (const std::string& choice : c.choices) {
            EXPECT_NE(std::string::npos, line.find(choice)) << c.command << " " << c.option << " lacks " << choice << ": " << line;
        }
    }
    // Every preset of the definitions in its own command's list, and not in the other's.
    std::ifstream definitions(std::string(ZORVANE_SOURCE_DIR) + "/tools/zorvane-render/presets.txt");
    ASSERT_TRUE(definitions.good());
    const std::string colorPresets = OptionLine(Run("color --help").out, "--preset");
    const std::string warpPresets = OptionLine(Run("warp --help").out, "--preset");
    int presets = 0;
    for (std::string line; std::getline(definitions, line);) {
        std::istringstream words(line);
        std::string name, command;
        if (!(words >> name >> command) || name[0] == '#') continue;
        const std::string listed = "," + name + ",";
        const auto list = [](const std::string& text) {
            const std::size_t open = text.find('{'), close = text.find('}');
            return open == std::string::npos ? std::string() : "," + text.substr(open + 1, close - open - 1) + ",";
        };
        EXPECT_NE(std::string::npos, list(command == "color" ? colorPresets : warpPresets).find(listed)) << name;
        EXPECT_EQ(std::string::npos, list(command == "color" ? warpPresets : colorPresets).find(listed)) << name;
        ++presets;
    }
    EXPECT_GT(presets, 0) << "no presets read from presets.txt";
    // The commands, in the tool's own help.
    const Result top = Run("--help");
    ASSERT_EQ(0, top.exitCode);
    for (const char* command : {"color", "warp", "presets", "gallery", "sample"}) {
        EXPECT_NE(std::string::npos, top.out.find("  " + std::string(command) + " ")) << command << ":\n" << top.out;
    }
    EXPECT_EQ(top.out, Run("help").out);
    const Result none = Run("");
    EXPECT_EQ(2, none.exitCode) << "no command is a usage error";
    EXPECT_EQ(top.out, none.out) << "and prints the help";
}

// A PNG's pixels as libpng gives them untransformed, with its depth and colour type.
struct PngPixels {
    // Keeps the bytes as stored, whatever the format, so `depth` and `colorType` are needed to
    // know how many bytes make a pixel. They are 0 and -1 when the file could not be read.
    bool ok = false;
    int width = 0, height = 0, depth = 0, colorType = -1;
    std::vector<std::uint8_t> bytes; // rows, packed
};

PngPixels ReadPngPixels(const std::string& path)
{
    PngImage image = ReadPngImage(path);
    PngPixels result;
    result.ok = image.ok;
    result.width = image.width;
    result.height = image.height;
    result.depth = image.depth;
    result.colorType = image.colorType;
    result.bytes = std::move(image.bytes);
    return result;
}

void WritePngPixels(const std::string& path, int width, int height, int depth, int colorType,
                    const std::vector<std::uint8_t>& bytes)
{
    ASSERT_TRUE(WritePngImage(path, width, height, depth, colorType, bytes)) << path;
}

// The distinct pixels of packed rows of `size`-byte pixels.
std::set<std::vector<std::uint8_t>> PixelSet(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    std::set<std::vector<std::uint8_t>> set;
    // Pixels start at multiples of `size`, and an incomplete one at the end is left out. The
    // result is a std::set because the tests pass it to std::includes, which needs both ranges
    // sorted.
    for (std::size_t i = 0; i + size <= bytes.size(); i += size) set.insert({bytes.begin() + i, bytes.begin() + i + size});
    return set;
}


// An 8-bit palette PNG as RGBA bytes through its own palette.
std::vector<std::uint8_t> ReadRgbaOfPalettePng(const std::string& path)
{
    const PngImage image = ReadPngImage(path);
    std::vector<std::uint8_t> rgba;
    if (!image.ok || image.colorType != PNG_COLOR_TYPE_PALETTE || image.depth != 8 || image.palette.empty()) return rgba;
    for (const std::uint8_t index : image.bytes) {
        if (3u * index + 2 >= image.palette.size()) return {};
        rgba.insert(rgba.end(), {image.palette[3u * index], image.palette[3u * index + 1], image.palette[3u * index + 2], 0xFF});
    }
    return rgba;
}

// The colours a GIF shows, frame by frame, as a viewer composes them: each frame through its own
// colour table or the global one, its transparent pixels keeping what the frame before showed.
struct ShownGif {
    // Each entry of `frames` is a whole canvas of width * height pixels, even where the file
    // stores only a part for that frame, so any two entries can be compared by position.
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> frames; // RGB, rows top to bottom
};

ShownGif ReadShownGif(const std::string& path)
{
    ShownGif shown;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return shown;
    if (DGifSlurp(gif) == GIF_OK) {
        shown.ok = true;
        shown.width = gif->SWidth;
        shown.height = gif->SHeight;
        // One canvas lives through all the frames and starts black. What a frame does not paint
        // stays from the frame before, which is how transparent pixels keep their colour.
        std::vector<std::uint8_t> canvas(3u * shown.width * shown.height, 0);
        for (int f = 0; f < gif->ImageCount; ++f) {
            const SavedImage& image = gif->SavedImages[f];
            const GifImageDesc& d = image.ImageDesc;
            // A frame's own table goes before the global one. With neither, `map` is null and the
            // loop below leaves the canvas as it is.
            const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
            GraphicsControlBlock control {};
            // Set before the call because a frame without a control block leaves the structure as
            // it was. From the zeroed structure alone, index 0 would count as transparent and its
            // pixels would not be painted.
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, f, &control);
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    if (index == control.TransparentColor || map == nullptr || index >= map->ColorCount) continue;
                    // A frame may cover only part of the canvas, so Left and Top shift its pixels:
                    // with a canvas 40 wide, pixel (2, 1) of a frame at Left 5, Top 3 goes to 3 *
                    // ((1 + 3) * 40 + 2 + 5) = 501.
                    std::uint8_t* p = &canvas[3u * ((y + d.Top) * shown.width + x + d.Left)];
                    p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Blue;
                }
            }
            // Stores a copy, so painting the next frame does not alter this one.
            shown.frames.push_back(canvas);
        }
    }
    DGifCloseFile(gif, &error);
    return shown;
}

// The mean absolute difference of two frames' colour bytes: how far one frame steps to the next.
double FrameStep(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    // Frames {10, 20} and {13, 18} differ by 3 and 2, which makes a step of 5 / 2 = 2.5. The
    // absolute value keeps gains and losses from cancelling out. Both frames need the same size,
    // and it must not be zero.
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

// How a looping GIF steps: the median of its frame-to-frame steps, the largest one, and the step
// from the last frame back to the first.
struct LoopSteps {
    double median = 0, largest = 0, seam = 0;
};

LoopSteps MeasureLoop(const ShownGif& gif)
{
    std::vector<double> steps;
    // n frames give n - 1 steps; the way back to the first frame is kept apart as the seam.
    // Writing i + 1 < size() avoids the wrap that size() - 1 would have for no frames.
    for (std::size_t i = 0; i + 1 < gif.frames.size(); ++i) steps.push_back(FrameStep(gif.frames[i], gif.frames[i + 1]));
    LoopSteps loop;
    // Fewer than two frames leave everything at 0, which the tests that expect a median above 0
    // then report.
    if (steps.empty()) return loop;
    std::sort(steps.begin(), steps.end());
    // The middle of the sorted steps, or the upper of the two middle ones when their count is
    // even: of 4 steps it takes index 2. Unlike a mean, it is hardly moved by a single large jump.
    loop.median = steps[steps.size() / 2];
    loop.largest = steps.back();
    loop.seam = FrameStep(gif.frames.back(), gif.frames.front());
    return loop;
}

std::string Describe(const LoopSteps& loop)
{
    std::ostringstream out;
    out << "last-to-first step " << loop.seam << ", median step " << loop.median << ", largest step " << loop.largest;
    return out.str();
}

// Whether the picture repeats 2 x 2: its four quadrants equal byte for byte, leaving out `margin`
// pixels along the outer edges; the first pixel that differs otherwise.
std::string QuadrantDifference(const PngPixels& png, int margin = 0)
{
    if (!png.ok || png.width % 2 != 0 || png.height % 2 != 0) return "not an even-sized PNG";
    const std::size_t rowBytes = png.bytes.size() / static_cast<std::size_t>(png.height);
    const std::size_t pixelBytes = rowBytes / static_cast<std::size_t>(png.width);
    const int w = png.width / 2, h = png.height / 2;
    auto pixel = [&](int x, int y) { return &png.bytes[static_cast<std::size_t>(y) * rowBytes + x * pixelBytes]; };
    for (int y = margin; y + h < png.height - margin; ++y) {
        for (int x = margin; x + w < png.width - margin; ++x) {
            for (const auto& [dx, dy] : {std::pair {w, 0}, std::pair {0, h}, std::pair {w, h}}) {
                if (std::memcmp(pixel(x, y), pixel(x + dx, y + dy), pixelBytes) != 0) {
                    return "pixel (" + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ") differs from (" +
                           std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    return "";
}

// With a period of half the frame, every depth of the colour noise repeats 2 x 2 exactly; the
// warp does wherever its displaced fetches stay inside the source (its checkerboard repeats at
// 256 pixels; the fetches clamp at the frame's outer edges). Without the period nothing repeats.
TEST_F(RenderTool, APeriodOfHalfTheFrameGivesFourEqualQuadrants)
{
    struct Case {
        const char* args;
        int margin;
    };
    // A flat base: the default gradient changes down the whole frame.
    const Case cases[] = {{"color --base flat", 0},           {"color --base flat --bits 16 --amplitude 7", 0},
                          {"color --base flat --bits 32", 0}, {"color --base flat --type smooth --math scalar", 0},
                          {"color --base flat --bits 32 --math scalar", 0},
                          {"warp", 24},                       {"warp --bits 16", 24},
                          {"warp --bits 32 --math scalar --type smooth", 24}};
    for (const Case& c : cases) {
        const std::string job = std::string(c.args) + " --size 512x512 --frame-start 9 --frames 1";
        const Result r = Run(job + " --period 256x256 -o " + Path("t.png"));
        ASSERT_EQ(0, r.exitCode) << c.args << ": " << r.err;
        EXPECT_EQ("", QuadrantDifference(ReadPngPixels(Path("t.png")), c.margin)) << c.args << " --period 256x256";
        ASSERT_EQ(0, Run(job + " -o " + Path("u.png")).exitCode) << c.args;
        EXPECT_NE("", QuadrantDifference(ReadPngPixels(Path("u.png")), c.margin)) << c.args << ": repeats without a period";
    }
    // sample reads its texel through the same periods.
    const std::string texel = "sample --bits 16 --amplitude 7 --base flat --size 128x128 --y 7 --frame 3 --x ";
    EXPECT_EQ(Run(texel + "5 --period 64x64").out, Run(texel + "69 --period 64x64").out);
    EXPECT_NE(Run(texel + "5").out, Run(texel + "69").out);
}

// --tile is a period of the frame's size: frames that tile, and a usage error naming the nearest
// sizes that would for one that cannot.
TEST_F(RenderTool, TileMakesTheFramesTile)
{
    ASSERT_EQ(0, Run("color --preset water --size 128x64 --frames 1 --tile -o " + Path("tile.png")).exitCode);
    ASSERT_EQ(0, Run("color --preset water --size 256x128 --frames 1 --period 128x64 -o " + Path("twice.png")).exitCode);
    const PngPixels tile = ReadPngPixels(Path("tile.png")), twice = ReadPngPixels(Path("twice.png"));
    ASSERT_TRUE(tile.ok && twice.ok);
    EXPECT_EQ("", QuadrantDifference(twice));
    // The tile is the top-left quadrant of the frame twice its size.
    for (int y = 0; y < 64; ++y) {
        const auto row = tile.bytes.begin() + y * 128;
        ASSERT_TRUE(std::equal(row, row + 128, twice.bytes.begin() + y * 256)) << "row " << y;
    }
    struct Case {
        std::string args;
        const char* mentions;
    };
    const Case refusals[] = {
        {"color --tile --size 300x200", "nearest size that would is 256x256 (or 256x128, 512x128 or 512x256)"},
        {"color --tile --size 256x100", "the height must be a power of two"},
        {"warp --tile --size 96x96", "64x64 (or 64x128, 128x64 or 128x128)"},
        {"color --tile --source " + std::string(ZORVANE_SOURCE_DIR) + "/examples/images/tiles.png", "does not tile"},
    };
    for (const Case& c : refusals) {
        const Result r = Run(c.args + " --frames 2 -o " + Path("x.gif"));
        EXPECT_EQ(2, r.exitCode) << c.args;
        EXPECT_NE(std::string::npos, r.err.find(c.mentions)) << c.args << ": " << r.err;
        EXPECT_FALSE(ReadShownGif(Path("x.gif")).ok) << c.args;
    }
}

// --loop: the frames are one frame period, so the frame after the last is the first, exactly,
// in a GIF and in a directory of frames; a drift that cannot close is a usage error that names
// drifts that would.
TEST_F(RenderTool, LoopClosesExactlyAndRefusesADriftThatCannot)
{
    for (const char* job : {"color --preset fire --size 64x64", "warp --preset stained-glass --size 64x32",
                            "color --bits 16 --size 32x32 --amplitude 7 --drift 2,0 --palette fire"}) {
        const std::string args = std::string(job) + " --frames 16 --loop";
        ASSERT_EQ(0, Run(args + " -o " + Path("loop/")).exitCode) << job;
        ASSERT_EQ(0, Run(args + " --frame-start 16 -o " + Path("next/")).exitCode) << job;
        for (const char* frame : {"/frame-0000.png", "/frame-0007.png"}) {
            EXPECT_TRUE(Slurp(Path("loop") + frame) == Slurp(Path("next") + frame)) << job << frame << ": frame f + 16 is not frame f";
        }
        EXPECT_FALSE(Slurp(Path("loop/frame-0000.png")) == Slurp(Path("loop/frame-0001.png"))) << job << ": nothing moves";
        ASSERT_EQ(0, Run(args + " -o " + Path("loop.gif")).exitCode) << job;
        const LoopSteps loop = MeasureLoop(ReadShownGif(Path("loop.gif")));
        EXPECT_GT(loop.median, 0.0) << job;
        EXPECT_LE(loop.seam, 1.5 * loop.median) << job << ": " << Describe(loop);
        std::system(("rm -rf '" + Path("loop") + "' '" + Path("next") + "'").c_str());
    }
    struct Case {
        std::string args;
        const char* mentions;
    };
    const Case refusals[] = {
        {"color --drift 3,0 --size 64x64", "--drift 0,0 or --drift 4,0 would"},
        {"color --drift 1,-3 --period 32x64", "--drift 0,-4 or --drift 2,0 would"},
        {"warp --drift 0,4,5,0 --size 128x128", "--drift 0,0,0,0 or --drift 0,8,8,0 would"},
        {"color --drift 0,4 --size 64x48", "the height must be a power of two"},
        {"color --drift 4,0 --size 64x64 --loop-fade 4", "--loop-fade: the frames of --loop already close"},
    };
    for (const Case& c : refusals) {
        const Result r = Run(c.args + " --frames 16 --loop -o " + Path("x.gif"));
        EXPECT_EQ(2, r.exitCode) << c.args;
        EXPECT_NE(std::string::npos, r.err.find(c.mentions)) << c.args << ": " << r.err;
        EXPECT_FALSE(ReadShownGif(Path("x.gif")).ok) << c.args;
    }
    // Without --loop the same fire jumps at the loop: the measure above sees a seam.
    ASSERT_EQ(0, Run("color --preset fire --size 64x64 --frames 16 -o " + Path("cut.gif")).exitCode);
    const LoopSteps cut = MeasureLoop(ReadShownGif(Path("cut.gif")));
    EXPECT_GT(cut.seam, 1.5 * cut.median) << Describe(cut);
}

// Every GIF that the gallery writes is the component's own frames (no cross-fade) and comes back
// to its first frame no harder than it moves on: its last-to-first step at most 1.5 times its
// median step. Each tiled view it writes repeats 2 x 2.
TEST_F(RenderTool, GalleryGifsLoopExactlyAndTiledViewsTile)
{
    const Result r = Run("gallery -o " + Path("gallery"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    int measured = 0, tiled = 0;
    std::istringstream written(r.out);
    for (std::string file; std::getline(written, file);) {
        if (EndsWith(file, "-tiled.png")) {
            const PngPixels png = ReadPngPixels(file);
            EXPECT_EQ(512, png.width) << file;
            EXPECT_EQ("", QuadrantDifference(png)) << file;
            ++tiled;
        }
        if (!EndsWith(file, ".gif")) continue;
        const ShownGif gif = ReadShownGif(file);
        ASSERT_TRUE(gif.ok) << file;
        EXPECT_EQ(256, gif.width) << file;
        EXPECT_EQ(64u, gif.frames.size()) << file;
        const LoopSteps loop = MeasureLoop(gif);
        EXPECT_GT(loop.median, 0.0) << file << ": an animation that does not move";
        EXPECT_LE(loop.seam, 1.5 * loop.median) << file << ": " << Describe(loop);
        ++measured;
    }
    EXPECT_EQ(9, measured) << "one GIF per preset: " << r.out;
    // The presets of a flat base tile: water, clouds and plasma at least.
    EXPECT_GE(tiled, 3) << r.out;
    for (const char* name : {"water", "clouds", "plasma"}) {
        EXPECT_NE(std::string::npos, r.out.find(std::string("/") + name + "-tiled.png")) << name;
    }
    const std::string index = Slurp(Path("gallery/index.html"));
    EXPECT_EQ(std::string::npos, index.find("--loop-fade")) << "the gallery cross-fades";
    EXPECT_NE(std::string::npos, index.find("water-tiled.png"));
}

// The same for every GIF that scripts/docs-pictures writes, with its own command lines.
TEST_F(RenderTool, DocsPicturesGifsLoopExactly)
{
    std::ifstream script(std::string(ZORVANE_SOURCE_DIR) + "/scripts/docs-pictures");
    ASSERT_TRUE(script.good());
    int measured = 0;
    for (std::string line; std::getline(script, line);) {
        const std::string prefix = "$render ";
        const std::size_t out = line.find(" -o docs/");
        if (line.rfind(prefix, 0) != 0 || out == std::string::npos || !EndsWith(line, ".gif")) continue;
        EXPECT_EQ(std::string::npos, line.find("--loop-fade")) << line;
        const std::string name = line.substr(out + 9);
        const Result r = Run(line.substr(prefix.size(), out - prefix.size()) + " -o " + Path(name));
        ASSERT_EQ(0, r.exitCode) << line << ": " << r.err;
        const ShownGif gif = ReadShownGif(Path(name));
        ASSERT_TRUE(gif.ok) << line;
        EXPECT_GE(gif.width, 256) << line;
        const LoopSteps loop = MeasureLoop(gif);
        EXPECT_GT(loop.median, 0.0) << line;
        EXPECT_LE(loop.seam, 1.5 * loop.median) << line << ": " << Describe(loop);
        ++measured;
    }
    EXPECT_GE(measured, 1) << "no GIF lines found in scripts/docs-pictures";
}

// What --loop-fade does: the GIF's first frames are blends that lead from the frames after the
// last one into the first ones; the rest are the frames as rendered; nothing else changes.
TEST_F(RenderTool, LoopFadeBlendsOnlyTheFirstFramesOfAGif)
{
    const std::string job = "color --preset fire --size 48x40 --threads 1 ";
    ASSERT_EQ(0, Run(job + "--frames 12 -o " + Path("cut.gif")).exitCode);
    ASSERT_EQ(0, Run(job + "--frames 12 --loop-fade 4 -o " + Path("fade.gif")).exitCode);
    ASSERT_EQ(0, Run(job + "--frames 1 --frame-start 12 -o " + Path("next.gif")).exitCode);
    const ShownGif cut = ReadShownGif(Path("cut.gif")), fade = ReadShownGif(Path("fade.gif")),
                   next = ReadShownGif(Path("next.gif"));
    ASSERT_TRUE(cut.ok && fade.ok && next.ok);
    ASSERT_EQ(12u, fade.frames.size());
    EXPECT_EQ(next.frames[0], fade.frames[0]) << "the first frame of the loop is the frame after the last";
    for (std::size_t i = 4; i < 12; ++i) EXPECT_EQ(cut.frames[i], fade.frames[i]) << "frame " << i << " is as rendered";
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NE(cut.frames[i], fade.frames[i]) << "frame " << i << " is a blend";
    // Without it the loop jumps, and the measure shows it.
    const LoopSteps plain = MeasureLoop(cut), looped = MeasureLoop(fade);
    EXPECT_GT(plain.seam, 2 * plain.median) << Describe(plain);
    EXPECT_LE(looped.seam, 2 * looped.median) << Describe(looped);

    // Each blend is its formula: GIF frame i of a fade of n = 4 is rendered frame 12 + i weighted
    // (n - i) / n plus rendered frame i weighted i / n. The GIF's colour reduction moves a blend a
    // little; the same weights the other way round move it much further (at i = 1 and 3, where
    // they differ).
    ASSERT_EQ(0, Run(job + "--frames 4 --frame-start 12 -o " + Path("after.gif")).exitCode);
    const ShownGif after = ReadShownGif(Path("after.gif"));
    ASSERT_TRUE(after.ok);
    for (int i : {1, 3}) {
        const int n = 4;
        std::vector<std::uint8_t> blend(cut.frames[i].size()), reversed(cut.frames[i].size());
        for (std::size_t b = 0; b < blend.size(); ++b) {
            const int from = after.frames[i][b], to = cut.frames[i][b];
            blend[b] = static_cast<std::uint8_t>((from * (n - i) + to * i + n / 2) / n);
            reversed[b] = static_cast<std::uint8_t>((from * i + to * (n - i) + n / 2) / n);
        }
        const double off = FrameStep(blend, fade.frames[i]), offReversed = FrameStep(reversed, fade.frames[i]);
        EXPECT_LT(off, 2.0) << "GIF frame " << i << " is not the blend (mean byte difference " << off << ")";
        EXPECT_GT(offReversed, 3 * off) << "GIF frame " << i << " is as close to the reversed blend (" << offReversed
                                        << " against " << off << ")";
    }

    // 32-bit frames, palette colours and the warp's own colours, fade the same way.
    for (const char* other : {"color --preset stencil --size 64x48", "warp --preset stained-glass --size 48x48",
                              "color --bits 16 --size 32x32 --palette fire"}) {
        const Result r = Run(std::string(other) + " --frames 10 --loop-fade 5 -o " + Path("other.gif"));
        ASSERT_EQ(0, r.exitCode) << other << ": " << r.err;
        const LoopSteps loop = MeasureLoop(ReadShownGif(Path("other.gif")));
        EXPECT_LE(loop.seam, 2 * loop.median) << other << ": " << Describe(loop);
    }

    // Refused: more fade than frames, and any output but a GIF; no file is left.
    struct Case {
        std::string args;
        const char* mentions;
    };
    const Case refusals[] = {{"--frames 4 --loop-fade 5 -o " + Path("x.gif"), "--loop-fade 5"},
                             {"--frames 4 --loop-fade 2 -o " + Path("x.png"), ".gif"},
                             {"--frames 4 --loop-fade 1 -o " + Path("x.png"), ".gif"},
                             {"--frames 4 --loop-fade 2 --sheet 2x1 -o " + Path("x.png"), ".gif"},
                             {"--frames 4 --loop-fade -1 -o " + Path("x.gif"), "--loop-fade -1"}};
    for (const Case& c : refusals) {
        const Result r = Run(job + c.args);
        EXPECT_EQ(2, r.exitCode) << c.args;
        EXPECT_NE(std::string::npos, r.err.find(c.mentions)) << c.args << ": " << r.err;
        EXPECT_FALSE(ReadPng(Path("x.png")).ok) << c.args;
        EXPECT_FALSE(ReadShownGif(Path("x.gif")).ok) << c.args;
    }
    // The limits themselves: a fade of every frame, and of one.
    for (const char* limit : {"--frames 4 --loop-fade 4 -o ", "--frames 4 --loop-fade 1 -o "}) {
        const Result r = Run(job + limit + Path("x.gif"));
        EXPECT_EQ(0, r.exitCode) << limit << ": " << r.err;
        EXPECT_TRUE(ReadShownGif(Path("x.gif")).ok) << limit;
    }
    EXPECT_NE(std::string::npos, Run("color --help").out.find("--loop-fade"));
}

// The mean over rows of the standard deviation of an 8-bit PNG's indices within the row: how
// plainly the noise shows across a picture whose source changes only down the rows.
double RowSpread(const std::string& path)
{
    const PngPixels png = ReadPngPixels(path);
    // The figures are about palette indices, one byte each. Any other picture gives -1, which no
    // standard deviation can be, so the callers' comparisons fail on it.
    if (!png.ok || png.depth != 8 || png.colorType != PNG_COLOR_TYPE_PALETTE) return -1;
    double total = 0;
    for (int y = 0; y < png.height; ++y) {
        double sum = 0, squares = 0;
        for (int x = 0; x < png.width; ++x) {
            const double v = png.bytes[static_cast<std::size_t>(y) * png.width + x];
            sum += v, squares += v * v;
        }
        const double mean = sum / png.width;
        // The variance is the mean of the squares less the square of the mean. For a row of 10,
        // 10, 14, 14 that is 148 - 144 = 4, a deviation of 2. In an even row rounding can make the
        // difference slightly negative, and max() keeps sqrt from returning NaN.
        total += std::sqrt(std::max(0.0, squares / png.width - mean * mean));
    }
    // Measuring each row by itself leaves out the change from top to bottom: a picture of evenly
    // coloured rows has a spread of 0, however different the rows are.
    return total / png.height;
}

// With the default arithmetic the defaults show the noise plainly: a spread within the rows of
// at least half the fire preset's, for the defaults and for the README's colour example.
TEST_F(RenderTool, DefaultsShowTheNoise)
{
    ::unsetenv("ZORVANE_PACKED_MATH");
    ASSERT_EQ(0, Run("color --preset fire -o " + Path("fire.png")).exitCode);
    const double fire = RowSpread(Path("fire.png"));
    // The limit below is half of this value, so a spread of 0 here would let pictures without any
    // noise pass.
    ASSERT_GT(fire, 0.0);
    for (const char* defaults : {"color", "color --palette ocean --octaves 5", "color --type smooth"}) {
        ASSERT_EQ(0, Run(std::string(defaults) + " -o " + Path("d.png")).exitCode) << defaults;
        const double spread = RowSpread(Path("d.png"));
        EXPECT_GE(spread, fire / 2) << defaults << ": the noise spreads indices by " << spread << " within a row, the fire preset by " << fire;
    }
}

// A grey built-in picture warped at 32 bits takes the palette's colours, as its 8-bit indices are
// shown through the palette; the grey palette keeps it grey.
TEST_F(RenderTool, GreyPicturesAtThirtyTwoBitsTakeThePalette)
{
    // Only the image and the palette are added in each run, so the fire and the grey picture have
    // the same warp and match pixel for pixel.
    const std::string job = "warp --bits 32 --frames 1 --size 40x32 ";
    for (const char* image : {"checkerboard", "rings"}) {
        ASSERT_EQ(0, Run(job + "--image " + image + " --palette fire -o " + Path("fire.png")).exitCode);
        ASSERT_EQ(0, Run(job + "--image " + image + " --palette grey -o " + Path("grey.png")).exitCode);
        // With amplitude 0 there is no noise, and the diagonal base over 256x1 gives pixel x the
        // index x. The picture's bytes are then the fire palette in order.
        ASSERT_EQ(0, Run("color --frames 1 --size 256x1 --base diagonal --amplitude 0 --palette fire -o " + Path("ramp.png")).exitCode);
        const PngPixels fire = ReadPngPixels(Path("fire.png")), grey = ReadPngPixels(Path("grey.png"));
        // Index i of the fire palette, from an 8-bit frame of the indices 0 to 255.
        const std::vector<std::uint8_t> palette = ReadRgbaOfPalettePng(Path("ramp.png"));
        ASSERT_TRUE(fire.ok && grey.ok);
        ASSERT_EQ(4u * 256, palette.size());
        ASSERT_EQ(fire.bytes.size(), grey.bytes.size());
        for (std::size_t i = 0; i < grey.bytes.size(); i += 4) {
            // The grey picture's value serves as the palette index: level 200 looks up bytes 800
            // to 803 of the ramp. The fire picture must show those four bytes, alpha included, at
            // the same place.
            const std::uint8_t level = grey.bytes[i];
            ASSERT_TRUE(level == grey.bytes[i + 1] && level == grey.bytes[i + 2]) << image << ": pixel " << i / 4 << " is not grey";
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(palette[4u * level + c], fire.bytes[i + c]) << image << ": pixel " << i / 4 << ", grey level " << int(level);
            }
        }
    }
}

TEST_F(RenderTool, WarpingAColorPhotoKeepsItsColors)
{
    // A photo of many colours and alpha values, and one of few colours.
    const int w = 48, h = 40;
    std::vector<std::uint8_t> photo, few;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red depends on x alone and reaches 235, green on y alone and reaches 234, so neither
            // wraps and all 1920 pixels differ. Alpha runs from 255 down to 169, so losing it
            // would show as well.
            photo.insert(photo.end(), {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 6),
                                       static_cast<std::uint8_t>((x * y) & 0xFF), static_cast<std::uint8_t>(255 - x - y)});
            // Integer division makes blocks of 8x8 pixels: 6 reds by 5 greens give 30 colours, few
            // enough for a GIF's table.
            few.insert(few.end(), {static_cast<std::uint8_t>(x / 8 * 40), static_cast<std::uint8_t>(y / 8 * 50), 200});
        }
    }
    WritePngPixels(Path("photo.png"), w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, photo);
    WritePngPixels(Path("few.png"), w, h, 8, PNG_COLOR_TYPE_RGB, few);
    const auto photoColors = PixelSet(photo, 4);

    // --bits defaults to the photo's own depth: an RGBA PNG whose every pixel is a photo pixel.
    Result r = Run("warp --frames 3 --amplitude 5,5 --source " + Path("photo.png") + " -o " + Path("out/"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    int moved = 0;
    for (const char* frame : {"out/frame-0000.png", "out/frame-0002.png"}) {
        const PngPixels out = ReadPngPixels(Path(frame));
        ASSERT_TRUE(out.ok) << frame;
        EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, out.colorType);
        EXPECT_EQ(w, out.width);
        EXPECT_EQ(h, out.height);
        const auto colors = PixelSet(out.bytes, 4);
        // Checks that the output's pixels are a subset of the photo's. A warp that mixed
        // neighbouring pixels, or a reduction of the colours, would bring in values that the photo
        // does not have.
        EXPECT_TRUE(std::includes(photoColors.begin(), photoColors.end(), colors.begin(), colors.end())) << frame;
        EXPECT_GT(colors.size(), 100u) << "colour and alpha are kept, not reduced";
        // The comparison counts as 1 when the frame differs from the photo. An untouched copy
        // would pass the subset check, so both frames must have moved.
        moved += out.bytes != photo;
    }
    EXPECT_EQ(2, moved) << "the frames are warped";
    r = Run("warp --frames 2 --bits 32 --source " + Path("photo.png") + " -o " + Path("photo.gif"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The photo has far more colours than a GIF's table can hold. The tool still succeeds, and
    // tells of the reduction on standard error.
    EXPECT_NE(std::string::npos, r.err.find("256")) << "says that the GIF reduces the colours: " << r.err;

    // A source of few colours gives a GIF of exactly its colours.
    r = Run("warp --frames 2 --amplitude 4,4 --source " + Path("few.png") + " -o " + Path("few.gif"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    // With 30 colours nothing is reduced, so nothing may be said either.
    EXPECT_EQ("", r.err);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Path("few.gif").c_str(), &error);
    ASSERT_NE(nullptr, gif);
    ASSERT_EQ(GIF_OK, DGifSlurp(gif));
    ASSERT_EQ(2, gif->ImageCount);
    std::set<std::vector<std::uint8_t>> shown, entries;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int p = 0; p < w * h; ++p) {
            // The indices go through the global table, and each image is taken to cover the full
            // 48x40 pixels.
            const GifColorType& c = gif->SColorMap->Colors[image.RasterBits[p]];
            shown.insert({c.Red, c.Green, c.Blue});
        }
    }
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        entries.insert({c.Red, c.Green, c.Blue});
    }
    DGifCloseFile(gif, &error);
    const auto fewColors = PixelSet(few, 3);
    // The table may hold more than the source's colours, since GIF table sizes are powers of two
    // and 30 colours need 32 entries. So the test does not ask for equality: the source's colours
    // must be in the table, and the colours actually shown must come from the source.
    EXPECT_TRUE(std::includes(entries.begin(), entries.end(), fewColors.begin(), fewColors.end()))
        << "every source colour has its own entry";
    EXPECT_TRUE(std::includes(fewColors.begin(), fewColors.end(), shown.begin(), shown.end()))
        << "every pixel shows a source colour";
}

TEST_F(RenderTool, WarpDepthsAndTheColorPreset)
{
    // A 16-bit grey PNG warps at 16 bits: once the component renders them, into a 16-bit grey
    // PNG of the source's values; until then the tool reports the component's refusal.
    const int w = 20, h = 16;
    std::vector<std::uint8_t> grey;
    // Each sample is two bytes, the high one first. For i = 100 they are 12 and 701 & 0xFF = 189,
    // which make 12 * 256 + 189 = 3261.
    for (int i = 0; i < w * h; ++i) grey.insert(grey.end(), {static_cast<std::uint8_t>(i >> 3), static_cast<std::uint8_t>(i * 7 + 1)});
    WritePngPixels(Path("grey16.png"), w, h, 16, PNG_COLOR_TYPE_GRAY, grey);
    const Result r16 = Run("warp --frames 2 --source " + Path("grey16.png") + " -o " + Path("g.png"));
    // Both outcomes are accepted, but each is held to its own rules: a success must give a 16-bit
    // grey picture made of source values, and a refusal must have exit code 1, name E_FAIL and
    // leave no picture.
    if (r16.exitCode == 0) {
        const PngPixels out = ReadPngPixels(Path("g.png"));
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(16, out.depth);
        EXPECT_EQ(PNG_COLOR_TYPE_GRAY, out.colorType);
        // Two bytes to a pixel, so whole samples are compared and not their halves.
        const auto values = PixelSet(out.bytes, 2), source = PixelSet(grey, 2);
        EXPECT_TRUE(std::includes(source.begin(), source.end(), values.begin(), values.end()));
    } else {
        EXPECT_EQ(1, r16.exitCode);
        EXPECT_NE(std::string::npos, r16.err.find("E_FAIL")) << r16.err;
        EXPECT_FALSE(ReadPngPixels(Path("g.png")).ok) << "no file on failure";
    }

    // The built-in colour picture renders at 32 bits by default, at 8 when asked (its luminance).
    ASSERT_EQ(0, Run("warp --frames 1 --size 64x48 --image colour-wheel -o " + Path("wheel.png")).exitCode);
    ASSERT_EQ(0, Run("warp --frames 1 --size 64x48 --image colour-wheel --bits 8 -o " + Path("wheel8.png")).exitCode);
    const PngPixels wheel = ReadPngPixels(Path("wheel.png")), wheel8 = ReadPngPixels(Path("wheel8.png"));
    ASSERT_TRUE(wheel.ok && wheel8.ok);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, wheel.colorType);
    EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, wheel8.colorType);
    // An RGBA file could still hold only greys or a handful of colours; the count shows that the
    // wheel's colours get through.
    EXPECT_GT(PixelSet(wheel.bytes, 4).size(), 50u) << "a colourful picture";

    // Its preset is in the list and renders an exact GIF.
    EXPECT_NE(std::string::npos, Run("presets").out.find("stained-glass"));
    const Result glass = Run("warp --preset stained-glass --frames 2 --size 48x48 -o " + Path("glass.gif"));
    EXPECT_EQ(0, glass.exitCode) << glass.err;
    // Standard error stays empty only if the tool has no reduction of colours to report.
    EXPECT_EQ("", glass.err) << "its colours fit a GIF";
}

// The tool started without a shell, its standard error to `errFile`, under the resource limits
// `limits` (RLIMIT_AS: address space; RLIMIT_FSIZE: the largest file it may write, a write past
// it failing with EFBIG); -1 when it cannot be started.
pid_t StartTool(const std::vector<std::string>& args, const std::string& errFile,
                const std::vector<std::pair<int, rlim_t>>& limits = {})
{
    std::vector<std::string> words = {ZORVANE_RENDER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
        for (const auto& [resource, value] : limits) {
            const rlimit limit {value, value};
            if (setrlimit(resource, &limit) != 0) _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The names in `dir` that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Whether some directory `dir`/`prefix`* holds `file`: a temporary frame directory under way.
bool TemporaryDirectoryHolds(const std::string& dir, const std::string& prefix, const std::string& file)
{
    struct stat st {};
    for (const std::string& name : NamesStartingWith(dir, prefix)) {
        if (stat((dir + "/" + name + "/" + file).c_str(), &st) == 0) return true;
    }
    return false;
}

// SIGINT or SIGTERM while the tool writes a GIF, a contact sheet, a new frame directory or the
// frames of a directory that exists: it removes its temporaries and the frames of the unfinished
// directory, says so in one line and exits with 130 or 143; a directory that existed keeps its
// frames as they were.
TEST_F(RenderTool, AnInterruptedRenderLeavesNothing)
{
    const std::string kept = Path("kept");
    ASSERT_EQ(0, mkdir(kept.c_str(), 0755));
    std::ofstream(kept + "/frame-0000.png") << "the frame of an earlier run";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<bool()> underWay; // the temporary the interrupt must find
        int signal;
    };
    const Case cases[] = {
        {"a GIF, SIGINT", {"color", "--size", "1024x1024", "--frames", "5000", "-o", Path("anim.gif")},
         [&] { return !NamesStartingWith(dir_, "anim.gif.tmp-").empty(); }, SIGINT},
        {"a GIF, SIGTERM", {"color", "--size", "1024x1024", "--frames", "5000", "-o", Path("anim.gif")},
         [&] { return !NamesStartingWith(dir_, "anim.gif.tmp-").empty(); }, SIGTERM},
        {"a contact sheet, SIGTERM", {"color", "--size", "512x512", "--frames", "256", "--sheet", "16x16", "-o", Path("sheet.png")},
         [&] { return !NamesStartingWith(dir_, "sheet.png.tmp-").empty(); }, SIGTERM},
        {"a new frame directory, SIGINT", {"color", "--size", "512x512", "--frames", "5000", "-o", Path("new/deeper/frames/")},
         [&] { return TemporaryDirectoryHolds(Path("new/deeper"), "frames.tmp-", "frame-0001.png"); }, SIGINT},
        {"a directory that exists, SIGTERM", {"warp", "--size", "512x512", "--frames", "5000", "-o", kept},
         [&] { return TemporaryDirectoryHolds(kept, ".zorvane-render.tmp-", "frame-0001.png"); }, SIGTERM},
    };
    const std::string errFile = dir_ + ".stderr";
    for (const Case& c : cases) {
        const std::vector<std::string> before = Files();
        const pid_t tool = StartTool(c.args, errFile);
        ASSERT_GT(tool, 0) << c.what;
        bool found = false;
        int status = 0;
        for (int i = 0; i < 30000 && !found; ++i) {
            found = c.underWay();
            if (!found) {
                if (waitpid(tool, &status, WNOHANG) == tool) break; // ended before it could be interrupted
                usleep(1000);
            }
        }
        if (found) {
            kill(tool, c.signal);
            waitpid(tool, &status, 0);
        } else {
            kill(tool, SIGKILL);
            waitpid(tool, &status, 0);
            ADD_FAILURE() << c.what << ": the tool's temporary never appeared";
            continue;
        }
        const std::string err = Slurp(errFile);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal)
            << c.what << ": " << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "killed") << "; " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << c.what << ": " << err;
        EXPECT_NE(std::string::npos, err.find(c.signal == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM"))
            << c.what << ": " << err;
        std::vector<std::string> after = Files(), expected = before;
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, after) << c.what << ": files left in the output's directory";
        std::vector<std::string> keptFiles = NamesStartingWith(kept, "");
        std::sort(keptFiles.begin(), keptFiles.end());
        EXPECT_EQ((std::vector<std::string> {".", "..", "frame-0000.png"}), keptFiles) << c.what;
        EXPECT_EQ("the frame of an earlier run", Slurp(kept + "/frame-0000.png")) << c.what;
    }
    std::remove(errFile.c_str());
}

// Frames go to their files as they are rendered: a 1000-frame render's peak memory is that of a
// one-frame render and a few frames more, for a frame directory, a GIF of the palette's colours
// and a GIF of the frames' own colours (rendered twice: once to count the colours, once to write).
// A tool that held its frames would need 1000 frames, 62.5 MiB, more.
TEST_F(RenderTool, AThousandFrameRenderHoldsAFewFrames)
{
    const long frameKiB = 128 * 128 * 4 / 1024;
    const std::string errFile = dir_ + ".stderr";
    // The peak resident memory of a render in KiB, or -1 when it failed.
    auto peak = [&](std::vector<std::string> args, int frames, const std::string& output) {
        args.insert(args.end(), {"--bits", "32", "--size", "128x128", "--threads", "4", "--frames", std::to_string(frames),
                                 "-o", Path(output)});
        const pid_t tool = StartTool(args, errFile);
        int status = 0;
        rusage usage {};
        if (tool < 0 || wait4(tool, &status, 0, &usage) != tool || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << output << ": " << Slurp(errFile);
            return -1L;
        }
        return static_cast<long>(usage.ru_maxrss);
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {"frame directory", {"color"}, "frames/"},
        {"GIF of the palette's colours", {"color"}, "anim.gif"},
        {"GIF of the frames' own colours", {"warp"}, "warp.gif"},
    };
    for (const auto& c : cases) {
        const long one = peak(c.args, 1, std::string("one-") + c.output);
        const long thousand = peak(c.args, 1000, c.output);
        EXPECT_LT(thousand - one, 100 * frameKiB)
            << c.what << ": " << thousand << " KiB at the peak of 1000 frames, " << one << " KiB of one";
    }
    EXPECT_EQ(1000u, NamesStartingWith(Path("frames"), "frame-").size());
    std::remove(errFile.c_str());
}

// Frames too large for the memory there is: a message that says what was too big and what to
// do, exit code 1, and no file.
TEST_F(RenderTool, RunningOutOfMemorySaysWhatWasTooBig)
{
    const std::string errFile = dir_ + ".stderr";
    // 256 MiB frames in 200 MiB of address space (no frame at all) and in 400 (one frame, and no
    // more for what the file needs besides).
    const std::pair<std::string, rlim_t> cases[] = {{"big.gif", 200u << 20}, {"big/", 200u << 20}, {"big.gif", 400u << 20}};
    for (const auto& [output, addressSpace] : cases) {
        const std::vector<std::string> before = Files();
        const pid_t tool = StartTool({"color", "--bits", "32", "--size", "8192x8192", "--threads", "1", "--frames", "2", "-o",
                                      Path(output)},
                                     errFile, {{RLIMIT_AS, addressSpace}});
        int status = 0;
        ASSERT_EQ(tool, waitpid(tool, &status, 0));
        const std::string err = Slurp(errFile);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output << ": " << err;
        EXPECT_NE(std::string::npos, err.find("out of memory")) << output << ": " << err;
        EXPECT_NE(std::string::npos, err.find("8192 x 8192 (256 MiB")) << output << ": " << err;
        EXPECT_NE(std::string::npos, err.find("smaller --size")) << output << ": " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << output << ": " << err;
        EXPECT_EQ(before, Files()) << output << ": nothing is left";
    }
    std::remove(errFile.c_str());
}

// A directory of frames whose files cannot be written (no room: each write past 4 KiB fails):
// exit code 1, and neither the new directory, its temporary nor the parents made for it stay; a
// directory that exists keeps its frames.
TEST_F(RenderTool, ADirectoryOutputThatFailsLeavesNothing)
{
    const std::string kept = Path("kept");
    ASSERT_EQ(0, mkdir(kept.c_str(), 0755));
    std::ofstream(kept + "/frame-0000.png") << "the frame of an earlier run";
    const std::string errFile = dir_ + ".stderr";
    for (const std::string& output : {Path("new/deeper/frames/"), kept}) {
        const std::vector<std::string> before = Files();
        const pid_t tool = StartTool({"color", "--size", "256x256", "--frames", "3", "-o", output}, errFile,
                                     {{RLIMIT_FSIZE, 4096}});
        int status = 0;
        ASSERT_EQ(tool, waitpid(tool, &status, 0));
        const std::string err = Slurp(errFile);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output << ": " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << output << ": " << err;
        EXPECT_EQ(before, Files()) << output << ": nothing is left";
        EXPECT_EQ(3u, NamesStartingWith(kept, "").size()) << output << ": the directory that exists holds one frame";
        EXPECT_EQ("the frame of an earlier run", Slurp(kept + "/frame-0000.png")) << output;
    }
    // Written whole, the frames replace the directory's own, and no temporary stays.
    ASSERT_EQ(0, Run("color --size 16x8 --frames 2 -o " + kept).exitCode);
    std::vector<std::string> names = NamesStartingWith(kept, "");
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> {".", "..", "frame-0000.png", "frame-0001.png"}), names);
    EXPECT_TRUE(ReadPng(kept + "/frame-0000.png").ok) << "the earlier frame is replaced";
    std::remove(errFile.c_str());
}

} // namespace
