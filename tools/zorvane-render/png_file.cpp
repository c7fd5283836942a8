/*
 * Reads and writes PNG files through libpng, converting between its packed byte rows and the
 * tool's index, 16-bit grey and 32-bit ARGB images. The writers put pixels into file byte order
 * and share one routine, which writes a temporary file and commits it at the end. The readers
 * share another, which checks the signature and size, lets the caller choose libpng transforms and
 * checks that the resulting row layout is the one expected. libpng reports errors by jumping back
 * to a setjmp point, where they become ToolErrors with exit code 1.
 */
#include "png_file.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "tool_error.h"

namespace zorvane_render {

namespace {

// Closes the file on each way out of a scope, including the throws that follow a libpng error.
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports through these instead of printing: an error's words are kept for the tool's
// own message (the reader's `reason`), warnings are dropped.
void KeepPngError(png_structp png, png_const_charp message)
{
    // The error pointer is PngReader's `reason`; the 128 below is the size of that array, and the
    // two must change together.
    char* reason = static_cast<char*>(png_get_error_ptr(png));
    if (reason != nullptr) {
        std::snprintf(reason, 128, "%s", message != nullptr ? message : "");
    }
    // libpng does not expect an error handler to return, so control goes to the setjmp of the
    // function that is reading.
    png_longjmp(png, 1);
}
void DropPngWarning(png_structp, png_const_charp) {}

} // namespace

namespace {

// What made libpng give up writing, kept for the message instead of printed by libpng: its words,
// and errno for a write that failed (a full disk, a file past the size limit).
struct PngFailure {
    char message[128] = "";
    int error = 0; // errno when it happened (a failed write)
};

void RecordPngFailure(png_structp png, png_const_charp message)
{
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    // Taken first, because the formatting below may itself change errno.
    failure->error = errno;
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Writes `rows` (packed, top to bottom, in the file's byte order) as a PNG of the given depth
// and colour type; `palette` only for palette images.
void WritePngRows(const std::string& path, int width, int height, int depth, int colorType, const Palette* palette,
                  const std::uint8_t* rows, std::size_t rowBytes)
{
    // The bytes go to the temporary name, and Commit is reached after everything has been written,
    // flushed and closed. Each failure before that leaves by a throw.
    AtomicFile out(path);
    File file(std::fopen(out.temporary().c_str(), "wb"));
    if (!file) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, RecordPngFailure, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Also right when png itself is null: libpng then has nothing to destroy.
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": out of memory", 1);
    }
    // Filled before setjmp, like png and info: a local changed between setjmp and a jump back has
    // no dependable value afterwards.
    png_color colors[256];
    if (palette != nullptr) {
        for (std::size_t i = 0; i < 256; ++i) colors[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    }
    // Returns 0 when first called, and nonzero when RecordPngFailure jumps here from one of the
    // libpng calls below. The write struct is freed by hand since no destructor owns it; the file
    // and the AtomicFile are released by the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // A recorded errno is preferred to libpng's words, as it names the system's reason.
        throw ToolError("cannot write " + path + ": " +
                            (failure.error != 0 ? std::strerror(failure.error) : "PNG encoding failed: " + std::string(failure.message)),
                        1);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // image data.
    if (palette != nullptr) {
        png_set_PLTE(png, info, colors, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Small writes may still sit in the stdio buffer after png_write_end, so a full disk can first
    // show here.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    }
    // Closed before the commit, so that no handle is still open on the file being committed.
    file.reset();
    out.Commit();
}

} // namespace

// One byte per pixel, stored as the index itself, with all 256 palette entries written whether or
// not the image uses them.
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
        // PNG stores 16-bit samples high byte first, whatever the machine's order: 0x1234 becomes
        // 12 34.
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
        // From ARGB to the file's R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
        for (int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    WritePngRows(path, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, bytes.data(),
                 static_cast<std::size_t>(image.width) * 4);
}

namespace {

// Owns libpng's read state, so a throw frees it. libpng keeps the address of `reason`, so the
// object must stay where it was built and must not be copied.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char reason[128] = {};
    PngReader() { png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, KeepPngError, DropPngWarning); }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    // "damaged PNG data (libpng's words, lower-cased)".
    std::string Damaged() const
    {
        std::string words = reason;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // may hold.
        for (char& ch : words) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // libpng's reader says "read error" when the file ends before the image does.
        if (words == "read error") words = "the file ends before its image data";
        return words.empty() ? "damaged PNG data" : "damaged PNG data (" + words + ")";
    }
};

// Leaves the file positioned after the 8 signature bytes, which callers must report with
// png_set_sig_bytes. A file shorter than that also counts as not a PNG.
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
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
    std::vector<png_bytep> rows; // outlives a jump back from libpng, so it is freed
    // KeepPngError lands here for any libpng error below. The throw then unwinds normally and
    // releases the file, the reader and the rows.
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": " + reader.Damaged(), 1);
    png_init_io(reader.png, file.get());
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const png_uint_32 w = png_get_image_width(reader.png, reader.info);
    const png_uint_32 h = png_get_image_height(reader.png, reader.info);
    // Checked before the pixel buffer is allocated; at the limit, 4-byte pixels take 16384 * 16384
    // * 4 bytes, or 1 GiB.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        throw ToolError("cannot read " + path + ": image size out of range (1 to 16384)", 1);
    }
    // Transforms must be set after the header is known and before png_read_update_info, which
    // works out the row size they lead to.
    configure(reader.png, png_get_color_type(reader.png, reader.info), png_get_bit_depth(reader.png, reader.info));
    png_read_update_info(reader.png, reader.info);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    // Guards the buffer: libpng writes as many bytes per row as it reports here, so a combination
    // of transforms that gives another pixel size is refused before decoding.
    if (png_get_rowbytes(reader.png, reader.info) != rowBytes) {
        throw ToolError("cannot read " + path + ": unsupported PNG layout", 1);
    }
    pixels->assign(rowBytes * h, 0);
    rows.resize(h);
    // These pointers go into `pixels`, which must not be resized until decoding is done.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels->data() + static_cast<std::size_t>(y) * rowBytes;
    // Takes all rows at once because an interlaced image is filled in over several passes.
    png_read_image(reader.png, rows.data());
    // Reads on to the end of the PNG, so an error libpng raises after the image data still fails
    // the read.
    png_read_end(reader.png, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

// Grey of the bit depth the reader leaves: luminance for colour, no alpha, low depths widened.
void ToGrey(png_structp png, int colorType, int depth)
{
    // The grey conversion works on real colours, so palette indices are replaced by their RGB
    // values first.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) || colorType == PNG_COLOR_TYPE_PALETTE) {
        // The 1 asks for conversion without a warning or error when a pixel is not grey; the two
        // -1 select libpng's default red and green weights.
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    }
}

} // namespace

