// The kernel table: portable kernels first, then the overrides per instruction set.
#include "kernels/portable.h"
#include "kernels/row_kernels.h"

namespace zorvane::kernels {

// Each instruction set's file, compiled with that set's flags, installs its kernels over the
// ones already in the table.
void InstallMmxKernels(RowKernels& table);
void InstallSse2Kernels(RowKernels& table);
void InstallAvx2Kernels(RowKernels& table);
void InstallAvx2ClassicKernels(RowKernels& table);
void InstallAvx512Kernels(RowKernels& table);
void InstallSimd128Kernels(RowKernels& table);
void InstallNeonKernels(RowKernels& table);

namespace {

// Every set this build compiled in, in order of increasing width. The first entry installs
// nothing; it keeps the list well-formed whatever the build compiled in.
const KernelSet kSets[] = {
    {"portable", 0, nullptr, true},
#if defined(ZORVANE_KERNELS_MMX)
    {"MMX", kFeatureMmx, InstallMmxKernels, true},
#endif
#if defined(ZORVANE_KERNELS_SSE2)
    {"SSE2", kFeatureSse2, InstallSse2Kernels, true},
#endif
#if defined(ZORVANE_KERNELS_NEON)
    {"NEON", kFeatureNeon, InstallNeonKernels, true},
#endif
#if defined(ZORVANE_KERNELS_SIMD128)
    {"SIMD128", kFeatureSimd128, InstallSimd128Kernels, true},
#endif
#if defined(ZORVANE_KERNELS_AVX2_CLASSIC)
    {"AVX2 classic", kFeatureAvx2, InstallAvx2ClassicKernels, false},
#endif
#if defined(ZORVANE_KERNELS_AVX2)
    {"AVX2", kFeatureAvx2, InstallAvx2Kernels, true},
#endif
#if defined(ZORVANE_KERNELS_AVX512)
    {"AVX-512", kFeatureAvx512, InstallAvx512Kernels, true},
#endif
};

constexpr RowKernels kPortable = {portable::ScanlinePass,      portable::ScanlineAccumulate, portable::PointRow,
                                  portable::PointOctaves,      portable::PackedIncremental,  portable::PackedDirect,
                                  portable::ClearPackedState,  portable::SingleTerms,        portable::TakeSums,
                                  portable::Index8Row,         portable::Composed32,         portable::Fetch8,
                                  portable::Fetch16,           portable::Fetch32,
                                  portable::Table16Row,        nullptr,
                                  nullptr,                     nullptr};

// Constant-initialised, so renderers find the portable kernels even before the selection.
RowKernels g_table = kPortable;

} // namespace

const RowKernels& Kernels() { return g_table; }

RowKernels PortableKernels() { return kPortable; }

KernelSetList KernelSets() { return {kSets, sizeof kSets / sizeof kSets[0]}; }

RowKernels KernelsOf(const KernelSet& set)
{
    RowKernels table = kPortable;
    if (set.install != nullptr) set.install(table);
    return table;
}

RowKernels KernelsFor(std::uint32_t features)
{
    RowKernels table = kPortable;
    for (const KernelSet& set : kSets) {
        if (set.chosenAtLoad && set.install != nullptr && (features & set.features) == set.features) set.install(table);
    }
    return table;
}

std::uint32_t CompiledFeatures()
{
    std::uint32_t features = 0;
    for (const KernelSet& set : kSets) features |= set.features;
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
