#include "images.h"

#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "colour_reduction.h"

namespace zorvane_render {

AtomicFile::AtomicFile(const std::string& path) : path_(path)
{
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    // mkstemp creates the file for its owner only; give it the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temp_ = buffer.data();
}

AtomicFile::~AtomicFile()
{
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Commit()
{
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw ToolError("cannot write " + path_ + ": " + std::strerror(errno), 1);
    }
    committed_ = true;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

namespace {

// Writes `rows` (packed, top to bottom, in the file's byte order) as a PNG of the given depth
// and colour type; `palette` only for palette images.
void WritePngRows(const std::string& path, int width, int height, int depth, int colorType, const Palette* palette,
                  const std::uint8_t* rows, std::size_t rowBytes)
{
    AtomicFile out(path);
    File file(std::fopen(out.temporary().c_str(), "wb"));
    if (!file) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": out of memory", 1);
    }
    png_color colors[256];
    if (palette != nullptr) {
        for (int i = 0; i < 256; ++i) colors[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": PNG encoding failed", 1);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_color colors[256];
        for (int i = 0; i < 256; ++i) colors[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
        png_set_PLTE(png, info, colors, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    }
    file.reset();
    out.Commit();
}

} // namespace

void WritePng(const std::string& path, const IndexImage& image, const Palette& palette)
{
    WritePngRows(path, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, &palette, image.pixels.data(),
                 static_cast<std::size_t>(image.width));
}

void WritePng(const std::string& path, const Grey16Image& image, const Palette&)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 2);
    for (std::uint16_t v : image.pixels) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    WritePngRows(path, image.width, image.height, 16, PNG_COLOR_TYPE_GRAY, nullptr, bytes.data(),
                 static_cast<std::size_t>(image.width) * 2);
}

void WritePng(const std::string& path, const ArgbImage& image, const Palette&)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (std::uint32_t v : image.pixels) {
        for (int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    WritePngRows(path, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, bytes.data(),
                 static_cast<std::size_t>(image.width) * 4);
}

namespace {

void WriteIndexGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
                   int delayCentiseconds, int transparentIndex)
{
    if (frames.empty()) throw ToolError("no frames to write to " + path, 1);
    AtomicFile out(path);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(out.temporary().c_str(), false, &error);
    if (gif == nullptr) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    auto fail = [&](const char* what) {
        const int code = gif->Error;
        EGifCloseFile(gif, &error);
        throw ToolError("cannot write " + path + ": " + what + ": " + GifErrorString(code), 1);
    };
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, frames[0].width, frames[0].height, 8, 0, map) == GIF_ERROR) {
        GifFreeMapObject(map);
        fail("screen");
    }
    GifFreeMapObject(map);
    // Loop for ever.
    unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        fail("loop extension");
    }
    for (const IndexImage& frame : frames) {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) fail("frame delay");
        if (EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, nullptr) == GIF_ERROR) fail("frame");
        for (int y = 0; y < frame.height; ++y) {
            if (EGifPutLine(gif, const_cast<GifPixelType*>(&frame.pixels[static_cast<std::size_t>(y) * frame.width]),
                            frame.width) == GIF_ERROR) {
                fail("frame data");
            }
        }
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    out.Commit();
}

} // namespace

void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
              int delayCentiseconds)
{
    WriteIndexGif(path, frames, palette, delayCentiseconds, NO_TRANSPARENT_COLOR);
}

void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette& palette,
              int delayCentiseconds)
{
    std::vector<IndexImage> top;
    for (const Grey16Image& frame : frames) {
        IndexImage index(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) index.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
        top.push_back(std::move(index));
    }
    WriteIndexGif(path, top, palette, delayCentiseconds, NO_TRANSPARENT_COLOR);
}

void WriteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette&, int delayCentiseconds)
{
    const ColourReduction reduced = ReduceColours(frames);
    if (!reduced.exact) {
        std::fprintf(stderr, "note: %s: %zu colours shown with %d (a .png output keeps them all)\n", path.c_str(),
                     reduced.colours, reduced.used);
    }
    std::vector<IndexImage> indexed;
    for (const ArgbImage& frame : frames) {
        IndexImage index(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) index.pixels[i] = reduced.IndexOf(frame.pixels[i]);
        indexed.push_back(std::move(index));
    }
    WriteIndexGif(path, indexed, reduced.palette, delayCentiseconds, reduced.transparent);
}

void WritePaletteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette,
                     int delayCentiseconds)
{
    // Each colour back to the first palette index that has it.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (int i = 255; i >= 0; --i) indexOf[PixelOf(palette[i], 0)] = static_cast<std::uint8_t>(i);
    std::vector<IndexImage> indexed;
    indexed.reserve(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const ArgbImage& frame = frames[f];
        IndexImage out(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            const auto found = indexOf.find(frame.pixels[i] & 0xFFFFFFu);
            if (found == indexOf.end()) {
                char colour[8];
                const Rgb c = RgbOf(frame.pixels[i]);
                std::snprintf(colour, sizeof colour, "%02X%02X%02X", c.r, c.g, c.b);
                throw ToolError("-o " + path + ": frame " + std::to_string(f) + " has the colour " + colour +
                                    ", which is not in the palette, at " + std::to_string(i % frame.width) + "," +
                                    std::to_string(i / frame.width) + "; a GIF holds palette colours only (write a .png)",
                                2);
            }
            out.pixels[i] = found->second;
        }
        indexed.push_back(std::move(out));
    }
    WriteIndexGif(path, indexed, palette, delayCentiseconds, NO_TRANSPARENT_COLOR);
}

namespace {

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

File OpenPng(const std::string& path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ToolError("cannot read " + path + ": " + std::strerror(errno), 1);
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        throw ToolError("cannot read " + path + ": not a PNG file", 1);
    }
    return file;
}

// The decoded PNG of `path`, turned into `bytesPerPixel`-byte pixels by the transforms that
// `configure` sets from the colour type and bit depth; the rows land in `pixels`, packed.
template <class Configure>
void ReadPngPixels(const std::string& path, std::size_t bytesPerPixel, int* width, int* height,
                   std::vector<std::uint8_t>* pixels, Configure configure)
{
    File file = OpenPng(path);
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
    std::vector<png_bytep> rows; // outlives a jump back from libpng, so it is freed
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": damaged PNG data", 1);
    png_init_io(reader.png, file.get());
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const png_uint_32 w = png_get_image_width(reader.png, reader.info);
    const png_uint_32 h = png_get_image_height(reader.png, reader.info);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        throw ToolError("cannot read " + path + ": image size out of range (1 to 16384)", 1);
    }
    configure(reader.png, png_get_color_type(reader.png, reader.info), png_get_bit_depth(reader.png, reader.info));
    png_read_update_info(reader.png, reader.info);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    if (png_get_rowbytes(reader.png, reader.info) != rowBytes) {
        throw ToolError("cannot read " + path + ": unsupported PNG layout", 1);
    }
    pixels->assign(rowBytes * h, 0);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels->data() + static_cast<std::size_t>(y) * rowBytes;
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

// Grey of the bit depth the reader leaves: luminance for colour, no alpha, low depths widened.
void ToGrey(png_structp png, int colorType, int depth)
{
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) || colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    }
}

} // namespace

int PngBits(const std::string& path)
{
    File file = OpenPng(path);
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": damaged PNG data", 1);
    png_init_io(reader.png, file.get());
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) return 8;
    if (colorType == PNG_COLOR_TYPE_GRAY) return png_get_bit_depth(reader.png, reader.info) == 16 ? 16 : 8;
    return 32;
}

IndexImage ReadPngIndex(const std::string& path)
{
    IndexImage image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 1, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        if (depth == 16) png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);
        } else {
            ToGrey(png, colorType, depth);
        }
    });
    image.pixels = std::move(bytes);
    return image;
}

Grey16Image ReadPngGrey16(const std::string& path)
{
    Grey16Image image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 2, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        ToGrey(png, colorType, depth);
        if (depth < 16) png_set_expand_16(png);
    });
    image.pixels.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    return image;
}

ArgbImage ReadPngArgb(const std::string& path)
{
    ArgbImage image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 4, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        png_set_expand(png); // palette to RGB, grey below 8 bits to 8, transparency to alpha
        if (depth == 16) png_set_strip_16(png);
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    });
    image.pixels.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* p = &bytes[4 * i];
        image.pixels[i] = Argb(p[3], p[0], p[1], p[2]);
    }
    return image;
}

} // namespace zorvane_render
