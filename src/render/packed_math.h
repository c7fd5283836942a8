// Whether a rendering object uses the packed arithmetic. The answer is observable (another value
// table, other amplitudes), so it is taken once per Initialize and kept in the object's state.
// Which instruction set runs a row kernel is a different, invisible question, answered once at
// module load by the kernel table (kernels/row_kernels.h); neither looks at the other.
#pragma once

#include <cstdint>

namespace zorvane::render {

// The environment variable through which hosts and tests choose the arithmetic.
constexpr const char* kPackedMathVariable = "ZORVANE_PACKED_MATH";

// 0 or 1 when the environment variable holds exactly "0" or "1", else -1 (any other value, or
// none, leaves the choice to the processor).
std::int32_t PackedMathOverride();

// 1 when the object should use the packed arithmetic: the environment's override if there is
// one, else the platform's answer (the DLL asks the processor; the shared library always
// answers 1, since its packed evaluation is plain integer code). Read at every Initialize.
std::int32_t ProbePackedMath();

} // namespace zorvane::render
