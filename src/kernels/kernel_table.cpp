// The kernel table: portable kernels first, then the overrides per instruction set.
#include <cstdio>
#include <cstdlib>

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
std::uint32_t g_loadFeatures = 0;

// The sets a request may name, compiled in or not, so that a request for a set this build
// lacks is told apart from a misspelling.
const char* const kKnownSets[] = {"portable", "MMX", "SSE2", "NEON", "SIMD128", "AVX2", "AVX-512"};

// A set's name reduced to lower-case letters and digits: "AVX-512", "avx512" and "Avx_512" alike.
bool SameName(const char* request, const char* name)
{
    auto next = [](const char*& s) {
        while (*s != '\0' && !((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9'))) ++s;
        const char c = *s;
        if (c != '\0') ++s;
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (;;) {
        const char a = next(request), b = next(name);
        if (a != b) return false;
        if (a == '\0') return true;
    }
}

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

KernelRequest ResolveKernelRequest(const char* request, std::uint32_t offered)
{
    KernelRequest result = {offered, nullptr, nullptr};
    if (request == nullptr || request[0] == '\0') return result;
    std::uint32_t upTo = 0; // the features of the named set and of every set before it
    for (const KernelSet& set : kSets) {
        upTo |= set.chosenAtLoad ? set.features : 0;
        if (!SameName(request, set.name)) continue;
        if (!set.chosenAtLoad) break;
        if ((offered & set.features) != set.features) {
            result.refusal = "the processor does not offer it";
            return result;
        }
        result.features = upTo & offered;
        result.set = &set;
        return result;
    }
    result.refusal = "this build has no such kernels";
    for (const char* known : kKnownSets) {
        if (SameName(request, known)) return result;
    }
    result.refusal = "no kernel set has that name (portable, mmx, sse2, avx2, avx512, neon, simd128)";
    return result;
}

KernelTuning g_kernelTuning = {true, 0};

const KernelTuning& Tuning() { return g_kernelTuning; }

KernelTuning ReplaceTuning(const KernelTuning& tuning)
{
    const KernelTuning previous = g_kernelTuning;
    g_kernelTuning = tuning;
    return previous;
}

KernelTuning TuningFor(const platform::ProcessorKind& kind)
{
    KernelTuning tuning = {true, 0};
    if (kind.vendor == platform::ProcessorKind::kAmd) {
        // Measured on family 26: one load per lane is faster than VPGATHERDD for every lookup
        // and fetch of the row jobs, with 8 lanes and with 16.
        tuning.hardwareGathers = false;
        // Families 23 and 25 but for its later models (the cores before family 25 model 16)
        // spend about 1.5 cycles on a 256-bit VPERMD: there blocks inside one cell broadcast it,
        // and only passes whose blocks cross a cell at least every other time take windows.
        const bool dearPermutes =
            kind.family == 23 ||
            (kind.family == 25 && (kind.model < 0x10 || (kind.model >= 0x20 && kind.model < 0x60)));
        if (dearPermutes) tuning.windowSpan = 32768;
    }
    return tuning;
}

void SelectKernelsAtLoad()
{
    g_kernelTuning = TuningFor(platform::IdentifyProcessor());
    const std::uint32_t offered = ProcessorFeatures();
    char request[256] = {};
    const bool given = platform::ReadEnvironment(kKernelsVariable, request, sizeof request);
    if (!given && std::getenv(kKernelsVariable) != nullptr) {
        std::fprintf(stderr, "zorvane: %s is too long to name a kernel set; the processor's choice is kept\n",
                     kKernelsVariable);
    }
    const KernelRequest chosen = ResolveKernelRequest(given ? request : nullptr, offered);
    if (chosen.refusal != nullptr) {
        std::fprintf(stderr, "zorvane: %s=%s refused: %s; the processor's choice is kept\n", kKernelsVariable, request,
                     chosen.refusal);
    }
    g_loadFeatures = chosen.features;
    g_table = KernelsFor(g_loadFeatures);
}

std::uint32_t LoadFeatures() { return g_loadFeatures; }

std::uint32_t PortableOnly() { return 0; }

std::uint32_t ProcessorFeatures() { return platform::ProcessorFeatures(); }

RowKernels ReplaceKernels(const RowKernels& table)
{
    const RowKernels previous = g_table;
    g_table = table;
    return previous;
}

} // namespace zorvane::kernels
