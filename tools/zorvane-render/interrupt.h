// What a run is writing, removed when SIGINT or SIGTERM ends it: the temporary files of outputs
// not yet in place and the temporary directories of unfinished frame directories.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace zorvane_render {

// Blocks SIGINT and SIGTERM in this thread and every thread it starts from now on, and starts
// the one thread that takes them: it removes everything registered below, prints one line and
// ends the process with 130 (SIGINT) or 143 (SIGTERM). Called first thing in main.
void WatchInterrupts();

// A registration: the file or directory at `path` is removed if the run is interrupted, until
// the registration is dropped (by Forget or when it goes). A directory is removed with the
// files in it; directories go after files, the latest registered first.
class RemovedOnInterrupt {
public:
    RemovedOnInterrupt() = default;
    RemovedOnInterrupt(const std::string& path, bool directory);
    ~RemovedOnInterrupt() { Forget(); }
    RemovedOnInterrupt(RemovedOnInterrupt&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    RemovedOnInterrupt& operator=(RemovedOnInterrupt&& other) noexcept;
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
    void Forget();

private:
    std::uint64_t id_ = 0;
};

// Held while files are made or moved and their registrations changed, so that an interrupt
// sees either the state before or the state after (it waits for the holder to let go).
std::unique_lock<std::recursive_mutex> HoldInterrupts();

} // namespace zorvane_render
