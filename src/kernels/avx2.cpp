// AVX2 row kernels: the row jobs over 8 lanes of 32 bits.
#include "kernels/lanes_avx2.h"
#include "kernels/row_jobs.h"

namespace zorvane::kernels {

void InstallAvx2Kernels(RowKernels& table) { InstallRowJobs<Avx2Lanes>(table); }

} // namespace zorvane::kernels
