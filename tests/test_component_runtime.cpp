// The DLL with the real component runtime: regsvr32, CoCreateInstance through the registration,
// unloading, the version resource and the import table.
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "platform/platform.h"
#include "test_support.h"
#include "zorvane_version.h"

namespace zorvane::test {
namespace {

// Tests the built DLL from outside, as an installed component and as a file on disk. The DLL is
// looked up next to the test program, whose own path supplies the directory. One test registers
// it, creates an object through COM, watches it unload and unregisters it again, which changes the
// machine's registry and needs the rights to do so. The others read its version resource and walk
// the import table of the loaded image.
std::string DllPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir + "zorvane.dll";
}

// Runs regsvr32 silently and returns its exit code, 0 for success. 0xFFFFFFFF means it could not
// be started; if it is still running after 60 seconds the code is STILL_ACTIVE, so that counts as
// a failure too. The command line is copied to a vector because CreateProcessA takes a writable
// buffer.
DWORD RunRegsvr32(const std::string& arguments)
{
    std::string command = "regsvr32 /s " + arguments;
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return 0xFFFFFFFF;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Returns whether the value exists and could be read; text may be null when only that matters. An
// empty name reads the default value of the key.
bool ReadValue(HKEY root, const std::string& key, const char* name, std::string* text)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    char buffer[1024] = {};
    // One byte is held back so that the zeroed buffer still ends the string if the registry data
    // has no terminator.
    DWORD size = sizeof buffer - 1;
    const bool ok = RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    if (ok && text != nullptr) *text = buffer;
    return ok;
}

std::string Lower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Enters the multithreaded apartment before each test and leaves it afterwards. SUCCEEDED also
// accepts S_FALSE, the answer when COM was already initialized on this thread; that call needs its
// CoUninitialize as well.
class ComponentRuntime : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// The steps build on each other: registration makes the creation possible, the object must be
// released before the DLL can unload, and unregistering comes last and is checked by the absence
// of what was found at the start.
TEST_F(ComponentRuntime, RegisterCreateUnloadUnregister)
{
    const std::string dll = DllPath();
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    std::string path, model, name;
    ASSERT_TRUE(ReadValue(HKEY_CLASSES_ROOT, ClassKeyPath() + "\\InprocServer32", "", &path));
    ASSERT_TRUE(ReadValue(HKEY_CLASSES_ROOT, ClassKeyPath() + "\\InprocServer32", "ThreadingModel", &model));
    ASSERT_TRUE(ReadValue(HKEY_CLASSES_ROOT, ClassKeyPath(), "", &name));
    char full[MAX_PATH];
    GetFullPathNameA(dll.c_str(), MAX_PATH, full, nullptr);
    EXPECT_EQ(Lower(full), Lower(path)) << "the DLL's own path";
    EXPECT_EQ("Both", model);
    EXPECT_EQ("Zorvane Class", name);
    EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVERN\\Mistrel", "Zorvane Debug Level", nullptr));

    // regsvr32 loaded the DLL in its own process, so it must not be in this one yet. Otherwise the
    // later checks would not show that COM loaded and unloaded it.
    ASSERT_EQ(nullptr, GetModuleHandleA("zorvane.dll"));
    INoise* noise = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_Zorvane, nullptr, CLSCTX_INPROC_SERVER, IID_INoise,
                                     reinterpret_cast<void**>(&noise)));
    EXPECT_NE(nullptr, GetModuleHandleA("zorvane.dll"));
    ASSERT_HR(S_OK, noise->Initialize(1, 2, 0));
    // Two samples are ORed together, so a single one that happens to be 0 does not fail the test.
    EXPECT_NE(0u, noise->Noise(3, 4, 5) | noise->Noise(300, 4, 5));
    // The delay of 0 makes an idle library go at once; with the default delay COM could keep it
    // loaded and the check after Release would fail.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_NE(nullptr, GetModuleHandleA("zorvane.dll")) << "held by the object";
    EXPECT_EQ(0u, noise->Release());
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(nullptr, GetModuleHandleA("zorvane.dll")) << "unloaded once it may be";

    ASSERT_EQ(0u, RunRegsvr32("/u \"" + dll + "\""));
    EXPECT_FALSE(ReadValue(HKEY_CLASSES_ROOT, ClassKeyPath() + "\\InprocServer32", "", nullptr));
    EXPECT_FALSE(ReadValue(HKEY_CLASSES_ROOT, ClassKeyPath(), "", nullptr));
    HKEY settings = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVERN\\Mistrel", 0, KEY_READ, &settings));
    HKEY parent = nullptr;
    // Unregistering removes the settings key but has to leave its parent in place.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVERN", 0, KEY_READ, &parent));
    RegCloseKey(parent);
}

TEST_F(ComponentRuntime, VersionResourceSaysItRegistersItself)
{
    const std::string dll = DllPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, info.data()));
    void* value = nullptr;
    UINT length = 0;
    // Only the presence of the entry counts; its value is not looked at.
    EXPECT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\OLESelfRegister", &value, &length));
}

// The resource carries the component's version, as the definition of the interface gives it.
TEST_F(ComponentRuntime, VersionResourceCarriesTheComponentVersion)
{
    const std::string dll = DllPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, info.data()));
    const std::string expected = std::string(ZORVANE_VERSION) + ".0";
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        void* value = nullptr;
        UINT length = 0;
        const std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
        ASSERT_TRUE(VerQueryValueA(info.data(), path.c_str(), &value, &length)) << name;
        // value points into info, so the vector must outlive its use.
        EXPECT_EQ(expected, std::string(static_cast<const char*>(value))) << name;
    }
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &fixed, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    char text[64];
    // The fixed block stores the version as four 16-bit numbers in two DWORDs. MS 0x00010002 and
    // LS 0x00030000 would read as 1.2.3.0.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(numbers->dwFileVersionMS), LOWORD(numbers->dwFileVersionMS),
                  HIWORD(numbers->dwFileVersionLS), LOWORD(numbers->dwFileVersionLS));
    EXPECT_EQ(expected, text) << "FILEVERSION";
}

TEST_F(ComponentRuntime, ImportsOnlySystemDlls)
{
    HMODULE module = LoadLibraryA(DllPath().c_str());
    ASSERT_NE(nullptr, module);
    // A module handle is the address the image is mapped at, so the relative addresses in its
    // headers can be added to it directly.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A new dependency of the DLL fails here until it is added to this set, in lower case.
    const std::set<std::string> allowed = {"kernel32.dll", "advapi32.dll", "msvcrt.dll", "ole32.dll", "user32.dll"};
    int count = 0;
    // The table carries no count; a descriptor with Name 0 ends it.
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); entry->Name != 0;
         ++entry) {
        const std::string name = Lower(reinterpret_cast<const char*>(base + entry->Name));
        EXPECT_TRUE(allowed.count(name) == 1) << name;
        ++count;
    }
    // Without this, an import table that was not found would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(count, 0);
    FreeLibrary(module);
}

} // namespace
} // namespace zorvane::test
