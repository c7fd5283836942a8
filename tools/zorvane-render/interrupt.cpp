/*
 * Keeps a list of files and directories to delete if SIGINT or SIGTERM ends the run.
 * WatchInterrupts starts one thread that waits for those signals, while RemovedOnInterrupt objects
 * add and drop entries as output is made and finished. One mutex guards the list, and
 * HoldInterrupts lends it to callers, so the cleanup cannot begin in the middle of a step they
 * protect.
 */
#include "interrupt.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace zorvane_render {

namespace {

struct Registry {
    // Recursive, so that a thread inside HoldInterrupts can still create or forget registrations
    // without deadlocking on itself.
    std::recursive_mutex mutex;
    std::uint64_t next = 1;
    // id -> (path, is a directory); ids grow, so the map's order is the order of registration.
    std::map<std::uint64_t, std::pair<std::string, bool>> entries;
};

// Never destroyed: the watching thread may take it while the process exits.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Empties the directory first, because rmdir takes only an empty one; it goes one level deep.
void RemoveDirectory(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                ::unlink((path + "/" + entry->d_name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

[[noreturn]] void RemoveEverythingAndExit(int signal)
{
    Registry& registry = TheRegistry();
    registry.mutex.lock(); // never let go: the process ends here
    for (const auto& [id, entry] : registry.entries) {
        if (!entry.second) ::unlink(entry.first.c_str());
    }
    // Backwards through the ids, so that a directory made inside an earlier one goes before its
    // parent.
    for (auto it = registry.entries.rbegin(); it != registry.entries.rend(); ++it) {
        if (it->second.second) RemoveDirectory(it->second.first);
    }
    const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    std::fprintf(stderr, "%szorvane-render: interrupted by %s; the unfinished output was removed\n",
                 ::isatty(2) == 1 ? "\n" : "", name);
    std::fflush(stderr);
    ::_exit(128 + signal);
}

} // namespace

void WatchInterrupts()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // sigwait needs the signals blocked; if that fails, no watcher starts and they keep their
    // usual effect.
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    TheRegistry();
    std::thread([signals] {
        int signal = 0;
        while (::sigwait(&signals, &signal) != 0) {}
        RemoveEverythingAndExit(signal);
    }).detach();
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path, bool directory)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::recursive_mutex> hold(registry.mutex);
    id_ = registry.next++;
    registry.entries[id_] = {path, directory};
}

RemovedOnInterrupt& RemovedOnInterrupt::operator=(RemovedOnInterrupt&& other) noexcept
{
    if (this != &other) {
        // Drops this object's own entry first; otherwise its id would be lost and its path would
        // stay listed for deletion.
        Forget();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void RemovedOnInterrupt::Forget()
{
    if (id_ == 0) return;
    Registry& registry = TheRegistry();
    const std::lock_guard<std::recursive_mutex> hold(registry.mutex);
    registry.entries.erase(id_);
    id_ = 0;
}

std::unique_lock<std::recursive_mutex> HoldInterrupts() { return std::unique_lock<std::recursive_mutex>(TheRegistry().mutex); }

} // namespace zorvane_render
