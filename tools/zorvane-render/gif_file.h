// Animated GIFs for zorvane-render, written a frame at a time.
#pragma once

#include <string>

#include "atomic_file.h"
#include "image.h"

struct GifFileType;

namespace zorvane_render {

// A looping GIF of `width` x `height` frames whose global colour table is `palette`: frames are
// written as they come, through a temporary file that Finish puts in place (a writer that goes
// without Finish leaves nothing).
class GifWriter {
public:
    GifWriter(const std::string& path, int width, int height, const Palette& palette);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One frame of indices into the global table, or into `colors` (a table of the frame's own)
    // when given; `transparent` is the index shown as transparent, or -1.
    void Put(const IndexImage& frame, int delayCentiseconds, int transparent, const Palette* colors = nullptr);
    void Finish();

private:
    [[noreturn]] void Fail(const char* what);

    std::string path_;
    AtomicFile out_;
    GifFileType* gif_ = nullptr;
};

} // namespace zorvane_render
