// The POSIX registry store: a directory tree of keys and value files under one store directory,
// changed under an advisory lock so that writers in all processes take turns.
//
// Everything inside the store is reached relative to an open directory of the store, one name
// at a time, and never through a link: a key is a directory opened with O_NOFOLLOW, a value a
// regular file opened with O_NOFOLLOW and without blocking, a temporary a new file (O_EXCL).
// An entry that is a link, a FIFO, a device or anything else is no key and no value, and what
// a deletion removes are the entries of the key's own directory, never what they point to.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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
#include <utility>

namespace zorvane::platform {
namespace {

// One owning handle for a descriptor or a directory stream: closed once, whichever way the
// function that holds it returns.
template <class T, T kNone, int (*Close)(T)>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != kNone; }
    // Gives the value up without closing it (to an owner that closes it in its own way).
    T release()
    {
        const T value = value_;
        value_ = kNone;
        return value;
    }
    void reset(T value = kNone)
    {
        if (value_ != kNone) Close(value_);
        value_ = value;
    }
    // Closes now and says whether the close succeeded (a write is only whole once it has).
    bool close()
    {
        if (value_ == kNone) return true;
        return Close(release()) == 0;
    }

private:
    T value_ = kNone;
};

int CloseDescriptor(int fd) { return ::close(fd); }
int CloseDirectory(DIR* dir) { return ::closedir(dir); }

using Descriptor = Owned<int, -1, CloseDescriptor>;
using DirectoryStream = Owned<DIR*, nullptr, CloseDirectory>;

// A directory inside the store: never a link, never anything but a directory.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A file inside the store: never through a link, and an open that cannot wait (a FIFO or a
// device opens at once and is then refused, since only a regular file is a value).
constexpr int kFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// How long a writer waits for the others, at most. Nothing holds the lock for longer than a few
// file operations, so a lock held longer is held by something that is not a writer of this
// store; the call then fails, as in a store it may not change.
constexpr long kLockWaitMilliseconds = 2000;

// The store's own location (links on the way to it are the configuration's, not the store's).
std::string StoreDirectory()
{
    const char* dir = std::getenv("ZORVANE_REGISTRY_DIR");
    return (dir != nullptr && dir[0] != '\0') ? dir : "/var/lib/zorvane/registry";
}

