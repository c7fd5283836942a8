/*
 * Creates an empty, uniquely named file beside the target, which callers then fill by the name
 * temporary() gives them. Commit renames it over the target. If Commit is not reached, the
 * destructor deletes it, so the old target stays untouched.
 */
#include "atomic_file.h"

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

AtomicFile::AtomicFile(const std::string& path) : path_(path)
{
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno), 1);
    // mkstemp creates the file for its owner only; give it the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temp_ = buffer.data();
}

AtomicFile::~AtomicFile()
{
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Commit()
{
    // On failure committed_ stays false, so the destructor still removes the temporary.
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw ToolError("cannot write " + path_ + ": " + std::strerror(errno), 1);
    }
    committed_ = true;
}

} // namespace zorvane_render
