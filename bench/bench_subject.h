// One renderer of the benchmarks set up as a host would, through a module's DllGetClassObject:
// the library linked into the program, or one loaded with dlopen (the side-by-side comparison
// with an earlier build). Shared by bench_render and bench_baseline.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zorvane/zorvane.h"

namespace zorvane::bench {

// Sets (value non-null) or removes an environment variable of this process, where the module
// reads it (on Windows the system's environment as well as the C runtime's).
inline void SetVariable(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
#endif
}

constexpr int kSide = 256;

// A module's class-object entry point.
using GetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** result);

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

// An object of either family set up for a row, and its frames.
class Subject {
public:
    Subject(GetClassObject entry, const Renderer& row, int octaves)
        : row_(row), source_(kSide * kSide * row.sourceBits / 8), target_(kSide * kSide * row.targetBits / 8)
    {
        for (std::size_t i = 0; i < source_.size(); ++i) source_[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13);
        // The arithmetic is chosen when the object is initialised.
        SetVariable("ZORVANE_PACKED_MATH", row.packed ? "1" : "0");
        if (row.family == Family::Color) {
            color_ = Make<INoiseColor>(entry, row.period ? IID_INoiseColor2 : IID_INoiseColor);
            if (color_ == nullptr) {
                Fail();
                return;
            }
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
            warp_ = Make<INoiseWarp>(entry, row.period ? IID_INoiseWarp2 : IID_INoiseWarp);
            if (warp_ == nullptr) {
                Fail();
                return;
            }
            if (row.period) Check(static_cast<INoiseWarp2*>(warp_)->SetPeriod(64, 64, 32));
            Check(warp_->Initialize(1, row.type, 0));
            Check(warp_->SetSourceFormat(kSide, kSide, row.sourceBits));
            Check(warp_->SetTargetFormat(kSide, kSide, row.targetBits));
            Check(warp_->SetAmplitude(4, 4));
            Check(warp_->SetOctaves(octaves));
            Check(warp_->SetScale(4, 4, 3, 4, 4, 3));
            Check(warp_->SetDrift(1, 0, 0, 1));
        }
        SetVariable("ZORVANE_PACKED_MATH", "0");
    }
    ~Subject()
    {
        if (color_ != nullptr) color_->Release();
        if (warp_ != nullptr) warp_->Release();
    }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    bool Ok() const { return ok_; }

    // Renders `frame` into the target; false when Render refused (the subject is then not Ok).
    bool Frame(int frame)
    {
        if (color_ == nullptr && warp_ == nullptr) return false;
        // A 16-bit colour target counts both pitches in 16-bit values; the others in bytes.
        const bool values16 = row_.family == Family::Color && row_.targetBits == 16;
        const int targetPitch = values16 ? kSide : kSide * row_.targetBits / 8;
        const int sourcePitch = values16 ? kSide : kSide * row_.sourceBits / 8;
        const HRESULT hr = color_ != nullptr
                               ? color_->Render(frame, target_.data(), targetPitch, source_.data(), sourcePitch)
                               : warp_->Render(frame, target_.data(), targetPitch, source_.data(), sourcePitch);
        Check(hr);
        return hr == S_OK;
    }

    const std::vector<unsigned char>& Target() const { return target_; }
    unsigned char* TargetData() { return target_.data(); }

private:
    template <class I>
    static I* Make(GetClassObject entry, const GUID& iid)
    {
        IClassFactory* factory = nullptr;
        if (entry(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK || factory == nullptr) {
            return nullptr;
        }
        void* object = nullptr;
        const HRESULT hr = factory->CreateInstance(nullptr, iid, &object);
        factory->Release();
        return hr == S_OK ? static_cast<I*>(object) : nullptr;
    }
    void Fail()
    {
        ok_ = false;
        SetVariable("ZORVANE_PACKED_MATH", "0");
    }
    void Check(HRESULT hr) { ok_ = ok_ && hr == S_OK; }

    const Renderer& row_;
    std::vector<unsigned char> source_, target_;
    INoiseColor* color_ = nullptr;
    INoiseWarp* warp_ = nullptr;
    bool ok_ = true;
};

} // namespace zorvane::bench
