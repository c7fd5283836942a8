// The object model, the debug-level setting and self-registration.
#include <atomic>
#include <climits>
#include <thread>

#include "platform/platform.h"
#include "platform/registry_key.h"
#include "test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#endif

namespace zorvane::test {
namespace {

using object::ObjectRefTotal;

// ---- Object model --------------------------------------------------------------------------

TEST(ClassObject, EveryCallMakesANewFactoryWithCountOne)
{
    void* first = Sentinel();
    void* second = Sentinel();
    ASSERT_HR(S_OK, DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, &first));
    ASSERT_HR(S_OK, DllGetClassObject(CLSID_Zorvane, IID_IUnknown, &second));
    // Both factories are still held here, so different addresses prove two objects; had the first
    // been released before the second was made, its address could have been reused.
    EXPECT_NE(first, second);
    auto* a = static_cast<IClassFactory*>(first);
    auto* b = static_cast<IUnknown*>(second);
    // AddRef returning 2 shows that the count started at 1, the reference DllGetClassObject handed
    // out. The two releases then give 1 and 0, and the second factory reaches 0 after a single
    // one.
    EXPECT_EQ(2u, a->AddRef());
    EXPECT_EQ(1u, a->Release());
    EXPECT_EQ(0u, a->Release());
    EXPECT_EQ(0u, b->Release());
}

TEST(ClassObject, RefusalsClearTheResult)
{
    // Differs from CLSID_Zorvane only in the last digit of its first field, A4002536 against
    // A4002537, so a comparison that skips any part of that field would accept it.
    const GUID otherClass = {0xA4002536, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
    struct Case {
        const GUID* clsid;
        const GUID* iid;
        HRESULT expected;
    };
    // Each row has one wrong identifier, so the expected code names the argument that was refused.
    // The second row puts an interface identifier in the class position, the last a class
    // identifier in the interface position.
    const Case cases[] = {
        {&otherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&IID_INoise, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_Zorvane, &IID_INoise, E_NOINTERFACE},
        {&CLSID_Zorvane, &CLSID_Zorvane, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Set anew for every case, so that the null checked below was written by this call and not
        // left by the one before.
        void* result = Sentinel();
        EXPECT_EQ(c.expected, DllGetClassObject(*c.clsid, *c.iid, &result));
        EXPECT_EQ(nullptr, result);
    }
    // Both identifiers are valid here, so only the null result pointer can cause the refusal.
    EXPECT_HR(E_INVALIDARG, DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, nullptr));
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

TEST(Factory, QueryInterfaceAndCreateInstanceRefusals)
{
    Ptr<IClassFactory> factory = MakeFactory();
    void* result = Sentinel();
    EXPECT_HR(E_NOINTERFACE, factory->QueryInterface(IID_INoise, &result));
    EXPECT_EQ(nullptr, result);
    result = Sentinel();
    ASSERT_HR(S_OK, factory->QueryInterface(IID_IUnknown, &result));
    EXPECT_EQ(static_cast<void*>(factory.get()), result);
    // Gives back the reference QueryInterface added; the 1 that remains is the one held by
    // `factory`.
    EXPECT_EQ(1u, factory->Release());

    // An outer object: aggregation is refused.
    Ptr<IUnknown> outer = MakeTexture();
    result = Sentinel();
    EXPECT_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer.get(), IID_IUnknown, &result));
    EXPECT_EQ(nullptr, result);
    // The outer object is itself a texture object and would count in ObjectRefTotal, so it has to
    // go before the total is compared with 0 below.
    outer.reset();

    // IClassFactory is not answered by the texture object, which is freed at once.
    result = Sentinel();
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);
    // The factory is still held at this point, yet the total is 0: it covers references to texture
    // objects, not to factories.
    EXPECT_EQ(0, ObjectRefTotal());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

// A null result pointer, on every call that hands out an object: E_INVALIDARG, nothing made.
TEST(Factory, ANullResultIsRefusedByEveryCallThatHandsOutAnObject)
{
    Ptr<IClassFactory> factory = MakeFactory();
    EXPECT_HR(E_INVALIDARG, factory->QueryInterface(IID_IClassFactory, nullptr));
    // With a valid pointer this identifier gives E_NOINTERFACE; the null pointer takes precedence
    // over the unknown identifier.
    EXPECT_HR(E_INVALIDARG, factory->QueryInterface(IID_INoise, nullptr));
    EXPECT_HR(E_INVALIDARG, factory->CreateInstance(nullptr, IID_INoiseColor, nullptr));
    Ptr<IUnknown> outer = MakeTexture();
    // The same precedence for aggregation: with a valid pointer this call gives
    // CLASS_E_NOAGGREGATION.
    EXPECT_HR(E_INVALIDARG, factory->CreateInstance(outer.get(), IID_IUnknown, nullptr));
    Ptr<IUnknown> texture = MakeTexture();
    // The list includes IID_IClassFactory, which a texture object does not answer, so supported
    // and unsupported identifiers are shown to give the same code.
    for (const GUID* iid : {&IID_IUnknown, &IID_INoiseColor, &IID_INoiseWarp, &IID_INoise, &IID_IClassFactory}) {
        EXPECT_HR(E_INVALIDARG, texture->QueryInterface(*iid, nullptr));
    }
    // Through an interface object too, which forwards to the texture object.
    INoiseColor* color = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseColor, reinterpret_cast<void**>(&color)));
    EXPECT_HR(E_INVALIDARG, color->QueryInterface(IID_INoiseWarp, nullptr));
    color->Release();
}

