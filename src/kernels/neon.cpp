// NEON row kernels (AArch64): the row jobs over 4 lanes of 32 bits.
#include "kernels/lanes_neon.h"
#include "kernels/row_jobs.h"

namespace zorvane::kernels {

void InstallNeonKernels(RowKernels& table) { InstallRowJobs<NeonLanes>(table); }

} // namespace zorvane::kernels
