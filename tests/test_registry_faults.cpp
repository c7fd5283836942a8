// The registry store under faults: values of other types, value files that are not regular
// files or not well formed, a store that is missing, read-only or has a file where a directory
// belongs, keys that cannot be removed, and several processes registering at once. Every case
// ends with a clear code, no crash and no half-written value; the debug level falls back to
// its default or keeps its destination, as the setting's rules say.
#include <functional>

#include "platform/platform.h"
#include "platform/registry_key.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#endif

namespace zorvane::test {
namespace {

using platform::RegRoot;

void StoreValue(RegRoot root, const char* keyName, const char* valueName, std::uint32_t type,
                const std::vector<unsigned char>& bytes)
{
    platform::RegKeyOwner key;
    ASSERT_TRUE(platform::RegCreateKey(root, keyName, key.put()));
    ASSERT_TRUE(platform::RegSetValue(key.get(), valueName, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

struct Stored {
    bool present = false;
    std::uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

Stored ReadValue(RegRoot root, const char* keyName, const char* valueName)
{
    Stored stored;
    platform::RegKeyOwner key;
    if (!platform::RegCreateKey(root, keyName, key.put())) return stored;
    unsigned char buffer[256] = {};
    std::uint32_t size = sizeof buffer;
    stored.present = platform::RegQueryValue(key.get(), valueName, &stored.type, buffer, &size);
    if (stored.present) stored.bytes.assign(buffer, buffer + size);
    return stored;
}

// The bytes of a DWORD value as the store keeps them (the POSIX store's tests below use it).
[[maybe_unused]] std::vector<unsigned char> kDword(std::uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

constexpr std::uint32_t kRegBinary = 3;

class StoreFaults : public testing::Test {
protected:
    void SetUp() override { platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey); }
    void TearDown() override
    {
#if !defined(_WIN32)
        // Tests that make the store read-only give it back to its owner for the cleanup.
        const std::string command = "chmod -R u+w '" + registry_.root() + "'";
        if (!registry_.root().empty() && std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        SetEnv("ZORVANE_REGISTRY_DIR", registry_.root().c_str());
#endif
        platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey);
    }
    PrivateRegistry registry_;
};

// A level in range is taken whatever its stored type, and left exactly as stored.
TEST_F(StoreFaults, ALevelInRangeOfAnotherTypeIsReadAndNotRewritten)
{
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<unsigned char> bytes;
        std::uint32_t reads;
    };
    const Case cases[] = {
        {"binary three", kRegBinary, {3, 0, 0, 0}, 3},
        {"text of one byte 2 and a terminator", platform::kRegSz, {2, 0}, 2},
        {"one byte", kRegBinary, {5}, 5},
        {"no bytes", kRegBinary, {}, 0},
        // The highest level, stored with other types and sizes, is in range too.
        {"six as binary", kRegBinary, {6, 0, 0, 0}, 6},
        {"six in one byte", kRegBinary, {6}, 6},
        {"six in two bytes of text", platform::kRegSz, {6, 0}, 6},
        {"six in three bytes", kRegBinary, {6, 0, 0}, 6},
    };
    for (const Case& c : cases) {
        StoreValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue, c.type, c.bytes);
        std::uint32_t level = 99;
        server::ReadDebugLevel(&level);
        EXPECT_EQ(c.reads, level) << c.what;
        const Stored after = ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue);
        ASSERT_TRUE(after.present) << c.what;
        EXPECT_EQ(c.type, after.type) << c.what << ": not rewritten";
        EXPECT_EQ(c.bytes, after.bytes) << c.what;
    }
}

TEST_F(StoreFaults, ValueNamesCompareWithoutCase)
{
    StoreValue(RegRoot::ClassesRoot, "ZorvaneCaseTest\\Case", "ThreadingModel", platform::kRegSz, {'B', 0});
    const Stored upper = ReadValue(RegRoot::ClassesRoot, "zorvanecasetest\\CASE", "THREADINGMODEL");
    ASSERT_TRUE(upper.present);
    EXPECT_EQ((std::vector<unsigned char> {'B', 0}), upper.bytes);
    StoreValue(RegRoot::ClassesRoot, "ZorvaneCaseTest\\Case", "threadingmodel", platform::kRegSz, {'C', 0});
    EXPECT_EQ((std::vector<unsigned char> {'C', 0}), ReadValue(RegRoot::ClassesRoot, "ZorvaneCaseTest\\Case", "ThreadingModel").bytes)
        << "one value, replaced";
    ASSERT_TRUE(platform::RegDeleteKey(RegRoot::ClassesRoot, "ZorvaneCaseTest\\Case"));
    ASSERT_TRUE(platform::RegDeleteKey(RegRoot::ClassesRoot, "ZorvaneCaseTest"));
}

#if !defined(_WIN32)

// The file of the debug-level value in the store's layout: one directory per key, one file per
// value named by its lower-cased name with other bytes as %XX.
std::string LevelFile(const std::string& root)
{
    return root + "/HKEY_LOCAL_MACHINE/SOFTWARE/HALVERN/Mistrel/zorvane%20debug%20level.value";
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs body(i) for i = 0 .. count - 1, each in a child process of its own, all started before any
// is waited for, and returns their exit statuses in that order; a body that does not end within
// `seconds` is killed, and its result is then -1 (-2 when no process could be started). With `unprivileged` the child first drops to
// the unprivileged user and group 65534 when it runs as root; it exits with 77 when that fails.
std::vector<int> InChildren(int count, const std::function<int(int)>& body, unsigned seconds = 20,
                            bool unprivileged = false)
{
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(seconds);
            if (unprivileged && ::geteuid() == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
            }
            ::_exit(body(index));
        }
        children.push_back(child);
    }
    std::vector<int> statuses;
    for (pid_t child : children) {
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) statuses.push_back(-2);
        else statuses.push_back(WIFSIGNALED(status) ? -1 : WEXITSTATUS(status));
    }
    return statuses;
}

int InChild(const std::function<int()>& body, bool unprivileged = false, unsigned seconds = 20)
{
    return InChildren(1, [&](int) { return body(); }, seconds, unprivileged).front();
}

// The whole private store readable and searchable by everybody, so that an unprivileged child
// can reach it, and writable by nobody but root (so by neither an unprivileged child nor, when
// the tests run unprivileged, their owner), until a test opens a part of it again.
void OpenForReading(const std::string& root)
{
    const std::string command = "chmod -R a+rX,a-w '" + root + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
}

TEST_F(StoreFaults, ValueFilesThatAreNotValuesReadAsMissing)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"empty file", [](const std::string& f) { WriteFile(f, {}); }},
        {"truncated header", [](const std::string& f) { WriteFile(f, {4, 0}); }},
        {"a directory", [](const std::string& f) { ASSERT_EQ(0, ::mkdir(f.c_str(), 0755)); }},
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(0, ::mkfifo(f.c_str(), 0644)); }},
        {"over 4 GiB", [](const std::string& f) {
             // A REG_DWORD header, the level 5, and a sparse tail that takes the file past 2^32
             // bytes: read modulo 2^32 it would look like a 4-byte value of 5.
             WriteFile(f, {4, 0, 0, 0, 5, 0, 0, 0});
             ASSERT_EQ(0, ::truncate(f.c_str(), (static_cast<off_t>(1) << 32) + 8));
         }},
        {"a dangling link", [](const std::string& f) { ASSERT_EQ(0, ::symlink("/nonexistent/zorvane", f.c_str())); }},
    };
    for (const Case& c : cases) {
        StoreValue(RegRoot::LocalMachine, server::kSettingsKey, "placeholder", platform::kRegDword, kDword(1));
        const std::string file = LevelFile(registry_.root());
        c.make(file);
        // In a child, so that a read that blocks fails the case instead of hanging the run.
        const int status = InChild([] {
            std::uint32_t level = 42;
            server::ReadDebugLevel(&level);
            return level == 0 ? 0 : 1;
        });
        EXPECT_EQ(0, status) << c.what << ": the default 0, promptly";
        // The value is written back as a proper REG_DWORD 0 where a file could replace it.
        const Stored after = ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue);
        if (std::string(c.what) == "a directory") {
            EXPECT_FALSE(after.present) << c.what << ": nothing replaces a directory";
            ::rmdir(file.c_str());
        } else {
            ASSERT_TRUE(after.present) << c.what;
            EXPECT_EQ(platform::kRegDword, after.type) << c.what;
            EXPECT_EQ(kDword(0), after.bytes) << c.what;
        }
        ASSERT_TRUE(platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey)) << c.what;
    }
}

