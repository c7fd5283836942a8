/*
 * Reads and writes the image files: PNG through libpng and animated GIF through giflib. Each
 * writer converts its pixels to the library's layout, fills the temporary of an AtomicFile and
 * commits last, so a failure on the way leaves the target path untouched. The readers share one
 * decoding routine, which takes the libpng transforms for the wanted pixel type from its caller,
 * and PngBits picks the depth a file calls for from its header. libpng reports errors by jumping
 * back to a setjmp point, and these jumps are turned into ToolErrors here.
 */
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

#include "color_reduction.h"

namespace zorvane_render {

// Creates the temporary beside the target, because rename cannot move a file to another file
// system. The target's directory must therefore exist and allow new files.
AtomicFile::AtomicFile(const std::string& path) : path_(path)
{
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkstemp replaces the X characters in place and needs a writable, terminated buffer.
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    // mkstemp creates the file for its owner only; give it the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // Only the name is kept: the descriptor is closed, and the writers open the file again by this
    // name.
    temp_ = buffer.data();
}

AtomicFile::~AtomicFile()
{
    // This also runs while an exception unwinds, which is how a half-written file goes away. The
    // result is ignored, as a destructor has nobody to report it to.
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Commit()
{
    // rename replaces an existing target in one step, so a reader of the path sees the old file or
    // the new one. The writer must have flushed or closed its stream before this. On failure
    // committed_ stays false and the destructor removes the temporary.
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw ToolError("cannot write " + path_ + ": " + std::strerror(errno), 1);
    }
    committed_ = true;
}

namespace {

// Lets a unique_ptr close a C stream on each way out of a function, a throw included.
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
    // Declared before the stream, so on a throw the stream is closed first and the temporary
    // removed after it.
    AtomicFile out(path);
    File file(std::fopen(out.temporary().c_str(), "wb"));
    if (!file) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Takes null pointers, so this one call serves both a failed png structure and a failed
        // info structure.
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": out of memory", 1);
    }
    png_color colors[256];
    if (palette != nullptr) {
        for (int i = 0; i < 256; ++i) colors[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    }
    // An error in one of the libpng calls below comes back here with a nonzero value. Such a jump
    // runs no destructors, so no object that needs one may be created between this line and the
    // end of the encoding.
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
        // The palette has to be set before png_write_info, which writes it out ahead of the pixel
        // data. All 256 entries are stored, used or not.
        png_set_PLTE(png, info, colors, 256);
    }
    png_write_info(png, info);
    // Row y starts at y * rowBytes, so rowBytes must be the exact packed length for this depth and
    // colour type; libpng is not told the length it was given.
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Pushes the buffered bytes out while an error can still stop the commit.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    }
    // The stream is closed before the file gets its final name.
    file.reset();
    out.Commit();
}

} // namespace

void WritePng(const std::string& path, const IndexImage& image, const Palette& palette)
{
    // One byte per index at depth 8, so a row is as many bytes as the image is wide and the pixels
    // need no conversion.
    WritePngRows(path, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, &palette, image.pixels.data(),
                 static_cast<std::size_t>(image.width));
}

