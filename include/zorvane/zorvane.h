/**
 * @file zorvane.h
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

/// The base of every interface: identity and the reference count.
struct IUnknown {
    /// Asks the object for another of its interfaces. Each successful query of a texture object
    /// (or of any of its interfaces) for INoise, INoiseColor or INoiseWarp gives an interface
    /// object of its own, with its own settings.
    /// @param iid the interface wanted: IID_IUnknown, IID_INoise, IID_INoiseColor, IID_INoiseWarp
    ///        or their second versions IID_INoise2, IID_INoiseColor2, IID_INoiseWarp2
    ///        (IID_IClassFactory on the class factory).
    /// @param result receives the interface, with a reference taken; null on failure.
    /// @retval S_OK answered.
    /// @retval E_NOINTERFACE an identifier the object does not answer, or no memory for the new
    ///         interface object.
    /// @retval E_INVALIDARG @p result is null.
    virtual HRESULT QueryInterface(REFIID iid, void** result) = 0;
    /// Takes a reference. Every interface of a texture object counts on the texture object.
    /// @return the new count (for information only).
    virtual ZorvaneULong AddRef() = 0;
    /// Gives a reference back; the last one frees the texture object and its interfaces.
    /// @return the new count (for information only).
    virtual ZorvaneULong Release() = 0;
};

/// The class factory that DllGetClassObject hands out.
struct IClassFactory : IUnknown {
    /// Makes a texture object and asks it for an interface.
    /// @param outer must be null: the class does not aggregate.
    /// @param iid the interface wanted, as for IUnknown::QueryInterface.
    /// @param result receives the interface; null on failure.
    /// @retval S_OK made.
    /// @retval CLASS_E_NOAGGREGATION @p outer is not null.
    /// @retval E_NOINTERFACE an unknown identifier.
    /// @retval E_INVALIDARG @p result is null.
    /// @retval E_OUTOFMEMORY no memory for the object.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result) = 0;
    /// Keeps the module loaded without an object (DllCanUnloadNow answers S_FALSE meanwhile).
    /// @param lock non-zero to take a lock, 0 to give one back.
    /// @retval S_OK always.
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

/// The class and its three interfaces form one family: only the first field differs.
/// CLSID_Zorvane is the class DllGetClassObject (or CoCreateInstance) makes.
inline constexpr GUID CLSID_Zorvane = {0xA4002537, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseColor = {0xA4002538, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseWarp = {0xA4002539, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoise = {0xA400253A, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
/* The second versions (A400253B is the type library's). */
inline constexpr GUID IID_INoiseColor2 = {0xA400253C, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoiseWarp2 = {0xA400253D, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
inline constexpr GUID IID_INoise2 = {0xA400253E, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};

/// A clip rectangle: columns left to right - 1 and rows top to bottom - 1; left == right or
/// top == bottom is empty.
struct Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(Rect) == 16, "Rect is four 32-bit integers");

/// Noise type codes for Initialize. The bit 0x10 selects several octaves (SetOctaves).
enum NoiseTypeCode : std::int32_t {
    kNoiseLinear = 1,         ///< one octave, linear interpolation between lattice values
    kNoiseSmooth = 2,         ///< one octave, interpolation along an S-curve
    kNoiseLinearOctaves = 17, ///< several octaves, linear interpolation
    kNoiseSmoothOctaves = 18, ///< several octaves, S-curve interpolation
};

/// @defgroup results Result codes
/// Every method but the four evaluation methods of INoise returns an HRESULT: S_OK (0) when it
/// did what was asked, E_INVALIDARG (0x80070057) for an argument it refuses, E_FAIL (0x80004005)
/// when the object's state has no routine for the call, E_NOTIMPL (0x80004001) for a method or
/// type the object does not provide, E_OUTOFMEMORY (0x8007000E) when the memory it needs cannot
/// be had. A refused call changes nothing: no field of the object, no byte of host memory.

/// Raw lattice noise: single noise values at integer points of the three-dimensional lattice,
/// their octave sums and the two interpolations. Lerp, SmoothLerp, Noise and Turbulence return
/// their value, not an HRESULT. Calls on one interface object must not overlap; distinct objects
/// may be used on different threads at once.
struct INoise : IUnknown {
    /// Seeds the lattice and sets the noise type. The lattice table is refilled from @p seed
    /// first, whatever the type, so a refused call still reseeds.
    /// @param seed any 32-bit value; the same seed gives the same lattice on every platform.
    /// @param type a NoiseTypeCode: kNoiseLinear (1) or kNoiseLinearOctaves (17) interpolate
    ///        linearly, kNoiseSmooth (2) or kNoiseSmoothOctaves (18) along an S-curve; the
    ///        octave bit (0x10) is not read by this interface.
    /// @param reserved ignored; pass 0.
    /// @retval S_OK the type is one of the four codes.
    /// @retval E_NOTIMPL the type is 3 or 19 (reserved codes); the type set before is kept.
    /// @retval E_INVALIDARG any other type; the object is left without a type and Noise returns 0.
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    /// Sets the cell size of each lattice axis as a power of two: Noise(x, y, z) takes
    /// x << 16 >> shiftX (logically) as the 16.16 lattice coordinate, so a cell spans 2^shiftX
    /// units of x. Shifts act modulo 32; every value is accepted.
    /// @param shiftX shift of the x axis (cells of 2^shiftX units), 0 to 31 meaningful.
    /// @param shiftY shift of the y axis, as @p shiftX.
    /// @param shiftZ shift of the z axis, as @p shiftX.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t shiftX, std::int32_t shiftY, std::int32_t shiftZ) = 0;
    /// Sets how many terms Turbulence adds.
    /// @param count number of terms; 0 or less makes Turbulence return 0. Every value is accepted.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    /// Linear interpolation of two 16-bit values with a 16-bit weight:
    /// a * (65535 - t) + b * t, in unsigned 32-bit arithmetic that wraps.
    /// @param a value at weight 0, 0 to 65535 for a result without wrap.
    /// @param b value at weight 65535, as @p a.
    /// @param t weight, 0 (all @p a) to 65535 (all @p b).
    /// @return the weighted sum, 65535 times the interpolated value.
    virtual std::uint32_t ZORVANE_CALL Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) = 0;
    /// Interpolation along the S-curve: as Lerp with the weight first looked up in the
    /// component's fade table, so that the slope is 0 at both ends.
    /// @param a value at weight 0, 0 to 65535 for a result without wrap.
    /// @param b value at weight 65535, as @p a.
    /// @param t weight; only its low 16 bits are read.
    /// @return the weighted sum, 65535 times the interpolated value.
    virtual std::uint32_t ZORVANE_CALL SmoothLerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) = 0;
    /// Lattice noise at an integer point, interpolated (by the type of the last Initialize)
    /// between the eight lattice values around it. Coordinates are scaled by SetScale; only
    /// their low 16 bits after the scale matter for the cell, so the lattice repeats.
    /// @param x point on the x axis (pixels, say), any value.
    /// @param y point on the y axis, any value.
    /// @param z point on the z axis (the frame number in the renderers), any value.
    /// @return an unsigned 32-bit value centred near 2^31; 0 while the object has no type.
    virtual std::uint32_t ZORVANE_CALL Noise(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
    /// Octave sum at a point: with T = (Noise(x, y, z) >> 1) - 0x3FFFFFFF, the sum of T / i for
    /// i = 1 to the count of SetOctaves, each quotient truncated toward zero, wrapped to 32 bits.
    /// The scale does not change from term to term, so every term divides the same noise value.
    /// The sum is formed in runs of equal quotients: at most about 2 sqrt(|T|) steps whatever the
    /// count (well under a millisecond), a single division for one octave.
    /// @param x point on the x axis, any value.
    /// @param y point on the y axis, any value.
    /// @param z point on the z axis, any value.
    /// @return the signed sum; 0 for a count of 0 or less.
    virtual std::int32_t ZORVANE_CALL Turbulence(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
};

/// Colour-index noise rendered into 8, 16 or 32-bit surfaces. Each pixel of a frame is the
/// source's colour index plus a noise term plus an offset, clamped, and written as an 8-bit
/// index or looked up in the colour table (16-bit entries, or 32-bit pixels optionally composed
/// over a key image). The frame number is the lattice's third axis, so frames change smoothly.
///
/// Call order: Initialize, SetSourceFormat, SetTargetFormat, the other setters in any order,
/// then Render once per frame with the next frame number. The rendering routine is chosen by
/// SetTargetFormat (and SetKeyEnable) from the state at that moment: call SetTargetFormat again
/// after an Initialize that changes the type. One object per thread.
struct INoiseColor : IUnknown {
    /// Seeds the lattice, sets the noise type and chooses the arithmetic. The processor test
    /// (or `ZORVANE_PACKED_MATH` in the environment, 0 scalar, 1 packed) chooses the scalar or
    /// the packed arithmetic and the lattice table is refilled from @p seed before the type is
    /// checked. A single-octave type sets the octave count to 1. No routine is chosen here.
    /// @param seed any 32-bit value; the same seed gives the same frames on every platform.
    /// @param type kNoiseLinear (1) or kNoiseSmooth (2), one octave; kNoiseLinearOctaves (17) or
    ///        kNoiseSmoothOctaves (18), several octaves (SetOctaves).
    /// @param reserved ignored; pass 0.
    /// @retval S_OK the type is one of the four codes.
    /// @retval E_INVALIDARG any other type; the table is reseeded and the type set before is kept.
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    /// Reads the source format of SetSourceFormat (0, 0, 0 before the first).
    /// @param width receives the width in pixels; may be null (skipped).
    /// @param height receives the height in pixels; may be null.
    /// @param bits receives the bits per source value; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetSourceFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    /// Reads the target format of SetTargetFormat (0, 0, 0 before the first).
    /// @param width receives the width in pixels; may be null (skipped).
    /// @param height receives the height in pixels; may be null.
    /// @param bits receives the bits per target pixel; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetTargetFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    /// Reads the amplitude of SetAmplitude.
    /// @param amplitude receives the amplitude in bits, 0 to 32 (0 for a new object).
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p amplitude is null.
    virtual HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* amplitude) = 0;
    /// Reads the offset of SetOffset.
    /// @param offset receives the offset in colour indices (0 for a new object).
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p offset is null.
    virtual HRESULT ZORVANE_CALL GetOffset(std::int32_t* offset) = 0;
    /// Reads the drift of SetDrift.
    /// @param dx receives the x drift in pixels per frame; may be null (skipped).
    /// @param dy receives the y drift in pixels per frame; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetDrift(std::int32_t* dx, std::int32_t* dy) = 0;
    /// Reads the scale shifts of SetScale.
    /// @param sx receives the x shift; may be null (skipped).
    /// @param sy receives the y shift; may be null.
    /// @param sz receives the frame shift; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetScale(std::int32_t* sx, std::int32_t* sy, std::int32_t* sz) = 0;
    /// Reads the octave count of SetOctaves (1 for a new object and for single-octave types).
    /// @param count receives the count.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p count is null.
    virtual HRESULT ZORVANE_CALL GetOctaves(std::int32_t* count) = 0;
    /// Reads the clip rectangle (the whole target after SetTargetFormat).
    /// @param rect receives the rectangle.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p rect is null.
    virtual HRESULT ZORVANE_CALL GetClipRect(Rect* rect) = 0;
    /// Describes the source image that Render and SampleTexel read: one colour index per pixel.
    /// Render refuses a source smaller than what it reads (the clip, or the whole target at
    /// amplitude 0), so describe the image as it is.
    /// @param width width in pixels, 0 or more.
    /// @param height height in pixels, 0 or more.
    /// @param bits 8 (byte indices, 8 and 32-bit targets) or 16 (16-bit indices, 16-bit targets).
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG other bits, or a negative width or height.
    virtual HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    /// Sets the target surface's format, resets the clip rectangle to the whole target and
    /// chooses the rendering routine from the type of the last Initialize, the arithmetic, the
    /// target bits and the key switch. A state without a routine (no Initialize yet, 24 bits)
    /// is accepted here and refused by Render with E_FAIL.
    /// @param width width in pixels, 0 or more.
    /// @param height height in pixels, 0 or more.
    /// @param bits 8 (colour indices), 16 (16-bit colour-table entries), 32 (pixels with alpha in
    ///        the top byte through the colour table) or 24 (accepted, nothing renders it).
    /// @retval S_OK stored and chosen.
    /// @retval E_INVALIDARG other bits, or a negative width or height.
    /// @retval E_OUTOFMEMORY the object's scratch rows could not grow to the width; nothing changed.
    virtual HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    /// Sets the strength of the noise in bits. With a bits and one octave the 8-bit scalar term
    /// lies in -2^(a-1) to 2^(a-1) - 1 colour indices (amplitude 8: -128 to 127); the octave sums
    /// of the 8 and 32-bit routines span (1 - 2^-octaves) of that, and the packed 8-bit routine a
    /// quarter of the scalar octave sum (docs/arithmetics.md). Amplitude 0 evaluates no noise:
    /// Render then converts the source to the target format.
    /// @param amplitude 0 to 32 bits.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG outside 0 to 32.
    virtual HRESULT ZORVANE_CALL SetAmplitude(std::int32_t amplitude) = 0;
    /// Sets the constant added to every pixel's index with the noise term, before the clamp
    /// (0 to 255 for 8 and 32-bit targets, into the colour table for 16-bit ones). Not applied
    /// at amplitude 0.
    /// @param offset colour indices, any value (sums wrap at 32 bits).
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetOffset(std::int32_t offset) = 0;
    /// Sets how far the noise field moves each frame: pixel (x, y) of frame f samples the
    /// lattice at x + dx * f, y + dy * f (32-bit products that wrap). A positive @p dx moves the
    /// picture left, a positive @p dy moves it up.
    /// @param dx pixels per frame along x, any value.
    /// @param dy pixels per frame along y, any value.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetDrift(std::int32_t dx, std::int32_t dy) = 0;
    /// Sets the size of the finest lattice cell as powers of two: cells of 2^sx by 2^sy pixels
    /// changing over 2^sz frames (5, 5, 3: 32 x 32 pixels, 8 frames). Each octave beyond the
    /// first doubles the cell (SetOctaves). Shifts act modulo 32; 16 or more make an axis flat.
    /// @param sx x shift, 0 or more.
    /// @param sy y shift, 0 or more.
    /// @param sz frame shift, 0 or more.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG any shift below 0; nothing changes.
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t sx, std::int32_t sy, std::int32_t sz) = 0;
    /// Sets the number of octaves summed by the multi-octave types. Each added octave is a
    /// coarser one: the finest cell is the one of SetScale, every further octave has cells twice
    /// as large and twice the weight of the one before. More octaves therefore make the picture
    /// smoother and its features larger, not more detailed; from about 16 octaves on the
    /// coarsest cell outgrows the lattice and little but the source is left. For finer detail
    /// lower the scale shifts instead.
    /// @param count 1 or more; more than 1 only with type 17 or 18. Counts beyond a few dozen
    ///        change nothing and cost time on 16-bit targets.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG below 1, or above 1 while the type is a single-octave one.
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    /// Sets the part of the target that Render writes (SetTargetFormat resets it to the whole
    /// target). An empty rectangle is accepted and renders nothing.
    /// @param rect columns left to right - 1 and rows top to bottom - 1, inside the target, with
    ///        left <= right and top <= bottom.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG null, or not inside the target.
    virtual HRESULT ZORVANE_CALL SetClipRect(const Rect* rect) = 0;
    /// Renders one frame into the host's target surface, reading the host's source image. Only
    /// the clip rectangle is written; at amplitude 0 the source is converted without noise over
    /// every target row (8-bit: as many bytes of each row as the source is wide; 32-bit: the
    /// table entries of the source's width, or greys 0x808080 over the pitch without a source).
    /// Without a source a 32-bit frame shows greys of index 0x50 + term + offset.
    /// @param frame the frame number, the lattice's third axis; pass the next number each tick
    ///        (only frame modulo 65536 matters).
    /// @param target address of pixel 0 of row 0 of the target; must not be null.
    /// @param targetPitch distance between target rows: bytes for 8 and 32-bit targets
    ///        (at least the width, at least 4 x the width), 16-bit values for 16-bit targets (at
    ///        least the width).
    /// @param source address of the source's first index; may be null only for a 32-bit target.
    /// @param sourcePitch distance between source rows, in bytes (16-bit values for a 16-bit
    ///        target), at least the source width.
    /// @retval S_OK rendered.
    /// @retval E_INVALIDARG a null target; a null source for an 8 or 16-bit target; a pitch below
    ///         its row; a source format smaller than what is read (the clip, or the whole target
    ///         at amplitude 0); a 16-bit target with a source not set to 16 bits; a surface whose
    ///         extent does not fit the address space. Nothing is written.
    /// @retval E_FAIL no routine for the state: no successful Initialize before SetTargetFormat,
    ///         a 24-bit target, amplitude 0 on a 16-bit target, or the key switched on for an
    ///         8 or 16-bit target or a single-octave type. Nothing is written.
    virtual HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch,
                                        const void* source, std::int32_t sourcePitch) = 0;
    /// The value of one pixel, evaluated on its own (as the 16-bit routines evaluate every pixel):
    /// the source index plus term plus offset, clamped to 0 to 255 for an 8-bit source or looked
    /// up in the colour table for a 16-bit one. Its octave sum is the per-pixel one (weights
    /// 1/k), so for 8-bit sources it may differ from the 8-bit renderers' pixel. The clip, the
    /// target format and the key are not read.
    /// @param x column, 0 to source width - 1.
    /// @param y row, 0 to source height - 1.
    /// @param frame the frame number, as Render's.
    /// @param source address of the source's first index; must not be null.
    /// @param sourcePitch distance between source rows: bytes for an 8-bit source, 16-bit
    ///        values for a 16-bit one; at least the source width.
    /// @param result receives the index (8-bit source), the table entry (16-bit source) or the
    ///        unclamped sum (no source format set).
    /// @retval S_OK written.
    /// @retval E_INVALIDARG a null source or result, a pitch below the source width, or (x, y)
    ///         outside the source format.
    /// @retval E_FAIL no successful Initialize yet.
    virtual HRESULT ZORVANE_CALL SampleTexel(std::int32_t x, std::int32_t y, std::int32_t frame, const void* source,
                                             std::int32_t sourcePitch, std::uint32_t* result) = 0;
    /// Copies the colour table that 16 and 32-bit targets look indices up in: 32-bit entries
    /// (alpha byte on top, ORed with the alpha of SetAlphaMode) for 32-bit targets, 16-bit
    /// entries for 16-bit ones. The copy replaces the previous table; bytes past @p byteCount
    /// read as 0.
    /// @param byteCount bytes at @p table: 1024 for 256 entries of 32 bits, 2 per 16-bit entry;
    ///        0 removes the table.
    /// @param table the host's table; read during the call only; may be null with a count of 0.
    /// @retval S_OK copied.
    /// @retval E_INVALIDARG a null table with a count above 0.
    /// @retval E_OUTOFMEMORY no memory for the copy; the object is left without a table.
    virtual HRESULT ZORVANE_CALL SetColorTable(std::uint32_t byteCount, const void* table) = 0;
    /// Copies the key image that 32-bit frames are composed over when the key is on: where a
    /// key pixel's colour (low 24 bits) equals the key colour the noise pixel shows, elsewhere
    /// the key pixel, opaque. The copy is read as 32-bit pixels in rows of 4 x @p width bytes;
    /// pixels past its bytes read as 0.
    /// @param image the host's image, (bits x width x height) / 8 bytes; read during the call only.
    /// @param width width in pixels, 0 to 0x1FFFFFFF.
    /// @param height height in pixels, 0 or more; the image's size must stay below 2^31 bytes.
    /// @param bits 1, 8, 16, 24 or 32: sets how many bytes are copied.
    /// @retval S_OK copied.
    /// @retval E_INVALIDARG a null image, other bits, a negative size, or a size too large.
    /// @retval E_OUTOFMEMORY no memory for the copy; the object is left without a key image.
    virtual HRESULT ZORVANE_CALL SetKeyImage(const void* image, std::int32_t width, std::int32_t height,
                                             std::int32_t bits) = 0;
    /// Reads the key switch of SetKeyEnable.
    /// @param enable receives 1 (key on) or 0.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p enable is null.
    virtual HRESULT ZORVANE_CALL GetKeyEnable(std::int32_t* enable) = 0;
    /// Switches the colour key and chooses the routine again. Keyed routines exist for 32-bit
    /// targets with types 17 and 18 (and amplitude 0 on 32-bit targets); other states then make
    /// Render answer E_FAIL.
    /// @param enable 1 composes over the key image, 0 does not.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG a value other than 0 or 1.
    virtual HRESULT ZORVANE_CALL SetKeyEnable(std::int32_t enable) = 0;
    /// Reads the key colour of SetKeyColor.
    /// @param color receives the colour, 0xRRGGBB.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p color is null.
    virtual HRESULT ZORVANE_CALL GetKeyColor(std::uint32_t* color) = 0;
    /// Sets the key image's colour where the noise shows through.
    /// @param color 0xRRGGBB, 0 to 0xFFFFFF; a value above matches no key pixel when noise is
    ///        rendered (the amplitude-0 conversion compares the low 24 bits only).
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetKeyColor(std::uint32_t color) = 0;
    /// Reads the alpha mode of SetAlphaMode.
    /// @param mode receives 0 or 1.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p mode is null.
    virtual HRESULT ZORVANE_CALL GetAlphaMode(std::int32_t* mode) = 0;
    /// Sets the alpha byte of 32-bit noise pixels (key pixels are always opaque).
    /// @param mode 0: opaque (0xFF); 1: half (0x80).
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG a value other than 0 or 1.
    virtual HRESULT ZORVANE_CALL SetAlphaMode(std::int32_t mode) = 0;
};