TEST_F(StoreFaults, AMissingStoreIsCreatedAndAFileWhereADirectoryBelongsFailsCleanly)
{
    // Missing: the first read creates the store, the key and the value 0.
    const std::string fresh = registry_.root() + "/not/yet/there";
    SetEnv("ZORVANE_REGISTRY_DIR", fresh.c_str());
    std::uint32_t level = 9;
    server::ReadDebugLevel(&level);
    EXPECT_EQ(0u, level);
    EXPECT_EQ(kDword(0), ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue).bytes);
    EXPECT_HR(S_OK, DllRegisterServer());
    EXPECT_HR(S_OK, DllUnregisterServer());

    // A plain file in place of a root, a key and the store itself.
    struct Case {
        const char* file; // below the store; "" is the store itself
        bool settingsReachable;
        HRESULT registered, unregistered;
    };
    const Case cases[] = {
        {"/HKEY_CLASSES_ROOT", true, SELFREG_E_CLASS, SELFREG_E_CLASS},
        // The class entries are written; only the settings, whose failures are silent, are lost.
        {"/HKEY_LOCAL_MACHINE/SOFTWARE", false, S_OK, SELFREG_E_CLASS},
        {"", false, SELFREG_E_CLASS, SELFREG_E_CLASS},
    };
    for (const Case& c : cases) {
        const std::string store = registry_.root() + "/corrupt" + std::to_string(std::strlen(c.file));
        if (c.file[0] != '\0') {
            ASSERT_EQ(0, ::mkdir(store.c_str(), 0755));
            ASSERT_EQ(0, ::mkdir((store + "/HKEY_LOCAL_MACHINE").c_str(), 0755));
            WriteFile(store + c.file, {'x'});
        } else {
            WriteFile(store, {'x'});
        }
        SetEnv("ZORVANE_REGISTRY_DIR", store.c_str());
        std::uint32_t kept = 3;
        server::ReadDebugLevel(&kept);
        EXPECT_EQ(c.settingsReachable ? 0u : 3u, kept) << c.file << ": an unreachable setting keeps the destination";
        EXPECT_EQ(c.registered, DllRegisterServer()) << c.file;
        EXPECT_EQ(c.unregistered, DllUnregisterServer()) << c.file;
    }
    SetEnv("ZORVANE_REGISTRY_DIR", registry_.root().c_str());
}

