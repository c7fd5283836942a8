// Rendering speed of every renderer, per frame of 256 x 256 pixels, through the interfaces.
//
// One table of renderers drives everything: each row is rendered, at each of its octave counts
// on one thread, with the kernels the processor selects and again with other kernel tables
// forced: the portable kernels, the first AVX2 kernels (kept in the table for this comparison)
// and, where the processor selects a wider set, the AVX2 width of today's row jobs. One renderer
// is also run as N objects on N threads. Two floors are timed like the renderers: a warm memcpy
// of a frame of the target's size, and a plain store of such a frame. scripts/bench turns the
// results into one table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernels/row_kernels.h"
#include "server/server.h"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;

constexpr int kSide = 256;

template <class I>
I* Make(const GUID& iid)
{
    IClassFactory* factory = nullptr;
    DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    void* object = nullptr;
    factory->CreateInstance(nullptr, iid, &object);
    factory->Release();
    return static_cast<I*>(object);
}

enum class Family { Color, Warp };

// One renderer: the object, its noise type, pixel sizes, the octave counts it is run at and its
// arithmetic (packed or scalar). A 32-bit colour target goes through a colour table; keyed, it is
// composed with a full-size key image of which every other pixel has the key colour. A 16-bit
// colour target reads 16-bit source values through a 16-bit table. A row with a period renders
// through the second interface with the lattice repeating every 64 x 64 pixels and 32 frames.
struct Renderer {
    const char* name;
    Family family;
    int type;
    int sourceBits;
    int targetBits;
    std::vector<int> octaves;
    bool keyed = false;
    bool packed = false;
    bool period = false;
};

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

// An object of either family set up for a row, and its frames.
class Subject {
public:
    Subject(const Renderer& row, int octaves)
        : row_(row), source_(kSide * kSide * row.sourceBits / 8), target_(kSide * kSide * row.targetBits / 8)
    {
        for (std::size_t i = 0; i < source_.size(); ++i) source_[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13);
        // The arithmetic is chosen when the object is initialised.
        ::setenv("ZORVANE_PACKED_MATH", row.packed ? "1" : "0", 1);
        if (row.family == Family::Color) {
            color_ = Make<INoiseColor>(row.period ? IID_INoiseColor2 : IID_INoiseColor);
            if (row.period) Check(static_cast<INoiseColor2*>(color_)->SetPeriod(64, 64, 32));
            Check(color_->Initialize(1, row.type, 0));
            Check(color_->SetSourceFormat(kSide, kSide, row.sourceBits));
            Check(color_->SetTargetFormat(kSide, kSide, row.targetBits));
            Check(color_->SetAmplitude(8));
            Check(color_->SetOctaves(octaves));
            Check(color_->SetScale(4, 4, 3));
            Check(color_->SetDrift(1, 1));
            if (row.targetBits == 16) {
                std::vector<std::uint16_t> table(256);
                for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 257);
                Check(color_->SetColorTable(2 * 256, table.data()));
            }
            if (row.targetBits == 32) {
                std::vector<std::uint32_t> table(256), key(kSide * kSide);
                for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010203u;
                for (std::size_t i = 0; i < key.size(); ++i) key[i] = (i & 1) ? 0x00FF00FFu : 0x00102030u;
                Check(color_->SetColorTable(4 * 256, table.data()));
                Check(color_->SetKeyImage(key.data(), kSide, kSide, 32));
                Check(color_->SetKeyColor(0xFF00FF));
                Check(color_->SetKeyEnable(row.keyed ? 1 : 0));
            }
        } else {
            warp_ = Make<INoiseWarp>(row.period ? IID_INoiseWarp2 : IID_INoiseWarp);
            if (row.period) Check(static_cast<INoiseWarp2*>(warp_)->SetPeriod(64, 64, 32));
            Check(warp_->Initialize(1, row.type, 0));
            Check(warp_->SetSourceFormat(kSide, kSide, row.sourceBits));
            Check(warp_->SetTargetFormat(kSide, kSide, row.targetBits));
            Check(warp_->SetAmplitude(4, 4));
            Check(warp_->SetOctaves(octaves));
            Check(warp_->SetScale(4, 4, 3, 4, 4, 3));
            Check(warp_->SetDrift(1, 0, 0, 1));
        }
        ::setenv("ZORVANE_PACKED_MATH", "0", 1);
    }
    ~Subject()
    {
        if (color_ != nullptr) color_->Release();
        if (warp_ != nullptr) warp_->Release();
    }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    bool Ok() const { return ok_; }

    void Frame(int frame)
    {
        // A 16-bit colour target counts both pitches in 16-bit values; the others in bytes.
        const bool values16 = row_.family == Family::Color && row_.targetBits == 16;
        const int targetPitch = values16 ? kSide : kSide * row_.targetBits / 8;
        const int sourcePitch = values16 ? kSide : kSide * row_.sourceBits / 8;
        const HRESULT hr = color_ != nullptr
                               ? color_->Render(frame, target_.data(), targetPitch, source_.data(), sourcePitch)
                               : warp_->Render(frame, target_.data(), targetPitch, source_.data(), sourcePitch);
        Check(hr);
        benchmark::DoNotOptimize(target_.data());
        benchmark::ClobberMemory();
    }

private:
    void Check(HRESULT hr) { ok_ = ok_ && hr == S_OK; }

    const Renderer& row_;
    std::vector<unsigned char> source_, target_;
    INoiseColor* color_ = nullptr;
    INoiseWarp* warp_ = nullptr;
    bool ok_ = true;
};

// A kernel table a row is measured with: its name in the results and the table.
struct KernelChoice {
    std::string name;
    kernels::RowKernels table;
};

// The set named `name` of the kernel table, if the build has it and the processor can run it.
const kernels::KernelSet* UsableSet(const char* name)
{
    const std::uint32_t offered = kernels::ProcessorFeatures();
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (std::strcmp(set.name, name) == 0 && (offered & set.features) == set.features) return &set;
    }
    return nullptr;
}

// The processor's choice ("selected"), the portable kernels, the first AVX2 kernels and, when
// the choice is wider than AVX2, the AVX2 width alone.
std::vector<KernelChoice> KernelChoices()
{
    const std::uint32_t offered = kernels::ProcessorFeatures();
    std::vector<KernelChoice> choices = {{"selected", kernels::KernelsFor(offered)},
                                         {"portable", kernels::PortableKernels()}};
    if (const kernels::KernelSet* classic = UsableSet("AVX2 classic")) {
        choices.push_back({"classic", kernels::KernelsOf(*classic)});
    }
    if ((offered & kernels::kFeatureAvx512) != 0 && (offered & kernels::kFeatureAvx2) != 0) {
        choices.push_back({"avx2", kernels::KernelsFor(offered & ~static_cast<std::uint32_t>(kernels::kFeatureAvx512))});
    }
    return choices;
}

// The names of the sets the processor's choice installs, widest last.
std::string SelectedSetNames()
{
    const std::uint32_t offered = kernels::ProcessorFeatures();
    std::string names;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (set.install == nullptr || !set.chosenAtLoad || (offered & set.features) != set.features) continue;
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
// repeats the last one).
void CopyFrame(benchmark::State& state, int bytesPerPixel)
{
    std::vector<unsigned char> from(kSide * kSide * bytesPerPixel, 3), to(from.size(), 1);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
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
