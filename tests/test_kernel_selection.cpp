// Which kernels the module runs after its load. The kernel tests compare every set the build
// has with the portable kernels, but a set that was left out of the build, or that the
// processor query fails to report, is simply not among them, and every test then passes on the
// portable kernels. So a 64-bit processor's baseline set, which every such processor has, must
// be built, reported and in use.
#include <cstring>

#include "kernels/row_kernels.h"
#include "test_support.h"

namespace zorvane::test {
namespace {

using kernels::RowKernels;

#if defined(__aarch64__)
constexpr const char* kBaselineSet = "NEON";
#elif defined(__x86_64__)
constexpr const char* kBaselineSet = "SSE2";
#else
constexpr const char* kBaselineSet = ""; // none
#endif

// Every kernel of the table, by name.
struct Slot {
    const char* name;
    bool (*same)(const RowKernels& a, const RowKernels& b);
};
#define ZORVANE_SLOT(type, field, name, kind) \
    {#field, [](const RowKernels& a, const RowKernels& b) { return a.field == b.field; }},
const Slot kSlots[] = {ZORVANE_ROW_KERNELS(ZORVANE_SLOT)};
#undef ZORVANE_SLOT

TEST(KernelSelection, TheTableInUseIsTheOneForWhatTheProcessorOffers)
{
    const RowKernels expected = kernels::KernelsFor(kernels::ProcessorFeatures());
    for (const Slot& slot : kSlots) {
        EXPECT_TRUE(slot.same(expected, kernels::Kernels())) << slot.name << " in use is not the processor's choice";
    }
}

TEST(KernelSelection, TheBaselineSetOfA64BitProcessorIsBuiltReportedAndInUse)
{
    if (kBaselineSet[0] == '\0') GTEST_SKIP() << "no instruction set that every processor of this build's family has";
    const kernels::KernelSet* baseline = nullptr;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (std::strcmp(set.name, kBaselineSet) == 0) baseline = &set;
    }
    ASSERT_NE(nullptr, baseline) << "the build has no " << kBaselineSet << " kernels (left out of the kernel list?)";
    ASSERT_TRUE(baseline->chosenAtLoad) << kBaselineSet;
    ASSERT_EQ(baseline->features, kernels::ProcessorFeatures() & baseline->features)
        << "the processor-feature query does not report " << kBaselineSet;
    // The set replaces the portable row jobs, and what it installs is what runs, unless a wider
    // set the processor also offers replaced it in turn.
    const RowKernels portable = kernels::PortableKernels();
    const RowKernels own = kernels::KernelsOf(*baseline);
    int replaced = 0;
    for (const Slot& slot : kSlots) {
        if (slot.same(own, portable)) continue;
        ++replaced;
        if (!slot.same(own, kernels::Kernels())) {
            EXPECT_FALSE(slot.same(portable, kernels::Kernels()))
                << slot.name << ": " << kBaselineSet << " has one, yet the portable kernel runs";
        }
    }
    EXPECT_GT(replaced, 0) << kBaselineSet << " replaces none of the portable kernels";
}

} // namespace
} // namespace zorvane::test
