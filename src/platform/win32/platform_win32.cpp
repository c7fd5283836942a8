// Win32 platform layer: the real registry, a critical section as the module lock, the module's
// own handle for its path, StringFromGUID2 for GUID text and a processor feature test.
#include "platform/platform.h"

#include <objbase.h>

#include <cstring>

namespace zorvane::platform {
namespace {

HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT; }

CRITICAL_SECTION g_moduleLock;
bool g_moduleLockLive = false;
HMODULE g_module = nullptr;

} // namespace

bool RegCreateKey(RegRoot root, const char* path, RegKey* key)
{
    HKEY opened = nullptr;
    DWORD disposition = 0;
    LONG rc = ::RegCreateKeyExA(RootKey(root), path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &opened, &disposition);
    *key = rc == ERROR_SUCCESS ? static_cast<RegKey>(opened) : nullptr;
    return rc == ERROR_SUCCESS;
}

bool RegSetValue(RegKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size)
{
    return ::RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool RegQueryValue(RegKey key, const char* name, std::uint32_t* type, void* data, std::uint32_t* size)
{
    DWORD storedType = 0;
    DWORD length = *size;
    LONG rc = ::RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &storedType, static_cast<BYTE*>(data),
                                 &length);
    *size = length;
    if (type != nullptr) *type = storedType;
    return rc == ERROR_SUCCESS;
}

bool RegDeleteKey(RegRoot root, const char* path) { return ::RegDeleteKeyA(RootKey(root), path) == ERROR_SUCCESS; }

void RegCloseKey(RegKey key)
{
    if (key != nullptr) ::RegCloseKey(static_cast<HKEY>(key));
}

void ModuleLockCreate()
{
    ::InitializeCriticalSection(&g_moduleLock);
    g_moduleLockLive = true;
}
void ModuleLockDestroy()
{
    g_moduleLockLive = false;
    ::DeleteCriticalSection(&g_moduleLock);
}
bool ModuleLockIsLive() { return g_moduleLockLive; }
void ModuleLockEnter() { ::EnterCriticalSection(&g_moduleLock); }
void ModuleLockLeave() { ::LeaveCriticalSection(&g_moduleLock); }

void SetModuleHandle(void* handle) { g_module = static_cast<HMODULE>(handle); }

bool ModulePath(char* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return false;
    buffer[0] = '\0';
    HMODULE module = g_module;
    if (module == nullptr) {
        // Linked into a program rather than loaded as the DLL: use the module holding this code.
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&ModulePath), &module);
    }
    const DWORD size = capacity > MAX_PATH ? MAX_PATH : static_cast<DWORD>(capacity);
    const DWORD length = ::GetModuleFileNameA(module, buffer, size);
    if (length == 0 || length >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

void GuidToText(const GUID& guid, char (&buffer)[kGuidTextSize])
{
    WCHAR wide[kGuidTextSize] = {};
    const int count = ::StringFromGUID2(guid, wide, static_cast<int>(kGuidTextSize));
    // The braced form is plain ASCII: narrow each 16-bit character to its low byte.
    int i = 0;
    for (; i < count && i < static_cast<int>(kGuidTextSize) - 1; ++i) buffer[i] = static_cast<char>(wide[i] & 0xFF);
    buffer[i] = '\0';
}

bool ReadEnvironment(const char* name, char* buffer, std::size_t capacity)
{
    if (capacity == 0) return false;
    const DWORD size = capacity > 32767 ? 32767 : static_cast<DWORD>(capacity);
    const DWORD length = ::GetEnvironmentVariableA(name, buffer, size);
    // 0: not set (or empty); a length of `size` or more: the value does not fit.
    if (length == 0 || length >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

// The processor's own answer: the DLL's packed kernels need the 64-bit packed-integer facility.
std::int32_t ProbePackedFacility()
{
    return ::IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
}

} // namespace zorvane::platform
