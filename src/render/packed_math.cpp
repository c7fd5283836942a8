/*
 * Chooses packed or other arithmetic by letting an exact environment setting overrule the
 * platform's probe.
 */
#include "render/packed_math.h"

#include <cstring>

#include "platform/platform.h"

namespace zorvane::render {

std::int32_t PackedMathOverride()
{
    char value[8];
    if (!platform::ReadEnvironment(kPackedMathVariable, value, sizeof value)) return -1;
    if (std::strcmp(value, "0") == 0) return 0;
    if (std::strcmp(value, "1") == 0) return 1;
    return -1;
}

std::int32_t ProbePackedMath()
{
    const std::int32_t forced = PackedMathOverride();
    // Testing for >= 0 lets a forced 0 return here too; only -1 reaches the probe.
    if (forced >= 0) return forced;
    return platform::ProbePackedFacility();
}

} // namespace zorvane::render
