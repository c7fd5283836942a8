// Self-registration: the class key with its friendly name and the in-process server key with
// the module's path and threading model, under HKEY_CLASSES_ROOT\CLSID.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/registry_key.h"
#include "server/server.h"

namespace zorvane::server {

const char kFriendlyName[] = "Zorvane Class";

namespace {

constexpr std::size_t kKeyNameSize = 128;
#if defined(_WIN32)
constexpr std::size_t kMaxModulePath = 260;
#else
constexpr std::size_t kMaxModulePath = 4096;
#endif

// The names of the class key "CLSID\{...}" and of its in-process server subkey.
struct ClassKeys {
    ClassKeys(const GUID& clsid, const char* serverName)
    {
        char guidText[platform::kGuidTextSize];
        platform::GuidToText(clsid, guidText);
        std::snprintf(classKey, sizeof classKey, "CLSID\\%s", guidText);
        std::snprintf(serverKey, sizeof serverKey, "%s\\%s", classKey, serverName);
    }
    char classKey[kKeyNameSize];
    char serverKey[kKeyNameSize + 32];
};

// Sets a text value with its terminating zero included in the stored length.
bool SetText(platform::RegKey key, const char* name, const char* text)
{
    return platform::RegSetValue(key, name, platform::kRegSz, text,
                                 static_cast<std::uint32_t>(std::strlen(text) + 1));
}

// Creates the key and sets its text values; false at the first failure.
bool WriteKey(const char* keyName, const char* const (*values)[2], int count)
{
    platform::RegKeyOwner key;
    if (!platform::RegCreateKey(platform::RegRoot::ClassesRoot, keyName, key.put())) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = SetText(key.get(), values[i][0], values[i][1]);
    return ok;
}

} // namespace

HRESULT RegisterClassKeys(const GUID& clsid, const char* friendlyName, const char* modulePath)
{
    const ClassKeys keys(clsid, "InprocServer32");
    const char* const classValues[][2] = {{"", friendlyName}};
    if (!WriteKey(keys.classKey, classValues, 1)) return SELFREG_E_CLASS;
    const char* const serverValues[][2] = {{"", modulePath}, {"ThreadingModel", "Both"}};
    if (!WriteKey(keys.serverKey, serverValues, 2)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterClassKeys(const GUID& clsid)
{
    // Key names compare without regard to case: this is the key registration made.
    const ClassKeys keys(clsid, "InProcServer32");
    if (!platform::RegDeleteKey(platform::RegRoot::ClassesRoot, keys.serverKey)) return SELFREG_E_CLASS;
    if (!platform::RegDeleteKey(platform::RegRoot::ClassesRoot, keys.classKey)) return SELFREG_E_CLASS;
    return S_OK;
}

} // namespace zorvane::server

using namespace zorvane;

ZORVANE_STDAPI DllRegisterServer()
{
    // The path comes from the module's own handle, so it is right whatever the file is called.
    char path[server::kMaxModulePath + 1] = "";
    // An unknown path would register a server nobody can load: report it as a class failure.
    const HRESULT result = platform::ModulePath(path, sizeof path)
                               ? server::RegisterClassKeys(CLSID_Zorvane, server::kFriendlyName, path)
                               : SELFREG_E_CLASS;
    // Creates the settings key when missing and repairs its value; the loaded level stays.
    std::uint32_t scratch = 0;
    server::ReadDebugLevel(&scratch);
    return result;
}

ZORVANE_STDAPI DllUnregisterServer()
{
    const HRESULT result = server::UnregisterClassKeys(CLSID_Zorvane);
    if (!platform::RegDeleteKey(platform::RegRoot::LocalMachine, server::kSettingsKey)) return SELFREG_E_CLASS;
    return result;
}