TEST_F(StoreFaults, AReadOnlyStoreChangesNothingAndReportsFailure)
{
    ASSERT_HR(S_OK, DllRegisterServer());
    StoreValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue, platform::kRegDword, kDword(9));
    OpenForReading(registry_.root());
    const int status = InChild(
        [] {
            if (::access(std::getenv("ZORVANE_REGISTRY_DIR"), W_OK) == 0) return 78; // still writable
            int wrong = 0;
            std::uint32_t level = 0;
            server::ReadDebugLevel(&level);
            if (level != 6) wrong |= 1; // read and clamped; the repair cannot be written
            // The entries exist, but each value is rewritten through a temporary file in its
            // key's directory, which a read-only store refuses.
            if (DllRegisterServer() != SELFREG_E_CLASS) wrong |= 2;
            if (DllUnregisterServer() != SELFREG_E_CLASS) wrong |= 4;
            return wrong;
        },
        true);
    if (status == 77 || status == 78) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(0, status) << "bits: 1 level, 2 register, 4 unregister";
    // Nothing changed: the level is still the stored 9 and the class entries are still there.
    EXPECT_EQ(kDword(9), ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue).bytes);
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string serverKey = std::string("CLSID\\") + guid + "\\InprocServer32";
    EXPECT_EQ((std::vector<unsigned char> {'B', 'o', 't', 'h', 0}),
              ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel").bytes);
    EXPECT_HR(S_OK, DllUnregisterServer());
}

