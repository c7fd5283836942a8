// Module-wide state of the in-process server and the functions behind its exports.
#pragma once

#include <cstdint>

#include "zorvane/zorvane.h"

namespace zorvane::server {

// Net count of LockServer calls on all factories. (The counts of live objects and of texture
// object references are object/texture_object.h's.)
std::int32_t ServerLockCount();
// The diagnostic level read at load (0..6).
std::uint32_t DebugLevel();

// Module entry: process attach creates the module lock and reads the debug level; process
// detach destroys the lock.
void ProcessAttach(void* moduleHandle);
void ProcessDetach();

// The settings value under the machine-wide settings key.
void ReadDebugLevel(std::uint32_t* destination);
void WriteDebugLevel(std::uint32_t level);

// Self-registration of one class under HKEY_CLASSES_ROOT\CLSID.
HRESULT RegisterClassKeys(const GUID& clsid, const char* friendlyName, const char* modulePath);
HRESULT UnregisterClassKeys(const GUID& clsid);

extern const char kSettingsKey[];
extern const char kSettingsParentKey[];
extern const char kDebugLevelValue[];
extern const char kFriendlyName[];

} // namespace zorvane::server

#if defined(_WIN32)
#define ZORVANE_EXPORT
#define ZORVANE_STDAPI extern "C" HRESULT STDAPICALLTYPE
#else
#define ZORVANE_EXPORT __attribute__((visibility("default")))
#define ZORVANE_STDAPI extern "C" ZORVANE_EXPORT HRESULT
#endif

ZORVANE_STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);
ZORVANE_STDAPI DllCanUnloadNow();
ZORVANE_STDAPI DllRegisterServer();
ZORVANE_STDAPI DllUnregisterServer();
