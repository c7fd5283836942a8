#include "images.h"

#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

void WritePng(const std::string& path, const IndexImage& image, const Palette& palette)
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": PNG encoding failed", 1);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png, info, colors, 256);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&image.pixels[static_cast<std::size_t>(y) * image.width]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    }
    file.reset();
    out.Commit();
}

void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
              int delayCentiseconds)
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
        control.TransparentColor = NO_TRANSPARENT_COLOR;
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

void WritePng(const std::string& path, const Grey16Image& image, const Palette&)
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
    // PNG stores 16-bit samples big-endian.
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 2);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": PNG encoding failed", 1);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 16,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint16_t v = image.at(x, y);
            row[2 * static_cast<std::size_t>(x)] = static_cast<png_byte>(v >> 8);
            row[2 * static_cast<std::size_t>(x) + 1] = static_cast<png_byte>(v & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    }
    file.reset();
    out.Commit();
}

void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette&, int delayCentiseconds)
{
    std::vector<IndexImage> top;
    top.reserve(frames.size());
    for (const Grey16Image& frame : frames) {
        IndexImage bytes(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) bytes.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
        top.push_back(std::move(bytes));
    }
    Palette grey;
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    WriteGif(path, top, grey, delayCentiseconds);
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

} // namespace

IndexImage ReadPngIndex(const std::string& path)
{
    File file = OpenPng(path);
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
    IndexImage image;
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": damaged PNG data", 1);
    png_init_io(reader.png, file.get());
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        throw ToolError("cannot read " + path + ": image size out of range (1 to 16384)", 1);
    }
    const int colorType = png_get_color_type(reader.png, reader.info);
    const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    if (png_get_bit_depth(reader.png, reader.info) == 16) png_set_strip_16(reader.png);
    if (indexed) {
        png_set_packing(reader.png);
    } else {
        if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(reader.png, reader.info) < 8) {
            png_set_expand_gray_1_2_4_to_8(reader.png);
        }
        if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(reader.png);
        if (colorType & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(reader.png, 1, -1, -1);
    }
    png_read_update_info(reader.png, reader.info);
    if (png_get_rowbytes(reader.png, reader.info) != width) {
        throw ToolError("cannot read " + path + ": unsupported PNG layout", 1);
    }
    image = IndexImage(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &image.pixels[static_cast<std::size_t>(y) * width];
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
    return image;
}

Grey16Image ReadPngGrey16(const std::string& path)
{
    {
        File file = OpenPng(path);
        PngReader reader;
        reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
        if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
        // Declared before setjmp, so a jump back leaves them to be destroyed with the frame.
        std::vector<png_byte> bytes;
        std::vector<png_bytep> rows;
        if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": damaged PNG data", 1);
        png_init_io(reader.png, file.get());
        png_set_sig_bytes(reader.png, 8);
        png_read_info(reader.png, reader.info);
        const png_uint_32 width = png_get_image_width(reader.png, reader.info);
        const png_uint_32 height = png_get_image_height(reader.png, reader.info);
        const int colorType = png_get_color_type(reader.png, reader.info);
        const bool grey16 = png_get_bit_depth(reader.png, reader.info) == 16 && (colorType & PNG_COLOR_MASK_COLOR) == 0;
        if (grey16) {
            if (width == 0 || height == 0 || width > 16384 || height > 16384) {
                throw ToolError("cannot read " + path + ": image size out of range (1 to 16384)", 1);
            }
            if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(reader.png);
            png_read_update_info(reader.png, reader.info);
            if (png_get_rowbytes(reader.png, reader.info) != 2 * width) {
                throw ToolError("cannot read " + path + ": unsupported PNG layout", 1);
            }
            bytes.resize(static_cast<std::size_t>(width) * height * 2);
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = &bytes[static_cast<std::size_t>(y) * width * 2];
            png_read_image(reader.png, rows.data());
            png_read_end(reader.png, nullptr);
            Grey16Image image(static_cast<int>(width), static_cast<int>(height));
            for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                image.pixels[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            }
            return image;
        }
    }
    const IndexImage indices = ReadPngIndex(path);
    Grey16Image image(indices.width, indices.height);
    std::copy(indices.pixels.begin(), indices.pixels.end(), image.pixels.begin());
    return image;
}

} // namespace zorvane_render
