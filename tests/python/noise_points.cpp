// Prints INoise::Noise and INoise::Turbulence at the points read from standard input, one
// "x y z" a line, as "noise turbulence" lines: the C++ side of the Python bindings' noise test.
//
//   noise_points LIBRARY SEED TYPE SX SY SZ OCTAVES < points
#include <zorvane/zorvane.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

using namespace zorvane;

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: noise_points LIBRARY SEED TYPE SX SY SZ OCTAVES < points\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto getClassObject = module != nullptr ? reinterpret_cast<ZorvaneGetClassObjectFn>(dlsym(module, "DllGetClassObject"))
                                            : nullptr;
    IClassFactory* factory = nullptr;
    void* object = nullptr;
    if (getClassObject == nullptr ||
        FAILED(getClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "noise_points: cannot load %s\n", argv[1]);
        return 1;
    }
    const HRESULT created = factory->CreateInstance(nullptr, IID_INoise, &object);
    factory->Release();
    if (FAILED(created)) return 1;
    INoise* noise = static_cast<INoise*>(object);
    const auto arg = [&](int i) { return static_cast<std::int32_t>(std::strtol(argv[i], nullptr, 0)); };
    if (FAILED(noise->Initialize(arg(2), arg(3), 0)) || FAILED(noise->SetScale(arg(4), arg(5), arg(6))) ||
        FAILED(noise->SetOctaves(arg(7)))) {
        noise->Release();
        return 1;
    }
    long long x, y, z;
    while (std::scanf("%lld %lld %lld", &x, &y, &z) == 3) {
        const auto i32 = [](long long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
        std::printf("%u %d\n", noise->Noise(i32(x), i32(y), i32(z)), noise->Turbulence(i32(x), i32(y), i32(z)));
    }
    noise->Release();
    return 0;
}
