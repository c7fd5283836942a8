// A kernel file that breaks the rule on purpose, for the test that shows the symbol check
// catches it: it calls an inline function of another header, so its object holds a weak copy
// of that function compiled with its own flags.
#include "kernels/row_kernels.h"
#include "noise/bits.h"

namespace zorvane::kernels {

void InstallPlantedKernels(RowKernels& table)
{
    volatile std::int32_t lanes = 7;
    lanes = noise::WrapAdd(lanes, static_cast<std::int32_t>(sizeof table));
}

} // namespace zorvane::kernels
