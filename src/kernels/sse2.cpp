// SSE2 row kernels: the row jobs over 4 lanes of 32 bits.
#include "kernels/lanes_sse2.h"
#include "kernels/row_jobs.h"

namespace zorvane::kernels {

void InstallSse2Kernels(RowKernels& table) { InstallRowJobs<Sse2Lanes>(table); }

} // namespace zorvane::kernels
