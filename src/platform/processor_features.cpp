// The processor-feature query: which instruction sets the processor and the system offer. The
// compiler's processor description covers both the DLL and the shared library on x86; the wide
// register sets are reported only where the system saves those registers (XCR0, read with
// XGETBV, which is what the system has enabled). A WebAssembly build that has SIMD kernels runs
// only where the engine has SIMD128. On AArch64 Linux the kernel's hardware capabilities say
// whether Advanced SIMD (NEON) is there, which it is on every such processor. Other processors
// report none, and every kernel runs portable.
#include "platform/platform.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#elif defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace zorvane::platform {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
namespace {

// The register state the system saves (XCR0), or 0 where it offers no XGETBV.
std::uint64_t SavedRegisterState()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return 0;
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

constexpr std::uint64_t kStateVector = 0x6;    // XMM and the upper YMM halves
constexpr std::uint64_t kStateWide = 0xE6;     // and the mask registers, ZMM halves and ZMM16-31

} // namespace
#endif

std::uint32_t ProcessorFeatures()
{
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __builtin_cpu_init(); // may run before the runtime's own constructors
    std::uint32_t features = 0;
    if (__builtin_cpu_supports("mmx")) features |= kFeatureMmx;
    if (__builtin_cpu_supports("sse2")) features |= kFeatureSse2;
    const std::uint64_t saved = SavedRegisterState();
    if (__builtin_cpu_supports("avx2") && (saved & kStateVector) == kStateVector) features |= kFeatureAvx2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        (saved & kStateWide) == kStateWide) {
        features |= kFeatureAvx512;
    }
    return features;
#elif defined(__aarch64__) && defined(__linux__)
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0 ? static_cast<std::uint32_t>(kFeatureNeon) : 0u;
#elif defined(__EMSCRIPTEN__)
    return kFeatureSimd128;
#else
    return 0;
#endif
}

ProcessorKind IdentifyProcessor()
{
    ProcessorKind kind = {ProcessorKind::kOther, 0, 0};
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return kind;
    // The vendor string, in EBX, EDX, ECX: "AuthenticAMD" or "GenuineIntel".
    if (ebx == 0x68747541u && edx == 0x69746E65u && ecx == 0x444D4163u) kind.vendor = ProcessorKind::kAmd;
    if (ebx == 0x756E6547u && edx == 0x49656E69u && ecx == 0x6C65746Eu) kind.vendor = ProcessorKind::kIntel;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return kind;
    std::uint32_t family = (eax >> 8) & 0xFu, model = (eax >> 4) & 0xFu;
    if (family == 0xFu) family += (eax >> 20) & 0xFFu;
    if (family == 0xFu || family == 6u || family > 0xFu) model |= ((eax >> 16) & 0xFu) << 4;
    kind.family = family;
    kind.model = model;
#endif
    return kind;
}

} // namespace zorvane::platform
