// AVX-512 (F, BW, VL) row kernels: the row jobs over 16 lanes of 32 bits.
#include "kernels/lanes_avx512.h"
#include "kernels/row_jobs.h"

namespace zorvane::kernels {

void InstallAvx512Kernels(RowKernels& table) { InstallRowJobs<Avx512Lanes>(table); }

} // namespace zorvane::kernels
