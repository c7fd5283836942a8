// Files and directories of files written whole or not at all, and removed when the run is
// interrupted before they are.
#pragma once

#include <string>
#include <vector>

#include "interrupt.h"

namespace zorvane_render {

// Writes through a temporary file in the same directory, renamed into place on success, so a
// failure or an interrupt never leaves a partial file behind.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    const std::string& temporary() const { return temp_; }
    void Commit();

private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
    RemovedOnInterrupt removal_;
};

// A directory of files (the frames of an animation) written into a temporary directory and put
// in place only when all of them are written: a new directory is the temporary one renamed; in
// a directory that exists, the files of the same names are replaced, one rename each, all after
// the last one is written. A failure or an interrupt before Commit leaves nothing: no file, no
// temporary directory, none of the parent directories made for it.
class AtomicDirectory {
public:
    explicit AtomicDirectory(const std::string& dir);
    ~AtomicDirectory();
    AtomicDirectory(const AtomicDirectory&) = delete;
    AtomicDirectory& operator=(const AtomicDirectory&) = delete;
    // Where the files are written until Commit.
    const std::string& temporary() const { return temp_; }
    // Puts the files `names` (every file written in temporary()) in place.
    void Commit(const std::vector<std::string>& names);

private:
    std::string dir_;
    std::string temp_;
    bool existed_ = false;
    bool committed_ = false;
    std::vector<std::string> madeParents_; // made for the new directory, outermost first
    std::vector<RemovedOnInterrupt> removals_;
};

} // namespace zorvane_render