const char* RootName(RegRoot root)
{
    return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CLASSES_ROOT";
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p for the store directory itself.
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

// The store directory, created when missing and `create` is set.
Descriptor OpenStore(bool create)
{
    const std::string dir = StoreDirectory();
    Descriptor store(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!store && errno == ENOENT && create && MakeDirectories(dir)) {
        store.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return store;
}

Descriptor OpenDirectoryAt(int dir, const char* name) { return Descriptor(::openat(dir, name, kDirectoryFlags)); }

// Calls `visit(name)` for every entry of `dir` but "." and ".." until it returns false; false
// when the directory cannot be read.
template <class Visit>
bool ForEachEntry(int dir, Visit visit)
{
    Descriptor own = OpenDirectoryAt(dir, ".");
    if (!own) return false;
    DirectoryStream stream(::fdopendir(own.get()));
    if (!stream) return false;
    own.release(); // the stream closes it now
    while (const struct dirent* entry = ::readdir(stream.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!visit(entry->d_name)) break;
    }
    return true;
}

bool ValidComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Opens the key `name` in `dir`: the subdirectory whose name equals it without regard to case
// (its own spelling first), and `*entryName` its spelling in `dir`.
Descriptor OpenChildKey(int dir, const std::string& name, std::string* entryName)
{
    Descriptor found = OpenDirectoryAt(dir, name.c_str());
    if (found) {
        *entryName = name;
        return found;
    }
    ForEachEntry(dir, [&](const char* entry) {
        if (::strcasecmp(entry, name.c_str()) != 0) return true;
        found = OpenDirectoryAt(dir, entry);
        if (!found) return true;
        *entryName = entry;
        return false;
    });
    return found;
}

// A key found in the store: its directory, and for a key below a root its parent's directory
// and its name there.
struct ResolvedKey {
    Descriptor key;
    Descriptor parent;
    std::string name;
};

// Walks `path` (backslash-separated) below the root; creates missing keys when `create` is set.
bool ResolveKey(RegRoot root, const char* path, bool create, ResolvedKey* out)
{
    const Descriptor store = OpenStore(create);
    if (!store) return false;
    Descriptor current = OpenDirectoryAt(store.get(), RootName(root));
    if (!current && create && errno == ENOENT) {
        if (::mkdirat(store.get(), RootName(root), 0755) != 0 && errno != EEXIST) return false;
        current = OpenDirectoryAt(store.get(), RootName(root));
    }
    if (!current) return false;
    Descriptor parent;
    std::string name = RootName(root);
    const std::string rest = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string component = rest.substr(start, end - start);
        start = end + 1;
        if (component.empty() && end == rest.size()) break;
        if (!ValidComponent(component)) return false;
        std::string entryName;
        Descriptor child = OpenChildKey(current.get(), component, &entryName);
        if (!child) {
            if (!create) return false;
            // EEXIST: made meanwhile by another writer, or a name taken by something that is
            // no key (a link, a file), which the second look refuses.
            if (::mkdirat(current.get(), component.c_str(), 0755) != 0 && errno != EEXIST) return false;
            child = OpenChildKey(current.get(), component, &entryName);
            if (!child) return false;
        }
        parent = std::move(current);
        current = std::move(child);
        name = entryName;
    }
    out->key = std::move(current);
    out->parent = std::move(parent);
    out->name = name;
    return true;
}

// Value names compare without regard to case; the file name is the lower-cased name with
// every byte outside [a-z0-9] written as %XX, so any name maps to one safe file name.
std::string ValueFileName(const char* name)
{
    std::string file;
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

// An open key: its directory, so that a key deleted since it was opened stays deleted (a value
// set in it fails) and a key made again under the same name is another key.
struct KeyHandle {
    Descriptor dir;
};

// The name a key is renamed to while it is deleted holds this; no key name can, since a
// backslash separates key names, so no lookup finds such a directory.
constexpr char kDeletingMark[] = "\\deleting.";

bool IsDeletionRemains(const char* entryName) { return std::strstr(entryName, kDeletingMark) != nullptr; }

std::atomic<unsigned> g_nameCounter{0};

void SleepMicroseconds(long microseconds)
{
    struct timespec pause {0, microseconds * 1000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

long long MonotonicMilliseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Every call that changes the store holds an advisory lock on the store's lock file, so that
// writers in all processes take turns: no value lands in a key while it is being removed, and
// no key is removed while it is being filled. Readers take no lock: values are replaced in one
// rename, so they see a value whole or not at all.
//
// The lock file is readable by its owner only, so nobody who may not change the store can hold
// its writers up, and a writer waits for it for a bounded time only. Where the lock file cannot
// be opened for lack of rights (a store the caller may not change), the call goes ahead
// unlocked and fails on its own. Where it is held beyond the wait, or is not a regular file,
// the call fails without changing anything. Only a call that creates keys creates a missing
// store for its lock file.
class StoreWriteLock {
public:
    explicit StoreWriteLock(bool createStore)
    {
        const Descriptor store = OpenStore(createStore);
        if (!store) return; // no store: nothing to change, and the call finds nothing
        fd_.reset(::openat(store.get(), ".lock", O_RDWR | O_CREAT | kFileFlags, 0600));
        if (!fd_ && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd_.reset(::openat(store.get(), ".lock", O_RDONLY | kFileFlags));
        }
        if (!fd_) {
            // A link or some other entry in the lock's place is tampering, not a lack of rights.
            permits_ = errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT;
            return;
        }
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fd_.reset();
            permits_ = false;
            return;
        }
        // A lock file of an earlier version was readable by all: make it the owner's alone.
        if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd_.get(), st.st_mode & 0700);
        permits_ = Acquire();
    }
    // Closing the descriptor releases the lock.
    StoreWriteLock(const StoreWriteLock&) = delete;
    StoreWriteLock& operator=(const StoreWriteLock&) = delete;

    // Whether the call may go on: the lock is held, or the store is one the caller cannot change.
    bool permits() const { return permits_; }

private:
    bool Acquire()
    {
        const long long deadline = MonotonicMilliseconds() + kLockWaitMilliseconds;
        long pause = 100;
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                // A file system without locks: as before there were locks, go ahead unlocked.
                fd_.reset();
                return true;
            }
            if (MonotonicMilliseconds() >= deadline) {
                fd_.reset();
                return false;
            }
            SleepMicroseconds(pause);
            pause = pause < 5000 ? pause * 2 : pause;
        }
    }

    Descriptor fd_;
    bool permits_ = true;
};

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

