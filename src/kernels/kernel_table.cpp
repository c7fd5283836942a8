// The kernel table: portable kernels first, then the overrides per instruction set.
#include <cstdio>
#include <cstdlib>

#include "kernels/portable.h"
#include "kernels/row_kernels.h"

namespace zorvane::kernels {

// Each instruction set's file, compiled with that set's flags, installs its kernels over the
// ones already in the table.
void InstallMmxKernels(RowKernels& table);
void InstallSse2Kernels(RowKernels& table);
void InstallAvx2Kernels(RowKernels& table);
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

void SelectKernelsAtLoad()
{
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