TEST_F(StoreFaults, AKeyThatCannotBeRemovedKeepsItsValues)
{
    ASSERT_HR(S_OK, DllRegisterServer());
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string classDir = registry_.root() + "/HKEY_CLASSES_ROOT/CLSID/" + guid;
    const std::string serverKey = std::string("CLSID\\") + guid + "\\InprocServer32";
    const Stored before = ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "");
    ASSERT_TRUE(before.present);
    // The server key's own directory is writable, its parent, the class key, is not: its
    // values could be deleted one by one, the key itself cannot be removed.
    OpenForReading(registry_.root());
    ASSERT_EQ(0, ::chmod((classDir + "/InprocServer32").c_str(), 0777));
    // The settings key, by contrast, may go.
    ASSERT_EQ(0, ::chmod((registry_.root() + "/HKEY_LOCAL_MACHINE/SOFTWARE/HALVERN").c_str(), 0777));
    ASSERT_EQ(0, ::chmod((registry_.root() + "/HKEY_LOCAL_MACHINE/SOFTWARE/HALVERN/Mistrel").c_str(), 0777));
    const int status = InChild([] { return DllUnregisterServer() == SELFREG_E_CLASS ? 0 : 1; }, true);
    if (status == 77) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(0, status);
    const Stored after = ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "");
    EXPECT_TRUE(after.present) << "a failed deletion keeps the key's values";
    EXPECT_EQ(before.bytes, after.bytes);
    EXPECT_TRUE(ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel").present);
    EXPECT_FALSE(platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey))
        << "the settings key is deleted all the same";
    EXPECT_HR(S_OK, server::UnregisterClassKeys(CLSID_Zorvane));
}

TEST_F(StoreFaults, EightProcessesRegisteringAtOnceLeaveWholeEntries)
{
    constexpr int kProcesses = 8;
    constexpr int kRounds = 40;
    const std::vector<int> statuses = InChildren(kProcesses, [](int) {
        char guid[platform::kGuidTextSize];
        platform::GuidToText(CLSID_Zorvane, guid);
        const std::string serverKey = std::string("CLSID\\") + guid + "\\InprocServer32";
        int failures = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (DllRegisterServer() != S_OK) failures |= 1;
            // Whatever the others are doing, a value is either absent or whole.
            const Stored model = ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel");
            if (model.present && model.bytes != std::vector<unsigned char> {'B', 'o', 't', 'h', 0}) failures |= 2;
            std::uint32_t level = 7;
            server::ReadDebugLevel(&level);
            if (level != 0) failures |= 4;
        }
        return failures;
    }, 60);
    for (int status : statuses)
        EXPECT_EQ(0, status) << "bits: 1 register failed, 2 a partial value, 4 a wrong level (-1: the process died)";
    // Exactly the three entries, and no temporary file left anywhere in the store.
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string classKey = std::string("CLSID\\") + guid;
    EXPECT_EQ((std::vector<unsigned char> {'Z', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'C', 'l', 'a', 's', 's', 0}),
              ReadValue(RegRoot::ClassesRoot, classKey.c_str(), "").bytes);
    const std::string leftovers = "test -z \"$(find '" + registry_.root() + "' -name '*.tmp.*')\"";
    EXPECT_EQ(0, std::system(leftovers.c_str())) << "temporary files left behind";
    EXPECT_HR(S_OK, DllUnregisterServer());
    EXPECT_HR(SELFREG_E_CLASS, DllUnregisterServer()) << "unregistering twice: the second finds nothing";
}

// A key whose values cannot be removed once it is renamed away (a sticky directory whose files
// belong to another user): the deletion reports failure and the key keeps its name and values.
TEST_F(StoreFaults, ADeletionWhoseValuesCannotBeRemovedFailsAndKeepsTheKey)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the values another owner than the deleting process";
    ASSERT_HR(S_OK, DllRegisterServer());
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string classDir = registry_.root() + "/HKEY_CLASSES_ROOT/CLSID/" + guid;
    const std::string serverKey = std::string("CLSID\\") + guid + "\\InprocServer32";
    const Stored before = ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel");
    ASSERT_TRUE(before.present);
    OpenForReading(registry_.root());
    // The class key may change (the rename), the server key is writable by all but sticky: its
    // root-owned value files cannot be unlinked by the unprivileged child.
    ASSERT_EQ(0, ::chmod(classDir.c_str(), 0777));
    ASSERT_EQ(0, ::chmod((classDir + "/InprocServer32").c_str(), 01777));
    const int status =
        InChild([&] { return platform::RegDeleteKey(RegRoot::ClassesRoot, serverKey.c_str()) ? 1 : 0; }, true);
    if (status == 77) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(0, status) << "RegDeleteKey reported success although the key's values stayed";
    const Stored after = ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel");
    EXPECT_TRUE(after.present) << "the key keeps its name and values";
    EXPECT_EQ(before.bytes, after.bytes);
    const std::string remains = "test -z \"$(find '" + classDir + "' -name '*deleting.*')\"";
    EXPECT_EQ(0, std::system(remains.c_str())) << "a renamed key stayed behind";
}