TEST(TextureObjectModel, CountsThroughEveryStep)
{
    // The totals below are absolute numbers, so a reference left over from an earlier test would
    // shift them all; the test stops here in that case.
    ASSERT_EQ(0, ObjectRefTotal());
    Ptr<IUnknown> texture = MakeTexture();
    EXPECT_EQ(1, ObjectRefTotal());
    EXPECT_HR(S_FALSE, DllCanUnloadNow());

    // IUnknown answers the texture object itself, every time, also through interface objects.
    Ptr<INoise> noise = Query<INoise>(texture.get(), IID_INoise);
    // Asked through the INoise object rather than the texture, yet it counts on the same texture
    // object: texture, noise and warp hold one reference each, 3 in total.
    Ptr<INoiseWarp> warp = Query<INoiseWarp>(noise.get(), IID_INoiseWarp);
    EXPECT_EQ(3, ObjectRefTotal());
    Ptr<IUnknown> viaNoise = Query<IUnknown>(noise.get(), IID_IUnknown);
    Ptr<IUnknown> viaWarp = Query<IUnknown>(warp.get(), IID_IUnknown);
    EXPECT_EQ(texture.get(), viaNoise.get());
    EXPECT_EQ(texture.get(), viaWarp.get());
    EXPECT_EQ(5, ObjectRefTotal());
    // Every AddRef and Release counts on the one shared count and returns it, whichever
    // interface it goes through: a reference taken through INoise is given back through
    // INoiseWarp, whose own references all are given back by then; the warp pointer stays
    // valid and is released once more below.
    EXPECT_EQ(6u, noise->AddRef());
    EXPECT_EQ(5u, warp->Release());
    viaNoise.reset();
    viaWarp.reset();

    // Refused identifiers change no count.
    void* result = Sentinel();
    EXPECT_HR(E_NOINTERFACE, texture->QueryInterface(IID_IClassFactory, &result));
    EXPECT_EQ(nullptr, result);
    // Back from 5 to 3 after the two IUnknown pointers were reset: texture, noise and warp remain.
    EXPECT_EQ(3, ObjectRefTotal());

    // The host holding INoise and INoiseWarp only: releasing both frees the texture object.
    texture.reset();
    EXPECT_EQ(2, ObjectRefTotal());
    // release() detaches the raw pointer from its owner, so the reference is given back exactly
    // once and the count that Release returns can be checked.
    EXPECT_EQ(1u, noise.release()->Release());
    EXPECT_EQ(0u, warp.release()->Release());
    EXPECT_EQ(0, ObjectRefTotal());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

TEST(TextureObjectModel, AnInterfaceStaysCallableAfterItsReferenceIsGivenBackElsewhere)
{
    // Taken before anything is made, so the check at the end compares against a baseline and does
    // not depend on the count starting at 0.
    const std::int32_t baseObjects = object::LiveInterfaceObjects();
    Ptr<IUnknown> texture = MakeTexture();
    INoiseColor* color = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseColor, reinterpret_cast<void**>(&color)));
    // Leaves the colour interface's reference as the only one, so the texture object now lives
    // through `color` alone.
    texture.reset();
    // IUnknown from the colour interface, then the colour interface's one reference given
    // back: the texture object lives on through the IUnknown reference.
    Ptr<IUnknown> outer = Query<IUnknown>(color, IID_IUnknown);
    EXPECT_EQ(1u, color->Release());
    // The colour interface is still the same object, and works.
    ASSERT_HR(S_OK, color->Initialize(7, 18, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(4, 2, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(4, 2, 8));
    ASSERT_HR(S_OK, color->SetAmplitude(8));
    ASSERT_HR(S_OK, color->SetOctaves(3));
    // Two rows of four one-byte pixels, which at the pitch of 4 passed to Render fill the eight
    // bytes exactly.
    std::uint8_t source[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::uint8_t target[8] = {};
    EXPECT_HR(S_OK, color->Render(1, target, 4, source, 4));
    std::int32_t octaves = 0;
    EXPECT_HR(S_OK, color->GetOctaves(&octaves));
    EXPECT_EQ(3, octaves);
    // A reference taken through it again counts as before.
    EXPECT_EQ(2u, color->AddRef());
    EXPECT_EQ(1u, color->Release());
    EXPECT_EQ(0u, outer.release()->Release()) << "the last reference frees the texture object";
    // The colour interface object goes when the texture object is freed, not when its own
    // reference was given back. From here on `color` must not be used.
    EXPECT_EQ(baseObjects, object::LiveInterfaceObjects());
    EXPECT_EQ(0, ObjectRefTotal());
}

TEST(TextureObjectModel, EveryRequestMakesANewIndependentObject)
{
    Ptr<IUnknown> texture = MakeTexture();
    Ptr<INoiseColor> first = Query<INoiseColor>(texture.get(), IID_INoiseColor);
    ASSERT_HR(S_OK, first->SetOffset(42));
    // Made after the offset was set, and asked for through the first object, so the 0 read below
    // shows that settings are neither shared nor copied.
    Ptr<INoiseColor> second = Query<INoiseColor>(first.get(), IID_INoiseColor);
    EXPECT_NE(first.get(), second.get());
    // Starts at a value other than the expected 0, so a getter that writes nothing would be
    // noticed.
    std::int32_t offset = -1;
    EXPECT_HR(S_OK, second->GetOffset(&offset));
    EXPECT_EQ(0, offset);
    EXPECT_EQ(3, ObjectRefTotal());
}

TEST(LockServer, KeepsTheModuleLoadedAndHasNoFloor)
{
    Ptr<IClassFactory> factory = MakeFactory();
    EXPECT_HR(S_OK, DllCanUnloadNow()) << "factories are not counted";
    EXPECT_HR(S_OK, factory->LockServer(1));
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    EXPECT_HR(S_OK, factory->LockServer(0));
    EXPECT_HR(S_OK, DllCanUnloadNow());
    // An unlock without a matching lock takes the count to -1 instead of stopping at 0.
    EXPECT_HR(S_OK, factory->LockServer(0));
    EXPECT_EQ(-1, server::ServerLockCount());
    // A negative count also keeps the module loaded: unloading is allowed at exactly 0, not at 0
    // and below.
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    // Brings -1 back to 0. The count belongs to the module and not to this factory, so leaving it
    // off balance would upset later DllCanUnloadNow checks.
    EXPECT_HR(S_OK, factory->LockServer(1));
    EXPECT_HR(S_OK, DllCanUnloadNow());
    // Every TRUE locks, not only 1.
    for (const ZorvaneBool lock : {2, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(testing::Message() << "LockServer(" << lock << ")");
        EXPECT_HR(S_OK, factory->LockServer(lock));
        // The argument acts as a flag and not as an amount: LockServer(2) and LockServer(INT_MIN)
        // both raise the count from 0 to 1, so a single unlock undoes either.
        EXPECT_EQ(1, server::ServerLockCount());
        EXPECT_HR(S_FALSE, DllCanUnloadNow());
        EXPECT_HR(S_OK, factory->LockServer(0));
        EXPECT_HR(S_OK, DllCanUnloadNow());
    }
}

TEST(Concurrency, ManyThreadsEndWithNothingAlive)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    // Atomic because all the threads add to it; the total is checked once they have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    Ptr<IUnknown> shared = MakeTexture();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures, &shared, t] {
            const GUID* iids[] = {&IID_INoise, &IID_INoiseColor, &IID_INoiseWarp, &IID_IUnknown};
            for (int i = 0; i < kRounds; ++i) {
                void* factory = nullptr;
                void* object = nullptr;
                void* face = nullptr;
                if (DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, &factory) != S_OK) ++failures;
                auto* f = static_cast<IClassFactory*>(factory);
                if (f->CreateInstance(nullptr, IID_IUnknown, &object) != S_OK) ++failures;
                auto* o = static_cast<IUnknown*>(object);
                // Odd rounds query the thread's own new object, even rounds the shared one, so
                // that several threads change the same reference count at once.
                IUnknown* from = (i & 1) ? o : shared.get();
                // The offset t spreads the identifiers over the threads. In the even rounds, which
                // use the shared object, even-numbered threads ask for INoise and INoiseWarp,
                // odd-numbered ones for INoiseColor and IUnknown, so all four are asked of it
                // concurrently.
                if (from->QueryInterface(*iids[(i + t) % 4], &face) != S_OK) ++failures;
                static_cast<IUnknown*>(face)->Release();
                o->Release();
                f->Release();
            }
        });
    }
    // The threads hold `failures` and `shared` by reference, so they must have ended before either
    // is read or reset.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    shared.reset();
    EXPECT_EQ(0, ObjectRefTotal());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

