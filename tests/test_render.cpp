// zorvane-render as a user runs it: output files read back with giflib and libpng, the same
// arguments giving the same bytes, and bad input giving its exit code, a message and no file.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

class RenderTool : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorvane-render-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    Result Run(const std::string& args)
    {
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        const std::string command = std::string("'") + ZORVANE_RENDER + "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        Result r {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }

    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The files of the test directory (output and any leftovers).
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        return names;
    }

    std::string dir_;
};

struct PngInfo {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int colorType = -1;
};

PngInfo ReadPng(const std::string& path)
{
    PngInfo info;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return info;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pi = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, pi, PNG_TRANSFORM_IDENTITY, nullptr);
        info.width = png_get_image_width(png, pi);
        info.height = png_get_image_height(png, pi);
        info.colorType = png_get_color_type(png, pi);
        info.ok = true;
    }
    png_destroy_read_struct(&png, &pi, nullptr);
    std::fclose(f);
    return info;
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
    EXPECT_EQ(256, gif->SColorMap->ColorCount);
    const GifColorType first = gif->SColorMap->Colors[0], last = gif->SColorMap->Colors[255];
    EXPECT_EQ(0, first.Red + first.Green + first.Blue) << "the fire palette starts black";
    EXPECT_EQ(255, last.Red);
    GraphicsControlBlock control {};
    ASSERT_EQ(GIF_OK, DGifSavedExtensionToGCB(gif, 1, &control));
    EXPECT_EQ(5, control.DelayTime);
    bool loops = false;
    for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[i];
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
    EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, one.colorType);

    ASSERT_EQ(0, Run("warp --frames 6 --size 40x30 --sheet 3x2 -o " + Path("sheet.png")).exitCode);
    PngInfo sheet = ReadPng(Path("sheet.png"));
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(3u * 40 + 4 * 2, sheet.width) << "three columns and their gutters";
    EXPECT_EQ(2u * 30 + 3 * 2, sheet.height);

    ASSERT_EQ(0, mkdir(Path("frames").c_str(), 0755));
    ASSERT_EQ(0, Run("color --frames 4 --size 16x16 -o " + Path("frames")).exitCode);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame-%04d.png", i);
        EXPECT_TRUE(ReadPng(Path(name)).ok) << name;
    }
}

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

TEST_F(RenderTool, PresetsListAndApplyWithOverrides)
{
    const Result list = Run("presets");
    ASSERT_EQ(0, list.exitCode);
    for (const char* name : {"fire", "water", "marble", "clouds", "heat-haze"}) {
        EXPECT_NE(std::string::npos, list.out.find(name)) << name;
    }
    ASSERT_EQ(0, Run("color --preset fire --frames 2 --size 24x24 -o " + Path("p.gif")).exitCode);
    ASSERT_EQ(0, Run("color --preset fire --frames 2 --size 24x24 --palette grey -o " + Path("q.gif")).exitCode);
    EXPECT_NE(Slurp(Path("p.gif")), Slurp(Path("q.gif"))) << "a later option overrides the preset";
    const Result wrongKind = Run("color --preset heat-haze -o " + Path("w.gif"));
    EXPECT_EQ(2, wrongKind.exitCode);
    EXPECT_NE(std::string::npos, wrongKind.err.find("heat-haze"));
}

TEST_F(RenderTool, GalleryWritesEveryPresetAndAnIndex)
{
    const Result r = Run("gallery --frames 3 --size 32x24 -o " + Path("gallery"));
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string index = Slurp(Path("gallery/index.html"));
    for (const char* name : {"fire", "marble", "ripples"}) {
        EXPECT_NE(std::string::npos, index.find(std::string(name) + ".gif"));
        EXPECT_TRUE(ReadPng(Path(std::string("gallery/") + name + "-sheet.png")).ok) << name;
        EXPECT_NE(std::string::npos, r.out.find(std::string(name) + ".gif"));
    }
}

TEST_F(RenderTool, PaletteFilesAndASourceImage)
{
    {
        std::ofstream lines(Path("red.txt"));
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
            EXPECT_EQ(200, colors[200].Red);
            EXPECT_EQ(0, colors[200].Green + colors[200].Blue);
        } else {
            EXPECT_EQ(255, colors[0].Blue) << "the first half is the first colour";
            EXPECT_EQ(255, colors[255].Red + colors[255].Blue) << "the second half is the second";
        }
        DGifCloseFile(gif, &error);
    }
    std::ofstream(Path("bad.txt")) << "1 2\n";
    const Result bad = Run("color --palette " + Path("bad.txt") + " -o " + Path("x.gif"));
    EXPECT_EQ(2, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.err.find("line 1"));

    // A rendered frame serves as the source of a warp, whose output takes the source's size.
    ASSERT_EQ(0, Run("color --frames 1 --size 24x18 -o " + Path("src.png")).exitCode);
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
    unsigned at(png_uint_32 x, png_uint_32 y) const { return values[y * width + x]; }
};

Grey16 ReadGrey16(const std::string& path)
{
    Grey16 image;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pi = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, pi, PNG_TRANSFORM_IDENTITY, nullptr);
        if (png_get_bit_depth(png, pi) == 16 && png_get_color_type(png, pi) == PNG_COLOR_TYPE_GRAY) {
            image.width = png_get_image_width(png, pi);
            image.height = png_get_image_height(png, pi);
            png_bytepp rows = png_get_rows(png, pi);
            for (png_uint_32 y = 0; y < image.height; ++y) {
                for (png_uint_32 x = 0; x < image.width; ++x) image.values.push_back(rows[y][2 * x] << 8 | rows[y][2 * x + 1]);
            }
        }
    }
    png_destroy_read_struct(&png, &pi, nullptr);
    std::fclose(f);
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
    std::ofstream(Path("bad16.txt")) << "10 70000\n";
    EXPECT_EQ(1, Run("color --bits 16 --table16 " + Path("bad16.txt") + " -o " + Path("d.png")).exitCode);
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
    const Result version = Run("--version");
    EXPECT_EQ(0, version.exitCode);
    EXPECT_NE(std::string::npos, version.out.find("zorvane-render"));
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

} // namespace