// How many names a temporary tries before the call gives up: a taken name is an earlier
// process's leftover or something planted, and the next one is tried.
constexpr int kTemporaryNames = 64;

// Renames `from` to `to` in `dir` only where `to` is free.
bool RenameNoReplace(int dir, const char* from, const char* to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Without the flag: refuse a taken name as well as a look can.
    struct stat st {};
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dir, from, dir, to) == 0;
}

// Whether `dir` has a subkey: a directory that is not the remains of a deletion.
bool HasSubkey(int dir, bool* hasSubkey)
{
    *hasSubkey = false;
    return ForEachEntry(dir, [&](const char* entry) {
        struct stat st {};
        if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && !IsDeletionRemains(entry)) {
            *hasSubkey = true;
            return false;
        }
        return true;
    });
}

// Removes every entry of a key directory that no longer has a name in the store: its value
// files and whatever else is there as entries (a link is removed, never followed), and the
// remains of deletions that were interrupted in it; false when anything stays. The remains of a
// deletion are a key that had no subkeys, so a few levels are all there can be.
bool ClearKeyDirectory(int dir, int depth = 0)
{
    bool ok = true;
    if (!ForEachEntry(dir, [&](const char* entry) {
            struct stat st {};
            if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
            } else if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(dir, entry, 0) != 0) ok = false;
            } else if (IsDeletionRemains(entry) && depth < 8) {
                const Descriptor remains = OpenDirectoryAt(dir, entry);
                if (!remains || !ClearKeyDirectory(remains.get(), depth + 1) || ::unlinkat(dir, entry, AT_REMOVEDIR) != 0)
                    ok = false;
            } else {
                ok = false; // a subkey: not this deletion's to remove
            }
            return true;
        })) {
        return false;
    }
    return ok;
}

} // namespace

bool RegCreateKey(RegRoot root, const char* path, RegKey* key)
{
    *key = nullptr;
    ResolvedKey resolved;
    // An existing key is opened as a reader does, without waiting; only making keys takes turns.
    if (!ResolveKey(root, path, false, &resolved)) {
        const StoreWriteLock lock(true);
        if (!lock.permits() || !ResolveKey(root, path, true, &resolved)) return false;
    }
    KeyHandle* handle = new (std::nothrow) KeyHandle;
    if (handle == nullptr) return false;
    handle->dir = std::move(resolved.key);
    *key = handle;
    return true;
}