/// An image displaced by two noise fields, one for x and one for y: each target pixel is the
/// source pixel at its own position moved by the two displacements (fetches clamped into the
/// source). Same call order as INoiseColor: Initialize, SetSourceFormat, SetTargetFormat, the
/// setters, then Render each frame. One object per thread.
struct INoiseWarp : IUnknown {
    /// Seeds the lattice, sets the noise type and chooses the arithmetic, as
    /// INoiseColor::Initialize. Linear and smooth types render alike here (the warp always
    /// interpolates along the S-curve).
    /// @param seed any 32-bit value.
    /// @param type 1 or 2 (one octave), 17 or 18 (several octaves).
    /// @param reserved ignored; pass 0.
    /// @retval S_OK the type is one of the four codes.
    /// @retval E_INVALIDARG any other type; the table is reseeded and the type set before is kept.
    virtual HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t reserved) = 0;
    /// Reads the source format of SetSourceFormat (0, 0, 0 before the first).
    /// @param width receives the width in pixels; may be null (skipped).
    /// @param height receives the height in pixels; may be null.
    /// @param bits receives the bits per pixel; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetSourceFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    /// Reads the target format of SetTargetFormat (0, 0, 0 before the first).
    /// @param width receives the width in pixels; may be null (skipped).
    /// @param height receives the height in pixels; may be null.
    /// @param bits receives the bits per pixel; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetTargetFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) = 0;
    /// Reads the amplitudes of SetAmplitude.
    /// @param ampX receives the x displacement's amplitude in bits; may be null (skipped).
    /// @param ampY receives the y displacement's amplitude in bits; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* ampX, std::int32_t* ampY) = 0;
    /// Reads the offsets of SetOffset.
    /// @param offX receives the x offset in pixels; may be null (skipped).
    /// @param offY receives the y offset in pixels; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetOffset(std::int32_t* offX, std::int32_t* offY) = 0;
    /// Reads the drifts of SetDrift.
    /// @param d0 receives the x noise's x drift; may be null (skipped).
    /// @param d1 receives the x noise's y drift; may be null.
    /// @param d2 receives the y noise's x drift; may be null.
    /// @param d3 receives the y noise's y drift; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetDrift(std::int32_t* d0, std::int32_t* d1, std::int32_t* d2, std::int32_t* d3) = 0;
    /// Reads the scale shifts of SetScale.
    /// @param s0 receives the x noise's x shift; may be null (skipped).
    /// @param s1 receives the x noise's y shift; may be null.
    /// @param s2 receives the x noise's frame shift; may be null.
    /// @param s3 receives the y noise's x shift; may be null.
    /// @param s4 receives the y noise's y shift; may be null.
    /// @param s5 receives the y noise's frame shift; may be null.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL GetScale(std::int32_t* s0, std::int32_t* s1, std::int32_t* s2, std::int32_t* s3,
                                          std::int32_t* s4, std::int32_t* s5) = 0;
    /// Reads the octave count of SetOctaves (1 for a new object and for single-octave types).
    /// @param count receives the count.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p count is null.
    virtual HRESULT ZORVANE_CALL GetOctaves(std::int32_t* count) = 0;
    /// Reads the clip rectangle (the whole target after SetTargetFormat).
    /// @param rect receives the rectangle.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG @p rect is null.
    virtual HRESULT ZORVANE_CALL GetClipRect(Rect* rect) = 0;
    /// Describes the source image that Render displaces.
    /// @param width width in pixels, 0 or more (Render needs at least 1).
    /// @param height height in pixels, 0 or more (Render needs at least 1).
    /// @param bits 8, 16 or 32 bits per pixel, the same as the target's for Render.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG other bits (24 included), or a negative width or height.
    virtual HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    /// Sets the target surface's format, resets the clip rectangle to the whole target and
    /// chooses the renderer from the type of the last Initialize, the arithmetic and the bits.
    /// @param width width in pixels, 0 or more.
    /// @param height height in pixels, 0 or more.
    /// @param bits 8, 16 or 32 bits per pixel, or 24 (accepted, nothing renders it).
    /// @retval S_OK stored and chosen.
    /// @retval E_INVALIDARG other bits, or a negative width or height.
    /// @retval E_OUTOFMEMORY the object's scratch rows could not grow to the width; nothing changed.
    virtual HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    /// Sets the strength of each displacement in bits: with a bits and one octave the
    /// displacement lies in -2^(a-1) to 2^(a-1) - 1 pixels (amplitude 4: -8 to 7); octave sums
    /// span less, the packed 8-bit renderer a quarter (docs/arithmetics.md). An axis of
    /// amplitude 0 is not displaced (nor offset).
    /// @param ampX x displacement, 0 to 32 bits.
    /// @param ampY y displacement, 0 to 32 bits.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG either outside 0 to 32; nothing changes.
    virtual HRESULT ZORVANE_CALL SetAmplitude(std::int32_t ampX, std::int32_t ampY) = 0;
    /// Sets the pixels added to each displaced fetch coordinate (shifts the picture by that
    /// much on an axis whose amplitude is above 0).
    /// @param offX pixels along x, any value.
    /// @param offY pixels along y, any value.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetOffset(std::int32_t offX, std::int32_t offY) = 0;
    /// Sets how far each noise field moves per frame: the x noise is sampled at x + d0 * f,
    /// y + d1 * f, the y noise at x + 123 + d2 * f, y + d3 * f (32-bit products that wrap).
    /// Positive values move the ripples left (x) and up (y).
    /// @param d0 x noise, pixels per frame along x, any value.
    /// @param d1 x noise, pixels per frame along y, any value.
    /// @param d2 y noise, pixels per frame along x, any value.
    /// @param d3 y noise, pixels per frame along y, any value.
    /// @retval S_OK always.
    virtual HRESULT ZORVANE_CALL SetDrift(std::int32_t d0, std::int32_t d1, std::int32_t d2, std::int32_t d3) = 0;
    /// Sets the finest cell of each noise as powers of two (cells of 2^s pixels or frames); each
    /// octave beyond the first doubles the cell. Shifts act modulo 32.
    /// @param s0 x noise, x shift, 0 or more.
    /// @param s1 x noise, y shift, 0 or more.
    /// @param s2 x noise, frame shift, 0 or more.
    /// @param s3 y noise, x shift, 0 or more.
    /// @param s4 y noise, y shift, 0 or more.
    /// @param s5 y noise, frame shift, 0 or more.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG any shift below 0; nothing changes.
    virtual HRESULT ZORVANE_CALL SetScale(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                                          std::int32_t s4, std::int32_t s5) = 0;
    /// Sets the number of octaves summed by the multi-octave types. As for INoiseColor each
    /// added octave is a coarser one with twice the weight: more octaves give smoother, larger
    /// ripples, not finer ones.
    /// @param count 1 or more; more than 1 only with type 17 or 18.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG below 1, or above 1 while the type is a single-octave one.
    virtual HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) = 0;
    /// Sets the part of the target that Render writes (SetTargetFormat resets it to the whole
    /// target). An empty rectangle is accepted and renders nothing.
    /// @param rect columns left to right - 1 and rows top to bottom - 1, inside the target, with
    ///        left <= right and top <= bottom.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG null, or not inside the target.
    virtual HRESULT ZORVANE_CALL SetClipRect(const Rect* rect) = 0;
    /// Renders one frame: every pixel of the clip rectangle is copied from the source at its
    /// displaced position, clamped into the source.
    /// @param frame the frame number, the lattice's third axis; pass the next number each tick
    ///        (only frame modulo 65536 matters).
    /// @param target address of pixel 0 of row 0 of the target; must not be null.
    /// @param targetPitch distance between target rows in bytes, negative for bottom-up
    ///        surfaces; its magnitude at least the row's bytes (16 and 32-bit pitches are taken
    ///        in whole pixels).
    /// @param source address of pixel 0 of row 0 of the source; must not be null.
    /// @param sourcePitch distance between source rows in bytes, as @p targetPitch.
    /// @retval S_OK rendered.
    /// @retval E_INVALIDARG a null target or source; a pitch below its row; a surface whose
    ///         extent does not fit the address space; source and target of different bits.
    /// @retval E_FAIL no renderer for the state (no successful Initialize before
    ///         SetTargetFormat, a 24-bit target), or a source of no pixels.
    virtual HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch,
                                        const void* source, std::int32_t sourcePitch) = 0;
    /// Not provided by the warp: reads and writes nothing.
    /// @param x unused.
    /// @param y unused.
    /// @param frame unused.
    /// @param source unused.
    /// @param sourcePitch unused.
    /// @param result unused, not written.
    /// @retval E_NOTIMPL always.
    virtual HRESULT ZORVANE_CALL SampleTexel(std::int32_t x, std::int32_t y, std::int32_t frame, const void* source,
                                             std::int32_t sourcePitch, std::uint32_t* result) = 0;
};

