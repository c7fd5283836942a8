// Files written whole or not at all.
#pragma once

#include <string>

namespace zorvane_render {

// Writes through a temporary file in the same directory, renamed into place on success, so a
// failure never leaves a partial file behind.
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
};

} // namespace zorvane_render
