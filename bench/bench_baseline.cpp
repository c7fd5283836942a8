// The renderers of this build's shared library beside those of another build of it (an earlier
// commit, made by scripts/build-baseline), both loaded into this one process with dlopen and
// RTLD_LOCAL, so each keeps its own code and its own kernel table, and both are driven through
// the component surface as a host drives them.
//
//   bench_baseline CURRENT_LIBRARY [BASELINE_LIBRARY] [--also SET]... [--rounds N] [--filter TEXT] [--times]
//
// --also SET loads a second copy of the current library with ZORVANE_KERNELS=SET in the
// environment during its load (the variable is read at load), so that, say, the AVX2 width of
// the current kernels is measured in the same rounds on a processor whose own choice is wider
// (POSIX only). Without a baseline the current library is measured alone. --times prints, instead
// of the table, one line per row: its name and every round's time of each library in ns per
// pixel (what scripts/bench --wine compares across two processes). The Windows build of this
// program loads the DLL (LoadLibrary), so that the DLL under Wine can be set beside the shared
// library on the same processor.
//
// Every row renders 256 x 256 frames with each library in both arithmetics. Before any timing
// the libraries render the same frames and their bytes are compared: a row whose frames differ
// is reported and makes the exit status 1. Then the rounds: in each round every row, in an order
// shuffled per round, renders a run of frames with each library back to back (which library goes
// first alternates), so load from elsewhere on the machine falls on both alike. The table gives
// each library's median time per pixel and, per pair, the median of the rounds' ratios (the
// paired median) with their lowest and highest. One thread; scripts/bench pins it to one core.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_subject.h"
#include "kernels/row_kernels.h"
#include "processor.h"

