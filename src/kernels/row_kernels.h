// The row kernels: the inner loops of row evaluation, each writing into rows its caller owns.
// One table holds the kernels every renderer calls. It is filled once at module load: the
// portable kernels first, then the overrides of each instruction set that the processor-feature
// query reports and the build compiled in. Every override gives exactly the portable kernel's
// results, so which instruction set runs is invisible in the output; whether an object uses
// the packed arithmetic is a separate, observable choice (render/packed_math.h).
#pragma once

#include <cstdint>

#include "noise/lattice.h"
#include "noise/packed_scanline.h"
#include "noise/scanline.h"

namespace zorvane::kernels {

// Instruction sets a kernel may need, as bits of a feature set.
enum Feature : std::uint32_t {
    kFeatureMmx = 1u << 0,
    kFeatureSse2 = 1u << 1,
    kFeatureAvx2 = 1u << 2,
};

// The per-point coordinates of a row's first column; later columns add 1 to x.
struct PointRow {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
    std::uint32_t shiftX;
    std::uint32_t shiftY;
    std::uint32_t shiftZ;
};

// values[i] is the noise value N of column i of the row (the scanline pass), for i < count.
using ScanlinePassKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                    std::uint32_t* values);
// Adds the octave passes of the row to sums[0..count) (the scanline octave accumulation).
using ScanlineAccumulateKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                          std::int32_t count, std::int32_t octaves, std::int32_t* sums);
// values[i] is PointNoise at (x + i, y, z) with the row's shifts, for i < count.
using PointRowKernel = void (*)(const noise::ValueTable& table, const PointRow& row, std::int32_t count,
                                std::uint32_t* values);
// Adds OctaveSum at (x + i, y, z) with the row's shifts and `octaves` terms to sums[i], for i < count.
using PointOctavesKernel = void (*)(const noise::ValueTable& table, const PointRow& row, std::int32_t count,
                                    std::int32_t octaves, std::int32_t* sums);

// Adds the packed passes of the row to sums[0..count) (the packed evaluation, incremental or
// direct form). A kernel may leave the packed state in use: rows and channels of one render
// share it, and the renderer clears it once, on its way out, with clearPackedState.
using PackedRowKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                 const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums);
// Returns the registers that the packed kernels share with the floating-point unit to it.
using PackedStateClear = void (*)();

struct RowKernels {
    ScanlinePassKernel scanlinePass;
    ScanlineAccumulateKernel scanlineAccumulate;
    PointRowKernel pointRow;
    PointOctavesKernel pointOctaves;
    PackedRowKernel packedIncremental;
    PackedRowKernel packedDirect;
    PackedStateClear clearPackedState;
};

// The table in use. Valid from the start (it holds the portable kernels until the module's
// load selects the table for the processor).
const RowKernels& Kernels();

// The portable kernels: plain C++, the reference every override is tested against.
RowKernels PortableKernels();

// The table for a feature set: the portable kernels, then the overrides of every instruction set
// in `features` that this build compiled in, in order of increasing width.
RowKernels KernelsFor(std::uint32_t features);

// The instruction sets this build has kernels for.
std::uint32_t CompiledFeatures();

// Reports the instruction sets the processor offers.
using FeatureQuery = std::uint32_t (*)();

// Installs the table for what `query` reports. The module calls it once at load with the
// processor-feature query; tests call it with PortableOnly (or another query) while nothing
// renders, and again with the processor query to restore the default.
void SelectKernels(FeatureQuery query);

// A query that reports no instruction set: every kernel portable.
std::uint32_t PortableOnly();

// The processor-feature query the module uses.
std::uint32_t ProcessorFeatures();

// Installs `table` as it is (a test seam, for a table that watches the calls); returns the table
// it replaced.
RowKernels ReplaceKernels(const RowKernels& table);

} // namespace zorvane::kernels
