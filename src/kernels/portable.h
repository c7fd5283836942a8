// The portable kernels by name, for the kernel table's initial contents.
#pragma once

#include "kernels/row_kernels.h"

namespace zorvane::kernels::portable {

// They keep nothing between rows: the memory is not touched.
void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                  std::uint32_t* values, RowMemory& memory);
void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                        std::int32_t octaves, std::int32_t* sums, RowMemory& memory);
void PointRow(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values,
              RowMemory& memory);
void SingleTerms(const std::uint32_t* values, std::int32_t count, std::uint32_t shift, std::int32_t* terms);
void TakeSums(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms);
void Index8Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, std::int32_t count,
               std::uint8_t* target);
void Composed32(const Composed32Row& row);
void Fetch8(const FetchRow& row);
void Fetch16(const FetchRow& row);
void Fetch32(const FetchRow& row);
void Table16Row(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset, const std::uint8_t* table,
                std::uint32_t entries, std::int32_t count, std::uint8_t* target);
void PointOctaves(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::int32_t octaves,
                  std::int32_t* sums, RowMemory& memory);
void PackedIncremental(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                       std::int32_t count, std::int32_t* sums, RowMemory& memory);
void PackedDirect(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                  std::int32_t count, std::int32_t* sums, RowMemory& memory);
// Plain integers leave no packed state: nothing to clear.
void ClearPackedState();

} // namespace zorvane::kernels::portable