namespace {

using namespace zorvane;
using bench::Family;
using bench::kSide;
using bench::Renderer;

// The rows: each renderer at the octave counts that matter, in both arithmetics.
std::vector<Renderer> Rows()
{
    const std::vector<Renderer> renderers = {
        {"colour 8-bit", Family::Color, 2, 8, 8, {1}},
        {"colour 8-bit type 18", Family::Color, 18, 8, 8, {1, 4, 8}},
        {"colour 16-bit", Family::Color, 2, 16, 16, {1}},
        {"colour 16-bit type 18", Family::Color, 18, 16, 16, {4}},
        {"colour 32-bit", Family::Color, 2, 8, 32, {1}},
        {"colour 32-bit type 18", Family::Color, 18, 8, 32, {4}},
        {"colour 32-bit keyed", Family::Color, 18, 8, 32, {4}, true},
        {"warp 8-bit", Family::Warp, 2, 8, 8, {1}},
        {"warp 8-bit type 18", Family::Warp, 18, 8, 8, {4}},
        {"warp 16-bit", Family::Warp, 2, 16, 16, {1}},
        {"warp 16-bit type 18", Family::Warp, 18, 16, 16, {4}},
        {"warp 32-bit", Family::Warp, 2, 32, 32, {1}},
        {"warp 32-bit type 18", Family::Warp, 18, 32, 32, {4}},
    };
    std::vector<Renderer> rows;
    for (const Renderer& r : renderers) {
        for (int octaves : r.octaves) {
            for (bool packed : {false, true}) {
                Renderer row = r;
                row.octaves = {octaves};
                row.packed = packed;
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// One loaded library: what the table calls it, its file and its class-object entry point.
struct Library {
    std::string label;
    std::string path;
    std::string kernels; // the kernel set its load chose, where known
    bench::GetClassObject entry = nullptr;
};

bool Load(Library& library, const char* kernelsRequest)
{
    // The variable is read by the library's load, so it is set just around the load.
    const char* previous = std::getenv(kernels::kKernelsVariable);
    const std::string saved = previous != nullptr ? previous : "";
    if (kernelsRequest != nullptr) bench::SetVariable(kernels::kKernelsVariable, kernelsRequest);
#if defined(_WIN32)
    HMODULE handle = ::LoadLibraryA(library.path.c_str());
    const std::string error = handle == nullptr ? "error " + std::to_string(::GetLastError()) : "";
#else
    void* handle = ::dlopen(library.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const std::string error = handle == nullptr ? ::dlerror() : "";
#endif
    if (kernelsRequest != nullptr) bench::SetVariable(kernels::kKernelsVariable, previous != nullptr ? saved.c_str() : nullptr);
    if (handle == nullptr) {
        std::fprintf(stderr, "bench_baseline: cannot load %s: %s\n", library.path.c_str(), error.c_str());
        return false;
    }
#if defined(_WIN32)
    library.entry = reinterpret_cast<bench::GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(handle, "DllGetClassObject")));
#else
    library.entry = reinterpret_cast<bench::GetClassObject>(::dlsym(handle, "DllGetClassObject"));
#endif
    if (library.entry == nullptr) {
        std::fprintf(stderr, "bench_baseline: %s has no DllGetClassObject\n", library.path.c_str());
        return false;
    }
    return true; // never unloaded: the objects' code must outlive them
}

// The names of the sets that the current library's load installs for `request` on this
// processor: the same resolution as the library's own (this program links the same code).
std::string SetNamesFor(const char* request)
{
    const std::uint32_t chosen = kernels::ResolveKernelRequest(request, kernels::ProcessorFeatures()).features;
    std::string names;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        if (set.install == nullptr || !set.chosenAtLoad || (chosen & set.features) != set.features) continue;
        names += (names.empty() ? "" : " + ") + std::string(set.name);
    }
    return names.empty() ? "portable" : names;
}

#if !defined(_WIN32)
// A copy of `path` in a fresh directory, so that the loader maps it again instead of handing
// back the copy already loaded. Empty on failure.
std::string CopyOf(const std::string& path, const std::string& tag, std::string& directory)
{
    char pattern[] = "/tmp/zorvane-bench-XXXXXX";
    if (directory.empty()) {
        if (::mkdtemp(pattern) == nullptr) return "";
        directory = pattern;
    }
    const std::string copy = directory + "/libzorvane-" + tag + ".so";
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    char buffer[1 << 16];
    while (ok) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) break;
        ok = std::fwrite(buffer, 1, n, out) == n;
    }
    if (in != nullptr) std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    return ok ? copy : "";
}
#endif

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One row's subjects (one per library) and what the rounds measured, in ns per pixel.
struct Measured {
    const Renderer* row;
    std::vector<std::unique_ptr<bench::Subject>> subjects;
    std::vector<std::vector<double>> times; // [library][round]
    int frames = 1;                          // per run
    int nextFrame = 0;
    std::string failure;
};

double RunFrames(bench::Subject& subject, int first, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) subject.Frame(first + i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / count / (kSide * kSide);
}

// The first pixel where two frames differ, as text.
std::string FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int bytesPerPixel)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::size_t pixel = i / static_cast<std::size_t>(bytesPerPixel);
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%zu, %zu) byte %zu: %u against %u", pixel % kSide, pixel / kSide,
                      i % static_cast<std::size_t>(bytesPerPixel), a[i], b[i]);
        return text;
    }
    return a.size() == b.size() ? "" : "frames of different sizes";
}

