// Rendering speed of the routines, per frame of 256 x 256 pixels, through the interfaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernels/row_kernels.h"
#include "noise/lattice.h"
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

// The arithmetic of the objects initialised next (range `at`: 0 scalar, 1 packed) and the
// kernels (range `at` + 1: 0 the processor's, 1 portable only), for one benchmark.
class Arithmetic {
public:
    Arithmetic(const benchmark::State& state, int at) : portable_(state.range(at + 1) != 0)
    {
        ::setenv("ZORVANE_PACKED_MATH", state.range(at) ? "1" : "0", 1);
        if (portable_) zorvane::kernels::SelectKernels(zorvane::kernels::PortableOnly);
    }
    ~Arithmetic()
    {
        ::setenv("ZORVANE_PACKED_MATH", "0", 1); // the rows without this choice are scalar ones
        if (portable_) zorvane::kernels::SelectKernels(zorvane::kernels::ProcessorFeatures);
    }

private:
    bool portable_;
};

void ColorFrame(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const int octaves = static_cast<int>(state.range(1));
    const Arithmetic arithmetic(state, 2);
    INoiseColor* color = Make<INoiseColor>(IID_INoiseColor);
    color->Initialize(1, type, 0);
    color->SetSourceFormat(kSide, kSide, 8);
    color->SetTargetFormat(kSide, kSide, 8);
    color->SetAmplitude(8);
    color->SetOctaves(octaves);
    color->SetScale(4, 4, 3);
    color->SetDrift(1, 1);
    std::vector<unsigned char> source(kSide * kSide, 128), target(kSide * kSide);
    int frame = 0;
    for (auto _ : state) {
        color->Render(frame++, target.data(), kSide, source.data(), kSide);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    color->Release();
}

// 32-bit frames through the colour table; keyed: composed with a full-size key image of which
// every other pixel has the key colour.
void Color32Frame(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const int octaves = static_cast<int>(state.range(1));
    const bool keyed = state.range(2) != 0;
    const Arithmetic arithmetic(state, 3);
    INoiseColor* color = Make<INoiseColor>(IID_INoiseColor);
    color->Initialize(1, type, 0);
    color->SetSourceFormat(kSide, kSide, 8);
    color->SetTargetFormat(kSide, kSide, 32);
    color->SetAmplitude(8);
    color->SetOctaves(octaves);
    color->SetScale(4, 4, 3);
    color->SetDrift(1, 1);
    std::vector<std::uint32_t> table(256), key(kSide * kSide);
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010203u;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = (i & 1) ? 0x00FF00FFu : 0x00102030u;
    color->SetColorTable(4 * 256, table.data());
    color->SetKeyImage(key.data(), kSide, kSide, 32);
    color->SetKeyColor(0xFF00FF);
    color->SetKeyEnable(keyed ? 1 : 0);
    std::vector<unsigned char> source(kSide * kSide, 128);
    std::vector<std::uint32_t> target(kSide * kSide);
    int frame = 0;
    for (auto _ : state) {
        color->Render(frame++, target.data(), 4 * kSide, source.data(), kSide);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    color->Release();
}

// Point kernels that evaluate every pixel on its own, as the plain per-pixel loop does: the
// 16-bit frames rendered with them show what the row-wise kernels gain.
void PerPixelPointRow(const zorvane::noise::ValueTable& table, const zorvane::kernels::PointRow& row, std::int32_t count,
                      std::uint32_t* values)
{
    for (std::int32_t i = 0; i < count; ++i) {
        values[i] = zorvane::noise::PointNoise(table, row.x + i, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ);
    }
}
void PerPixelPointOctaves(const zorvane::noise::ValueTable& table, const zorvane::kernels::PointRow& row,
                          std::int32_t count, std::int32_t octaves, std::int32_t* sums)
{
    for (std::int32_t i = 0; i < count; ++i) {
        sums[i] += zorvane::noise::OctaveSum(table, row.x + i, row.y, row.z, row.shiftX, row.shiftY, row.shiftZ, octaves);
    }
}

// Runs with the per-pixel point kernels while alive when `perPixel` is set.
class PointKernelChoice {
public:
    explicit PointKernelChoice(bool perPixel) : active_(perPixel)
    {
        if (!active_) return;
        zorvane::kernels::RowKernels table = zorvane::kernels::Kernels();
        table.pointRow = PerPixelPointRow;
        table.pointOctaves = PerPixelPointOctaves;
        previous_ = zorvane::kernels::ReplaceKernels(table);
    }
    ~PointKernelChoice()
    {
        if (active_) zorvane::kernels::ReplaceKernels(previous_);
    }

private:
    bool active_;
    zorvane::kernels::RowKernels previous_ {};
};

// Warps a 256 x 256 frame of `Pixel`s: range 0 the noise type, range 1 the octaves, range 2
// 1 for the per-pixel point kernels instead of the row-wise ones.
template <class Pixel>
void WarpFrame(benchmark::State& state)
{
    const PointKernelChoice kernels(state.range(2) != 0);
    const int type = static_cast<int>(state.range(0));
    const int octaves = static_cast<int>(state.range(1));
    const int bits = 8 * static_cast<int>(sizeof(Pixel));
    const int pitch = kSide * static_cast<int>(sizeof(Pixel));
    const Arithmetic arithmetic(state, 3);
    INoiseWarp* warp = Make<INoiseWarp>(IID_INoiseWarp);
    warp->Initialize(1, type, 0);
    warp->SetSourceFormat(kSide, kSide, bits);
    warp->SetTargetFormat(kSide, kSide, bits);
    warp->SetAmplitude(4, 4);
    warp->SetOctaves(octaves);
    warp->SetScale(4, 4, 3, 4, 4, 3);
    std::vector<Pixel> source(kSide * kSide, static_cast<Pixel>(0x80808080u)), target(kSide * kSide);
    int frame = 0;
    for (auto _ : state) {
        if (warp->Render(frame++, target.data(), pitch, source.data(), pitch) != S_OK) {
            state.SkipWithError("Render failed");
            break;
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    warp->Release();
}

// 16-bit colour frames: the renderers that evaluate every pixel on its own, along rows
// (perPixel 1: with the plain per-pixel loop instead).
void Color16Frame(benchmark::State& state)
{
    const PointKernelChoice kernels(state.range(2) != 0);
    const int type = static_cast<int>(state.range(0));
    const int octaves = static_cast<int>(state.range(1));
    INoiseColor* color = Make<INoiseColor>(IID_INoiseColor);
    color->Initialize(1, type, 0);
    color->SetSourceFormat(kSide, kSide, 16);
    color->SetTargetFormat(kSide, kSide, 16);
    color->SetAmplitude(8);
    color->SetOctaves(octaves);
    color->SetScale(4, 4, 3);
    color->SetDrift(1, 1);
    std::vector<std::uint16_t> table(256), source(kSide * kSide, 128), target(kSide * kSide);
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint16_t>(i * 257);
    color->SetColorTable(2 * 256, table.data());
    int frame = 0;
    for (auto _ : state) {
        color->Render(frame++, target.data(), kSide, source.data(), kSide);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    color->Release();
}

// The per-point evaluation of one frame's worth of rows: row-wise through the kernel table
// against the plain loop of PointNoise / OctaveSum per pixel (octaves 0: PointNoise).
void PointRows(benchmark::State& state, bool rowWise)
{
    const int octaves = static_cast<int>(state.range(0));
    const std::uint32_t shift = static_cast<std::uint32_t>(state.range(1));
    zorvane::noise::ValueTable table;
    zorvane::noise::FillValueTable(table, 1, zorvane::noise::TableForm::Bits16);
    std::vector<std::uint32_t> values(kSide);
    std::vector<std::int32_t> sums(kSide);
    const zorvane::kernels::RowKernels& kernels = zorvane::kernels::Kernels();
    int frame = 0;
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y) {
            const zorvane::kernels::PointRow row {frame, y, frame, shift, shift, shift - 1};
            if (rowWise && octaves == 0) kernels.pointRow(table, row, kSide, values.data());
            if (rowWise && octaves > 0) kernels.pointOctaves(table, row, kSide, octaves, sums.data());
            for (int x = 0; !rowWise && x < kSide; ++x) {
                if (octaves == 0) {
                    values[x] = zorvane::noise::PointNoise(table, row.x + x, y, frame, shift, shift, shift - 1);
                } else {
                    sums[x] += zorvane::noise::OctaveSum(table, row.x + x, y, frame, shift, shift, shift - 1, octaves);
                }
            }
            benchmark::DoNotOptimize(values.data());
            benchmark::DoNotOptimize(sums.data());
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
void PointRowsRowWise(benchmark::State& state) { PointRows(state, true); }
void PointRowsPerPixel(benchmark::State& state) { PointRows(state, false); }

void PointNoise(benchmark::State& state)
{
    INoise* noise = Make<INoise>(IID_INoise);
    noise->Initialize(1, 2, 0);
    noise->SetScale(4, 4, 3);
    std::uint32_t sum = 0;
    int x = 0;
    for (auto _ : state) {
        sum += noise->Noise(x++, 7, 3);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    noise->Release();
}

// Scalar rows, then the packed renderers with the processor's kernels and with the portable ones.
BENCHMARK(ColorFrame)
    ->ArgNames({"type", "octaves", "packed", "portable"})
    ->Args({2, 1, 0, 0})->Args({18, 1, 0, 0})->Args({18, 4, 0, 0})
    ->Args({18, 1, 1, 0})->Args({18, 4, 1, 0})->Args({18, 4, 1, 1});
BENCHMARK(Color16Frame)
    ->ArgNames({"type", "octaves", "perPixel"})
    ->ArgsProduct({{2}, {1}, {0, 1}})
    ->ArgsProduct({{18}, {1, 4}, {0, 1}});
BENCHMARK(Color32Frame)
    ->ArgNames({"type", "octaves", "keyed", "packed", "portable"})
    ->Args({2, 1, 0, 0, 0})->Args({18, 4, 0, 0, 0})->Args({18, 1, 1, 0, 0})->Args({18, 4, 1, 0, 0})
    ->Args({18, 4, 0, 1, 0})->Args({18, 4, 1, 1, 0})->Args({18, 4, 0, 1, 1})->Args({18, 4, 1, 1, 1});
BENCHMARK_TEMPLATE(WarpFrame, std::uint8_t)
    ->ArgNames({"type", "octaves", "perPixel", "packed", "portable"})
    ->Args({2, 1, 0, 0, 0})
    ->Args({2, 1, 1, 0, 0})
    ->Args({18, 1, 0, 0, 0})
    ->Args({18, 3, 0, 0, 0})
    ->Args({18, 1, 0, 1, 0})
    ->Args({18, 3, 0, 1, 0})
    ->Args({18, 3, 0, 1, 1});
BENCHMARK_TEMPLATE(WarpFrame, std::uint16_t)
    ->ArgNames({"type", "octaves", "perPixel", "packed", "portable"})
    ->ArgsProduct({{2}, {1}, {0, 1}, {0}, {0}})
    ->ArgsProduct({{18}, {1, 3}, {0, 1}, {0}, {0}});
BENCHMARK_TEMPLATE(WarpFrame, std::uint32_t)
    ->ArgNames({"type", "octaves", "perPixel", "packed", "portable"})
    ->Args({2, 1, 0, 0, 0})->Args({18, 3, 0, 0, 0})->Args({18, 3, 0, 1, 0})->Args({18, 3, 0, 1, 1});
BENCHMARK(PointRowsRowWise)->ArgNames({"octaves", "shift"})->Args({0, 1})->Args({0, 4})->Args({3, 1})->Args({3, 4});
BENCHMARK(PointRowsPerPixel)->ArgNames({"octaves", "shift"})->Args({0, 1})->Args({0, 4})->Args({3, 1})->Args({3, 4});
BENCHMARK(PointNoise);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("ZORVANE_PACKED_MATH", "0", 1); // scalar unless a benchmark asks for the packed path
    zorvane::server::ProcessAttach(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zorvane::server::ProcessDetach();
    return 0;
}
