// The POSIX registry store: a directory tree of keys and value files, changed under an advisory
// lock so that processes take turns.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace zorvane::platform {
namespace {

// The store is a directory tree: one directory per root and per key, one file per value.
// Key names compare without regard to case, as on Windows.
std::string StoreDirectory()
{
    const char* dir = std::getenv("ZORVANE_REGISTRY_DIR");
    return (dir != nullptr && dir[0] != '\0') ? dir : "/var/lib/zorvane/registry";
}

std::string StoreRoot(RegRoot root)
{
    return StoreDirectory() + ((root == RegRoot::LocalMachine) ? "/HKEY_LOCAL_MACHINE" : "/HKEY_CLASSES_ROOT");
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p for the store's own root.
bool MakeDirectories(const std::string& path)
{
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        std::size_t next = path.find('/', pos + 1);
        partial = path.substr(0, next);
        if (!partial.empty() && !IsDirectory(partial)) {
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
            if (!IsDirectory(partial)) return false;
        }
        pos = next;
    }
    return true;
}

bool ValidComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Finds the subdirectory of `dir` whose name equals `name` without regard to case.
bool FindChild(const std::string& dir, const std::string& name, std::string* found)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    bool ok = false;
    while (struct dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 && IsDirectory(dir + "/" + entry->d_name)) {
            *found = dir + "/" + entry->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// Walks `path` below `base`; creates missing components when `create` is set.
bool ResolveKey(RegRoot root, const char* path, bool create, std::string* out)
{
    std::string current = StoreRoot(root);
    if (create ? !MakeDirectories(current) : !IsDirectory(current)) return false;
    std::string rest = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string component = rest.substr(start, end - start);
        start = end + 1;
        if (component.empty() && end == rest.size()) break;
        if (!ValidComponent(component)) return false;
        std::string child;
        if (!FindChild(current, component, &child)) {
            if (!create) return false;
            child = current + "/" + component;
            if (::mkdir(child.c_str(), 0755) != 0 && errno != EEXIST) return false;
            if (!IsDirectory(child)) return false;
        }
        current = child;
    }
    *out = current;
    return true;
}

// Value names compare without regard to case; the file name is the lower-cased name with
// every byte outside [a-z0-9] written as %XX, so any name maps to one safe file name.
std::string ValueFile(const std::string& keyDir, const char* name)
{
    std::string file = keyDir + "/";
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            file += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    file += ".value";
    return file;
}

struct KeyHandle {
    std::string dir;
};

// The name a key is renamed to while it is deleted holds this; no key name can, since a
// backslash separates key names, so no lookup finds such a directory.
constexpr char kDeletingMark[] = "\\deleting.";

bool IsDeletionRemains(const char* entryName) { return std::strstr(entryName, kDeletingMark) != nullptr; }

// Every call that changes the store holds an advisory lock on the store's lock file, so that
// writers in all processes take turns: no value lands in a key while it is being removed, and
// no key is removed while it is being filled. Readers take no lock: values are replaced in one
// rename, so they see a value whole or not at all. Where the lock file cannot be opened (a
// store the caller may not change), the call goes ahead unlocked and fails on its own. Only a
// call that creates keys creates a missing store for its lock file.
class StoreWriteLock {
public:
    explicit StoreWriteLock(bool createStore)
    {
        const std::string dir = StoreDirectory();
        const std::string file = dir + "/.lock";
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0 && errno == ENOENT && createStore && MakeDirectories(dir)) {
            fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        }
        if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreWriteLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing the last descriptor releases the lock
    }
    StoreWriteLock(const StoreWriteLock&) = delete;
    StoreWriteLock& operator=(const StoreWriteLock&) = delete;

private:
    int fd_ = -1;
};

std::atomic<unsigned> g_tempCounter{0};

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool RegCreateKey(RegRoot root, const char* path, RegKey* key)
{
    *key = nullptr;
    const StoreWriteLock lock(true);
    std::string dir;
    if (!ResolveKey(root, path, true, &dir)) return false;
    KeyHandle* handle = new (std::nothrow) KeyHandle;
    if (handle == nullptr) return false;
    handle->dir = dir;
    *key = handle;
    return true;
}

