// zorvane-regsvr: registers or unregisters an in-process server library, as regsvr32 does on
// Windows: loads the library and calls its DllRegisterServer or DllUnregisterServer.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zorvane/zorvane.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: zorvane-regsvr [/u | --unregister] [/s | --silent] PATH\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/u" || arg == "-u" || arg == "--unregister") {
            unregister = true;
        } else if (arg == "/s" || arg == "-s" || arg == "--silent") {
            silent = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (path == nullptr && !arg.empty() && arg[0] != '-') {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (path == nullptr) return Usage();
    // A bare name would make dlopen search the library path: always load the named file.
    std::string file = std::strchr(path, '/') != nullptr ? path : std::string("./") + path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "zorvane-regsvr: cannot load %s: %s\n", path, dlerror());
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<ZorvaneRegisterFn>(dlsym(library, entry));
    if (function == nullptr) {
        std::fprintf(stderr, "zorvane-regsvr: %s has no entry point %s\n", path, entry);
        dlclose(library);
        return 4;
    }
    const HRESULT result = function();
    dlclose(library);
    if (FAILED(result)) {
        std::fprintf(stderr, "zorvane-regsvr: %s in %s failed: 0x%08X\n", entry, path, static_cast<unsigned>(result));
        return 5;
    }
    if (!silent) std::printf("%s in %s succeeded.\n", entry, path);
    return 0;
}
