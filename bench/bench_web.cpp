// Rendering speed of the WebAssembly build, run under node: a few renderers of 256 x 256 frames
// through the component surface, each with the portable kernels and with the build's selected
// (SIMD128) kernels, in interleaved rounds after one that warms the engine up; the medians, in
// nanoseconds per pixel, one line per row ("<renderer> <octaves> <portable> <selected>"), read by
// bench/bench_table.py --web. The objects take the arithmetic a host gets by default (the packed
// one).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

struct Row {
    const char* name;
    bool warp;
    int type, octaves, bits;
};

const Row kRows[] = {
    {"colour 8-bit", false, 2, 1, 8},         {"colour 8-bit octaves", false, 18, 4, 8},
    {"colour 32-bit octaves", false, 18, 4, 32}, {"colour 16-bit", false, 2, 1, 16},
    {"warp 8-bit octaves", true, 18, 4, 8},   {"warp 32-bit octaves", true, 18, 4, 32},
};

template <class I>
I* Make(const GUID& iid)
{
    IClassFactory* factory = nullptr;
    if (DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return nullptr;
    void* object = nullptr;
    factory->CreateInstance(nullptr, iid, &object);
    factory->Release();
    return static_cast<I*>(object);
}

// Nanoseconds per pixel of `frames` frames of one row's object.
double Measure(const Row& row, int frames)
{
    const int sourceBits = row.warp ? row.bits : (row.bits == 16 ? 16 : 8);
    std::vector<unsigned char> source(kSide * kSide * sourceBits / 8), target(kSide * kSide * row.bits / 8);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13);
    bool ok = true;
    auto check = [&ok](HRESULT hr) { ok = ok && hr == S_OK; };
    INoiseColor* color = nullptr;
    INoiseWarp* warp = nullptr;
    if (row.warp) {
        warp = Make<INoiseWarp>(IID_INoiseWarp);
        check(warp->Initialize(1, row.type, 0));
        check(warp->SetSourceFormat(kSide, kSide, row.bits));
        check(warp->SetTargetFormat(kSide, kSide, row.bits));
        check(warp->SetAmplitude(4, 4));
        check(warp->SetOctaves(row.octaves));
        check(warp->SetScale(4, 4, 3, 4, 4, 3));
        check(warp->SetDrift(1, 0, 0, 1));
    } else {
        color = Make<INoiseColor>(IID_INoiseColor);
        check(color->Initialize(1, row.type, 0));
        check(color->SetSourceFormat(kSide, kSide, sourceBits));
        check(color->SetTargetFormat(kSide, kSide, row.bits));
        check(color->SetAmplitude(8));
        check(color->SetOctaves(row.octaves));
        check(color->SetScale(4, 4, 3));
        check(color->SetDrift(1, 1));
        std::vector<std::uint32_t> table(256);
        for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010203u;
        if (row.bits == 16) check(color->SetColorTable(2 * 256, table.data()));
        if (row.bits == 32) check(color->SetColorTable(4 * 256, table.data()));
    }
    const bool values16 = !row.warp && row.bits == 16;
    const int targetPitch = values16 ? kSide : kSide * row.bits / 8;
    const int sourcePitch = values16 ? kSide : kSide * sourceBits / 8;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        check(color != nullptr ? color->Render(f, target.data(), targetPitch, source.data(), sourcePitch)
                               : warp->Render(f, target.data(), targetPitch, source.data(), sourcePitch));
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (color != nullptr) color->Release();
    if (warp != nullptr) warp->Release();
    return ok ? ns / frames / (kSide * kSide) : -1.0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// An argument, if any, keeps only the rows whose line starts with it ("colour 8-bit/1"), a second
// one, "portable" or "selected", only that table's rounds, and a third sets the number of rounds
// (11 by default; for a profile of one row and one set: zorvane-web-bench "colour 8-bit/" selected
// 200).
int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    const char* set = argc > 2 ? argv[2] : nullptr;
    if (set != nullptr && std::strcmp(set, "portable") != 0 && std::strcmp(set, "selected") != 0) {
        std::fprintf(stderr, "zorvane-web-bench: the set is portable or selected, not %s\n", set);
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    if (rounds < 1) {
        std::fprintf(stderr, "zorvane-web-bench: the rounds are a positive count, not %s\n", argv[3]);
        return 2;
    }
    constexpr int kFrames = 40;
    const kernels::RowKernels selected = kernels::KernelsFor(kernels::ProcessorFeatures());
    const kernels::RowKernels portable = kernels::PortableKernels();
    std::vector<std::vector<double>> times(std::size(kRows) * 2);
    // Round -1 is not counted: the engine runs a function first as its baseline compiler made it
    // and switches to the optimized code once that is compiled, in the background, which for the
    // largest kernels takes longer than a few frames.
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t r = 0; r < std::size(kRows); ++r) {
            const std::string line = std::string(kRows[r].name) + "/" + std::to_string(kRows[r].octaves);
            if (only != nullptr && line.compare(0, std::strlen(only), only) != 0) continue;
            for (int k = 0; k < 2; ++k) {
                const int which = (round + 2 + k) % 2; // alternate which table goes first
                if (set != nullptr && (which == 0) != (set[0] == 'p')) continue;
                kernels::ReplaceKernels(which == 0 ? portable : selected);
                const double ns = Measure(kRows[r], kFrames);
                if (round >= 0) times[2 * r + which].push_back(ns);
            }
        }
    }
    kernels::ReplaceKernels(selected);
    for (std::size_t r = 0; r < std::size(kRows); ++r) {
        if (times[2 * r].empty() && times[2 * r + 1].empty()) continue;
        auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : Median(v); };
        std::printf("%s/%d %.4f %.4f\n", kRows[r].name, kRows[r].octaves, median(times[2 * r]), median(times[2 * r + 1]));
    }
    return 0;
}
