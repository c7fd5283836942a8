// Which kernels the module runs after its load. The kernel tests compare every set the build
// has with the portable kernels, but a set that was left out of the build, or that the
// processor query fails to report, is simply not among them, and every test then passes on the
// portable kernels. So a 64-bit processor's baseline set, which every such processor has, must
// be built, reported and in use. A user may narrow the choice through ZORVANE_KERNELS; the
// frames of every set so forced are compared with the portable ones by the frame checksums
// (tests/frames).
#include <cstring>
#include <string>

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

// The value of ZORVANE_KERNELS this program was started with (empty: none).
std::string KernelsRequested()
{
    char value[256] = {};
    return platform::ReadEnvironment(kernels::kKernelsVariable, value, sizeof value) ? value : "";
}

TEST(KernelSelection, TheTableInUseIsTheOneForWhatTheProcessorOffers)
{
    const std::string request = KernelsRequested();
    const kernels::KernelRequest chosen = kernels::ResolveKernelRequest(request.c_str(), kernels::ProcessorFeatures());
    EXPECT_EQ(chosen.features, kernels::LoadFeatures()) << kernels::kKernelsVariable << "=" << request;
    const RowKernels expected = kernels::KernelsFor(chosen.features);
    for (const Slot& slot : kSlots) {
        EXPECT_TRUE(slot.same(expected, kernels::Kernels())) << slot.name << " in use is not the processor's choice ("
                                                             << kernels::kKernelsVariable << "=" << request << ")";
    }
}

// The load tunes the kernels for this processor's kind, whatever set it selects (both forms of
// each choice are compared with the portable kernels in the kernel tests).
TEST(KernelSelection, TheTuningInUseIsTheOneForThisProcessor)
{
    const platform::ProcessorKind kind = platform::IdentifyProcessor();
    const kernels::KernelTuning expected = kernels::TuningFor(kind);
    EXPECT_EQ(expected.hardwareGathers, kernels::Tuning().hardwareGathers)
        << "vendor " << kind.vendor << ", family " << kind.family << ", model " << kind.model;
    EXPECT_EQ(expected.windowSpan, kernels::Tuning().windowSpan)
        << "vendor " << kind.vendor << ", family " << kind.family << ", model " << kind.model;
}

// Every set, requested by its name in either spelling, gives a table with its own kernels and
// none of a wider set's; requested on a processor without it, it is refused and nothing changes.
TEST(KernelSelection, ARequestedSetIsInstalledWithTheNarrowerOnesAndNothingWider)
{
    const kernels::KernelSetList sets = kernels::KernelSets();
    const RowKernels portable = kernels::PortableKernels();
    const std::uint32_t everything = ~0u;
    const std::uint32_t offered = kernels::ProcessorFeatures();
    for (std::size_t k = 0; k < sets.count; ++k) {
        const kernels::KernelSet& set = sets.sets[k];
        if (!set.chosenAtLoad) continue;
        std::string plain; // "AVX-512" as "avx512"
        for (const char* c = set.name; *c != '\0'; ++c) {
            if (*c != '-' && *c != ' ') plain += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        }
        for (const std::string& name : {std::string(set.name), plain}) {
            const kernels::KernelRequest chosen = kernels::ResolveKernelRequest(name.c_str(), everything);
            ASSERT_EQ(nullptr, chosen.refusal) << name << ": " << chosen.refusal;
            ASSERT_EQ(&set, chosen.set) << name;
            // Tables are only made of sets this processor runs: an installer is compiled with its
            // set's instructions.
            if ((offered & set.features) != set.features) continue;
            const RowKernels table = kernels::KernelsFor(kernels::ResolveKernelRequest(name.c_str(), offered).features);
            const RowKernels own = kernels::KernelsOf(set);
            for (const Slot& slot : kSlots) {
                if (slot.same(own, portable)) continue;
                EXPECT_TRUE(slot.same(own, table)) << name << ": " << slot.name << " is not its own";
            }
            for (std::size_t w = k + 1; w < sets.count; ++w) {
                if ((offered & sets.sets[w].features) != sets.sets[w].features) continue;
                const RowKernels wider = kernels::KernelsOf(sets.sets[w]);
                for (const Slot& slot : kSlots) {
                    if (!slot.same(wider, portable) && !slot.same(wider, own)) {
                        EXPECT_FALSE(slot.same(wider, table))
                            << name << ": " << slot.name << " is " << sets.sets[w].name << "'s";
                    }
                }
            }
        }
        if (set.features != 0) {
            const std::uint32_t without = everything & ~set.features;
            const kernels::KernelRequest refused = kernels::ResolveKernelRequest(set.name, without);
            EXPECT_NE(nullptr, refused.refusal) << set.name << " granted on a processor without it";
            EXPECT_EQ(nullptr, refused.set) << set.name;
            EXPECT_EQ(without, refused.features) << set.name << ": a refusal changed the processor's choice";
        }
    }
    const struct {
        const char* request;
        bool refused;
        std::uint32_t features;
    } cases[] = {
        {nullptr, false, 0x2Au}, {"", false, 0x2Au},   {"portable", false, 0},     {"PORTABLE", false, 0},
        {"avx3", true, 0x2Au},   {"sse", true, 0x2Au}, {"sse2 avx2", true, 0x2Au}, {"fastest", true, 0x2Au},
    };
    for (const auto& c : cases) {
        const kernels::KernelRequest chosen = kernels::ResolveKernelRequest(c.request, 0x2Au);
        const char* shown = c.request == nullptr ? "(none)" : c.request;
        EXPECT_EQ(c.refused, chosen.refusal != nullptr) << shown;
        EXPECT_EQ(c.features, chosen.features) << shown;
    }
}

