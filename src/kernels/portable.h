// The portable kernels by name, for the kernel table's initial contents.
#pragma once

#include "kernels/row_kernels.h"

namespace zorvane::kernels::portable {

void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                  std::uint32_t* values);
void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                        std::int32_t octaves, std::int32_t* sums);
void PointRow(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values);
void PointOctaves(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::int32_t octaves,
                  std::int32_t* sums);
void PackedIncremental(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                       std::int32_t count, std::int32_t* sums);
void PackedDirect(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                  std::int32_t count, std::int32_t* sums);
// Plain integers leave no packed state: nothing to clear.
void ClearPackedState();

} // namespace zorvane::kernels::portable
