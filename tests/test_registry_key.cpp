// The registry-key owner closes every key it was given exactly once: when it goes, when it is
// reset and, before the slot is handed out again, when put() is called on a full owner.
#include <vector>

#include "platform/registry_key.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

std::vector<platform::RegKey> g_closed;

void RecordClose(platform::RegKey key) { g_closed.push_back(key); }

using Owner = platform::BasicRegKeyOwner<RecordClose>;

// Stand-ins for open keys: distinct addresses that are never dereferenced.
int g_keys[3];
platform::RegKey Key(int i) { return &g_keys[i]; }

class RegistryKeyOwner : public ::testing::Test {
protected:
    void SetUp() override { g_closed.clear(); }
};

TEST_F(RegistryKeyOwner, ClosesItsKeyOnceWhenItGoes)
{
    {
        Owner owner;
        *owner.put() = Key(0);
        EXPECT_EQ(Key(0), owner.get());
        EXPECT_TRUE(owner);
        EXPECT_TRUE(g_closed.empty()) << "closed while still owned";
    }
    EXPECT_EQ(std::vector<platform::RegKey>{Key(0)}, g_closed);
}

TEST_F(RegistryKeyOwner, PutClosesTheKeyHeldBeforeAndHandsOutAnEmptySlot)
{
    Owner owner;
    *owner.put() = Key(0);
    platform::RegKey* slot = owner.put();
    EXPECT_EQ(std::vector<platform::RegKey>{Key(0)}, g_closed) << "put() on a full owner must close its key";
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(nullptr, *slot) << "a failed open that writes nothing must leave the owner empty";
    EXPECT_FALSE(owner);
    *slot = Key(1);
    owner.reset();
    owner.reset();
    EXPECT_EQ((std::vector<platform::RegKey>{Key(0), Key(1)}), g_closed) << "reset closes once, a second reset nothing";
}

TEST_F(RegistryKeyOwner, AnEmptyOwnerClosesNothing)
{
    {
        Owner owner;
        owner.put();
        owner.reset();
    }
    EXPECT_TRUE(g_closed.empty());
}

// With the platform's own close: settings and registration keep no key open (a leaked key is a
// leaked handle, which the sanitizer and valgrind runs report).
TEST(RegistryKeyOwnerOnThePlatform, OwnsARealKey)
{
    PrivateRegistry registry;
    platform::RegKeyOwner owner;
    ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::ClassesRoot, "ZorvaneOwnerTest", owner.put()));
    ASSERT_TRUE(owner);
    ASSERT_TRUE(platform::RegCreateKey(platform::RegRoot::ClassesRoot, "ZorvaneOwnerTest\\Second", owner.put()));
    const std::uint32_t value = 7;
    EXPECT_TRUE(platform::RegSetValue(owner.get(), "v", platform::kRegDword, &value, sizeof value));
    owner.reset();
    EXPECT_TRUE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "ZorvaneOwnerTest\\Second"));
    EXPECT_TRUE(platform::RegDeleteKey(platform::RegRoot::ClassesRoot, "ZorvaneOwnerTest"));
}

} // namespace
} // namespace zorvane::test
