// The portable row kernels: the row evaluation of the noise core run over a caller's rows.
#include "kernels/portable.h"
#include "noise/point_row.h"

namespace zorvane::kernels::portable {

void ScanlinePass(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                          std::uint32_t* values)
{
    noise::ScanlinePass(table, row, {0, count}, [values](std::int32_t j, std::uint32_t value) { values[j] = value; });
}

void ScanlineAccumulate(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                std::int32_t octaves, std::int32_t* sums)
{
    noise::ScanlineAccumulate(table, row, {0, count}, octaves, sums);
}

void PointRow(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::uint32_t* values)
{
    noise::PointNoiseRow(table, row.x, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ, count, values);
}

void PointOctaves(const noise::ValueTable& table, const kernels::PointRow& row, std::int32_t count, std::int32_t octaves,
                  std::int32_t* sums)
{
    noise::OctaveSumRow(table, row.x, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ, octaves, count, sums);
}

void PackedIncremental(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                       std::int32_t count, std::int32_t* sums)
{
    noise::PackedScanlineNoise(table, row, {0, count}, passes, sums);
}

void PackedDirect(const noise::ValueTable& table, const noise::RowLattice& row, const noise::PackedPasses& passes,
                  std::int32_t count, std::int32_t* sums)
{
    noise::PackedScanlineNoiseDirect(table, row, {0, count}, passes, sums);
}

void ClearPackedState() {}

} // namespace zorvane::kernels::portable
