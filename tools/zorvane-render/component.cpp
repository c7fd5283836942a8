/*
 * Loads the component's shared library at run time, hands out its objects and turns failed results
 * into ToolErrors. The constructor settles on a file, opens it and looks up DllGetClassObject;
 * Create then goes through a class factory, with Check on each step. An interface obtained from
 * Create runs code of the library, so it has to be released before the Component is destroyed.
 */
#include "component.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "zorvane_result_names.h"

namespace zorvane_render {

std::string ResultText(HRESULT result)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    for (const zorvane::ResultName& n : zorvane::kResultNames) {
        // A code without an entry in the table falls through to the bare hex form.
        if (n.code == static_cast<std::uint32_t>(result)) return std::string(n.name) + " (" + hex + ")";
    }
    return hex;
}

void Check(HRESULT result, const std::string& what, bool usage, const std::string& reason)
{
    // FAILED tests only for failure codes, so a success code other than S_OK, such as S_FALSE,
    // passes too.
    if (!FAILED(result)) return;
    const std::string why = reason.empty() ? "" : reason + "; ";
    throw ToolError(what + ": " + why + "the component refused it: " + ResultText(result), usage ? 2 : 1);
}

namespace {

std::string DefaultLibraryPath()
{
    if (const char* configured = std::getenv("ZORVANE_MODULE")) return configured;
    char self[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // The run-time name (the soname): the unversioned link belongs to the development files.
    std::string soname = ZORVANE_SONAME;
    if (length <= 0) return soname;
    std::string dir(self, static_cast<std::size_t>(length));
    // "/opt/z/bin/zorvane-render" becomes "/opt/z/bin", and the first candidate is then under
    // "/opt/z/bin/../lib/".
    dir.resize(dir.find_last_of('/'));
    // The build tree and a prefix install keep programs in bin/ and the library in lib/.
    for (const char* candidate : {"/../lib/", "/"}) {
        std::string path = dir + candidate + soname;
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    // Else the dynamic loader's search (the Debian packages' multiarch directory).
    return soname;
}

} // namespace

Component::Component(const std::string& path)
{
    const std::string file = path.empty() ? DefaultLibraryPath() : path;
    library_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw ToolError(std::string("cannot load the component: ") + dlerror(), 1);
    getClassObject_ = reinterpret_cast<ZorvaneGetClassObjectFn>(dlsym(library_, "DllGetClassObject"));
    if (getClassObject_ == nullptr) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        dlclose(library_);
        throw ToolError("cannot load the component: " + file + " has no DllGetClassObject", 1);
    }
}

Component::~Component() { dlclose(library_); }

void Component::Create(const GUID& iid, void** result)
{
    Ref<IClassFactory> factory;
    Check(getClassObject_(zorvane::CLSID_Zorvane, IID_IClassFactory, factory.out()), "DllGetClassObject");
    Check(factory->CreateInstance(nullptr, iid, result), "CreateInstance");
}

} // namespace zorvane_render
