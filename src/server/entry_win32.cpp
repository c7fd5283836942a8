// Module entry of the Windows DLL.
#include "server/server.h"

// The loader calls it; no Windows header declares it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Ties module setup and teardown to process attach and detach; thread notifications do nothing and
// return TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        zorvane::server::ProcessAttach(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        zorvane::server::ProcessDetach();
    }
    return TRUE;
}
