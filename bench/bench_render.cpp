// Rendering speed of every renderer, per frame of 256 x 256 pixels, through the interfaces.
//
// One table of renderers drives everything: each row is rendered, at each of its octave counts
// on one thread, with the kernels the module's load selected (the processor's choice, or the
// set ZORVANE_KERNELS names) and again with other kernel tables forced: the portable kernels
// and, where the selection is wider, the AVX2 width of the same row jobs. One renderer
// is also run as N objects on N threads. Two floors are timed like the renderers: a warm memcpy
// of a frame of the target's size, and a plain store of such a frame. scripts/bench turns the
// results into one table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_subject.h"
#include "kernels/row_kernels.h"
#include "processor.h"
#include "server/server.h"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;

using bench::Family;
using bench::kSide;
using bench::Renderer;

// Add a row here when a renderer lands.
const std::vector<Renderer> kPlainRenderers = {
    {"colour 8-bit", Family::Color, 2, 8, 8, {1}},
    {"colour 8-bit octaves", Family::Color, 18, 8, 8, {4, 8}},
    {"colour 8-bit packed", Family::Color, 18, 8, 8, {1, 4, 8}, false, true},
    {"colour 16-bit", Family::Color, 2, 16, 16, {1}},
    {"colour 16-bit octaves", Family::Color, 18, 16, 16, {4, 8}},
    {"colour 32-bit", Family::Color, 2, 8, 32, {1}},
    {"colour 32-bit octaves", Family::Color, 18, 8, 32, {4, 8}},
    {"colour 32-bit octaves keyed", Family::Color, 18, 8, 32, {4}, true},
    {"colour 32-bit packed", Family::Color, 18, 8, 32, {4}, false, true},
    {"warp 8-bit", Family::Warp, 2, 8, 8, {1}},
    {"warp 8-bit octaves", Family::Warp, 18, 8, 8, {4, 8}},
    {"warp 8-bit packed", Family::Warp, 18, 8, 8, {1, 4, 8}, false, true},
    {"warp 16-bit", Family::Warp, 2, 16, 16, {1}},
    {"warp 16-bit octaves", Family::Warp, 18, 16, 16, {4, 8}},
    {"warp 32-bit", Family::Warp, 2, 32, 32, {1}},
    {"warp 32-bit octaves", Family::Warp, 18, 32, 32, {4, 8}},
    {"warp 32-bit packed", Family::Warp, 18, 32, 32, {4}, false, true},
};

// Every renderer, then each again with a period ("<name> period").
std::vector<Renderer> WithPeriodRows()
{
    std::vector<Renderer> rows = kPlainRenderers;
    static std::vector<std::string> names;
    names.reserve(kPlainRenderers.size());
    for (const Renderer& row : kPlainRenderers) {
        names.push_back(std::string(row.name) + " period");
        Renderer twin = row;
        twin.name = names.back().c_str();
        twin.period = true;
        rows.push_back(twin);
    }
    return rows;
}
const std::vector<Renderer> kRenderers = WithPeriodRows();

// The renderer run as N objects on N threads.
constexpr int kThreadedRow = 1;
constexpr int kThreadedOctaves = 4;

// The module linked into this program.
class Subject : public bench::Subject {
public:
    Subject(const Renderer& row, int octaves) : bench::Subject(::DllGetClassObject, row, octaves) {}
    void Frame(int frame)
    {
        bench::Subject::Frame(frame);
        benchmark::DoNotOptimize(TargetData());
        benchmark::ClobberMemory();
    }
};

// A kernel table a row is measured with: its name in the results and the table.
struct KernelChoice {
    std::string name;
    kernels::RowKernels table;
};

// The module load's choice ("selected": the processor's, or what ZORVANE_KERNELS narrowed it
// to), the portable kernels and, when the choice is wider than AVX2, the AVX2 width alone.
std::vector<KernelChoice> KernelChoices()
{
    const std::uint32_t chosen = kernels::LoadFeatures();
    std::vector<KernelChoice> choices = {{"selected", kernels::KernelsFor(chosen)},
                                         {"portable", kernels::PortableKernels()}};
    if ((chosen & kernels::kFeatureAvx512) != 0 && (chosen & kernels::kFeatureAvx2) != 0) {
        choices.push_back({"avx2", kernels::KernelsFor(chosen & ~static_cast<std::uint32_t>(kernels::kFeatureAvx512))});
    }
    return choices;
}

// The names of the sets the load's choice installs, widest last.
std::string SelectedSetNames()
{
    const std::uint32_t chosen = kernels::LoadFeatures();
    std::string names;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (set.install == nullptr || !set.chosenAtLoad || (chosen & set.features) != set.features) continue;
        names += (names.empty() ? "" : " + ") + std::string(set.name);
    }
    return names.empty() ? "portable" : names;
}