std::string Fixed(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// "1.23 (1.10-1.31)": the paired median of a / b over the rounds, with the lowest and highest.
std::string PairedRatio(const std::vector<double>& numerator, const std::vector<double>& denominator)
{
    std::vector<double> ratios;
    for (std::size_t r = 0; r < numerator.size() && r < denominator.size(); ++r) {
        if (denominator[r] > 0) ratios.push_back(numerator[r] / denominator[r]);
    }
    if (ratios.empty()) return "-";
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return Fixed(Median(ratios), 2) + " (" + Fixed(*low, 2) + "-" + Fixed(*high, 2) + ")";
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_baseline CURRENT_LIBRARY [BASELINE_LIBRARY] [--also SET]... [--rounds N] [--filter TEXT] [--times] [--baseline-first]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional, also;
    int rounds = 11;
    std::string filter;
    bool times = false;
    bool baselineFirst = false; // load the baseline before the current library (the load order can favour one)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--also" || arg == "--rounds" || arg == "--filter") && i + 1 >= argc) return Usage();
        if (arg == "--also") also.push_back(argv[++i]);
        else if (arg == "--rounds") rounds = std::atoi(argv[++i]);
        else if (arg == "--filter") filter = argv[++i];
        else if (arg == "--times") times = true;
        else if (arg == "--baseline-first") baselineFirst = true;
        else if (arg.rfind("--", 0) == 0) return Usage();
        else positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 2 || rounds < 1) return Usage();

    // The libraries: [0] the current one as the environment has it, [1] the baseline if given,
    // then the current one with each --also set forced.
    const char* request = std::getenv(kernels::kKernelsVariable);
    std::vector<Library> libraries = {{"current", positional[0], SetNamesFor(request), nullptr}};
    if (positional.size() == 2) libraries.push_back({"baseline", positional[1], "its own load's choice", nullptr});
    if (baselineFirst && libraries.size() == 2 && !Load(libraries[1], nullptr)) return 1;
    for (Library& library : libraries) {
        if (library.entry == nullptr && !Load(library, nullptr)) return 1;
    }
    const bool withBaseline = positional.size() == 2;
#if !defined(_WIN32)
    std::string scratch;
    for (const std::string& set : also) {
        const kernels::KernelRequest resolved = kernels::ResolveKernelRequest(set.c_str(), kernels::ProcessorFeatures());
        if (resolved.refusal != nullptr) {
            std::fprintf(stderr, "bench_baseline: --also %s: %s; left out\n", set.c_str(), resolved.refusal);
            continue;
        }
        Library forced = {set, CopyOf(positional[0], set, scratch), SetNamesFor(set.c_str()), nullptr};
        if (forced.path.empty() || !Load(forced, set.c_str())) return 1;
        ::unlink(forced.path.c_str()); // mapped: the file itself is no longer needed
        libraries.push_back(forced);
    }
    if (!scratch.empty()) ::rmdir(scratch.c_str());
#else
    if (!also.empty()) std::fprintf(stderr, "bench_baseline: --also is not available in this build; left out\n");
#endif
    const std::size_t count = libraries.size();

    bench::SetVariable("ZORVANE_PACKED_MATH", "0");
    const std::vector<Renderer> rows = Rows();
    std::vector<Measured> measured;
    int status = 0;
    for (const Renderer& row : rows) {
        const std::string name = std::string(row.name) + "/" + std::to_string(row.octaves[0]) + (row.packed ? " packed" : "");
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        Measured m;
        m.row = &row;
        m.times.resize(count);
        for (const Library& library : libraries) {
            m.subjects.push_back(std::make_unique<bench::Subject>(library.entry, row, row.octaves[0]));
        }
        // The same frames from every library, before any timing.
        for (int frame : {0, 1, 77, 65536 + 5}) {
            for (std::size_t l = 0; l < count && m.failure.empty(); ++l) {
                if (!m.subjects[l]->Frame(frame) || !m.subjects[l]->Ok()) m.failure = libraries[l].label + " refused the settings";
            }
            for (std::size_t l = 1; l < count && m.failure.empty(); ++l) {
                const std::string where =
                    FirstDifference(m.subjects[0]->Target(), m.subjects[l]->Target(), row.targetBits / 8);
                if (!where.empty()) {
                    m.failure = "frame " + std::to_string(frame) + " differs, " + libraries[l].label + " against current at " + where;
                }
            }
        }
        if (!m.failure.empty()) status = 1;
        // Runs of about 4 ms with the current library.
        if (m.failure.empty()) {
            const double ns = RunFrames(*m.subjects[0], 100, 3);
            m.frames = std::max(1, std::min(400, static_cast<int>(4e6 / (ns * kSide * kSide))));
        }
        m.nextFrame = 1000;
        measured.push_back(std::move(m));
    }

    std::mt19937 shuffle(20261225);
    std::vector<std::size_t> order(measured.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order) {
            Measured& m = measured[i];
            if (!m.failure.empty()) continue;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t l = (round % 2 == 0) ? k : count - 1 - k;
                m.times[l].push_back(RunFrames(*m.subjects[l], m.nextFrame, m.frames));
            }
            m.nextFrame += m.frames;
        }
    }

    if (times) {
        std::printf("# processor: %s; kernels: %s\n", bench::ProcessorModel().c_str(), libraries[0].kernels.c_str());
        for (const Measured& m : measured) {
            std::printf("%s/%d/%s", m.row->name, m.row->octaves[0], m.row->packed ? "packed" : "scalar");
            if (!m.failure.empty()) std::printf("\tFAILED: %s", m.failure.c_str());
            for (std::size_t l = 0; l < count && m.failure.empty(); ++l) {
                std::printf("\t%s", libraries[l].label.c_str());
                for (double t : m.times[l]) std::printf(" %.4f", t);
            }
            std::printf("\n");
        }
        return status;
    }

    std::printf("processor: %s; one thread on one core; frames of %d x %d; %d interleaved rounds, paired medians "
                "(lowest-highest of the rounds in brackets)\n",
                bench::ProcessorModel().c_str(), kSide, kSide, rounds);
    for (const Library& library : libraries) {
        std::printf("%s: %s (kernels: %s)\n", library.label.c_str(), library.path.c_str(), library.kernels.c_str());
    }
    if (withBaseline) std::printf("loaded first: %s\n", baselineFirst ? "the baseline" : "the current library");
    std::printf("x baseline = the baseline's time / this time (above 1: faster than the baseline); "
                "x scalar = the scalar row's time / the packed row's, current library (above 1: packed faster)\n\n");
    std::string header = "| renderer              | octaves | arithmetic |";
    std::string rule = "|-----------------------|---------|------------|";
    if (withBaseline) {
        header += " baseline ns/px |";
        rule += "----------------|";
    }
    header += " current ns/px |";
    rule += "---------------|";
    if (withBaseline) {
        header += " current x baseline |";
        rule += "--------------------|";
    }
    for (std::size_t l = 2; l < count; ++l) {
        const std::string& label = libraries[l].label;
        header += " " + label + " ns/px | " + label + " x baseline | current x " + label + " |";
        rule += std::string(label.size() + 8, '-') + "|" + std::string(label.size() + 13, '-') + "|" +
                std::string(label.size() + 12, '-') + "|";
    }
    header += " x scalar         |";
    rule += "------------------|";
    std::puts(header.c_str());
    std::puts(rule.c_str());
    auto cell = [](const std::string& text, std::size_t width) {
        return " " + std::string(text.size() < width ? width - text.size() : 0, ' ') + text + " |";
    };
    for (std::size_t r = 0; r < measured.size(); ++r) {
        const Measured& m = measured[r];
        char cells[256];
        std::snprintf(cells, sizeof cells, "| %-21s | %7d | %-10s |", m.row->name, m.row->octaves[0],
                      m.row->packed ? "packed" : "scalar");
        std::string line = cells;
        if (!m.failure.empty()) {
            std::printf("%s FAILED: %s |\n", line.c_str(), m.failure.c_str());
            continue;
        }
        if (withBaseline) line += cell(Fixed(Median(m.times[1]), 3), 14);
        line += cell(Fixed(Median(m.times[0]), 3), 13);
        if (withBaseline) line += cell(PairedRatio(m.times[1], m.times[0]), 18);
        for (std::size_t l = 2; l < count; ++l) {
            const std::size_t w = libraries[l].label.size();
            line += cell(Fixed(Median(m.times[l]), 3), w + 6) + cell(PairedRatio(m.times[1], m.times[l]), w + 11) +
                    cell(PairedRatio(m.times[l], m.times[0]), w + 10);
        }
        // The packed row against its scalar twin, the row before it.
        std::string scalar = "-";
        if (m.row->packed && r > 0) {
            const Measured& twin = measured[r - 1];
            if (!twin.row->packed && twin.failure.empty() && std::strcmp(twin.row->name, m.row->name) == 0 &&
                twin.row->octaves[0] == m.row->octaves[0]) {
                scalar = PairedRatio(twin.times[0], m.times[0]);
            }
        }
        line += cell(scalar, 16);
        std::puts(line.c_str());
    }
    return status;
}