// ---- Settings ------------------------------------------------------------------------------

void StoreLevel(std::uint32_t type, const void* data, std::uint32_t size)
{
    platform::RegKeyOwner key;
    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on.
    ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::LocalMachine, server::kSettingsKey, key.put()));
    ASSERT_TRUE(platform::RegSetValue(key.get(), server::kDebugLevelValue, type, data, size));
}

// The stored level with its type and byte length; false when missing.
bool StoredLevel(std::uint32_t* type, std::uint32_t* level, std::uint32_t* size)
{
    platform::RegKeyOwner key;
    // Opening creates a missing key, so even a query for an absent value leaves the settings key
    // behind.
    if (!platform::RegCreateKey(platform::RegRoot::LocalMachine, server::kSettingsKey, key.put())) return false;
    // Zero-filled, so the upper bytes of a value shorter than four bytes read as 0. It is larger
    // than any value stored by these tests, so over-long ones can be reported with their true
    // length.
    unsigned char bytes[16] = {};
    *size = sizeof bytes;
    const bool ok = platform::RegQueryValue(key.get(), server::kDebugLevelValue, type, bytes, size);
    // Copied whether or not the query worked; the outputs count only when the function returns
    // true.
    std::memcpy(level, bytes, 4);
    return ok;
}

// The result is dropped because the key may well not exist, as before the first test or after one
// that unregistered.
void DeleteSettings() { platform::RegDeleteKey(platform::RegRoot::LocalMachine, server::kSettingsKey); }

