// Whether a rendering object uses the packed arithmetic. The answer is observable (another value
// table, other amplitudes), so it is taken once per Initialize and kept in the object's state.
// Which instruction set runs a row kernel is a different, invisible question, answered once at
// module load by the kernel table (kernels/row_kernels.h); neither looks at the other.
#pragma once

#include <cstdint>

namespace zorvane::render {

// 1 when the object should use the packed arithmetic; ZORVANE_PACKED_MATH=0 or 1 in the
// environment forces the answer once the packed evaluation is built in.
std::int32_t ProbePackedMath();

} // namespace zorvane::render