void WritePng(const std::string& path, const Grey16Image& image, const Palette&)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 2);
    for (std::uint16_t v : image.pixels) {
        // PNG stores 16-bit samples high byte first, whatever the machine's order: 0x1234 is
        // written as 0x12, 0x34.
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
        // Turns alpha-first pixels into PNG's red, green, blue, alpha bytes: 0x80FF0010 is written
        // as FF 00 10 80.
        for (int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    WritePngRows(path, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, bytes.data(),
                 static_cast<std::size_t>(image.width) * 4);
}

namespace {

// The common last stage of the GIF writers. The frames must already hold indices into the palette,
// and transparentIndex is either one of its entries or NO_TRANSPARENT_COLOR. All frames and fades
// need the size of frame 0, which sets the screen.
void WriteIndexGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
                   int delayCentiseconds, int transparentIndex, const std::vector<ArgbImage>& fades)
{
    // Frame 0 is read without a test further down, so an empty list stops here, before a temporary
    // is created.
    if (frames.empty()) throw ToolError("no frames to write to " + path, 1);
    AtomicFile out(path);
    int error = 0;
    // The temporary exists already, so giflib is told with false not to refuse an existing file.
    GifFileType* gif = EGifOpenFileName(out.temporary().c_str(), false, &error);
    if (gif == nullptr) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    // Closing frees the structure, so its error code is copied out first. The lambda ends in a
    // throw each time and frees no colour maps; the code before a call to it does that.
    auto fail = [&](const char* what) {
        const int code = gif->Error;
        EGifCloseFile(gif, &error);
        throw ToolError("cannot write " + path + ": " + what + ": " + GifErrorString(code), 1);
    };
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    // Must come before the screen descriptor, since the version is written along with it; the
    // extensions below need GIF89a.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, frames[0].width, frames[0].height, 8, 0, map) == GIF_ERROR) {
        GifFreeMapObject(map);
        fail("screen");
    }
    // The screen keeps a copy of the map, so the local one can go at once.
    GifFreeMapObject(map);
    // Loop for ever.
    unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        fail("loop extension");
    }
    // The cross-fade frames share one table of their own colours, so that a colour keeps its
    // entry from one of them to the next.
    const ColorReduction fadeColors = fades.empty() ? ColorReduction {} : ReduceColors(fades);
    GifColorType fadeEntries[256] {};
    for (int i = 0; i < 256; ++i) fadeEntries[i] = {fadeColors.palette[i].r, fadeColors.palette[i].g, fadeColors.palette[i].b};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        IndexImage faded;
        ColorMapObject* local = nullptr;
        int transparent = transparentIndex;
        // Frame 0 is never replaced. With 24 frames and 4 fades, frames 1 to 4 are fades, and
        // frame 5 is the first to show rendered indices again.
        const bool isFade = f >= 1 && f - 1 < fades.size();
        if (isFade) {
            const ArgbImage& fade = fades[f - 1];
            faded = IndexImage(fade.width, fade.height);
            // The fade's colours become indices into the table that all the fades share, not into
            // the caller's palette.
            for (std::size_t i = 0; i < faded.pixels.size(); ++i) faded.pixels[i] = fadeColors.IndexOf(fade.pixels[i]);
            local = GifMakeMapObject(256, fadeEntries);
            // The transparent index goes with the table in use: a fade without a transparent entry
            // must not inherit the caller's index, which would hide some colour of its own.
            transparent = fadeColors.transparent < 0 ? NO_TRANSPARENT_COLOR : fadeColors.transparent;
        }
        const IndexImage& frame = isFade ? faded : frames[f];
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        // The delay and the transparent index hold for the next image in the stream, so this block
        // precedes the descriptor.
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
            GifFreeMapObject(local);
            fail("frame delay");
        }
        // giflib keeps a copy of a frame's own colour map and, when the next frame has none, drops
        // that copy without freeing it: free it here (a giflib that did would have left null).
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        const int described = EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, local);
        // A null map is accepted here, which is the case for frames that use the screen's table.
        // Freeing comes before the test so that the failing path leaks nothing.
        GifFreeMapObject(local);
        if (described == GIF_ERROR) fail("frame");
        for (int y = 0; y < frame.height; ++y) {
            if (EGifPutLine(gif, const_cast<GifPixelType*>(&frame.pixels[static_cast<std::size_t>(y) * frame.width]),
                            frame.width) == GIF_ERROR) {
                fail("frame data");
            }
        }
    }
    // The trailer is written on closing, so an error here means an incomplete GIF, and the throw
    // keeps it from being committed.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    out.Commit();
}

} // namespace

