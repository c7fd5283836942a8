// The type library under the real component runtime: zorvane.tlb beside the DLL and the copy
// embedded in the DLL, each loaded with LoadTypeLib, describe the header's interfaces exactly
// (every method by name, slot, argument names and result kind), the class and the Rect record;
// and neither loading nor DllRegisterServer registers the type library.
#include <zorvane/zorvane.h>

#include <ole2.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the expected table. The params array has room for six argument names, and the first
// paramCount of them are compared. returnsResult is true for a method whose return type is HRESULT
// and false for any other return type.
struct ExpectedMethod {
    const wchar_t* name;
    bool returnsResult;
    int paramCount;
    const wchar_t* params[6];
};
// The methods array lists the interface's own methods in type library order, because its index is
// also the function index CheckMethod gives to GetFuncDesc. Inherited methods count only through
// firstSlot.
struct ExpectedInterface {
    const wchar_t* name;
    GUID iid;
    const ExpectedMethod* methods;
    int methodCount;
    GUID baseIid;  // the interface it derives from
    int firstSlot; // the slot of its first own method (after its bases')
};
#include "typelib_expected.h"

// The library id is kept twice, as a GUID to compare with the loaded attributes and as text for
// the registry key, so the two must change together.
constexpr GUID kLibId = {0xA400253B, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
const char* const kLibIdKey = "TypeLib\\{A400253B-C66A-45EA-B9D9-8B1205D1DAE3}";

// The build passes Unix paths; LoadTypeLib registers what it loads unless given a full path
// with a drive, so they become Z:\... first.
std::wstring FullPath(const char* path)
{
    std::wstring wide(path, path + std::char_traits<char>::length(path));
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small, so
    // only a length between the two means that full was filled; otherwise the path goes on as
    // given.
    return length > 0 && length < MAX_PATH ? std::wstring(full) : wide;
}

bool TypeLibRegistered()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kLibIdKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// MEMBERID_NIL asks for the name of the type itself. The BSTR belongs to the caller, so it is
// copied and freed here; a failure gives an empty string, which then fails the caller's
// comparison.
std::wstring Name(ITypeInfo* info, MEMBERID member)
{
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(member, &name, nullptr, nullptr, nullptr)) || name == nullptr) return L"";
    std::wstring result(name);
    SysFreeString(name);
    return result;
}

GUID GuidOf(ITypeInfo* info)
{
    TYPEATTR* attr = nullptr;
    GUID guid = {};
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
        guid = attr->guid;
        info->ReleaseTypeAttr(attr);
    }
    return guid;
}

// Takes two steps, from index to reference handle and from handle to type info. For an interface,
// index 0 is its base; for a class, the index follows the order in which its interfaces are
// listed. A failed step gives a zeroed GUID.
GUID ImplementedGuid(ITypeInfo* info, UINT index)
{
    HREFTYPE ref = 0;
    ITypeInfo* implemented = nullptr;
    GUID guid = {};
    if (SUCCEEDED(info->GetRefTypeOfImplType(index, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &implemented))) {
        guid = GuidOf(implemented);
        implemented->Release();
    }
    return guid;
}

// A failed ASSERT returns from this helper alone, so the caller still goes on to the next method.
// The trace names the method in each failure.
void CheckMethod(ITypeInfo* info, const ExpectedInterface& want, int index)
{
    const ExpectedMethod& method = want.methods[index];
    SCOPED_TRACE(std::string(method.name, method.name + wcslen(method.name)));
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(index, &desc), S_OK);
    // oVft is a byte offset, not a slot number: with firstSlot 3 and index 2 the slot is 5, so 20
    // with 4-byte pointers and 40 with 8-byte ones.
    EXPECT_EQ(desc->oVft, static_cast<SHORT>((want.firstSlot + index) * sizeof(void*))) << "slot order";
    EXPECT_EQ(desc->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(desc->callconv, CC_STDCALL);
    EXPECT_EQ(desc->cParams, method.paramCount);
    EXPECT_EQ(desc->elemdescFunc.tdesc.vt == VT_HRESULT, method.returnsResult);
    // GetNames puts the method's name first and its arguments after it, so six arguments need
    // seven entries. The count check below also shows that each argument has a name, and it must
    // pass before the names are indexed.
    BSTR names[8] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(desc->memid, names, 8, &count), S_OK);
    ASSERT_EQ(count, static_cast<UINT>(1 + method.paramCount));
    EXPECT_STREQ(names[0], method.name);
    // A type library keeps one spelling per name whatever its case, so the argument "rect"
    // reads back as the record's name "Rect".
    for (int p = 0; p < method.paramCount; ++p) EXPECT_EQ(_wcsicmp(names[1 + p], method.params[p]), 0) << p;
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    info->ReleaseFuncDesc(desc);
}