bool RegSetValue(RegKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size)
{
    if (key == nullptr || (data == nullptr && size != 0)) return false;
    const KeyHandle* handle = static_cast<const KeyHandle*>(key);
    const std::string file = ValueFile(handle->dir, name);
    // A key deleted since it was opened is gone: the value file cannot be made in it.
    const StoreWriteLock lock(false);
    const std::string temp = file + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    unsigned char header[4] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                               static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
    bool ok = WriteAll(fd, header, sizeof header) && WriteAll(fd, static_cast<const unsigned char*>(data), size);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Reads up to `size` bytes at the file's current position; false on an error or early end.
bool ReadAll(int fd, unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RegQueryValue(RegKey key, const char* name, std::uint32_t* type, void* data, std::uint32_t* size)
{
    if (key == nullptr || size == nullptr) return false;
    const KeyHandle* handle = static_cast<const KeyHandle*>(key);
    // Never blocks: a FIFO or device at a value's path is opened without waiting and then
    // refused, since only a regular file holds a value.
    const int fd = ::open(ValueFile(handle->dir, name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4;
    // A value holds at most 2^32 - 1 bytes; a longer file is not a value of this store.
    ok = ok && static_cast<std::uint64_t>(st.st_size) - 4 <= UINT32_MAX;
    unsigned char header[4];
    ok = ok && ReadAll(fd, header, sizeof header);
    if (ok) {
        const std::uint32_t stored = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) - 4);
        if (stored > *size || (stored > 0 && data == nullptr)) {
            *size = stored;
            ok = false;
        } else {
            ok = ReadAll(fd, static_cast<unsigned char*>(data), stored);
            if (ok) {
                *size = stored;
                if (type != nullptr) {
                    *type = header[0] | (header[1] << 8) | (header[2] << 16) |
                            (static_cast<std::uint32_t>(header[3]) << 24);
                }
            }
        }
    }
    ::close(fd);
    return ok;
}

namespace {

// Calls `visit(name, path)` for every entry of `dir` but "." and ".."; false when the
// directory cannot be read.
template <class Visit>
bool ForEachEntry(const std::string& dir, Visit visit)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    while (struct dirent* entry = ::readdir(d)) {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        visit(entryName, dir + "/" + entryName);
    }
    ::closedir(d);
    return true;
}

// Removes the files of a key directory that no longer has a name in the store, then the
// directory itself; false when anything stays.
bool RemoveKeyDirectory(const std::string& dir)
{
    bool ok = true;
    if (!ForEachEntry(dir, [&](const std::string&, const std::string& entryPath) {
            if (::unlink(entryPath.c_str()) != 0) ok = false;
        })) {
        return false;
    }
    return ::rmdir(dir.c_str()) == 0 && ok;
}

// Looks through a key directory: whether it has a subkey, and removes what an interrupted
// deletion left in it (a key renamed away but not removed, when a process ended in between).
// False when such remains cannot be removed.
bool ScanKeyDirectory(const std::string& dir, bool* hasSubkey)
{
    *hasSubkey = false;
    bool ok = true;
    if (!ForEachEntry(dir, [&](const std::string& entryName, const std::string& entryPath) {
            if (!IsDirectory(entryPath)) return;
            if (IsDeletionRemains(entryName.c_str())) {
                if (!RemoveKeyDirectory(entryPath)) ok = false;
            } else {
                *hasSubkey = true;
            }
        })) {
        return false;
    }
    return ok;
}

} // namespace

bool RegDeleteKey(RegRoot root, const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    const StoreWriteLock lock(false);
    std::string dir;
    if (!ResolveKey(root, path, false, &dir)) return false;
    bool hasSubkey = false;
    if (!ScanKeyDirectory(dir, &hasSubkey) || hasSubkey) return false;
    // A failed deletion must leave the key and its values as they were. The key is first
    // renamed away in one step: that needs the right to change its parent, which the final
    // rmdir needs too, so a key that cannot be removed fails here with nothing touched. The
    // new name holds a backslash, which no key name's component can, so no lookup finds it.
    const std::string temp = dir + kDeletingMark + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
    if (::rename(dir.c_str(), temp.c_str()) != 0) return false;
    if (::faccessat(AT_FDCWD, temp.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        // Its values cannot be removed: put the key back.
        ::rename(temp.c_str(), dir.c_str());
        return false;
    }
    if (!RemoveKeyDirectory(temp)) {
        // Something of it stays: report the failure, and give what is left its name back, so
        // that the key is seen and a later deletion can finish it.
        ::rename(temp.c_str(), dir.c_str());
        return false;
    }
    return true;
}

void RegCloseKey(RegKey key)
{
    delete static_cast<KeyHandle*>(key);
}

} // namespace zorvane::platform
