/*
 * Writes a looping GIF through giflib into a temporary file. The constructor writes the screen,
 * the global colour table and the loop extension, each Put adds a frame, and Finish closes the
 * stream and commits the file. gif_ is non-null only while the stream is open, so no Put may
 * follow Finish or a failure.
 */
#include "gif_file.h"

#include <gif_lib.h>

#include <string>

#include "tool_error.h"

namespace zorvane_render {

namespace {

// The new map holds its own copy of the colours, and the caller has to free it.
ColorMapObject* MapOf(const Palette& palette)
{
    GifColorType colors[256];
    for (std::size_t i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    return GifMakeMapObject(256, colors);
}

} // namespace

GifWriter::GifWriter(const std::string& path, int width, int height, const Palette& palette) : path_(path), out_(path)
{
    int error = 0;
    gif_ = EGifOpenFileName(out_.temporary().c_str(), false, &error);
    if (gif_ == nullptr) throw ToolError("cannot write " + path + ": " + GifErrorString(error), 1);
    ColorMapObject* map = MapOf(palette);
    // Selects GIF89a, the version that defines the extension blocks used here.
    EGifSetGifVersion(gif_, true);
    const int described = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    // giflib has made its own copy, so the map is freed before the result is tested and a failure
    // leaks nothing.
    GifFreeMapObject(map);
    if (described == GIF_ERROR) Fail("screen");
    // Loop for ever.
    unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        Fail("loop extension");
    }
}

GifWriter::~GifWriter()
{
    if (gif_ != nullptr) {
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

// Closes the stream itself, because the destructor does not run when the constructor throws. The
// error code is read first, since closing frees the structure that holds it.
void GifWriter::Fail(const char* what)
{
    const int code = gif_->Error;
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    throw ToolError("cannot write " + path_ + ": " + what + ": " + GifErrorString(code), 1);
}

void GifWriter::Put(const IndexImage& frame, int delayCentiseconds, int transparent, const Palette* colors)
{
    GraphicsControlBlock control {};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image after it, so it has to precede the image
    // descriptor.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) Fail("frame delay");
    ColorMapObject* local = colors != nullptr ? MapOf(*colors) : nullptr;
    // giflib keeps a copy of a frame's own colour map and, when the next frame has none, drops
    // that copy without freeing it: free it here (a giflib that did would have left null).
    if (local == nullptr && gif_->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const int described = EGifPutImageDesc(gif_, 0, 0, frame.width, frame.height, false, local);
    GifFreeMapObject(local);
    if (described == GIF_ERROR) Fail("frame");
    for (int y = 0; y < frame.height; ++y) {
        // Row y starts at y * width: row 2 of a 256 wide frame at index 512. The cast is there
        // because giflib takes a non-const pointer.
        if (EGifPutLine(gif_, const_cast<GifPixelType*>(&frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width)]),
                        frame.width) == GIF_ERROR) {
            Fail("frame data");
        }
    }
}

void GifWriter::Finish()
{
    int error = 0;
    GifFileType* gif = gif_;
    // Cleared before the close, so that the destructor does not close the stream a second time if
    // this throws.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw ToolError("cannot write " + path_ + ": " + GifErrorString(error), 1);
    out_.Commit();
}

} // namespace zorvane_render
