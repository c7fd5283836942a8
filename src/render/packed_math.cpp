#include "render/packed_math.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace zorvane::render {

namespace {
// No packed evaluation is built into the module yet, so the packed path is never chosen.
constexpr bool kPackedEvaluationBuilt = false;
} // namespace

std::int32_t ProbePackedMath()
{
    if (!kPackedEvaluationBuilt) return 0;
    if (const char* forced = std::getenv("ZORVANE_PACKED_MATH")) {
        if (std::strcmp(forced, "0") == 0) return 0;
        if (std::strcmp(forced, "1") == 0) return 1;
    }
    return platform::ProbePackedFacility();
}

} // namespace zorvane::render
