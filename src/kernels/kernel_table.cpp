// The kernel table: portable kernels first, then the overrides per instruction set.
#include "kernels/kernel_sets.h"
#include "kernels/portable.h"
#include "kernels/row_kernels.h"

namespace zorvane::kernels {

// Each instruction set's file, compiled with that set's flags, installs its kernels over the
// ones already in the table. The build lists the sets it compiled in (kernel_sets.inc, written
// by cmake/ZorvaneKernels.cmake), in order of increasing width:
// ZORVANE_KERNEL_SET(Name, title, features, chosen at load); kernel_sets.h declares their
// installers.

namespace {

// Every set this build compiled in. The first entry installs nothing; it keeps the list
// well-formed whatever the build compiled in.
const KernelSet kSets[] = {
    {"portable", 0, nullptr, true},
#define ZORVANE_KERNEL_SET(name, title, features, atLoad) {title, features, Install##name##Kernels, atLoad},
#include "kernel_sets.inc"
#undef ZORVANE_KERNEL_SET
};

// The portable kernels in every slot but the fused ones, which they leave null.
#define ZORVANE_PORTABLE_Row(name) portable::name,
#define ZORVANE_PORTABLE_State(name) portable::name,
#define ZORVANE_PORTABLE_Fused(name) nullptr,
#define ZORVANE_PORTABLE_KERNEL(type, field, name, kind) ZORVANE_PORTABLE_##kind(name)
constexpr RowKernels kPortable = {ZORVANE_ROW_KERNELS(ZORVANE_PORTABLE_KERNEL)};
#undef ZORVANE_PORTABLE_KERNEL
#undef ZORVANE_PORTABLE_Fused
#undef ZORVANE_PORTABLE_State
#undef ZORVANE_PORTABLE_Row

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