class Settings : public testing::Test {
protected:
    void SetUp() override { DeleteSettings(); }
    void TearDown() override { DeleteSettings(); }
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so both
    // deletions act while it is in place.
    PrivateRegistry registry_;
};

TEST_F(Settings, DefaultClampAndWriteBack)
{
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<unsigned char> stored;
        std::uint32_t reads;
        std::uint32_t rewritten; // what is stored afterwards, as a 4-byte REG_DWORD
    };
    // Bytes are in little-endian order. Levels above 6 become 6: {1, 0, 0, 0x80} is 0x80000001,
    // large when unsigned, and the character '5' is byte 53. A value longer than four bytes gives
    // 0 even when its first four would be in range, as with {6, 0, 0, 0, 1}.
    const Case cases[] = {
        {"in range", platform::kRegDword, {4, 0, 0, 0}, 4, 4},
        {"nine", platform::kRegDword, {9, 0, 0, 0}, 6, 6},
        {"top bit", platform::kRegDword, {1, 0, 0, 0x80}, 6, 6},
        {"text five", platform::kRegSz, {'5', 0}, 6, 6},
        {"too long", platform::kRegDword, {1, 0, 0, 0, 0, 0}, 0, 0},
        {"seven in one byte", platform::kRegDword, {7}, 6, 6},
        {"seven as text", platform::kRegSz, {7, 0}, 6, 6},
        {"a byte above the four read", platform::kRegDword, {6, 0, 0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        // Overwrites what the previous case left in the same value, so no deletion is needed
        // between cases.
        StoreLevel(c.type, c.stored.data(), static_cast<std::uint32_t>(c.stored.size()));
        // No case expects 1234, so a read that left the destination untouched would fail.
        std::uint32_t level = 1234;
        server::ReadDebugLevel(&level);
        EXPECT_EQ(c.reads, level) << c.what;
        std::uint32_t type = 0, value = 0, size = 0;
        ASSERT_TRUE(StoredLevel(&type, &value, &size)) << c.what;
        EXPECT_EQ(platform::kRegDword, type) << c.what;
        // Reading also repairs the store: a one-byte, six-byte or text value has become a
        // four-byte REG_DWORD holding the level that was returned.
        EXPECT_EQ(4u, size) << c.what;
        EXPECT_EQ(c.rewritten, value) << c.what;
    }
}

TEST_F(Settings, MissingValueIsCreatedAsZero)
{
    std::uint32_t level = 77;
    server::ReadDebugLevel(&level);
    EXPECT_EQ(0u, level);
    // The value starts at 1 so that the 0 expected below has to come from the store.
    std::uint32_t type = 0, value = 1, size = 0;
    ASSERT_TRUE(StoredLevel(&type, &value, &size));
    EXPECT_EQ(platform::kRegDword, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0u, value);
}

#if !defined(_WIN32)
TEST(SettingsStore, AStoreThatCannotBeCreatedChangesNothing)
{
    // A store root beneath a regular file cannot be created, whatever the rights.
    PrivateRegistry registry;
    const std::string file = registry.root() + "/plain-file";
    std::ofstream(file) << "x";
    SetEnv("ZORVANE_REGISTRY_DIR", (file + "/store").c_str());
    std::uint32_t level = 0;
    server::ReadDebugLevel(&level);
    EXPECT_EQ(0u, level);
    // A second start value is needed: after the first read, 0 could mean either untouched or
    // defaulted to 0, while 3 can only mean untouched.
    level = 3;
    server::ReadDebugLevel(&level);
    EXPECT_EQ(3u, level) << "the destination keeps its value";
    // Returns nothing to check; with no store to write to, the call only has to come back.
    server::WriteDebugLevel(5);
    EXPECT_HR(SELFREG_E_CLASS, DllRegisterServer());
    EXPECT_HR(SELFREG_E_CLASS, DllUnregisterServer());
}

TEST(SettingsStore, KeyNamesCompareWithoutCase)
{
    PrivateRegistry registry;
    platform::RegKeyOwner key;
    // Creates the missing parent levels too, which is why the deletions below can work up from the
    // innermost key.
    ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::ClassesRoot, "CLSID\\Abc\\InprocServer32", key.put()));
    key.reset();
    // A key with subkeys is not deleted, so callers have to remove the innermost key first, as the
    // next two lines do.
    EXPECT_FALSE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "clsid\\ABC")) << "has a subkey";
    EXPECT_TRUE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "clsid\\ABC\\InProcServer32"));
    EXPECT_TRUE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "clsid\\ABC"));
    EXPECT_FALSE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "clsid\\ABC")) << "already gone";
    // A ".." part makes the name invalid, so it is refused and not resolved to the level above.
    EXPECT_FALSE(platform::RegCreateKey(platform::RegRoot::ClassesRoot, "CLSID\\..\\escape", key.put()));
}
#endif

