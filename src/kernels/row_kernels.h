// The row kernels: the inner loops of row evaluation, each writing into rows its caller owns.
// One table holds the kernels every renderer calls. It is filled once at module load: the
// portable kernels first, then the overrides of each instruction set that the processor-feature
// query reports and the build compiled in. Every override gives exactly the portable kernel's
// results, so which instruction set runs is invisible in the output; whether an object uses
// the packed arithmetic is a separate, observable choice (render/packed_math.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/lattice.h"
#include "noise/packed_scanline.h"
#include "noise/scanline.h"
#include "platform/platform.h"

namespace zorvane::kernels {

// Instruction sets a kernel may need, as bits of a feature set (the one list, in platform.h).
using platform::InstructionSet;
using platform::kFeatureAvx2;
using platform::kFeatureAvx512;
using platform::kFeatureMmx;
using platform::kFeatureNeon;
using platform::kFeatureSimd128;
using platform::kFeatureSse2;

// The per-point coordinates of a row's first column; later columns add 1 to x.
struct PointRow {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
    std::uint32_t shiftX;
    std::uint32_t shiftY;
    std::uint32_t shiftZ;
    noise::LatticePeriod period {}; // each octave's cells reduced by the masks of its shifts
};

// A lattice column value depends on the column's cell index modulo 256 only, so one row never
// needs more than 256 of them, whatever its width.
constexpr std::uint32_t kColumnCells = 256;
// Room after the 256 cells, where a kernel repeats the first ones so that a run of consecutive
// cells can be loaded without wrapping the index.
constexpr std::uint32_t kColumnRepeat = 32;

// The z-blended lattice values of the columns of one lattice y-cell, at its two y corners
// (lower at cell y, upper at y + 1): the same for every row of that cell in a frame.
struct CellColumns {
    const noise::ValueTable* table; // null: holds nothing
    std::uint32_t form;             // 0: the scalar arithmetic's values, 1: the packed arithmetic's
    std::uint32_t yCell;            // y cell modulo 256
    std::uint32_t z;                // z modulo 2^24 (the cell modulo 256 and the fraction)
    std::uint32_t first;            // cells first .. first + count - 1 (modulo 256) are filled
    std::uint32_t count;
    std::uint32_t lower[kColumnCells + kColumnRepeat];
    std::uint32_t upper[kColumnCells + kColumnRepeat];
    // The cell masks of a period the values were made with, as the lattice reads them: the low
    // 8 bits of each (x, y, z from bit 0, 8, 16). Last, in what would be padding, so that the
    // columns keep their place in the kernels' memory.
    std::uint32_t masks;
};

// A row's column values of one pass as the blends along x read them (see RowMemory).
struct ColumnTable {
    std::uint32_t columns[kColumnCells + kColumnRepeat];
    std::uint32_t base[kColumnCells + kColumnRepeat];
    std::uint32_t rise[kColumnCells + kColumnRepeat];
};

// What the kernels keep between the rows of one frame for one noise channel: the cell columns
// of the first kKeptPasses passes of the octave accumulation (the single pass is pass 0), one
// more entry shared by the later passes, the column values of the row being evaluated, and
// what is the same along every row of a frame.
// Caller-owned and allocated with the rows; Forget() before the value table, the period or the
// frame's rows could change (each Render does it).
struct RowMemory {
    static constexpr int kKeptPasses = 16;
    CellColumns passes[kKeptPasses + 1];
    std::uint32_t columns[kColumnCells + kColumnRepeat];
    // The same row's columns as the start and the rise of each cell's blend along x:
    // 65535 columns[c] and columns[c + 1] - columns[c], wrapping.
    std::uint32_t base[kColumnCells + kColumnRepeat];
    std::uint32_t rise[kColumnCells + kColumnRepeat];

    // The columns of the first kFramePasses passes along the frame's rows, which all share their
    // lattice x: for pass p, entries p * frameColumns .. of `frame` hold, per column, the fade
    // weight (low 16 bits) and the cell distance from the first column of its block of 8 (above).
    // Set by the owner to a zero-filled area of kFramePasses * frameColumns entries, or null.
    static constexpr int kFramePasses = 8;
    struct FrameKey {
        std::uint32_t x, step;
        std::int32_t count; // 0: nothing kept
        std::uint32_t lanes; // the block size the entries were laid out for
    };
    FrameKey frameKeys[kFramePasses];
    std::uint32_t* frame;
    std::uint32_t frameColumns;

