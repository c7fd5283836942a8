// A host that links the Zorvane library: renders frame 10 of animated colour noise and writes
// it to frame.pgm (8-bit grey).
#include <zorvane/zorvane.h>

#include <cstdio>
#include <vector>

using namespace zorvane;

int main()
{
    const int width = 160, height = 120;
    IClassFactory* factory = nullptr;
    HRESULT hr = DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, (void**)&factory);
    if (FAILED(hr)) return 1;
    INoiseColor* color = nullptr;
    hr = factory->CreateInstance(nullptr, IID_INoiseColor, (void**)&color);
    factory->Release();
    if (FAILED(hr)) return 1;

    std::vector<unsigned char> source(width * height, 128), frame(width * height);
    hr = color->Initialize(2024, kNoiseSmoothOctaves, 0);                  // seed, noise type
    if (SUCCEEDED(hr)) hr = color->SetSourceFormat(width, height, 8);
    if (SUCCEEDED(hr)) hr = color->SetTargetFormat(width, height, 8);     // after Initialize
    if (SUCCEEDED(hr)) hr = color->SetAmplitude(10);                       // noise of about 10 bits
    if (SUCCEEDED(hr)) hr = color->SetOctaves(4);
    if (SUCCEEDED(hr)) hr = color->SetScale(3, 3, 2);   // cells of 8 x 8 pixels x 4 frames
    if (SUCCEEDED(hr)) hr = color->Render(10, frame.data(), width, source.data(), width);
    color->Release();                                   // the last Release frees the object
    if (FAILED(hr)) {
        std::fprintf(stderr, "host: 0x%08X\n", (unsigned)hr);
        return 1;
    }

    std::FILE* out = std::fopen("frame.pgm", "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P5\n%d %d\n255\n", width, height);
    std::fwrite(frame.data(), 1, frame.size(), out);
    if (std::fclose(out) != 0) return 1;
    std::puts("wrote frame.pgm");
    return 0;
}