// A process that ended between renaming a key away and removing it leaves the renamed key in
// its parent. It is no key (no lookup finds it), so it neither blocks the parent's deletion nor
// stays behind when the parent goes.
TEST_F(StoreFaults, TheRemainsOfAnInterruptedDeletionAreRemovedWithTheirParent)
{
    ASSERT_HR(S_OK, DllRegisterServer());
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string classDir = registry_.root() + "/HKEY_CLASSES_ROOT/CLSID/" + guid;
    const std::string remains = classDir + "/InprocServer32\\deleting.99999.7";
    ASSERT_EQ(0, ::rename((classDir + "/InprocServer32").c_str(), remains.c_str()));
    ASSERT_HR(SELFREG_E_CLASS, DllUnregisterServer()) << "the server key is gone already";
    ASSERT_HR(S_OK, DllRegisterServer());
    struct stat st {};
    ASSERT_EQ(0, ::stat((remains + "/threadingmodel.value").c_str(), &st)) << "the remains hold a value";
    EXPECT_HR(S_OK, DllUnregisterServer());
    EXPECT_NE(0, ::stat(remains.c_str(), &st)) << "remains left: " << remains;
    EXPECT_NE(0, ::stat(classDir.c_str(), &st)) << "class key left: " << classDir;
}

// Eight processes registering and unregistering at random: writers wait for one another, so
// no value lands in a key while it is being removed, no half-removed key stays behind, and a
// registration and an unregistration run alone afterwards both succeed and leave nothing.
TEST_F(StoreFaults, EightProcessesRegisteringAndUnregisteringAtRandomLeaveAWorkingStore)
{
    constexpr int kProcesses = 8;
    constexpr int kCalls = 300;
    const std::vector<int> statuses = InChildren(kProcesses, [](int p) {
        std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(p + 1);
        int failures = 0;
        for (int i = 0; i < kCalls; ++i) {
            state = state * 1664525u + 1013904223u;
            // While others unregister, either call may find its keys gone: only the codes
            // are checked here.
            const HRESULT hr = (state >> 16) & 1 ? DllRegisterServer() : DllUnregisterServer();
            if (hr != S_OK && hr != SELFREG_E_CLASS) failures |= 1;
        }
        return failures;
    }, 120);
    for (int status : statuses)
        EXPECT_EQ(0, status) << "a call answered neither S_OK nor SELFREG_E_CLASS (-1: the process died)";
    // Alone: whatever state the others left, a registration writes the three entries and an
    // unregistration removes them.
    EXPECT_HR(S_OK, DllRegisterServer());
    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string classKey = std::string("CLSID\\") + guid;
    const std::string serverKey = classKey + "\\InprocServer32";
    EXPECT_TRUE(ReadValue(RegRoot::ClassesRoot, classKey.c_str(), "").present);
    EXPECT_EQ((std::vector<unsigned char> {'B', 'o', 't', 'h', 0}),
              ReadValue(RegRoot::ClassesRoot, serverKey.c_str(), "ThreadingModel").bytes);
    EXPECT_HR(S_OK, DllUnregisterServer());
    const std::string classDir = registry_.root() + "/HKEY_CLASSES_ROOT/CLSID/" + guid;
    struct stat st {};
    EXPECT_NE(0, ::stat(classDir.c_str(), &st)) << "the class key is gone: " << classDir;
    const std::string remains = "find '" + registry_.root() + "' -name '*deleting.*' -o -name '*.tmp.*'";
    const std::string check = "test -z \"$(" + remains + ")\"";
    if (std::system(check.c_str()) != 0) {
        ADD_FAILURE() << "remains of deletions or temporary files left in the store:";
        std::system((remains + " | head -n 20").c_str());
    }
}