    // The column tables of the first kFramePasses passes of a row, for kernels that walk the
    // row once for all its passes.
    ColumnTable passTables[kFramePasses];

    void Forget()
    {
        for (CellColumns& pass : passes) pass.table = nullptr;
        for (FrameKey& key : frameKeys) key.count = 0;
    }
};

// values[i] is the noise value N of column i of the row (the scanline pass), for i < count.
using ScanlinePassKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                    std::uint32_t* values, RowMemory& memory);
// Adds the octave passes of the row to sums[0..count) (the scanline octave accumulation).
using ScanlineAccumulateKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                          std::int32_t count, std::int32_t octaves, std::int32_t* sums,
                                          RowMemory& memory);
// values[i] is PointNoise at (x + i, y, z) with the row's shifts, for i < count.
using PointRowKernel = void (*)(const noise::ValueTable& table, const PointRow& row, std::int32_t count,
                                std::uint32_t* values, RowMemory& memory);
// Adds OctaveSum at (x + i, y, z) with the row's shifts and `octaves` terms to sums[i], for i < count.
using PointOctavesKernel = void (*)(const noise::ValueTable& table, const PointRow& row, std::int32_t count,
                                    std::int32_t octaves, std::int32_t* sums, RowMemory& memory);

// Adds the packed passes of the row to sums[0..count) (the packed evaluation, incremental or
// direct form). A kernel may leave the packed state in use: rows and channels of one render
// share it, and the renderer clears it once, on its way out, with clearPackedState.
using PackedRowKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                 const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                                 RowMemory& memory);
// Returns the registers that the packed kernels share with the floating-point unit to it.
using PackedStateClear = void (*)();

// terms[i] = (values[i] >>> shift) - 2^(31 - shift), the single-octave term, shifts modulo 32;
// terms may be values itself.
using SingleTermsKernel = void (*)(const std::uint32_t* values, std::int32_t count, std::uint32_t shift,
                                   std::int32_t* terms);
// terms[i] = sums[i] >> shift (arithmetic, modulo 32), leaving sums[i] at zero for the next row.
using TakeSumsKernel = void (*)(std::int32_t* sums, std::int32_t count, std::uint32_t shift, std::int32_t* terms);
// target[i] = source[i] + terms[i] + offset (wrapping) clamped to 0..255: the 8-bit index pixels.
using Index8RowKernel = void (*)(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset,
                                 std::int32_t count, std::uint8_t* target);

// The 32-bit composed pixels of a row. The index of column i is start + terms[i] + offset
// (wrapping) clamped to 0..255, start being source[i], or `base` without a source; the pixel is
// the table's entry at the index with a source, the grey of the index (the index in each colour
// byte) without, OR `alpha`. With a key row, a key pixel whose low 24 bits differ from keyMatch
// replaces it, made opaque. Pixels and key pixels are read and written at any alignment.
struct Composed32Row {
    const std::int32_t* terms;
    const std::uint8_t* source; // null: every index starts from base and the pixel is a grey
    std::int32_t base;
    std::int32_t offset;
    const std::uint8_t* table; // 256 entries of 4 bytes, read only with a source
    std::uint32_t alpha;
    const std::uint8_t* key; // null: no key; else the key pixels of the row's columns
    std::uint32_t keyMatch;
    std::int32_t count;
    std::uint8_t* target;
};
using Composed32RowKernel = void (*)(const Composed32Row& row);