// One renderer on one thread with the kernel table of `choice`.
void RenderFrames(benchmark::State& state, const Renderer* row, int octaves, const KernelChoice* choice)
{
    const kernels::RowKernels previous = kernels::ReplaceKernels(choice->table);
    {
        Subject subject(*row, octaves);
        if (!subject.Ok()) {
            state.SkipWithError("the renderer refused its settings");
        } else {
            int frame = 0;
            for (auto _ : state) subject.Frame(frame++);
        }
    }
    kernels::ReplaceKernels(previous);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Every thread renders its own object.
void RenderFramesThreaded(benchmark::State& state, const Renderer* row, int octaves)
{
    Subject subject(*row, octaves);
    if (!subject.Ok()) {
        state.SkipWithError("the renderer refused its settings");
        return;
    }
    int frame = 0;
    for (auto _ : state) subject.Frame(frame++);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The floors, timed as a renderer's frame is: a warm memcpy of a frame of the same size from
// another, and a plain store of the whole frame (a byte that changes every frame, so no frame
// repeats the last one). The copy's source and destination lie in one block, half a page plus a
// cache line apart modulo 4096: two separate allocations of a frame's size are usually both
// page-aligned plus the same header, so every load would alias a recent store in the low 12
// address bits, and on some processors the copy then runs several times slower than it should.
void CopyFrame(benchmark::State& state, int bytesPerPixel)
{
    const std::size_t bytes = static_cast<std::size_t>(kSide) * kSide * bytesPerPixel;
    const std::size_t gap = (bytes + 4095) / 4096 * 4096 + 2048 + 64;
    std::vector<unsigned char> block(gap + bytes + 64 + 4096, 3);
    unsigned char* from = block.data() + (64 - reinterpret_cast<std::uintptr_t>(block.data()) % 64) % 64;
    unsigned char* to = from + gap;
    if ((to - from) % 4096 < 1024) {
        state.SkipWithError("the copy's source and destination alias modulo 4096");
        return;
    }
    std::memset(to, 1, bytes);
    for (auto _ : state) {
        std::memcpy(to, from, bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void StoreFrame(benchmark::State& state, int bytesPerPixel)
{
    std::vector<unsigned char> to(kSide * kSide * bytesPerPixel, 1);
    unsigned char value = 0;
    for (auto _ : state) {
        std::memset(to.data(), ++value, to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Names are "<kind>/<row>/<octaves>[/<threads>]", read back by the table formatter; <kind> is a
// kernel choice, "memcpy", "store" or "threads".
void RegisterAll()
{
    static const std::vector<KernelChoice> choices = KernelChoices();
    for (std::size_t r = 0; r < kRenderers.size(); ++r) {
        const Renderer* row = &kRenderers[r];
        for (int octaves : row->octaves) {
            for (const KernelChoice& choice : choices) {
                const std::string name = choice.name + "/" + row->name + "/" + std::to_string(octaves);
                benchmark::RegisterBenchmark(name.c_str(), RenderFrames, row, octaves, &choice);
            }
        }
    }
    for (int bytes : {1, 2, 4}) {
        benchmark::RegisterBenchmark(("memcpy/" + std::to_string(8 * bytes)).c_str(), CopyFrame, bytes);
        benchmark::RegisterBenchmark(("store/" + std::to_string(8 * bytes)).c_str(), StoreFrame, bytes);
    }
    const Renderer* threaded = &kRenderers[kThreadedRow];
    for (int threads : {1, 2, 4, 8}) {
        const std::string name = std::string("threads/") + threaded->name + "/" + std::to_string(kThreadedOctaves);
        benchmark::RegisterBenchmark(name.c_str(), RenderFramesThreaded, threaded, kThreadedOctaves)
            ->Threads(threads)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("ZORVANE_PACKED_MATH", "0", 1); // scalar unless a row asks for the packed arithmetic
    zorvane::server::ProcessAttach(nullptr);
    RegisterAll();
    benchmark::AddCustomContext("kernels", SelectedSetNames());
    benchmark::AddCustomContext("processor", bench::ProcessorModel());
    // The table's order of rows, whatever order the interleaved rounds ran in.
    std::string rows;
    for (const Renderer& row : kRenderers) {
        for (int octaves : row.octaves) rows += std::string(rows.empty() ? "" : ";") + row.name + "/" + std::to_string(octaves);
    }
    benchmark::AddCustomContext("rows", rows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zorvane::server::ProcessDetach();
    return 0;
}