/// Colour-index noise whose lattice can repeat: INoiseColor's methods in the same slots, then the period.
struct INoiseColor2 : INoiseColor {
    /// Makes the lattice repeat: every octave of the noise tiles at @p width pixels along x,
    /// @p height rows along y and @p frames frames along the frame axis (the cell index of an
    /// octave whose scale shift on an axis is s is reduced modulo max(1, period >> s) cells).
    /// A period above 256 << s leaves that octave as it was.
    /// @param width period along x in pixels: 0 (none: the lattice as the first version of the
    ///        interface has it) or a power of two from 1 to 65536.
    /// @param height period along y in rows, as @p width.
    /// @param frames period along the frame axis in frames, as @p width.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG any of the three is neither 0 nor a power of two from 1 to 65536;
    ///         nothing changes.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// @param width receives the period along x in pixels.
    /// @param height receives the period along y in rows.
    /// @param frames receives the period along the frame axis in frames.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG any of the three addresses is null; nothing is written.
    virtual HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) = 0;
};

/// The warp whose lattice can repeat: INoiseWarp's methods in the same slots, then the period.
/// Both noise fields of the warp follow the periods.
struct INoiseWarp2 : INoiseWarp {
    /// Makes the lattice repeat: every octave of the noise tiles at @p width pixels along x,
    /// @p height rows along y and @p frames frames along the frame axis (the cell index of an
    /// octave whose scale shift on an axis is s is reduced modulo max(1, period >> s) cells).
    /// A period above 256 << s leaves that octave as it was.
    /// @param width period along x in pixels: 0 (none: the lattice as the first version of the
    ///        interface has it) or a power of two from 1 to 65536.
    /// @param height period along y in rows, as @p width.
    /// @param frames period along the frame axis in frames, as @p width.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG any of the three is neither 0 nor a power of two from 1 to 65536;
    ///         nothing changes.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// @param width receives the period along x in pixels.
    /// @param height receives the period along y in rows.
    /// @param frames receives the period along the frame axis in frames.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG any of the three addresses is null; nothing is written.
    virtual HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) = 0;
};

