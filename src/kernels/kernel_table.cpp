// The kernel table: portable kernels first, then the overrides per instruction set.
#include "kernels/portable.h"
#include "kernels/row_kernels.h"
#include "platform/platform.h"

namespace zorvane::kernels {

static_assert(kFeatureMmx == platform::kProcessorMmx && kFeatureSse2 == platform::kProcessorSse2 &&
                  kFeatureAvx2 == platform::kProcessorAvx2,
              "the kernel features are the processor query's bits");

// Each instruction set's file, compiled with that set's flags, installs its kernels over the
// ones already in the table.
void InstallMmxKernels(RowKernels& table);
void InstallSse2Kernels(RowKernels& table);
void InstallAvx2Kernels(RowKernels& table);

namespace {

struct Override {
    std::uint32_t feature;
    void (*install)(RowKernels& table);
};

// In order of increasing width, so a wider set's kernel wins where both have one. The first
// entry installs nothing; it keeps the list well-formed whatever the build compiled in.
const Override kOverrides[] = {
    {0, nullptr},
#if defined(ZORVANE_KERNELS_MMX)
    {kFeatureMmx, InstallMmxKernels},
#endif
#if defined(ZORVANE_KERNELS_SSE2)
    {kFeatureSse2, InstallSse2Kernels},
#endif
#if defined(ZORVANE_KERNELS_AVX2)
    {kFeatureAvx2, InstallAvx2Kernels},
#endif
};

// Constant-initialised, so renderers find the portable kernels even before the selection.
RowKernels g_table = {portable::ScanlinePass,      portable::ScanlineAccumulate, portable::PointRow,
                      portable::PointOctaves,      portable::PackedIncremental,  portable::PackedDirect,
                      portable::ClearPackedState,  portable::SingleTerms,        portable::TakeSums,
                      portable::Index8Row,         portable::Composed32,         portable::Fetch8,
                      portable::Fetch16,           portable::Fetch32,
                      portable::Table16Row,        nullptr};

} // namespace

const RowKernels& Kernels() { return g_table; }

RowKernels PortableKernels()
{
    return {portable::ScanlinePass,      portable::ScanlineAccumulate, portable::PointRow,
            portable::PointOctaves,      portable::PackedIncremental,  portable::PackedDirect,
            portable::ClearPackedState,  portable::SingleTerms,        portable::TakeSums,
            portable::Index8Row,         portable::Composed32,         portable::Fetch8,
            portable::Fetch16,           portable::Fetch32,
            portable::Table16Row,        nullptr};
}

RowKernels KernelsFor(std::uint32_t features)
{
    RowKernels table = PortableKernels();
    for (const Override& entry : kOverrides) {
        if (entry.install != nullptr && (features & entry.feature) == entry.feature) entry.install(table);
    }
    return table;
}

std::uint32_t CompiledFeatures()
{
    std::uint32_t features = 0;
    for (const Override& entry : kOverrides) features |= entry.feature;
    return features;
}

void SelectKernels(FeatureQuery query) { g_table = KernelsFor(query()); }

std::uint32_t PortableOnly() { return 0; }

std::uint32_t ProcessorFeatures() { return platform::ProcessorFeatures(); }

RowKernels ReplaceKernels(const RowKernels& table)
{
    const RowKernels previous = g_table;
    g_table = table;
    return previous;
}

} // namespace zorvane::kernels
