// Test entry: runs the module's process-attach step against a private registry store, as the
// loader does for the real module, then the tests. Objects use the scalar arithmetic unless a
// test asks for the packed one (PackedMathScope), whatever the machine's probe would answer.
#include "test_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zorvane::test::SetEnv("ZORVANE_PACKED_MATH", "0");
    zorvane::test::PrivateRegistry registry;
    zorvane::server::ProcessAttach(nullptr);
    const int result = RUN_ALL_TESTS();
    zorvane::server::ProcessDetach();
    return result;
}