/// Raw lattice noise whose lattice can repeat: INoise's methods in the same slots, then the period.
struct INoise2 : INoise {
    /// Makes the lattice repeat: Noise and every octave of Turbulence repeat when x grows by
    /// @p width, y by @p height or z by @p frames (the cell index of an octave whose scale
    /// shift on an axis is s is reduced modulo max(1, period >> s) cells). A period above
    /// 256 << s leaves that octave as it was.
    /// @param width period along x in the units of Noise's coordinates: 0 (none: the lattice
    ///        as the first version of the interface has it) or a power of two from 1 to 65536.
    /// @param height period along y, as @p width.
    /// @param frames period along z, as @p width.
    /// @retval S_OK stored.
    /// @retval E_INVALIDARG any of the three is neither 0 nor a power of two from 1 to 65536;
    ///         nothing changes.
    virtual HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) = 0;
    /// Reads the periods SetPeriod set (0 on an axis without one; all 0 on a new object).
    /// @param width receives the period along x.
    /// @param height receives the period along y.
    /// @param frames receives the period along z.
    /// @retval S_OK written.
    /// @retval E_INVALIDARG any of the three addresses is null; nothing is written.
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
/// The module's entry: gives the class factory of CLSID_Zorvane.
/// @param clsid must be CLSID_Zorvane.
/// @param iid IID_IClassFactory or IID_IUnknown.
/// @param result receives the factory, with a reference taken.
/// @retval S_OK given.
/// @retval CLASS_E_CLASSNOTAVAILABLE another class.
/// @retval E_NOINTERFACE another interface.
/// @retval E_INVALIDARG @p result is null.
/// @retval E_OUTOFMEMORY no memory for the factory.
ZORVANE_IMPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);
/// Whether the module may be unloaded.
/// @retval S_OK no object reference and no LockServer lock is outstanding.
/// @retval S_FALSE some are.
ZORVANE_IMPORT HRESULT DllCanUnloadNow(void);
/// Registers the class (on Linux in the file store of zorvane-regsvr).
/// @retval S_OK registered.
/// @retval SELFREG_E_CLASS the registry (store) could not be written.
ZORVANE_IMPORT HRESULT DllRegisterServer(void);
/// Removes the registration.
/// @retval S_OK removed.
/// @retval SELFREG_E_CLASS the registry (store) could not be changed.
ZORVANE_IMPORT HRESULT DllUnregisterServer(void);
}
#endif

#endif