void CheckInterface(ITypeLib* lib, const ExpectedInterface& want)
{
    SCOPED_TRACE(std::string(want.name, want.name + wcslen(want.name)));
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(want.iid, &info), S_OK);
    EXPECT_EQ(Name(info, MEMBERID_NIL), want.name);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->cFuncs, want.methodCount);
    EXPECT_EQ(attr->cImplTypes, 1);
    // Copied because attr must not be read after ReleaseTypeAttr.
    const int functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    EXPECT_TRUE(ImplementedGuid(info, 0) == want.baseIid) << "derives from its base";
    // Bounded by both counts, so a library with extra methods fails the cFuncs check above instead
    // of reading past the expected table.
    for (int i = 0; i < functions && i < want.methodCount; ++i) CheckMethod(info, want, i);
    info->Release();
}

void CheckClass(ITypeLib* lib)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(zorvane::CLSID_Zorvane, &info), S_OK);
    EXPECT_EQ(Name(info, MEMBERID_NIL), L"Zorvane");
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // This has to stop the helper, since the lookups below use the indexes 0 to 5.
    ASSERT_EQ(attr->cImplTypes, 6);
    info->ReleaseTypeAttr(attr);
    EXPECT_TRUE(ImplementedGuid(info, 0) == zorvane::IID_INoiseColor);
    EXPECT_TRUE(ImplementedGuid(info, 1) == zorvane::IID_INoiseWarp);
    EXPECT_TRUE(ImplementedGuid(info, 2) == zorvane::IID_INoise);
    EXPECT_TRUE(ImplementedGuid(info, 3) == zorvane::IID_INoiseColor2);
    EXPECT_TRUE(ImplementedGuid(info, 4) == zorvane::IID_INoiseWarp2);
    EXPECT_TRUE(ImplementedGuid(info, 5) == zorvane::IID_INoise2);
    INT flags = 0;
    EXPECT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
    // The interface at index 0 must also be marked as the class's default.
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    info->Release();
}

// Walks all type infos and picks the record by kind and name, as no GUID is expected for it. The
// size and field offsets must match the C++ struct, because both sides share the same bytes.
void CheckRect(ITypeLib* lib)
{
    const wchar_t* const fields[] = {L"left", L"top", L"right", L"bottom"};
    bool found = false;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr->typekind == TKIND_RECORD && Name(info, MEMBERID_NIL) == L"Rect") {
            found = true;
            EXPECT_EQ(attr->cbSizeInstance, sizeof(zorvane::Rect));
            ASSERT_EQ(attr->cVars, 4);
            for (UINT v = 0; v < 4; ++v) {
                VARDESC* var = nullptr;
                ASSERT_EQ(info->GetVarDesc(v, &var), S_OK);
                EXPECT_EQ(var->elemdescVar.tdesc.vt, VT_I4);
                // Four 4-byte integers lie back to back, at offsets 0, 4, 8 and 12.
                EXPECT_EQ(var->oInst, 4 * v);
                EXPECT_EQ(Name(info, var->memid), fields[v]);
                info->ReleaseVarDesc(var);
            }
        }
        // Runs for types of other kinds too, since their attributes were also fetched for the
        // comparison.
        if (attr != nullptr) info->ReleaseTypeAttr(attr);
        info->Release();
    }
    EXPECT_TRUE(found) << "no Rect record";
}

class TypeLibrary : public testing::TestWithParam<const char*> {};

TEST_P(TypeLibrary, DescribesEveryInterfaceTheClassAndRect)
{
    // A registration left from earlier would make the last check of this test fail for the wrong
    // reason.
    ASSERT_FALSE(TypeLibRegistered());
    ITypeLib* lib = nullptr;
    // LoadTypeLib accepts a standalone library file as well as a module that carries one as a
    // resource, so both parameters take the same path through the test.
    ASSERT_EQ(LoadTypeLib(FullPath(GetParam()).c_str(), &lib), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(attr->guid == kLibId);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->syskind, SYS_WIN32);
    lib->ReleaseTLibAttr(attr);
    for (const ExpectedInterface& want : kInterfaces) CheckInterface(lib, want);
    CheckClass(lib);
    CheckRect(lib);
    lib->Release();
    EXPECT_FALSE(TypeLibRegistered()) << "loading by full path must not register";
}

// The test names depend on the order of the values: index 0 is the .tlb file and index 1 the DLL.
INSTANTIATE_TEST_SUITE_P(FileAndResource, TypeLibrary, testing::Values(ZORVANE_TYPELIB_PATH, ZORVANE_MODULE_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("TlbFile") : std::string("DllResource");
                         });

TEST(TypeLibraryRegistration, DllRegisterServerLeavesTheTypeLibraryUnregistered)
{
    HMODULE module = LoadLibraryA(ZORVANE_MODULE_PATH);
    ASSERT_NE(module, nullptr);
    auto registerServer = reinterpret_cast<ZorvaneRegisterFn>(GetProcAddress(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<ZorvaneRegisterFn>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    // Checked while the server is still registered; after DllUnregisterServer a missing key would
    // no longer show what registration did.
    EXPECT_FALSE(TypeLibRegistered());
    EXPECT_EQ(unregisterServer(), S_OK);
    FreeLibrary(module);
}

} // namespace