// One row of warp fetches: column x + i of row y reads the source pixel at
// (x + i + tx(i) + offsetX, y + ty(i) + offsetY), wrapping, each coordinate clamped into
// 0..lastX and 0..lastY; an axis without terms (null) stays at the column's own coordinate.
// Rows of the source lie sourceRowBytes apart (negative: upward); pixels are copied whole.
// The terms are taken from the rows as the renderer's evaluators leave them: on axis a (0 x,
// 1 y) tx(i) or ty(i) is ((d[i] + flip) >> right[a]) << left[a], d being dx or dy, the sum
// wrapping, the right shift arithmetic and both counts modulo 32 (all zero by default: the rows
// are the terms). Where takeSums, the kernel leaves dx[0..count) and dy[0..count) at zero: the
// rows are an evaluator's sums, which it keeps at zero between rows.
struct FetchRow {
    const std::int32_t* dx;
    const std::int32_t* dy;
    std::int32_t offsetX;
    std::int32_t offsetY;
    std::int32_t x;
    std::int32_t y;
    std::int32_t count;
    const std::uint8_t* source;
    std::ptrdiff_t sourceRowBytes;
    std::int32_t lastX;
    std::int32_t lastY;
    std::uint8_t* target; // the pixel of column x
    std::uint32_t flip = 0; // 0, or 2^31 for the values of a single pass
    std::uint32_t right[2] = {0, 0};
    std::uint32_t left[2] = {0, 0};
    bool takeSums = false;
};
using FetchRowKernel = void (*)(const FetchRow& row);

// 16-bit colour-table pixels: target[i] = table[clamp(source[i] + terms[i] + offset)] (wrapping
// sum, clamped into the table's `entries` entries; 0 for a table without one). Source, target
// and table are 16-bit values at any alignment.
using Table16RowKernel = void (*)(const std::int32_t* terms, const std::uint8_t* source, std::int32_t offset,
                                  const std::uint8_t* table, std::uint32_t entries, std::int32_t count,
                                  std::uint8_t* target);

// The scanline pass, its single-octave terms and the 8-bit index pixels of one row in one:
// target[i] = source[i] + ((N_i >>> shift) - 2^(31 - shift)) + offset (wrapping) clamped to
// 0..255, N_i the scanline pass value of column i; the same pixels as scanlinePass, singleTerms
// and index8Row one after the other. An optional kernel: null where an instruction set has no
// fused form, and the caller then runs the three.
struct Index8Pass {
    const std::uint8_t* source;
    std::int32_t offset;
    std::uint32_t shift;
    std::uint8_t* target;
};
using ScanlineIndex8Kernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row, std::int32_t count,
                                      const Index8Pass& pixels, RowMemory& memory);

// The pixels of a row of sums: target[i] = source[i] + FinalShift(sums[i]) + offset (wrapping)
// clamped to 0..255, FinalShift an arithmetic right shift by finalShift modulo 32, or for a
// negative finalShift a left shift by -finalShift modulo 32 (wrapping).
struct Index8Sums {
    const std::uint8_t* source;
    std::int32_t offset;
    std::int32_t finalShift;
    std::uint8_t* target;
};
// The octave accumulation of a row added to sums[0..count), which are zero on entry (as a
// renderer keeps them between rows), then the 8-bit index pixels of the sums, leaving the sums
// at zero: the same pixels and sums as scanlineAccumulate, takeSums and
// index8Row one after the other (a negative finalShift as TakeRow of the packed renderers takes it). Optional: null where an instruction set
// has no fused form, and the caller then runs the three.
using AccumulateIndex8Kernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                        std::int32_t count, std::int32_t octaves, std::int32_t* sums,
                                        const Index8Sums& pixels, RowMemory& memory);
// The same for the packed incremental form: packedIncremental, the final shift of the sums and
// the 8-bit index pixels in one. Optional as above.
using PackedIndex8Kernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                    const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                                    const Index8Sums& pixels, RowMemory& memory);

// The packed passes of a row and the final shift of their sums in one: terms[i] is the sum
// packedIncremental (packedDirect) adds to column i, shifted as Index8Sums' finalShift says, for
// i < count; the sums are zero on entry (as a renderer keeps them between rows) and left at zero:
// the same terms and sums as the packed kernel, takeSums (or the left shift of a negative final
// shift) one after the other. Optional as above.
struct PackedSumTerms {
    std::int32_t finalShift;
    std::int32_t* terms;
};
using PackedTermsKernel = void (*)(const noise::ValueTable& table, const noise::RowLattice& row,
                                   const noise::PackedPasses& passes, std::int32_t count, std::int32_t* sums,
                                   const PackedSumTerms& out, RowMemory& memory);
