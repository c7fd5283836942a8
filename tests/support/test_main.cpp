// Test entry: runs the module's process-attach step against a private registry store, as the
// loader does for the real module, then the tests. Objects use the scalar arithmetic unless a
// test asks for the packed one (PackedMathScope), whatever the machine's probe would answer.
#include "test_support.h"

namespace {

// The module's objects made minus those freed, before and after every test: a test that
// leaves an object behind (a refusal path that leaks, a missing Release) fails by name, in
// every build, not only under valgrind or the sanitizers.
struct ObjectCounts {
    std::int32_t outer, interfaces, references, serverLocks;
    static ObjectCounts Now()
    {
        using namespace zorvane;
        return {object::LiveOuterObjects(), object::LiveInterfaceObjects(), object::ObjectRefTotal(), server::ServerLockCount()};
    }
};

class LeakCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { before_ = ObjectCounts::Now(); }
    // Called before the result printer's OnTestEnd, so a failure added here is the test's.
    void OnTestEnd(const testing::TestInfo&) override
    {
        const ObjectCounts after = ObjectCounts::Now();
        EXPECT_EQ(before_.outer, after.outer) << "texture objects and class factories left alive by the test";
        EXPECT_EQ(before_.interfaces, after.interfaces) << "interface objects left alive by the test";
        EXPECT_EQ(before_.references, after.references) << "texture-object references left by the test";
        EXPECT_EQ(before_.serverLocks, after.serverLocks) << "LockServer calls left unbalanced by the test";
    }

private:
    ObjectCounts before_ {};
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zorvane::test::SetEnv("ZORVANE_PACKED_MATH", "0");
    zorvane::test::PrivateRegistry registry;
    zorvane::server::ProcessAttach(nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
    const int result = RUN_ALL_TESTS();
    zorvane::server::ProcessDetach();
    return result;
}