// A set known by name that this build did not compile is refused as such, not as a misspelling.
TEST(KernelSelection, ASetThisBuildLacksIsRefusedByName)
{
    const char* absent = nullptr;
    for (const char* name : {"NEON", "AVX2", "SIMD128"}) {
        bool built = false;
        for (const kernels::KernelSet& set : kernels::KernelSets()) built = built || std::strcmp(set.name, name) == 0;
        if (!built) absent = name;
    }
    if (absent == nullptr) GTEST_SKIP() << "this build has every set";
    const kernels::KernelRequest chosen = kernels::ResolveKernelRequest(absent, ~0u);
    ASSERT_NE(nullptr, chosen.refusal) << absent;
    EXPECT_NE(nullptr, std::strstr(chosen.refusal, "this build has no")) << absent << ": " << chosen.refusal;
    EXPECT_EQ(~0u, chosen.features);
}

// What the load does with the variable: a granted request selects its table quietly, a refused
// one warns on stderr and keeps the processor's choice.
TEST(KernelSelection, TheLoadWarnsOfARefusedRequestAndKeepsTheProcessorsChoice)
{
    const std::string before = KernelsRequested();
    const RowKernels processor = kernels::KernelsFor(kernels::ProcessorFeatures());
    struct Restore {
        std::string value;
        ~Restore()
        {
            if (value.empty())
                UnsetEnv(kernels::kKernelsVariable);
            else
                SetEnv(kernels::kKernelsVariable, value.c_str());
            kernels::SelectKernelsAtLoad();
        }
    } restore {before};

    SetEnv(kernels::kKernelsVariable, "no-such-set");
    testing::internal::CaptureStderr();
    kernels::SelectKernelsAtLoad();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, warning.find("ZORVANE_KERNELS=no-such-set refused")) << "stderr: " << warning;
    EXPECT_EQ(kernels::ProcessorFeatures(), kernels::LoadFeatures());
    for (const Slot& slot : kSlots) EXPECT_TRUE(slot.same(processor, kernels::Kernels())) << slot.name;

    SetEnv(kernels::kKernelsVariable, "portable");
    testing::internal::CaptureStderr();
    kernels::SelectKernelsAtLoad();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, kernels::LoadFeatures());
    const RowKernels portable = kernels::PortableKernels();
    for (const Slot& slot : kSlots) EXPECT_TRUE(slot.same(portable, kernels::Kernels())) << slot.name;
}

TEST(KernelSelection, TheBaselineSetOfA64BitProcessorIsBuiltReportedAndInUse)
{
    if (kBaselineSet[0] == '\0') GTEST_SKIP() << "no instruction set that every processor of this build's family has";
    const kernels::KernelSet* baseline = nullptr;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (std::strcmp(set.name, kBaselineSet) == 0) baseline = &set;
    }
    ASSERT_NE(nullptr, baseline) << "the build has no " << kBaselineSet << " kernels (left out of the kernel list?)";
    if ((kernels::LoadFeatures() & baseline->features) != baseline->features) {
        GTEST_SKIP() << kernels::kKernelsVariable << "=" << KernelsRequested() << " keeps " << kBaselineSet
                     << " out of use";
    }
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
