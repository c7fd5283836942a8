/*
 * Zorvane: animated-noise texture component.
 *
 * The one public header of the component. A host loads the module (zorvane.dll on Windows,
 * libzorvane.so elsewhere), calls DllGetClassObject for CLSID_Zorvane, creates a texture object
 * through IClassFactory::CreateInstance and asks it for INoise, INoiseColor or INoiseWarp.
 *
 * Every interface is a table of methods in a fixed slot order; the C++ declarations below are
 * abstract classes of pure virtual methods without a virtual destructor, so their vtable is the
 * component table. All integer arguments are exactly 32 bits on every platform.
 */
#ifndef ZORVANE_ZORVANE_H
#define ZORVANE_ZORVANE_H

#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <unknwn.h>
#define ZORVANE_CALL STDMETHODCALLTYPE
typedef ULONG ZorvaneULong;
typedef BOOL ZorvaneBool;
#else
/* A minimal component surface of the same shape as the Windows SDK's, for POSIX hosts. */
#define ZORVANE_CALL

typedef std::int32_t HRESULT;
typedef std::uint32_t ZorvaneULong;
typedef std::int32_t ZorvaneBool;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(&b);
    for (int i = 0; i < 16; ++i) {
        if (pa[i] != pb[i]) return false;
    }
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** result) = 0;
    virtual ZorvaneULong AddRef() = 0;
    virtual ZorvaneULong Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result) = 0;
    virtual HRESULT LockServer(ZorvaneBool lock) = 0;
};

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

#ifndef SELFREG_E_CLASS
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#endif

static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

