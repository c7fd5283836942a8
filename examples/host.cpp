// The smallest complete Zorvane host: renders one frame of animated colour noise and writes it
// as an 8-bit BMP file, using nothing but the public headers.
//
//   host OUTPUT.bmp [LIBRARY]
//
// On Windows the component is found through its registration (regsvr32 zorvane.dll); elsewhere
// the shared library is loaded by file (default: libzorvane.so on the library path).
#include <zorvane/zorvane.h>
#include <zorvane/zorvane_ref.h>

#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <objbase.h>
#else
#include <dlfcn.h>
#endif

using namespace zorvane;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Bytes go out low first, as BMP requires, whatever the byte order of the machine: 0x1234 is
// written as 34 12.
void Put16(std::FILE* f, unsigned v) { std::fputc(v & 0xFF, f), std::fputc((v >> 8) & 0xFF, f); }
void Put32(std::FILE* f, unsigned v) { Put16(f, v & 0xFFFF), Put16(f, v >> 16); }

// An 8-bit BMP with a grey palette; rows are stored bottom-up, padded to 4 bytes.
bool WriteBmp(const char* path, const std::vector<unsigned char>& pixels, int width, int height)
{
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    // Rounds the row up to a multiple of 4: a width of 160 stays 160, while 161 gives 164 and
    // three padding bytes per row.
    const unsigned rowBytes = (static_cast<unsigned>(width) + 3) & ~3u;
    // Pixels start after the 14-byte file header, the 40-byte info header and 256 palette entries
    // of 4 bytes, at byte 1078.
    const unsigned offset = 14 + 40 + 256 * 4;
    std::fputc('B', f), std::fputc('M', f);
    Put32(f, offset + rowBytes * height), Put32(f, 0), Put32(f, offset);
    Put32(f, 40), Put32(f, width), Put32(f, height), Put16(f, 1), Put16(f, 8);
    Put32(f, 0), Put32(f, rowBytes * height), Put32(f, 2835), Put32(f, 2835), Put32(f, 256), Put32(f, 0);
    // Each entry holds blue, green, red and a zero byte, so pixel value 128 shows as 0x808080.
    for (unsigned i = 0; i < 256; ++i) Put32(f, i | (i << 8) | (i << 16));
    // The positive height in the header declares bottom-up rows, so the last row of the buffer has
    // to be written first.
    for (int y = height - 1; y >= 0; --y) {
        std::fwrite(&pixels[static_cast<size_t>(y) * width], 1, width, f);
        for (unsigned pad = width; pad < rowBytes; ++pad) std::fputc(0, f);
    }
    // Closing flushes buffered data, so a failure at that point also returns false.
    return std::fclose(f) == 0;
}

Ref<INoiseColor> CreateColor(const char* library)
{
    Ref<INoiseColor> color;
#if defined(_WIN32)
    (void)library;
    if (FAILED(CoCreateInstance(CLSID_Zorvane, nullptr, CLSCTX_INPROC_SERVER, IID_INoiseColor, color.out()))) color.reset();
#else
    void* module = dlopen(library != nullptr ? library : "libzorvane.so", RTLD_NOW);
    if (module == nullptr) return color;
    auto getClassObject = reinterpret_cast<ZorvaneGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    Ref<IClassFactory> factory;
    if (getClassObject == nullptr || FAILED(getClassObject(CLSID_Zorvane, IID_IClassFactory, factory.out()))) {
        return color;
    }
    factory->CreateInstance(nullptr, IID_INoiseColor, color.out());
#endif
    return color;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: host OUTPUT.bmp [LIBRARY]\n");
        return 2;
    }
#if defined(_WIN32)
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    Ref<INoiseColor> color = CreateColor(argc > 2 ? argv[2] : nullptr);
    if (!color) {
        std::fprintf(stderr, "host: cannot create the Zorvane colour-noise object\n");
        return 1;
    }
    std::vector<unsigned char> source(kWidth * kHeight, 128), target(kWidth * kHeight, 0);
    HRESULT hr = color->Initialize(2024, kNoiseSmoothOctaves, 0);
    if (SUCCEEDED(hr)) hr = color->SetSourceFormat(kWidth, kHeight, 8);
    if (SUCCEEDED(hr)) hr = color->SetTargetFormat(kWidth, kHeight, 8);
    if (SUCCEEDED(hr)) hr = color->SetAmplitude(10);
    if (SUCCEEDED(hr)) hr = color->SetOctaves(4);
    if (SUCCEEDED(hr)) hr = color->SetScale(3, 3, 2);
    if (SUCCEEDED(hr)) hr = color->Render(10, target.data(), kWidth, source.data(), kWidth);
    color.reset(); // the last Release frees the object
#if defined(_WIN32)
    CoUninitialize();
#endif
    if (FAILED(hr)) {
        std::fprintf(stderr, "host: rendering failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    if (!WriteBmp(argv[1], target, kWidth, kHeight)) {
        std::fprintf(stderr, "host: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", argv[1], kWidth, kHeight);
    return 0;
}