// ---- Registration --------------------------------------------------------------------------

struct TextValue {
    bool present = false;
    std::uint32_t type = 0;
    // Counts the stored bytes including the terminating zero, so it is one more than the length of
    // `text` for a properly stored string.
    std::uint32_t size = 0;
    std::string text;
};

TextValue ReadText(platform::RegRoot root, const std::string& keyName, const char* valueName)
{
    TextValue value;
    platform::RegKeyOwner key;
    // Opening creates a missing key; callers only read keys that registration made.
    if (!platform::RegCreateKey(root, keyName.c_str(), key.put())) return value;
    char buffer[1024] = {};
    // Holds back the last byte of the zeroed buffer, so the text is terminated even if the stored
    // value fills the rest.
    value.size = sizeof buffer - 1;
    value.present = platform::RegQueryValue(key.get(), valueName, &value.type, buffer, &value.size);
    value.text = buffer;
    return value;
}

// The path registration is expected to store. The tests call the server code inside their own
// process image, so the module holding that code is the test program. Empty when the path cannot
// be resolved.
std::string OwnPath()
{
#if defined(_WIN32)
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
#else
    char path[PATH_MAX];
    return realpath("/proc/self/exe", path) != nullptr ? path : "";
#endif
}

class Registration : public testing::Test {
protected:
    void TearDown() override
    {
        UnregisterClassKeysQuietly();
        DeleteSettings();
    }
    // Ignores the result, since a test may have removed the class keys itself or never have made
    // them.
    static void UnregisterClassKeysQuietly() { server::UnregisterClassKeys(CLSID_Zorvane); }
    PrivateRegistry registry_;
};