// Tells which pixel kind suits the file, from its header chunks without decoding pixels, so damage
// in the image data does not show here. Palette images and grey up to 8 bits give 8, 16-bit grey
// gives 16, and the rest give 32, including grey with an alpha channel.
int PngBits(const std::string& path)
{
    File file = OpenPng(path);
    PngReader reader;
    reader.info = reader.png ? png_create_info_struct(reader.png) : nullptr;
    if (reader.info == nullptr) throw ToolError("cannot read " + path + ": out of memory", 1);
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": " + reader.Damaged(), 1);
    png_init_io(reader.png, file.get());
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) return 8;
    if (colorType == PNG_COLOR_TYPE_GRAY) return png_get_bit_depth(reader.png, reader.info) == 16 ? 16 : 8;
    return 32;
}

// A palette image yields its stored indices, and the file's own colours are dropped; other images
// yield their grey level as the index.
IndexImage ReadPngIndex(const std::string& path)
{
    IndexImage image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 1, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        // Keeps the high byte of each sample: 0x1234 becomes 0x12.
        if (depth == 16) png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            // Spreads 1, 2 and 4-bit indices to a byte each without scaling: index 5 stays 5,
            // whereas ToGrey widens a 4-bit grey of 5 to 0x55.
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
        // Widens by repeating the byte, so 0x12 becomes 0x1212 and 0xFF reaches the full 0xFFFF.
        if (depth < 16) png_set_expand_16(png);
    });
    image.pixels.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // The bytes arrive high first, as in the file, so they are joined by shifting and the
        // result does not depend on the machine's byte order.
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
        // True for grey with or without alpha; a palette type has the colour bit set and is
        // already RGB through the expansion above.
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        // Gives files without an alpha channel an opaque fourth byte, to make the 4 bytes per
        // pixel that ReadPngPixels checks for.
        if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    });
    image.pixels.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* p = &bytes[4 * i];
        // The bytes are in R, G, B, A order, so alpha is taken from the last one.
        image.pixels[i] = Argb(p[3], p[0], p[1], p[2]);
    }
    return image;
}


} // namespace zorvane_render