// A process outside the test that holds the store's writer lock until it is dropped.
class LockHolder {
public:
    explicit LockHolder(const std::string& lockFile)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ::alarm(60);
            const int fd = ::open(lockFile.c_str(), O_RDWR);
            const char held = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            char byte;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {}
        ::close(ready[0]);
        held_ = held == 'y';
    }
    ~LockHolder()
    {
        if (release_ >= 0) ::close(release_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

long long ElapsedMilliseconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// With the writers' lock held by another process for as long as it likes, a load still ends:
// a level it can read is read without waiting for the lock at all, and a default it would write
// is given up after a bounded wait, the level read as the default, the store left as it was.
TEST_F(StoreFaults, ALoadWithTheLockHeldElsewhereCompletesAndWritesNothing)
{
    ASSERT_HR(S_OK, DllRegisterServer());
    const std::string lockFile = registry_.root() + "/.lock";
    struct stat st {};
    ASSERT_EQ(0, ::stat(lockFile.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << "the lock file is its owner's alone";
    const std::string settingsDir = registry_.root() + "/HKEY_LOCAL_MACHINE/SOFTWARE/HALVERN/Mistrel";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::uint32_t reads;
        bool valueAfter, keyAfter;
        bool waitsForNothing;
    };
    const Case cases[] = {
        {"a stored level in range", [] {
             StoreValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue, platform::kRegDword, kDword(3));
         }, 3, true, true, true},
        {"no stored level", [] {
             StoreValue(RegRoot::LocalMachine, server::kSettingsKey, "placeholder", platform::kRegDword, kDword(1));
         }, 0, false, true, false},
        {"no settings key", [] { platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey); },
         42, false, false, false},
    };
    for (const Case& c : cases) {
        platform::RegDeleteKey(RegRoot::LocalMachine, server::kSettingsKey);
        c.prepare();
        const LockHolder holder(lockFile);
        ASSERT_TRUE(holder.held()) << c.what;
        const bool waitsForNothing = c.waitsForNothing;
        const std::uint32_t reads = c.reads;
        // In a child, so that a load that waits for ever fails the case instead of hanging the run.
        const int status = InChild([&] {
            const auto start = std::chrono::steady_clock::now();
            std::uint32_t level = 42;
            server::ReadDebugLevel(&level);
            if (level != reads) return 1;
            if (waitsForNothing && ElapsedMilliseconds(start) > 1000) return 2;
            return 0;
        });
        EXPECT_EQ(0, status) << c.what << ": 1 the wrong level, 2 a reader waited, -1 the load never ended";
        const Stored after = ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue);
        EXPECT_EQ(c.valueAfter, after.present) << c.what << ": nothing written while the lock is held elsewhere";
        EXPECT_EQ(c.keyAfter, ::stat(settingsDir.c_str(), &st) == 0) << c.what;
    }
    // Released, the next load writes the default again.
    std::uint32_t level = 42;
    server::ReadDebugLevel(&level);
    EXPECT_EQ(0u, level);
    EXPECT_EQ(kDword(0), ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue).bytes);

    // A lock file that an earlier version made readable by all becomes its owner's alone, so an
    // unprivileged process can no longer open it.
    ASSERT_EQ(0, ::chmod(lockFile.c_str(), 0644));
    ASSERT_HR(S_OK, DllRegisterServer());
    ASSERT_EQ(0, ::stat(lockFile.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    if (::geteuid() == 0) {
        const int opened = InChild([&] { return ::open(lockFile.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }, true);
        if (opened != 77) {
            EXPECT_EQ(0, opened) << "an unprivileged process opened the lock file";
        }
    }
    EXPECT_HR(S_OK, DllUnregisterServer());
}

// Every file and directory below `dir` with what it holds, links and FIFOs by kind and target.
std::map<std::string, std::string> TreeSnapshot(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        const fs::file_status status = entry.symlink_status();
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string what = "mode " + std::to_string(st.st_mode) + " ";
        if (fs::is_symlink(status)) {
            what += "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(entry.path(), std::ios::binary);
            what += "file " + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            what += "other";
        }
        tree[name] = what;
    }
    return tree;
}

// The entries that differ between two snapshots, one line each.
std::string TreeDifference(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string difference;
    for (const auto& [name, what] : before) {
        const auto now = after.find(name);
        if (now == after.end()) difference += "removed " + name + "\n";
        else if (now->second != what) difference += "changed " + name + "\n";
    }
    for (const auto& [name, what] : after) {
        if (before.count(name) == 0) difference += "added " + name + "\n";
    }
    return difference;
}

// Links, FIFOs and devices planted in the store where keys, values, temporaries and the lock
// belong: a load, a registration and an unregistration neither block nor read, write, change or
// delete anything outside the store.
TEST_F(StoreFaults, LinksFifosAndTemporariesPlantedInTheStoreChangeNothingOutsideIt)
{
    // A directory outside the store with what the store's own files would hold, so that a store
    // that follows a link finds them; made afresh for each case.
    const std::string outside = registry_.root() + "-outside";
    auto makeOutside = [&] {
        std::system(("rm -rf '" + outside + "'").c_str());
        ASSERT_EQ(0, ::mkdir(outside.c_str(), 0755));
        WriteFile(outside + "/victim", {'k', 'e', 'e', 'p'});
        WriteFile(outside + "/zorvane%20debug%20level.value", {4, 0, 0, 0, 5, 0, 0, 0});
        WriteFile(outside + "/threadingmodel.value", {1, 0, 0, 0, 'A', 'p', 't', 0});
        WriteFile(outside + "/.value", {1, 0, 0, 0, 'x', 0});
        ASSERT_EQ(0, ::mkdir((outside + "/InprocServer32").c_str(), 0755));
        WriteFile(outside + "/InprocServer32/.value", {1, 0, 0, 0, 'y', 0});
    };
    makeOutside();
    const std::map<std::string, std::string> before = TreeSnapshot(outside);

    char guid[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, guid);
    const std::string settings = "/HKEY_LOCAL_MACHINE/SOFTWARE/HALVERN/Mistrel";
    const std::string classKey = std::string("/HKEY_CLASSES_ROOT/CLSID/") + guid;
    const std::string levelFile = settings + "/zorvane%20debug%20level.value";
    auto link = [&](const std::string& target) {
        return [target](const std::string& path) { ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str())) << path; };
    };
    struct Case {
        const char* what;
        bool registeredFirst;
        std::string entry; // below the store; what `plant` replaces with something else
        std::function<void(const std::string&)> plant;
        bool plantInChild; // planted by the child itself (names that hold its process id)
    };
    const Case cases[] = {
        {"the settings key a link to a directory", true, settings, link(outside), false},
        {"the class key's parent CLSID a link", false, "/HKEY_CLASSES_ROOT/CLSID", link(outside), false},
        {"a root a link", false, "/HKEY_LOCAL_MACHINE", link(outside), false},
        {"the server key a link (unregistration)", true, classKey + "/InprocServer32", link(outside), false},
        {"the class key a link (unregistration)", true, classKey, link(outside), false},
        {"the level's file a link to a value", true, levelFile, link(outside + "/zorvane%20debug%20level.value"), false},
        {"the lock file a link", true, "/.lock", link(outside + "/victim"), false},
        {"the settings key a FIFO", true, settings, [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); }, false},
        {"the lock file a FIFO", true, "/.lock", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }, false},
        {"the level's temporaries links and a FIFO", true, levelFile, [&](const std::string& p) {
             // The names this process's next temporaries would take: links to a file outside,
             // then a FIFO.
             const std::string prefix = p + ".tmp." + std::to_string(::getpid()) + ".";
             for (int i = 0; i < 4; ++i)
                 ASSERT_EQ(0, ::symlink((outside + "/victim").c_str(), (prefix + std::to_string(i)).c_str()));
             ASSERT_EQ(0, ::mkfifo((prefix + "4").c_str(), 0644));
             ASSERT_EQ(0, ::unlink(p.c_str()));
         }, true},
        {"the level's file a character device", true, levelFile, [](const std::string& p) {
             if (::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) WriteFile(p, {4, 0, 0, 0, 0, 0, 0, 0});
         }, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string store = registry_.root() + "/planted" + std::to_string(index++);
        SetEnv("ZORVANE_REGISTRY_DIR", store.c_str());
        if (c.registeredFirst) {
            ASSERT_HR(S_OK, DllRegisterServer()) << c.what;
        } else {
            ASSERT_EQ(0, ::mkdir(store.c_str(), 0755));
            ASSERT_EQ(0, ::mkdir((store + "/HKEY_CLASSES_ROOT").c_str(), 0755));
        }
        makeOutside();
        const std::string path = store + c.entry;
        if (!c.plantInChild) {
            std::system(("rm -rf '" + path + "'").c_str());
            c.plant(path);
        }
        const int status = InChild([&] {
            if (c.plantInChild) {
                c.plant(path);
                if (testing::Test::HasFatalFailure()) return 3;
            }
            std::uint32_t level = 42;
            server::ReadDebugLevel(&level);
            if (level == 5) return 1; // read through the link
            DllRegisterServer();
            DllUnregisterServer();
            DllRegisterServer();
            return 0;
        });
        EXPECT_EQ(0, status) << c.what << ": 1 read a value outside the store, -1 blocked or died";
        EXPECT_EQ("", TreeDifference(before, TreeSnapshot(outside))) << c.what << ": the directory outside the store changed";
        if (std::string(c.what) == "the level's temporaries links and a FIFO") {
            // Taken names are skipped, not opened: the level is written under a free one.
            EXPECT_EQ(kDword(0), ReadValue(RegRoot::LocalMachine, server::kSettingsKey, server::kDebugLevelValue).bytes);
        }
    }
    SetEnv("ZORVANE_REGISTRY_DIR", registry_.root().c_str());
    std::system(("rm -rf '" + outside + "'").c_str());
}