namespace zorvane {

/* The class and its three interfaces form one family: only the first field differs. */
inline constexpr GUID CLSID_Zorvane = {0xA4002537, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseColor = {0xA4002538, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseWarp = {0xA4002539, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoise = {0xA400253A, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
/* The second versions (A400253B is the type library's). */
inline constexpr GUID IID_INoiseColor2 = {0xA400253C, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseWarp2 = {0xA400253D, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoise2 = {0xA400253E, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};

/* A clip rectangle: columns left..right-1 and rows top..bottom-1. */
struct Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(Rect) == 16, "Rect is four 32-bit integers");

/* Noise type codes for Initialize. 0x10 selects several octaves. */
enum NoiseTypeCode : std::int32_t {
    kNoiseLinear = 1,
    kNoiseSmooth = 2,
    kNoiseLinearOctaves = 17,
    kNoiseSmoothOctaves = 18,
};

/* Raw lattice noise. Lerp, SmoothLerp, Noise and Turbulence return their value, not an HRESULT. */
struct INoise : IUnknown {
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t shiftX, std::int32_t shiftY, std::int32_t shiftZ) = 0;
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    virtual std::uint32_t ZORVANE_CALL Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) = 0;
    virtual std::uint32_t ZORVANE_CALL SmoothLerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) = 0;
    virtual std::uint32_t ZORVANE_CALL Noise(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
    virtual std::int32_t ZORVANE_CALL Turbulence(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
};

/* Colour-index noise rendered into 8, 16 or 32-bit surfaces. */
struct INoiseColor : IUnknown {
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    virtual HRESULT ZORVANE_CALL GetSourceFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    virtual HRESULT ZORVANE_CALL GetTargetFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    virtual HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* amplitude) = 0;
    virtual HRESULT ZORVANE_CALL GetOffset(std::int32_t* offset) = 0;
    virtual HRESULT ZORVANE_CALL GetDrift(std::int32_t* dx, std::int32_t* dy) = 0;
    virtual HRESULT ZORVANE_CALL GetScale(std::int32_t* sx, std::int32_t* sy, std::int32_t* sz) = 0;
    virtual HRESULT ZORVANE_CALL GetOctaves(std::int32_t* count) = 0;
    virtual HRESULT ZORVANE_CALL GetClipRect(Rect* rect) = 0;
    virtual HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    virtual HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    virtual HRESULT ZORVANE_CALL SetAmplitude(std::int32_t amplitude) = 0;
    virtual HRESULT ZORVANE_CALL SetOffset(std::int32_t offset) = 0;
    virtual HRESULT ZORVANE_CALL SetDrift(std::int32_t dx, std::int32_t dy) = 0;
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t sx, std::int32_t sy, std::int32_t sz) = 0;
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    virtual HRESULT ZORVANE_CALL SetClipRect(const Rect* rect) = 0;
    virtual HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch,
                                        const void* source, std::int32_t sourcePitch) = 0;
    virtual HRESULT ZORVANE_CALL SampleTexel(std::int32_t x, std::int32_t y, std::int32_t frame, const void* source,
                                             std::int32_t sourcePitch, std::uint32_t* result) = 0;
    virtual HRESULT ZORVANE_CALL SetColorTable(std::uint32_t byteCount, const void* table) = 0;
    virtual HRESULT ZORVANE_CALL SetKeyImage(const void* image, std::int32_t width, std::int32_t height,
                                             std::int32_t bits) = 0;
    virtual HRESULT ZORVANE_CALL GetKeyEnable(std::int32_t* enable) = 0;
    virtual HRESULT ZORVANE_CALL SetKeyEnable(std::int32_t enable) = 0;
    virtual HRESULT ZORVANE_CALL GetKeyColor(std::uint32_t* color) = 0;
    virtual HRESULT ZORVANE_CALL SetKeyColor(std::uint32_t color) = 0;
    virtual HRESULT ZORVANE_CALL GetAlphaMode(std::int32_t* mode) = 0;
    virtual HRESULT ZORVANE_CALL SetAlphaMode(std::int32_t mode) = 0;
};

/* An image displaced by two noise fields, one for x and one for y. */
struct INoiseWarp : IUnknown {
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    virtual HRESULT ZORVANE_CALL GetSourceFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    virtual HRESULT ZORVANE_CALL GetTargetFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    virtual HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* ampX, std::int32_t* ampY) = 0;
    virtual HRESULT ZORVANE_CALL GetOffset(std::int32_t* offX, std::int32_t* offY) = 0;
    virtual HRESULT ZORVANE_CALL GetDrift(std::int32_t* d0, std::int32_t* d1, std::int32_t* d2, std::int32_t* d3) = 0;
    virtual HRESULT ZORVANE_CALL GetScale(std::int32_t* s0, std::int32_t* s1, std::int32_t* s2, std::int32_t* s3,
                                          std::int32_t* s4, std::int32_t* s5) = 0;
    virtual HRESULT ZORVANE_CALL GetOctaves(std::int32_t* count) = 0;
    virtual HRESULT ZORVANE_CALL GetClipRect(Rect* rect) = 0;
    virtual HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    virtual HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    virtual HRESULT ZORVANE_CALL SetAmplitude(std::int32_t ampX, std::int32_t ampY) = 0;
    virtual HRESULT ZORVANE_CALL SetOffset(std::int32_t offX, std::int32_t offY) = 0;
    virtual HRESULT ZORVANE_CALL SetDrift(std::int32_t d0, std::int32_t d1, std::int32_t d2, std::int32_t d3) = 0;
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                                          std::int32_t s4, std::int32_t s5) = 0;
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    virtual HRESULT ZORVANE_CALL SetClipRect(const Rect* rect) = 0;
    virtual HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch,
                                        const void* source, std::int32_t sourcePitch) = 0;
    virtual HRESULT ZORVANE_CALL SampleTexel(std::int32_t x, std::int32_t y, std::int32_t frame, const void* source,
                                             std::int32_t sourcePitch, std::uint32_t* result) = 0;
};

