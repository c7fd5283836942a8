// The built module loaded the way a host loads it: by file, through its exports only.
#include "noise/lattice.h"
#include "platform/platform.h"
#include "platform/registry_key.h"
#include "test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zorvane::test {
namespace {

// Loads the library once for the whole suite and shares the handle and the two resolved entry
// points through static members, so the tests work on one module instance. The setting has to be
// stored before the load, because loading is what triggers its repair.
class LoadedModule : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
#if !defined(_WIN32)
        // The module reads and repairs its setting when it is loaded: give it a level of 9.
        registry_ = new PrivateRegistry;
        platform::RegKeyOwner key;
        ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::LocalMachine, server::kSettingsKey, key.put()));
        // The value 9 as the four bytes of a DWORD, lowest byte first.
        const unsigned char nine[4] = {9, 0, 0, 0};
        ASSERT_TRUE(platform::RegSetValue(key.get(), server::kDebugLevelValue, platform::kRegDword, nine, 4));
        key.reset();
        // RTLD_NOW binds undefined symbols during the load, so a missing one gives a null handle
        // here instead of failing at a later call.
        handle_ = dlopen(ZORVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
#else
        handle_ = LoadLibraryA("zorvane.dll");
#endif
        ASSERT_NE(nullptr, handle_);
        getClassObject_ = reinterpret_cast<ZorvaneGetClassObjectFn>(Symbol("DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<ZorvaneCanUnloadNowFn>(Symbol("DllCanUnloadNow"));
    }

    static void TearDownTestSuite()
    {
#if !defined(_WIN32)
        // The module is closed before the registry is deleted, so code that runs during unloading
        // still finds the registry in place. The null check covers a load that failed.
        if (handle_ != nullptr) dlclose(handle_);
        delete registry_;
        registry_ = nullptr;
#else
        if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
#endif
        handle_ = nullptr;
    }

    static void* Symbol(const char* name)
    {
#if !defined(_WIN32)
        return dlsym(handle_, name);
#else
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#endif
    }

    static inline void* handle_ = nullptr;
    static inline ZorvaneGetClassObjectFn getClassObject_ = nullptr;
    static inline ZorvaneCanUnloadNowFn canUnloadNow_ = nullptr;
#if !defined(_WIN32)
    static inline PrivateRegistry* registry_ = nullptr;
#endif
};

TEST_F(LoadedModule, ExportsTheFourEntryPoints)
{
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(nullptr, Symbol(name)) << name;
    }
    EXPECT_EQ(nullptr, Symbol("ReadDebugLevel"));
}

TEST_F(LoadedModule, GivesTheSameNoiseAsTheCore)
{
    ASSERT_NE(nullptr, getClassObject_);
    void* factory = nullptr;
    ASSERT_HR(S_OK, getClassObject_(CLSID_Zorvane, IID_IClassFactory, &factory));
    Ptr<IClassFactory> owned(static_cast<IClassFactory*>(factory));
    Ptr<INoise> noise;
    ASSERT_HR(S_OK, owned->CreateInstance(nullptr, IID_INoise, noise.out()));
    // A live noise object has to keep the module in memory.
    EXPECT_HR(S_FALSE, canUnloadNow_());
    ASSERT_HR(S_OK, noise->Initialize(4242, 2, 0));
    ASSERT_HR(S_OK, noise->SetScale(3, 4, 5));
    const noise::ValueTable table = FilledTable(4242);
    // The reference table uses the seed given to Initialize and the shifts given to SetScale; a
    // difference in either would make the values disagree.
    for (std::int32_t x = 0; x < 3000; x += 13) EXPECT_EQ(noise::PointNoise(table, x, 2 * x, 7, 3, 4, 5), noise->Noise(x, 2 * x, 7));
    noise.reset();
    // The factory is still held by owned here, so S_OK is expected as soon as the noise object is
    // gone.
    EXPECT_HR(S_OK, canUnloadNow_());
}

#if !defined(_WIN32)
TEST_F(LoadedModule, RepairedTheSettingWhenLoaded)
{
    platform::RegKeyOwner key;
    ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::LocalMachine, server::kSettingsKey, key.put()));
    std::uint32_t type = 0, size = 4;
    unsigned char bytes[4] = {};
    ASSERT_TRUE(platform::RegQueryValue(key.get(), server::kDebugLevelValue, &type, bytes, &size));
    // SetUpTestSuite stored 9 before the load, so reading 6 shows that loading rewrote the value.
    EXPECT_EQ(6, bytes[0]);
    EXPECT_EQ(platform::kRegDword, type);
}
#endif

} // namespace
} // namespace zorvane::test