// A point row, its single-octave terms and the 16-bit colour-table pixels of the row in one:
// target[i] = table[clamp(source[i] + ((N_i >>> shift) - 2^(31 - shift)) + offset)], N_i the
// point value of column i (pointRow), the sum wrapping and clamped as table16Row clamps it; the
// same pixels as pointRow, singleTerms and table16Row one after the other. `indexes` is room for
// count 32-bit values that the kernel may use as it likes (the caller's row of values). Optional
// as above.
struct Table16Pass {
    const std::uint8_t* source;
    std::int32_t offset;
    std::uint32_t shift;
    const std::uint8_t* table;
    std::uint32_t entries;
    std::uint8_t* target;
    std::uint32_t* indexes;
};
using PointTable16Kernel = void (*)(const noise::ValueTable& table, const PointRow& row, std::int32_t count,
                                    const Table16Pass& pixels, RowMemory& memory);
// Every kernel of the table, once: KERNEL(type, field, name, kind) in the table's order. `name`
// is the kernel's function in the portable namespace and in the row jobs (kernels/row_jobs.h);
// `kind` says who fills the slot:
//   Row    the portable kernel, replaced by every set of row jobs;
//   Fused  a fused form of several row kernels: null in the portable table (the caller then
//          runs the kernels it fuses), filled by every set of row jobs;
//   State  the portable kernel, replaced only by a set whose kernels leave state behind.
// The table, its portable contents, the row jobs' installer and the tests' list of slots all
// expand this one list.
#define ZORVANE_ROW_KERNELS(KERNEL)                                                       \
    KERNEL(ScanlinePassKernel, scanlinePass, ScanlinePass, Row)                           \
    KERNEL(ScanlineAccumulateKernel, scanlineAccumulate, ScanlineAccumulate, Row)         \
    KERNEL(PointRowKernel, pointRow, PointRow, Row)                                       \
    KERNEL(PointOctavesKernel, pointOctaves, PointOctaves, Row)                           \
    KERNEL(PackedRowKernel, packedIncremental, PackedIncremental, Row)                    \
    KERNEL(PackedRowKernel, packedDirect, PackedDirect, Row)                              \
    KERNEL(PackedStateClear, clearPackedState, ClearPackedState, State)                   \
    KERNEL(SingleTermsKernel, singleTerms, SingleTerms, Row)                              \
    KERNEL(TakeSumsKernel, takeSums, TakeSums, Row)                                       \
    KERNEL(Index8RowKernel, index8Row, Index8Row, Row)                                    \
    KERNEL(Composed32RowKernel, composed32Row, Composed32, Row)                           \
    KERNEL(FetchRowKernel, fetch8Row, Fetch8, Row)   /* 1-byte pixels */                  \
    KERNEL(FetchRowKernel, fetch16Row, Fetch16, Row) /* 2-byte pixels */                  \
    KERNEL(FetchRowKernel, fetch32Row, Fetch32, Row) /* 4-byte pixels */                  \
    KERNEL(Table16RowKernel, table16Row, Table16Row, Row)                                 \
    KERNEL(ScanlineIndex8Kernel, scanlineIndex8, ScanlineIndex8, Fused)                   \
    KERNEL(AccumulateIndex8Kernel, accumulateIndex8, AccumulateIndex8, Fused)             \
    KERNEL(PackedIndex8Kernel, packedIncrementalIndex8, PackedIncrementalIndex8, Fused)   \
    KERNEL(PackedTermsKernel, packedIncrementalTerms, PackedIncrementalTerms, Fused)      \
    KERNEL(PackedTermsKernel, packedDirectTerms, PackedDirectTerms, Fused)                \
    KERNEL(PointTable16Kernel, pointTable16, PointTable16, Fused)

struct RowKernels {
#define ZORVANE_ROW_KERNEL_FIELD(type, field, name, kind) type field;
    ZORVANE_ROW_KERNELS(ZORVANE_ROW_KERNEL_FIELD)
#undef ZORVANE_ROW_KERNEL_FIELD
};