// One process sets values in a key while another deletes it and makes it again, as fast as they
// can: every deletion of the key the deleter made succeeds and leaves nothing of it (no renamed
// remains, no value), no temporary is left, and a value that is read is whole.
TEST_F(StoreFaults, ValuesSetInAKeyThatAnotherProcessDeletesAndMakesAgain)
{
    constexpr char kKey[] = "ZorvaneRace\\Key";
    constexpr int kRounds = 400;
    const std::vector<unsigned char> payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(ReadValue(RegRoot::ClassesRoot, kKey, "").present == false);
    const std::string parent = registry_.root() + "/HKEY_CLASSES_ROOT/ZorvaneRace";
    const std::vector<int> statuses = InChildren(2, [&](int role) {
        int failures = 0;
        if (role == 0) {
            platform::RegKeyOwner key;
            for (int i = 0; i < kRounds * 4; ++i) {
                if (!key && !platform::RegCreateKey(RegRoot::ClassesRoot, kKey, key.put())) failures |= 1;
                const char* name = (i % 3 == 0) ? "a" : (i % 3 == 1) ? "b" : "c";
                // A set in a key deleted since it was opened fails; the next round opens it again.
                if (!platform::RegSetValue(key.get(), name, kRegBinary, payload.data(), 16)) key.reset();
                const Stored seen = ReadValue(RegRoot::ClassesRoot, kKey, name);
                if (seen.present && seen.bytes != payload) failures |= 2;
            }
        } else {
            for (int i = 0; i < kRounds; ++i) {
                platform::RegKeyOwner key;
                if (!platform::RegCreateKey(RegRoot::ClassesRoot, kKey, key.put())) failures |= 1;
                key.reset();
                if (!platform::RegDeleteKey(RegRoot::ClassesRoot, kKey)) failures |= 4;
                const std::string remains = "test -z \"$(find '" + parent + "' -name '*deleting.*')\"";
                if (i % 50 == 0 && std::system(remains.c_str()) != 0) failures |= 8;
            }
        }
        return failures;
    }, 120);
    for (int status : statuses)
        EXPECT_EQ(0, status) << "bits: 1 open failed, 2 a partial value, 4 a deletion failed, 8 a deletion left its "
                                "renamed key (-1: the process died)";
    platform::RegDeleteKey(RegRoot::ClassesRoot, kKey);
    EXPECT_TRUE(platform::RegDeleteKey(RegRoot::ClassesRoot, "ZorvaneRace"));
    const std::string leftovers = "find '" + registry_.root() + "' -name '*deleting.*' -o -name '*.tmp.*'";
    const std::string check = "test -z \"$(" + leftovers + ")\"";
    if (std::system(check.c_str()) != 0) {
        ADD_FAILURE() << "remains of deletions or temporary files left in the store:";
        std::system((leftovers + " | head -n 20").c_str());
    }
}

#endif

} // namespace
} // namespace zorvane::test
