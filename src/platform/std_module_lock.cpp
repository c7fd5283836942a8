// ModuleLock where the C++ runtime provides the lock (the shared library and the WebAssembly
// build): a recursive mutex that exists from its first use, so the lock is valid even for a
// call that comes before the module's load step has run.
#include "platform/platform.h"

#include <mutex>

namespace zorvane::platform {

namespace {
std::recursive_mutex& TheModuleLock()
{
    static std::recursive_mutex lock;
    return lock;
}
} // namespace

void ModuleLockCreate() { (void)TheModuleLock(); }
void ModuleLockDestroy() {}
void ModuleLockEnter() { TheModuleLock().lock(); }
void ModuleLockLeave() { TheModuleLock().unlock(); }
// A function-local static: created at first use, destroyed only at exit.
bool ModuleLockIsLive() { return true; }

} // namespace zorvane::platform