// How the kernels of every set choose between forms that give the same results, by what the
// processor's instructions cost. Chosen once at load from the processor's kind (TuningFor), like
// the table; which form runs never shows in the output.
struct KernelTuning {
    // Table lookups and warp fetches by hardware gathers, where the set has them; else each
    // lane's value is loaded on its own from offsets stored to memory.
    bool hardwareGathers;
    // A pass takes the permute windows of the row walk only where the columns of one block
    // span at least this much lattice x ((lanes - 1) x step, 65536 a cell): 0 takes them at
    // every step that allows them; more keeps passes whose blocks mostly lie in one cell on the
    // broadcast of that cell, for processors whose cross-lane permutes are dear.
    std::uint32_t windowSpan;
};

// The tuning in use (the portable choice, KernelTuning{true, 0}, until the load chooses).
const KernelTuning& Tuning();

// The same tuning as a variable, for the row jobs: a call of Tuning() from a row job costs the
// spills of its live vector registers and a vzeroupper on every row.
extern KernelTuning g_kernelTuning;

// The tuning for a processor of `kind`.
KernelTuning TuningFor(const platform::ProcessorKind& kind);

// Installs `tuning` (a test seam, while nothing renders); returns the tuning it replaced.
KernelTuning ReplaceTuning(const KernelTuning& tuning);

// The table in use. Valid from the start (it holds the portable kernels until the module's
// load selects the table for the processor).
const RowKernels& Kernels();

// The portable kernels: plain C++, the reference every override is tested against.
RowKernels PortableKernels();

// One instruction set's kernels: the set's name, the instruction sets it needs, and what puts
// its kernels over those already in a table. Sets chosen at load are installed in the order of
// the list (increasing width, so a wider set's kernel wins where both have one); a set kept only
// for comparison is installed only on request.
struct KernelSet {
    const char* name;
    std::uint32_t features;
    void (*install)(RowKernels& table);
    bool chosenAtLoad;
};

// The sets this build compiled in, in the table's order: sets[0 .. count).
struct KernelSetList {
    const KernelSet* sets;
    std::size_t count;
    const KernelSet* begin() const { return sets; }
    const KernelSet* end() const { return sets + count; }
};
KernelSetList KernelSets();

// The portable kernels with one set's kernels over them (whether chosen at load or not).
RowKernels KernelsOf(const KernelSet& set);

// The table for a feature set: the portable kernels, then the overrides of every set chosen at
// load whose instruction sets are all in `features` and that this build compiled in.
RowKernels KernelsFor(std::uint32_t features);

// The instruction sets this build has kernels for.
std::uint32_t CompiledFeatures();

// Reports the instruction sets the processor offers.
using FeatureQuery = std::uint32_t (*)();

// Installs the table for what `query` reports. The module calls it once at load with the
// processor-feature query; tests call it with PortableOnly (or another query) while nothing
// renders, and again with the processor query to restore the default.
void SelectKernels(FeatureQuery query);

// The environment variable that chooses the kernel set at load, for users and for measuring:
// one set's name (portable, mmx, sse2, avx2, avx512, neon, simd128; case and punctuation
// ignored) selects that set and the narrower ones before it in the list, as if the processor
// offered nothing wider. A set the processor lacks, one this build has no kernels for, or a name
// of no set is refused with a warning on stderr, and the processor's choice is kept.
constexpr const char* kKernelsVariable = "ZORVANE_KERNELS";

// What a request for a kernel set gives on a processor offering `offered`: the features to
// select the table for (`offered` itself without a request or when refused), the set named
// (null unless accepted) and, when refused, why.
struct KernelRequest {
    std::uint32_t features;
    const KernelSet* set;
    const char* refusal; // null: accepted, or no request
};
KernelRequest ResolveKernelRequest(const char* request, std::uint32_t offered);

// What the module's load does: selects the table for the processor's features, narrowed by
// kKernelsVariable when it names a set the processor offers (else warns on stderr).
void SelectKernelsAtLoad();

// The features the load selected the table for (a FeatureQuery: tests restore the module's
// choice with SelectKernels(LoadFeatures)).
std::uint32_t LoadFeatures();

// A query that reports no instruction set: every kernel portable.
std::uint32_t PortableOnly();

// The processor-feature query the module uses.
std::uint32_t ProcessorFeatures();

// Installs `table` as it is (a test seam, for a table that watches the calls); returns the table
// it replaced.
RowKernels ReplaceKernels(const RowKernels& table);

} // namespace zorvane::kernels