/* Colour-index noise whose lattice can repeat: INoiseColor's methods in the same slots, then the period. */
struct INoiseColor2 : INoiseColor {
    /// Makes the lattice repeat: every octave of the noise tiles at `width` pixels along x,
    /// `height` rows along y and `frames` frames along the frame axis (the cell index of an
    /// octave whose scale shift on an axis is s is reduced modulo max(1, period >> s) cells).
    /// Each period is 0 (none: the lattice as the first version of the interface has it) or a
    /// power of two from 1 to 65536; a period above 256 << s leaves that octave as it was.
    /// width: pixels; height: rows; frames: frames.
    /// Returns S_OK; E_INVALIDARG, with nothing changed, when any of the three is neither 0
    /// nor a power of two from 1 to 65536.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// width, height, frames: where the periods in pixels, rows and frames are written.
    /// Returns S_OK; E_INVALIDARG, with nothing written, when any of the three pointers is null.
    virtual HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) = 0;
};

/* The warp whose lattice can repeat: INoiseWarp's methods in the same slots, then the period.
   Both noise fields of the warp follow the periods. */
struct INoiseWarp2 : INoiseWarp {
    /// Makes the lattice repeat: every octave of the noise tiles at `width` pixels along x,
    /// `height` rows along y and `frames` frames along the frame axis (the cell index of an
    /// octave whose scale shift on an axis is s is reduced modulo max(1, period >> s) cells).
    /// Each period is 0 (none: the lattice as the first version of the interface has it) or a
    /// power of two from 1 to 65536; a period above 256 << s leaves that octave as it was.
    /// width: pixels; height: rows; frames: frames.
    /// Returns S_OK; E_INVALIDARG, with nothing changed, when any of the three is neither 0
    /// nor a power of two from 1 to 65536.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// width, height, frames: where the periods in pixels, rows and frames are written.
    /// Returns S_OK; E_INVALIDARG, with nothing written, when any of the three pointers is null.
    virtual HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) = 0;
};

/* Raw lattice noise whose lattice can repeat: INoise's methods in the same slots, then the period. */
struct INoise2 : INoise {
    /// Makes the lattice repeat: Noise and every octave of Turbulence repeat when x grows by
    /// `width`, y by `height` or z by `frames` (the cell index of an
    /// octave whose scale shift on an axis is s is reduced modulo max(1, period >> s) cells).
    /// Each period is 0 (none: the lattice as the first version of the interface has it) or a
    /// power of two from 1 to 65536; a period above 256 << s leaves that octave as it was.
    /// width, height, frames: periods along x, y and z in the units of Noise's coordinates.
    /// Returns S_OK; E_INVALIDARG, with nothing changed, when any of the three is neither 0
    /// nor a power of two from 1 to 65536.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// width, height, frames: where the periods along x, y and z are written.
    /// Returns S_OK; E_INVALIDARG, with nothing written, when any of the three pointers is null.
    virtual HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) = 0;
};

} // namespace zorvane

/* The module's exports. */
#if defined(_WIN32)
#define ZORVANE_EXPORT_CALL STDAPICALLTYPE
#else
#define ZORVANE_EXPORT_CALL
#endif
extern "C" {
typedef HRESULT(ZORVANE_EXPORT_CALL* ZorvaneGetClassObjectFn)(REFCLSID clsid, REFIID iid, void** result);
typedef HRESULT(ZORVANE_EXPORT_CALL* ZorvaneCanUnloadNowFn)(void);
typedef HRESULT(ZORVANE_EXPORT_CALL* ZorvaneRegisterFn)(void);
}

/*
 * A host that links the library (the CMake target zorvane::zorvane, or pkg-config's -lzorvane)
 * calls the exports directly; one that loads it at run time takes their addresses with dlsym,
 * as the function types above. On Windows the system headers declare them, and a host gets
 * the class through CoCreateInstance after regsvr32 zorvane.dll.
 */
#if !defined(_WIN32)
#if defined(__GNUC__)
#define ZORVANE_IMPORT __attribute__((visibility("default")))
#else
#define ZORVANE_IMPORT
#endif
extern "C" {
ZORVANE_IMPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);
ZORVANE_IMPORT HRESULT DllCanUnloadNow(void);
ZORVANE_IMPORT HRESULT DllRegisterServer(void);
ZORVANE_IMPORT HRESULT DllUnregisterServer(void);
}
#endif

#endif
