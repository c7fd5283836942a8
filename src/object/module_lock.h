// The module lock held for one scope. Every taker of the lock goes through this guard: the
// texture object's count and its making of interface objects. The lock is recursive, so a
// holder may take it again (QueryInterface's AddRef at its end).
#pragma once

#include "platform/platform.h"

namespace zorvane::object {

class ModuleLockGuard {
public:
    ModuleLockGuard() { platform::ModuleLockEnter(); }
    ~ModuleLockGuard() { platform::ModuleLockLeave(); }
    ModuleLockGuard(const ModuleLockGuard&) = delete;
    ModuleLockGuard& operator=(const ModuleLockGuard&) = delete;
};

} // namespace zorvane::object
