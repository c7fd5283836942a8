// POSIX platform layer: dladdr for the module's own path, the environment and the processor
// probe (the registry store is registry_store.cpp, the module lock std_module_lock.cpp).
#include "platform/platform.h"

#include <dlfcn.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorvane::platform {

void SetModuleHandle(void*) {}

bool ModulePath(char* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return false;
    buffer[0] = '\0';
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) return false;
    char resolved[PATH_MAX];
    const char* path = ::realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    const std::size_t length = std::strlen(path);
    if (length + 1 > capacity) return false;
    std::memcpy(buffer, path, length + 1);
    return true;
}

void GuidToText(const GUID& g, char (&buffer)[kGuidTextSize])
{
    std::snprintf(buffer, kGuidTextSize, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The portable packed evaluation is plain integer code, so it runs on every processor.
bool ReadEnvironment(const char* name, char* buffer, std::size_t capacity)
{
    const char* value = std::getenv(name);
    if (value == nullptr || capacity == 0) return false;
    const std::size_t length = std::strlen(value);
    if (length >= capacity) return false;
    std::memcpy(buffer, value, length + 1);
    return true;
}

// The packed evaluation is built in plain integers here, so every processor can run it.
std::int32_t ProbePackedFacility() { return 1; }

} // namespace zorvane::platform
