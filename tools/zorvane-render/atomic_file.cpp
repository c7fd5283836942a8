/*
 * Gives output its final name only once it is complete. A constructor makes a temporary file or
 * directory and registers it in a RemovedOnInterrupt, the caller writes under temporary(), and
 * Commit renames the result into place. A destructor without a Commit before it removes what was
 * made. Each of these steps takes HoldInterrupts() first, so that the disk and the registrations
 * change together.
 */
#include "atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool_error.h"

namespace zorvane_render {

namespace {

std::vector<char> Pattern(const std::string& prefix)
{
    // mkstemp and mkdtemp write over the six X's, hence a writable buffer with its own terminator.
    // The prefix keeps its directory, so the later rename stays within one file system.
    std::string pattern = prefix + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return buffer;
}

// The permissions a new file or directory gets from `mode` and the umask.
mode_t Masked(mode_t mode)
{
    // umask can only be read by setting it, so it is put back at once. With a mask of 022, 0666
    // becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a directory with the files in it.
void RemoveDirectory(const std::string& path)
{
    // One level deep: unlink leaves a subdirectory, and rmdir then fails. Errors are ignored.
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

} // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path)
{
    std::vector<char> buffer = Pattern(path);
    const auto hold = HoldInterrupts();
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    // mkstemp creates the file for its owner only; give it the permissions of a new file.
    ::fchmod(fd, Masked(0666));
    ::close(fd);
    temp_ = buffer.data();
    try {
        // The destructor does not run for a constructor that throws, so the file is unlinked here.
        removal_ = RemovedOnInterrupt(temp_, false);
    } catch (...) {
        ::unlink(temp_.c_str());
        throw;
    }
}

AtomicFile::~AtomicFile()
{
    const auto hold = HoldInterrupts();
    if (!committed_) ::unlink(temp_.c_str());
    removal_.Forget();
}

void AtomicFile::Commit()
{
    const auto hold = HoldInterrupts();
    // rename replaces an existing file in one step. If it fails, committed_ stays false and the
    // destructor removes the temporary file.
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw ToolError("cannot write " + path_ + ": " + std::strerror(errno), 1);
    }
    committed_ = true;
    removal_.Forget();
}

AtomicDirectory::AtomicDirectory(const std::string& dir) : dir_(dir)
{
    const auto hold = HoldInterrupts();
    struct stat st {};
    existed_ = ::stat(dir.c_str(), &st) == 0;
    if (existed_ && !S_ISDIR(st.st_mode)) throw ToolError("cannot write " + dir + ": not a directory", 1);
    try {
        if (!existed_) {
            // The parents a new directory needs (mkdir -p), each to be removed again unless the
            // directory is put in place.
            for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
                // For "a/b/c" this visits "a" and "a/b"; the search starts at 1 to skip the root's
                // slash.
                const std::string part = dir.substr(0, slash);
                // Only directories made here are recorded, so a rollback leaves the user's own
                // alone.
                if (IsDirectory(part)) continue;
                if (::mkdir(part.c_str(), 0777) != 0) throw ToolError("cannot write " + dir + ": " + std::strerror(errno), 1);
                madeParents_.push_back(part);
                removals_.emplace_back(part, true);
            }
        }
        // Inside a directory that exists, so that its frames move within one file system;
        // beside a new one, which then takes its name.
        std::vector<char> buffer = Pattern(existed_ ? dir + "/.zorvane-render" : dir);
        if (::mkdtemp(buffer.data()) == nullptr) throw ToolError("cannot write " + dir + ": " + std::strerror(errno), 1);
        temp_ = buffer.data();
        ::chmod(temp_.c_str(), Masked(0777));
        removals_.emplace_back(temp_, true);
    } catch (...) {
        // temp_ is empty until mkdtemp succeeds. Parents go innermost first, since rmdir needs an
        // empty directory.
        if (!temp_.empty()) ::rmdir(temp_.c_str());
        for (auto it = madeParents_.rbegin(); it != madeParents_.rend(); ++it) ::rmdir(it->c_str());
        throw;
    }
}

AtomicDirectory::~AtomicDirectory()
{
    const auto hold = HoldInterrupts();
    if (!committed_) {
        RemoveDirectory(temp_);
        for (auto it = madeParents_.rbegin(); it != madeParents_.rend(); ++it) ::rmdir(it->c_str());
    }
    removals_.clear();
}

void AtomicDirectory::Commit(const std::vector<std::string>& names)
{
    const auto hold = HoldInterrupts();
    if (existed_) {
        for (const std::string& name : names) {
            // Files renamed before a failing one stay in place; the destructor removes the rest.
            if (std::rename((temp_ + "/" + name).c_str(), (dir_ + "/" + name).c_str()) != 0) {
                throw ToolError("cannot write " + dir_ + "/" + name + ": " + std::strerror(errno), 1);
            }
        }
        ::rmdir(temp_.c_str());
    } else if (std::rename(temp_.c_str(), dir_.c_str()) != 0) {
        throw ToolError("cannot write " + dir_ + ": " + std::strerror(errno), 1);
    }
    committed_ = true;
    removals_.clear();
}

} // namespace zorvane_render
