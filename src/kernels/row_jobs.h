// The row jobs written once for every vector width: RowJobs<Lanes> over a vector policy
// (kernels/lanes.h), one family of jobs per header:
//   pixel_jobs.h     terms and pixels, over the vector policy alone;
//   scanline_jobs.h  the scalar scanline pass and octave accumulation,
//   packed_jobs.h    the packed passes,
//   point_jobs.h     point noise along a row, the three over the row walk (row_walk.h: the
//                    lattice x, the row's column table and the walks along a row).
// Included by one installer file per instruction set after its policy header, and compiled with
// that set's flags (cmake/ZorvaneKernels.cmake writes the file); everything here has internal
// linkage (see kept_columns.h).
#pragma once

#include "kernels/packed_jobs.h"
#include "kernels/pixel_jobs.h"
#include "kernels/point_jobs.h"
#include "kernels/row_kernels.h"
#include "kernels/scanline_jobs.h"

namespace zorvane::kernels {
namespace {

template <class L>
struct RowJobs : ScanlineJobs<L>, PackedJobs<L>, PointJobs<L>, PixelJobs<L> {};

// Installs every row job of the width over the kernels already in the table: every slot of the
// table's list (row_kernels.h) but those of the packed state, which the row jobs leave unused.
template <class L>
void InstallRowJobs(RowKernels& table)
{
    using J = RowJobs<L>;
#define ZORVANE_INSTALL_Row(field, name) table.field = J::name;
#define ZORVANE_INSTALL_Fused(field, name) table.field = J::name;
#define ZORVANE_INSTALL_State(field, name)
#define ZORVANE_INSTALL_ROW_JOB(type, field, name, kind) ZORVANE_INSTALL_##kind(field, name)
    ZORVANE_ROW_KERNELS(ZORVANE_INSTALL_ROW_JOB)
#undef ZORVANE_INSTALL_ROW_JOB
#undef ZORVANE_INSTALL_State
#undef ZORVANE_INSTALL_Fused
#undef ZORVANE_INSTALL_Row
}

} // namespace
} // namespace zorvane::kernels
