// The processor-feature query: which instruction sets the processor and the system offer. The
// compiler's processor description covers both the DLL and the shared library on x86; other
// processors report none, and every kernel runs portable.
#include "platform/platform.h"

namespace zorvane::platform {

std::uint32_t ProcessorFeatures()
{
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __builtin_cpu_init(); // may run before the runtime's own constructors
    std::uint32_t features = 0;
    if (__builtin_cpu_supports("mmx")) features |= kProcessorMmx;
    if (__builtin_cpu_supports("sse2")) features |= kProcessorSse2;
    // Set only where the system also saves the wide registers.
    if (__builtin_cpu_supports("avx2")) features |= kProcessorAvx2;
    return features;
#else
    return 0;
#endif
}

} // namespace zorvane::platform