void WriteGif(const std::string& path, const std::vector<IndexImage>& frames, const Palette& palette,
              int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    // The pixels are palette indices already, so nothing is converted and no entry is set aside as
    // transparent.
    WriteIndexGif(path, frames, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

void WriteGif(const std::string& path, const std::vector<Grey16Image>& frames, const Palette& palette,
              int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    std::vector<IndexImage> top;
    for (const Grey16Image& frame : frames) {
        IndexImage index(frame.width, frame.height);
        // Keeps the high byte as the palette index: 0xABCD selects entry 0xAB.
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) index.pixels[i] = static_cast<std::uint8_t>(frame.pixels[i] >> 8);
        top.push_back(std::move(index));
    }
    WriteIndexGif(path, top, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

void WriteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette&, int delayCentiseconds,
              const std::vector<ArgbImage>& fades)
{
    // The table is built from the colours of all frames together, and the caller's palette is
    // ignored. A lossy result is reported on stderr and the GIF is still written.
    const ColorReduction reduced = ReduceColors(frames);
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
    // Sharing one table works only if the frames' colours are kept exactly and leave room.
    // Otherwise the fades are passed on at the end of this function and get a table of their own.
    if (!fades.empty() && reduced.exact && reduced.used < 256) {
        // The frames' own colours leave entries free: the cross-fade's colours take them, and
        // every frame shares the one table, so nothing changes colour where a fade begins or ends.
        Palette palette = reduced.palette;
        // The fades get just the entries left over. With 250 used the limit is 6; if the fades
        // need 6 with a transparent one among them, 5 are added and 255 entries are searched.
        const ColorReduction extra = ReduceColors(fades, 256 - reduced.used);
        const int added = extra.used - (extra.transparent >= 0 ? 1 : 0);
        for (int i = 0; i < added; ++i) palette[static_cast<std::size_t>(reduced.used + i)] = extra.palette[static_cast<std::size_t>(i)];
        const int entries = reduced.used + added;
        std::unordered_map<std::uint32_t, std::uint8_t> nearest;
        auto entryOf = [&](std::uint32_t argb) -> std::uint8_t {
            // A mostly transparent pixel takes the frames' transparent entry if there is one;
            // otherwise it is matched by its colour like an opaque pixel.
            if ((argb >> 24) < 128 && reduced.transparent >= 0) return static_cast<std::uint8_t>(reduced.transparent);
            const std::uint32_t rgb = argb & 0xFFFFFF;
            const auto found = nearest.find(rgb);
            // Fades repeat colours a lot, so a colour met before is answered without another scan
            // of the table.
            if (found != nearest.end()) return found->second;
            int best = 0;
            long bestDistance = -1;
            for (int e = 0; e < entries; ++e) {
                // Skipped because a visible pixel mapped to this entry would not be drawn.
                if (e == reduced.transparent) continue;
                const long dr = palette[e].r - static_cast<long>((rgb >> 16) & 0xFF);
                const long dg = palette[e].g - static_cast<long>((rgb >> 8) & 0xFF);
                const long db = palette[e].b - static_cast<long>(rgb & 0xFF);
                const long distance = dr * dr + dg * dg + db * db;
                // The first candidate is taken because the distance starts at -1. Later ones must
                // be strictly nearer, so equal distances keep the lowest index. The largest
                // possible distance is 3 * 255 * 255 = 195075.
                if (bestDistance < 0 || distance < bestDistance) best = e, bestDistance = distance;
            }
            return nearest[rgb] = static_cast<std::uint8_t>(best);
        };
        for (std::size_t f = 0; f < fades.size(); ++f) {
            // Overwrites the rendered frame in place. This relies on frame f + 1 existing and
            // having as many pixels as the fade.
            for (std::size_t i = 0; i < fades[f].pixels.size(); ++i) indexed[f + 1].pixels[i] = entryOf(fades[f].pixels[i]);
        }
        // The fade list is empty here because the fades are already among the frames; passing them
        // again would give them tables of their own.
        WriteIndexGif(path, indexed, palette, delayCentiseconds, reduced.transparent, {});
        return;
    }
    WriteIndexGif(path, indexed, reduced.palette, delayCentiseconds, reduced.transparent, fades);
}

void WritePaletteGif(const std::string& path, const std::vector<ArgbImage>& frames, const Palette& palette,
                     int delayCentiseconds, const std::vector<ArgbImage>& fades)
{
    // Each colour back to the first palette index that has it.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    // The downward loop makes the lowest index win among equal colours: for entries 10 and 20 of
    // one colour, 20 is stored first and then overwritten by 10.
    for (int i = 255; i >= 0; --i) indexOf[PixelOf(palette[i], 0)] = static_cast<std::uint8_t>(i);
    std::vector<IndexImage> indexed;
    indexed.reserve(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const ArgbImage& frame = frames[f];
        IndexImage out(frame.width, frame.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            // The alpha byte is masked off to match the keys, so pixels that differ only in alpha
            // find the same entry.
            const auto found = indexOf.find(frame.pixels[i] & 0xFFFFFFu);
            if (found == indexOf.end()) {
                char colour[8];
                const Rgb c = RgbOf(frame.pixels[i]);
                std::snprintf(colour, sizeof colour, "%02X%02X%02X", c.r, c.g, c.b);
                // Stops at the first pixel that does not fit, before any file is created, with
                // exit code 2 for a request that cannot be met. Column and row are the remainder
                // and quotient by the width: pixel 650 at width 320 is 10,2.
                throw ToolError("-o " + path + ": frame " + std::to_string(f) + " has the colour " + colour +
                                    ", which is not in the palette, at " + std::to_string(i % frame.width) + "," +
                                    std::to_string(i / frame.width) + "; a GIF holds palette colours only (write a .png)",
                                2);
            }
            out.pixels[i] = found->second;
        }
        indexed.push_back(std::move(out));
    }
    WriteIndexGif(path, indexed, palette, delayCentiseconds, NO_TRANSPARENT_COLOR, fades);
}

namespace {

// Frees libpng's structures on each way out, the throws included; the members start as null
// because either creation may fail.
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
    // A file shorter than 8 bytes fails at the read. On success the stream stands after the
    // signature, so callers have to tell libpng that these 8 bytes are gone.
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
    // libpng errors from the calls below return here, and the throw then frees the reader and
    // closes the file by normal unwinding.
    if (setjmp(png_jmpbuf(reader.png))) throw ToolError("cannot read " + path + ": damaged PNG data", 1);
    png_init_io(reader.png, file.get());
    // Without this, libpng would look for the signature that OpenPng has already consumed.
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    const png_uint_32 w = png_get_image_width(reader.png, reader.info);
    const png_uint_32 h = png_get_image_height(reader.png, reader.info);
    // The limits are tested before memory is taken for the pixels. At 4 bytes per pixel the
    // largest image needs 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        throw ToolError("cannot read " + path + ": image size out of range (1 to 16384)", 1);
    }
    // The transforms depend on the header, so they are chosen after png_read_info. They must be
    // set before png_read_update_info, which works out the row size they lead to.
    configure(reader.png, png_get_color_type(reader.png, reader.info), png_get_bit_depth(reader.png, reader.info));
    png_read_update_info(reader.png, reader.info);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    // libpng writes rows of its own computed size, so a layout that differs from the expected one
    // is refused before it could overrun the buffer. A row of 100 pixels at 4 bytes must be
    // exactly 400 bytes.
    if (png_get_rowbytes(reader.png, reader.info) != rowBytes) {
        throw ToolError("cannot read " + path + ": unsupported PNG layout", 1);
    }
    pixels->assign(rowBytes * h, 0);
    rows.resize(h);
    // These pointers lead into the pixel buffer, which must not be resized until the image has
    // been read.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels->data() + static_cast<std::size_t>(y) * rowBytes;
    png_read_image(reader.png, rows.data());
    // Reads on to the end of the file, so an error in the chunks after the pixels also fails the
    // read.
    png_read_end(reader.png, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

// Grey of the bit depth the reader leaves: luminance for colour, no alpha, low depths widened.
void ToGrey(png_structp png, int colorType, int depth)
{
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Values are scaled, not just widened: a 2-bit grey of 2 becomes 170, and 3 becomes 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) || colorType == PNG_COLOR_TYPE_PALETTE) {
        // The 1 accepts pixels that are not grey without a warning or error, and the negative
        // weights select libpng's defaults for red and green.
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
    // The header is enough for the answer, so no pixels are decoded and damage further on goes
    // unnoticed here.
    png_read_info(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    // A palette image counts as 8 bits even when its indices are packed smaller. Grey below 16
    // bits counts as 8 too, while colour and grey with an alpha channel give 32, since the two
    // narrower frame types hold a single value per pixel.
    if (colorType == PNG_COLOR_TYPE_PALETTE) return 8;
    if (colorType == PNG_COLOR_TYPE_GRAY) return png_get_bit_depth(reader.png, reader.info) == 16 ? 16 : 8;
    return 32;
}

IndexImage ReadPngIndex(const std::string& path)
{
    IndexImage image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 1, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        // Drops the low byte of each 16-bit sample, so 0x12FF is read as 0x12.
        if (depth == 16) png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            // Palette images keep their stored indices, with 1, 2 and 4-bit ones unpacked to a
            // byte each and not scaled. The file's colours are not returned; images of other types
            // become grey values in the same range.
            png_set_packing(png);
        } else {
            ToGrey(png, colorType, depth);
        }
    });
    // One byte per pixel is the frame's own layout, so the buffer is moved in without a copy.
    image.pixels = std::move(bytes);
    return image;
}

Grey16Image ReadPngGrey16(const std::string& path)
{
    Grey16Image image;
    std::vector<std::uint8_t> bytes;
    ReadPngPixels(path, 2, &image.width, &image.height, &bytes, [](png_structp png, int colorType, int depth) {
        ToGrey(png, colorType, depth);
        // An 8-bit value is repeated in both bytes, so 0x12 becomes 0x1212 and full white stays
        // full white at 0xFFFF.
        if (depth < 16) png_set_expand_16(png);
    });
    image.pixels.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // The rows hold the high byte first: 0x12, 0x34 is put together as 0x1234, the reverse of
        // what WritePng does.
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
        // The tests use the type stored in the file. A palette type has the colour bit set, so it
        // is passed over here; the expansion above already makes it RGB.
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        // Images without an alpha channel get an opaque alpha byte after blue, which brings the
        // pixel to the 4 bytes this read asks for.
        if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    });
    image.pixels.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* p = &bytes[4 * i];
        // The bytes arrive as red, green, blue, alpha and are put back with alpha on top: FF 00 10
        // 80 gives 0x80FF0010.
        image.pixels[i] = Argb(p[3], p[0], p[1], p[2]);
    }
    return image;
}

} // namespace zorvane_render
