// WebAssembly SIMD128 row kernels: the row jobs over 4 lanes of 32 bits.
#include "kernels/lanes_simd128.h"
#include "kernels/row_jobs.h"

namespace zorvane::kernels {

void InstallSimd128Kernels(RowKernels& table) { InstallRowJobs<Simd128Lanes>(table); }

} // namespace zorvane::kernels
