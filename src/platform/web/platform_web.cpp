// Web platform layer, for the WebAssembly build that runs in a browser. A page has no system
// registry and no settings store: every registry call fails, so the module reads its debug level
// as 0 and registration reports failure, exactly as on a system that denies access to the store.
// The page runs the module on one thread, but the module lock is the same recursive mutex as
// the shared library's (std_module_lock.cpp), so the lock discipline stays the same.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The module is built without exceptions, where the C++ library's nothrow operator new calls
// the throwing one, which aborts the module when memory runs out. Every allocation of the
// module is a nothrow new whose null result it answers with E_OUTOFMEMORY (or E_NOINTERFACE),
// so these replace the library's: malloc's null comes back as null. The library's operator
// delete frees with free, as its operator new allocates with malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }

namespace zorvane::platform {

bool RegCreateKey(RegRoot, const char*, RegKey* key)
{
    if (key != nullptr) *key = nullptr;
    return false;
}

bool RegSetValue(RegKey, const char*, std::uint32_t, const void*, std::uint32_t) { return false; }

bool RegQueryValue(RegKey, const char*, std::uint32_t*, void*, std::uint32_t*) { return false; }

bool RegDeleteKey(RegRoot, const char*) { return false; }

void RegCloseKey(RegKey) {}

void SetModuleHandle(void*) {}

// A module loaded into a page has no file of its own.
bool ModulePath(char* buffer, std::size_t capacity)
{
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    return false;
}

void GuidToText(const GUID& g, char (&buffer)[kGuidTextSize])
{
    std::snprintf(buffer, kGuidTextSize, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

#if defined(ZORVANE_WEB_READS_ENVIRONMENT)
// Test modules read the module's own environment (setenv inside the module), so that tests
// choose the arithmetic there as they do natively.
bool ReadEnvironment(const char* name, char* buffer, std::size_t capacity)
{
    const char* value = std::getenv(name);
    if (value == nullptr || buffer == nullptr || capacity == 0) return false;
    const std::size_t length = std::strlen(value);
    if (length >= capacity) return false;
    std::memcpy(buffer, value, length + 1);
    return true;
}
#else
// A page has no process environment: nothing overrides the probe there.
bool ReadEnvironment(const char*, char*, std::size_t) { return false; }
#endif

// The portable packed evaluation is plain integer code, so it runs here as everywhere else; the
// same answer as the POSIX layer keeps the two builds' frames identical.
std::int32_t ProbePackedFacility() { return 1; }

} // namespace zorvane::platform
