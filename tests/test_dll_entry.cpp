// The DLL's entry point as the loader calls it while the module is loaded: threads of the host
// that start and end (DLL_THREAD_ATTACH, DLL_THREAD_DETACH) leave the module lock and the
// module's state as they were, and every call that takes the lock still works after them.
#include <windows.h>

#include <thread>

#include "platform/platform.h"
#include "test_support.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace zorvane::test {
namespace {

TEST(DllEntry, ThreadsThatEndWhileTheModuleIsLoadedLeaveTheModuleLockUsable)
{
    ASSERT_TRUE(platform::ModuleLockIsLive()) << "the module lock is not there before any thread";
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    for (int i = 0; i < 3; ++i) {
        // The loader calls the entry on the thread that starts and on the thread that ends.
        std::thread worker([module] {
            EXPECT_TRUE(DllMain(module, DLL_THREAD_ATTACH, nullptr));
            EXPECT_TRUE(DllMain(module, DLL_THREAD_DETACH, nullptr));
        });
        worker.join();
        ASSERT_TRUE(platform::ModuleLockIsLive()) << "thread " << i << "'s end destroyed the module lock";
    }
    // Calls that take the module lock: a factory, a server lock, an object and its interfaces.
    IClassFactory* factory = nullptr;
    ASSERT_HR(S_OK, DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_HR(S_OK, factory->LockServer(1));
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    EXPECT_HR(S_OK, factory->LockServer(0));
    INoiseColor* color = nullptr;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_INoiseColor, reinterpret_cast<void**>(&color)));
    INoiseWarp* warp = nullptr;
    EXPECT_HR(S_OK, color->QueryInterface(IID_INoiseWarp, reinterpret_cast<void**>(&warp)));
    if (warp != nullptr) warp->Release();
    color->Release();
    factory->Release();
    EXPECT_HR(S_OK, DllCanUnloadNow());
    EXPECT_TRUE(platform::ModuleLockIsLive());
}

} // namespace
} // namespace zorvane::test