TEST(GuidText, IsTheBracedUpperCaseForm)
{
    char text[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, text);
    EXPECT_STREQ("{A4002537-C66A-45EA-B9D9-8B1205D1DAE3}", text);
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38; the buffer needs one more for the
    // terminating zero.
    EXPECT_EQ(38u, std::strlen(text));
    platform::GuidToText(IID_INoise, text);
    EXPECT_STREQ("{A400253A-C66A-45EA-B9D9-8B1205D1DAE3}", text);
}

TEST_F(Registration, TwiceGivesTheSameThreeEntries)
{
    // The second round registers over keys that already exist and must leave the same values, not
    // fail or add to them.
    for (int round = 0; round < 2; ++round) {
        ASSERT_HR(S_OK, DllRegisterServer()) << round;
        // An empty value name reads the default value of the key.
        const TextValue name = ReadText(platform::RegRoot::ClassesRoot, ClassKeyPath(), "");
        const TextValue path = ReadText(platform::RegRoot::ClassesRoot, ClassKeyPath() + "\\InprocServer32", "");
        const TextValue model =
            ReadText(platform::RegRoot::ClassesRoot, ClassKeyPath() + "\\InprocServer32", "ThreadingModel");
        ASSERT_TRUE(name.present && path.present && model.present);
        EXPECT_EQ("Zorvane Class", name.text);
        EXPECT_EQ(platform::kRegSz, name.type);
        // The 13 characters of "Zorvane Class" and the terminating zero.
        EXPECT_EQ(14u, name.size);
        EXPECT_EQ(OwnPath(), path.text) << "the path of the module holding the code";
        EXPECT_EQ(platform::kRegSz, path.type);
        EXPECT_EQ(path.text.size() + 1, path.size);
        EXPECT_EQ("Both", model.text);
        EXPECT_EQ(platform::kRegSz, model.type);
        EXPECT_EQ(5u, model.size);
    }
}

TEST_F(Registration, RepairsTheSettingButKeepsTheLoadedLevel)
{
    const std::uint32_t before = server::DebugLevel();
    // 9 is above the highest level, so registering has to store 6 in its place.
    const unsigned char nine[4] = {9, 0, 0, 0};
    StoreLevel(platform::kRegDword, nine, 4);
    ASSERT_HR(S_OK, DllRegisterServer());
    std::uint32_t type = 0, value = 0, size = 0;
    ASSERT_TRUE(StoredLevel(&type, &value, &size));
    EXPECT_EQ(6u, value);
    // The level in use is separate from the stored one: registering repairs the store but does not
    // load the result into the running module.
    EXPECT_EQ(before, server::DebugLevel());
    DeleteSettings();
    ASSERT_HR(S_OK, DllRegisterServer());
    ASSERT_TRUE(StoredLevel(&type, &value, &size));
    EXPECT_EQ(0u, value) << "a missing level is created as 0";
}

TEST_F(Registration, UnregisterRemovesClassAndSettingsKeepsTheParent)
{
    ASSERT_HR(S_OK, DllRegisterServer());
    ASSERT_HR(S_OK, DllUnregisterServer());
    // RegDeleteKey fails on a key that does not exist, so a failed deletion serves here as the
    // check for absence.
    EXPECT_FALSE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, ClassKeyPath().c_str())) << "class key gone";
    EXPECT_FALSE(platform::RegDeleteKey(platform::RegRoot::LocalMachine, server::kSettingsKey)) << "settings gone";
    // The parent must still be there, and be deletable as an empty key.
    EXPECT_TRUE(platform::RegDeleteKey(platform::RegRoot::LocalMachine, server::kSettingsParentKey));
}

TEST_F(Registration, UnregisteringAnUnregisteredClassStillDeletesTheSettings)
{
    std::uint32_t scratch = 0;
    server::ReadDebugLevel(&scratch); // creates the settings key
    // The missing class keys make the call fail, but that failure does not keep it from deleting
    // the settings key, as the next line shows.
    EXPECT_HR(SELFREG_E_CLASS, DllUnregisterServer());
    EXPECT_FALSE(platform::RegDeleteKey(platform::RegRoot::LocalMachine, server::kSettingsKey));
    // With no settings key either, the deletion failure is reported too.
    EXPECT_HR(SELFREG_E_CLASS, DllUnregisterServer());
}

} // namespace
} // namespace zorvane::test
