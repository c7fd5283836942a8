// Test entry: runs the module's process-attach step against a private registry store, as the
// loader does for the real module, then the tests.
#include "test_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zorvane::test::PrivateRegistry registry;
    zorvane::server::ProcessAttach(nullptr);
    const int result = RUN_ALL_TESTS();
    zorvane::server::ProcessDetach();
    return result;
}