bool RegSetValue(RegKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size)
{
    if (key == nullptr || (data == nullptr && size != 0)) return false;
    const int dir = static_cast<const KeyHandle*>(key)->dir.get();
    const std::string file = ValueFileName(name);
    const StoreWriteLock lock(false);
    if (!lock.permits()) return false;
    // A new file of its own: a name already taken (by a link, a FIFO, a leftover) is not
    // opened but skipped. A key deleted since it was opened has no directory to make it in.
    const std::string prefix = file + ".tmp." + std::to_string(::getpid()) + ".";
    std::string temp;
    Descriptor fd;
    for (int attempt = 0; attempt < kTemporaryNames && !fd; ++attempt) {
        temp = prefix + std::to_string(attempt);
        fd.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | kFileFlags, 0644));
        if (!fd && errno != EEXIST) return false;
    }
    if (!fd) return false;
    const unsigned char header[4] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                                     static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
    bool ok = WriteAll(fd.get(), header, sizeof header) &&
              WriteAll(fd.get(), static_cast<const unsigned char*>(data), size);
    ok = fd.close() && ok;
    // The rename replaces whatever entry has the value's name (a link itself, not its target).
    if (ok) ok = ::renameat(dir, temp.c_str(), dir, file.c_str()) == 0;
    if (!ok) ::unlinkat(dir, temp.c_str(), 0);
    return ok;
}

bool RegQueryValue(RegKey key, const char* name, std::uint32_t* type, void* data, std::uint32_t* size)
{
    if (key == nullptr || size == nullptr) return false;
    const int dir = static_cast<const KeyHandle*>(key)->dir.get();
    const Descriptor fd(::openat(dir, ValueFileName(name).c_str(), O_RDONLY | kFileFlags));
    if (!fd) return false;
    struct stat st {};
    bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4;
    // A value holds at most 2^32 - 1 bytes; a longer file is not a value of this store.
    ok = ok && static_cast<std::uint64_t>(st.st_size) - 4 <= UINT32_MAX;
    unsigned char header[4];
    ok = ok && ReadAll(fd.get(), header, sizeof header);
    if (!ok) return false;
    const std::uint32_t stored = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) - 4);
    if (stored > *size || (stored > 0 && data == nullptr)) {
        *size = stored;
        return false;
    }
    if (!ReadAll(fd.get(), static_cast<unsigned char*>(data), stored)) return false;
    *size = stored;
    if (type != nullptr) {
        *type = static_cast<std::uint32_t>(header[0]) | (static_cast<std::uint32_t>(header[1]) << 8) |
                (static_cast<std::uint32_t>(header[2]) << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
    }
    return true;
}

bool RegDeleteKey(RegRoot root, const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    const StoreWriteLock lock(false);
    if (!lock.permits()) return false;
    ResolvedKey resolved;
    if (!ResolveKey(root, path, false, &resolved) || !resolved.parent) return false;
    bool hasSubkey = false;
    if (!HasSubkey(resolved.key.get(), &hasSubkey) || hasSubkey) return false;
    // A failed deletion must leave the key and its values as they were. The key is first
    // renamed away in one step: that needs the right to change its parent, which the final
    // removal needs too, so a key that cannot be removed fails here with nothing touched. The
    // new name holds a backslash, which no key name's component can, so no lookup finds it.
    // From here on the key is reached through its own open directory, whatever its name.
    const int parent = resolved.parent.get();
    const int key = resolved.key.get();
    const char* name = resolved.name.c_str();
    std::string temp;
    bool renamed = false;
    for (int attempt = 0; attempt < kTemporaryNames && !renamed; ++attempt) {
        temp = resolved.name + kDeletingMark + std::to_string(::getpid()) + "." + std::to_string(g_nameCounter++);
        renamed = RenameNoReplace(parent, name, temp.c_str());
        if (!renamed && errno != EEXIST) return false;
    }
    if (!renamed) return false;
    // Its values cannot be removed, or something of it stays: report the failure, and give what
    // is left its name back, so that the key is seen and a later deletion can finish it.
    if (::faccessat(key, ".", W_OK | X_OK, AT_EACCESS) != 0 || !ClearKeyDirectory(key) ||
        ::unlinkat(parent, temp.c_str(), AT_REMOVEDIR) != 0) {
        ::renameat(parent, temp.c_str(), parent, name);
        return false;
    }
    return true;
}

void RegCloseKey(RegKey key)
{
    delete static_cast<KeyHandle*>(key);
}

} // namespace zorvane::platform
