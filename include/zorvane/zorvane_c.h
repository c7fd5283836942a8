/*
 * Zorvane from C: the component's interfaces as C structures of method tables, in the form the
 * Windows headers give C programs (an object is a pointer to its table, `lpVtbl`, and every
 * method takes the object as its first argument):
 *
 *     color->lpVtbl->SetAmplitude(color, 10);
 *
 * The same slots, arguments and identifiers as include/zorvane/zorvane.h (C++), where every
 * method's behaviour, arguments, ranges and result codes are documented; C99, no C++ needed.
 * On Windows the system headers supply HRESULT, GUID, IUnknown and IClassFactory; elsewhere
 * this header declares them, with the same layout.
 */
#ifndef ZORVANE_ZORVANE_C_H
#define ZORVANE_ZORVANE_C_H

#include <stdint.h>

#ifdef __cplusplus
#error "zorvane_c.h is the C form of the interfaces; C++ hosts include zorvane.h"
#endif

#if defined(__GNUC__)
/* The identifiers below are static constants, so a source file that includes this header gets its
   own copy of them. GCC and Clang can warn about the ones a file doesn't use; this attribute
   silences that, and it expands to nothing on other compilers. */
#define ZORVANE_C_UNUSED __attribute__((unused))
#else
#define ZORVANE_C_UNUSED
#endif

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <unknwn.h>
/* On 32-bit x86 Windows this is __stdcall, where the called method pops its own arguments. A table
   entry declared without it would leave the stack unbalanced after the call, so a new slot needs
   this macro too. */
#define ZORVANE_C_CALL STDMETHODCALLTYPE
/* ULONG is unsigned long, 32 bits wide on Windows but a different C type from uint32_t. The alias
   lets the same table declarations match the system's reference count type there and a fixed
   32-bit type elsewhere. */
typedef ULONG ZorvaneULong;
#else
#define ZORVANE_C_CALL

/* Fixed at 32 bits rather than long, because long is 64 bits on common 64-bit Unix systems. There
   0x80004005 would stay positive in a long, and the sign test in FAILED would miss it. */
typedef int32_t HRESULT;
typedef uint32_t ZorvaneULong;

/* 4 + 2 + 2 + 8 bytes with no padding, since the fields fall on their natural alignment. An
   identifier can therefore be compared as one 16-byte block. */
typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
/* In C these are pointers, while the Windows headers make them references for C++. A C caller
   therefore writes the address, as in &IID_INoiseColor. */
typedef const GUID* REFIID;
typedef const GUID* REFCLSID;

/* Declared ahead because the table's methods take a pointer to the object, and the object holds a
   pointer to the table. */
typedef struct IUnknown IUnknown;
typedef struct IClassFactory IClassFactory;

/* The order of the fields is the binary contract: a call goes through a position in the table, not
   a name. These three slots open the other tables in this header as well, which is what lets an
   object be handled as an IUnknown through a cast. */
typedef struct IUnknownVtbl {
    /* By the COM rules, success stores in result a pointer that already carries a reference, so
       the caller owes one Release for it. An interface that isn't supported gives E_NOINTERFACE. */
    HRESULT(ZORVANE_C_CALL* QueryInterface)(IUnknown* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(IUnknown* self);
    /* Returns the count left after the decrement. Once it reaches zero the object may be gone, so
       the pointer must not be used again. */
    ZorvaneULong(ZORVANE_C_CALL* Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(IClassFactory* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(IClassFactory* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(IClassFactory* self);
    /* outer is for COM aggregation and is null for an ordinary object; CLASS_E_NOAGGREGATION is
       the standard answer of a class that doesn't support it. iid picks the interface handed back
       in result, so the new object can be asked for directly as, say, an INoiseColor. */
    HRESULT(ZORVANE_C_CALL* CreateInstance)(IClassFactory* self, IUnknown* outer, REFIID iid, void** result);
    /* Nonzero adds a lock that keeps the module loaded while no object exists, and zero takes one
       away, so the calls have to balance. int32_t has the size of the Windows BOOL. */
    HRESULT(ZORVANE_C_CALL* LockServer)(IClassFactory* self, int32_t lock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

/* The standard COM identifier 00000000-0000-0000-C000-000000000046. It must keep this value for
   the component and its hosts to agree on the interface. */
static const GUID IID_IUnknown ZORVANE_C_UNUSED = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_IClassFactory ZORVANE_C_UNUSED = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#define S_OK ((HRESULT)0)
/* A success code, not a failure: SUCCEEDED(S_FALSE) is true. Code that has to tell it from S_OK
   must compare the value itself. */
#define S_FALSE ((HRESULT)1)
/* The failure codes have the top bit set, so the cast to a signed 32-bit type makes them negative:
   0x80004001 becomes -2147467263. The u suffix keeps the constant unsigned until then. */
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
/* Tests the sign alone, so success codes other than S_OK pass too. The argument is evaluated once,
   so a method call can be placed directly inside. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

#ifndef SELFREG_E_CLASS
/* Stands outside the platform branches because the Windows headers included above may not bring it
   in. The guard keeps the system's definition where there is one. */
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#endif

/* A compile-time check that works in C99, which has no _Static_assert: if GUID were not 16 bytes,
   the array size would be -1 and compilation would stop. It creates no object and takes no
   storage. */
typedef char zorvane_c_guid_is_16_bytes[sizeof(GUID) == 16 ? 1 : -1];

/* The class and its three interfaces form one family: only the first field differs. */
static const GUID CLSID_Zorvane ZORVANE_C_UNUSED = {0xA4002537, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
/* One above the class identifier, which ends in 2537. An interface identifier goes to
   QueryInterface or CreateInstance, while the class identifier goes to DllGetClassObject; with
   such similar values they are easy to mix up. */
static const GUID IID_INoiseColor ZORVANE_C_UNUSED = {0xA4002538, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
static const GUID IID_INoiseWarp ZORVANE_C_UNUSED = {0xA4002539, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
static const GUID IID_INoise ZORVANE_C_UNUSED = {0xA400253A, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
/* The second versions (A400253B is the type library's). */
static const GUID IID_INoiseColor2 ZORVANE_C_UNUSED = {0xA400253C, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
/* A second version has its own identifier because its table is longer. A host asks for this one
   before it calls the period methods, and a component without them can refuse the request. */
static const GUID IID_INoiseWarp2 ZORVANE_C_UNUSED = {0xA400253D, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};
static const GUID IID_INoise2 ZORVANE_C_UNUSED = {0xA400253E, 0xC66A, 0x45EA, {0xB9, 0xD9, 0x8B, 0x12, 0x05, 0xD1, 0xDA, 0xE3}};

/* A clip rectangle: columns left to right - 1 and rows top to bottom - 1. */
typedef struct ZorvaneRect {
    /* The right and bottom edges are exclusive, so the width is right - left: left 8 and right 72
       cover columns 8 to 71, which is 64 columns. */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} ZorvaneRect;

/* Noise type codes for Initialize. The bit 0x10 selects several octaves. */
enum NoiseTypeCode {
    kNoiseLinear = 1,
    kNoiseSmooth = 2,
    /* 16 + 1: the linear type with the octave bit set. In the same way 18 is 16 + 2, so type &
       0x10 tells the octave forms from the plain ones, and the low bits give the interpolation. */
    kNoiseLinearOctaves = 17,
    kNoiseSmoothOctaves = 18
};

/* These names are needed before the tables, whose methods take pointers to them. C sees them as
   unrelated types, so passing an INoiseColor* where an IUnknown* is expected takes a cast. */
typedef struct INoise INoise;
typedef struct INoiseColor INoiseColor;
typedef struct INoiseWarp INoiseWarp;
typedef struct INoiseColor2 INoiseColor2;
typedef struct INoiseWarp2 INoiseWarp2;
typedef struct INoise2 INoise2;

/* Ten slots, numbered 0 to 9, with the component's own methods starting at 3. Adding, removing or
   moving a field would send calls from built hosts to the wrong method, which is why the additions
   are in the separate table INoise2Vtbl. */
typedef struct INoiseVtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoise* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoise* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoise* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoise* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoise* self, int32_t shiftX, int32_t shiftY, int32_t shiftZ);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoise* self, int32_t count);
    /* This method and the three after it return their value directly, not an HRESULT. They must
       not be tested with FAILED: a result of 0x80000000 or more would look negative and be taken
       for an error. */
    uint32_t(ZORVANE_C_CALL* Lerp)(INoise* self, uint32_t a, uint32_t b, uint32_t t);
    uint32_t(ZORVANE_C_CALL* SmoothLerp)(INoise* self, uint32_t a, uint32_t b, uint32_t t);
    uint32_t(ZORVANE_C_CALL* Noise)(INoise* self, int32_t x, int32_t y, int32_t z);
    /* Signed, unlike Noise, so the result should be kept in an int32_t. Stored as unsigned, a
       negative value would turn into a very large one. */
    int32_t(ZORVANE_C_CALL* Turbulence)(INoise* self, int32_t x, int32_t y, int32_t z);
} INoiseVtbl;
struct INoise {
    const INoiseVtbl* lpVtbl;
};

/* Thirty slots, 0 to 29. For the formats and noise settings the getters (4 to 11) come before the
   setters (12 to 19), while the key and alpha methods at the end go in get and set pairs. With
   8-byte pointers SetAmplitude, slot 14, lies 112 bytes into the table. */
typedef struct INoiseColorVtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoiseColor* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoiseColor* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoiseColor* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoiseColor* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* GetSourceFormat)(INoiseColor* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetTargetFormat)(INoiseColor* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetAmplitude)(INoiseColor* self, int32_t* amplitude);
    HRESULT(ZORVANE_C_CALL* GetOffset)(INoiseColor* self, int32_t* offset);
    HRESULT(ZORVANE_C_CALL* GetDrift)(INoiseColor* self, int32_t* dx, int32_t* dy);
    HRESULT(ZORVANE_C_CALL* GetScale)(INoiseColor* self, int32_t* sx, int32_t* sy, int32_t* sz);
    HRESULT(ZORVANE_C_CALL* GetOctaves)(INoiseColor* self, int32_t* count);
    HRESULT(ZORVANE_C_CALL* GetClipRect)(INoiseColor* self, ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* SetSourceFormat)(INoiseColor* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetTargetFormat)(INoiseColor* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetAmplitude)(INoiseColor* self, int32_t amplitude);
    HRESULT(ZORVANE_C_CALL* SetOffset)(INoiseColor* self, int32_t offset);
    HRESULT(ZORVANE_C_CALL* SetDrift)(INoiseColor* self, int32_t dx, int32_t dy);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoiseColor* self, int32_t sx, int32_t sy, int32_t sz);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoiseColor* self, int32_t count);
    HRESULT(ZORVANE_C_CALL* SetClipRect)(INoiseColor* self, const ZorvaneRect* rect);
    /* The call carries pointers and pitches but no width, height or depth, so the buffers have to
       agree with the formats set on the object beforehand. Target and source have separate
       pitches, so their rows may be spaced differently. The frame is passed with the call rather
       than set as a property. */
    HRESULT(ZORVANE_C_CALL* Render)(INoiseColor* self, int32_t frame, void* target, int32_t targetPitch, const void* source, int32_t sourcePitch);
    /* Takes no target buffer: the one value comes back through result, because the return value is
       taken by the HRESULT. */
    HRESULT(ZORVANE_C_CALL* SampleTexel)(INoiseColor* self, int32_t x, int32_t y, int32_t frame, const void* source, int32_t sourcePitch, uint32_t* result);
    /* The size comes first and counts bytes, not entries: a table of 256 four-byte entries would
       be passed as 1024. */
    HRESULT(ZORVANE_C_CALL* SetColorTable)(INoiseColor* self, uint32_t byteCount, const void* table);
    /* The image brings its own width, height and depth, apart from the source and target formats.
       There is no pitch argument, so a caller has no way to describe extra padding between its
       rows. */
    HRESULT(ZORVANE_C_CALL* SetKeyImage)(INoiseColor* self, const void* image, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* GetKeyEnable)(INoiseColor* self, int32_t* enable);
    HRESULT(ZORVANE_C_CALL* SetKeyEnable)(INoiseColor* self, int32_t enable);
    HRESULT(ZORVANE_C_CALL* GetKeyColor)(INoiseColor* self, uint32_t* color);
    HRESULT(ZORVANE_C_CALL* SetKeyColor)(INoiseColor* self, uint32_t color);
    HRESULT(ZORVANE_C_CALL* GetAlphaMode)(INoiseColor* self, int32_t* mode);
    HRESULT(ZORVANE_C_CALL* SetAlphaMode)(INoiseColor* self, int32_t mode);
} INoiseColorVtbl;
struct INoiseColor {
    const INoiseColorVtbl* lpVtbl;
};

/* Twenty-two slots, 0 to 21, with the same method names in the same order as the first 22 of
   INoiseColorVtbl. The arguments differ, though: amplitude and offset take two values here, drift
   four and scale six. A pointer to one interface must therefore not be cast to the other;
   QueryInterface is the way across. */
typedef struct INoiseWarpVtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoiseWarp* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoiseWarp* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoiseWarp* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoiseWarp* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* GetSourceFormat)(INoiseWarp* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetTargetFormat)(INoiseWarp* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetAmplitude)(INoiseWarp* self, int32_t* ampX, int32_t* ampY);
    HRESULT(ZORVANE_C_CALL* GetOffset)(INoiseWarp* self, int32_t* offX, int32_t* offY);
    HRESULT(ZORVANE_C_CALL* GetDrift)(INoiseWarp* self, int32_t* d0, int32_t* d1, int32_t* d2, int32_t* d3);
    /* Six separate outputs, filled in the order in which SetScale takes its values, so what was
       read can be passed back in the same order. */
    HRESULT(ZORVANE_C_CALL* GetScale)(INoiseWarp* self, int32_t* s0, int32_t* s1, int32_t* s2, int32_t* s3, int32_t* s4, int32_t* s5);
    HRESULT(ZORVANE_C_CALL* GetOctaves)(INoiseWarp* self, int32_t* count);
    HRESULT(ZORVANE_C_CALL* GetClipRect)(INoiseWarp* self, ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* SetSourceFormat)(INoiseWarp* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetTargetFormat)(INoiseWarp* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetAmplitude)(INoiseWarp* self, int32_t ampX, int32_t ampY);
    HRESULT(ZORVANE_C_CALL* SetOffset)(INoiseWarp* self, int32_t offX, int32_t offY);
    HRESULT(ZORVANE_C_CALL* SetDrift)(INoiseWarp* self, int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoiseWarp* self, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoiseWarp* self, int32_t count);
    HRESULT(ZORVANE_C_CALL* SetClipRect)(INoiseWarp* self, const ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* Render)(INoiseWarp* self, int32_t frame, void* target, int32_t targetPitch, const void* source, int32_t sourcePitch);
    HRESULT(ZORVANE_C_CALL* SampleTexel)(INoiseWarp* self, int32_t x, int32_t y, int32_t frame, const void* source, int32_t sourcePitch, uint32_t* result);
} INoiseWarpVtbl;
struct INoiseWarp {
    const INoiseWarpVtbl* lpVtbl;
};

/* The second versions: each its first version's slots, then the period (SetPeriod, GetPeriod). */
typedef struct INoiseColor2Vtbl {
    /* From here to SetAlphaMode the slots have to stay in step with INoiseColorVtbl, differing in
       the type of self alone. A change to a signature or to the order in one table has to be made
       in the other. */
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoiseColor2* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoiseColor2* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoiseColor2* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoiseColor2* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* GetSourceFormat)(INoiseColor2* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetTargetFormat)(INoiseColor2* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetAmplitude)(INoiseColor2* self, int32_t* amplitude);
    HRESULT(ZORVANE_C_CALL* GetOffset)(INoiseColor2* self, int32_t* offset);
    HRESULT(ZORVANE_C_CALL* GetDrift)(INoiseColor2* self, int32_t* dx, int32_t* dy);
    HRESULT(ZORVANE_C_CALL* GetScale)(INoiseColor2* self, int32_t* sx, int32_t* sy, int32_t* sz);
    HRESULT(ZORVANE_C_CALL* GetOctaves)(INoiseColor2* self, int32_t* count);
    HRESULT(ZORVANE_C_CALL* GetClipRect)(INoiseColor2* self, ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* SetSourceFormat)(INoiseColor2* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetTargetFormat)(INoiseColor2* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetAmplitude)(INoiseColor2* self, int32_t amplitude);
    HRESULT(ZORVANE_C_CALL* SetOffset)(INoiseColor2* self, int32_t offset);
    HRESULT(ZORVANE_C_CALL* SetDrift)(INoiseColor2* self, int32_t dx, int32_t dy);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoiseColor2* self, int32_t sx, int32_t sy, int32_t sz);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoiseColor2* self, int32_t count);
    HRESULT(ZORVANE_C_CALL* SetClipRect)(INoiseColor2* self, const ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* Render)(INoiseColor2* self, int32_t frame, void* target, int32_t targetPitch, const void* source, int32_t sourcePitch);
    HRESULT(ZORVANE_C_CALL* SampleTexel)(INoiseColor2* self, int32_t x, int32_t y, int32_t frame, const void* source, int32_t sourcePitch, uint32_t* result);
    HRESULT(ZORVANE_C_CALL* SetColorTable)(INoiseColor2* self, uint32_t byteCount, const void* table);
    HRESULT(ZORVANE_C_CALL* SetKeyImage)(INoiseColor2* self, const void* image, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* GetKeyEnable)(INoiseColor2* self, int32_t* enable);
    HRESULT(ZORVANE_C_CALL* SetKeyEnable)(INoiseColor2* self, int32_t enable);
    HRESULT(ZORVANE_C_CALL* GetKeyColor)(INoiseColor2* self, uint32_t* color);
    HRESULT(ZORVANE_C_CALL* SetKeyColor)(INoiseColor2* self, uint32_t color);
    HRESULT(ZORVANE_C_CALL* GetAlphaMode)(INoiseColor2* self, int32_t* mode);
    HRESULT(ZORVANE_C_CALL* SetAlphaMode)(INoiseColor2* self, int32_t mode);
    /* Slot 30, the first past the end of the first version's table. Calling it through a pointer
       obtained as INoiseColor and merely cast could read beyond that table, so the pointer should
       come from a request for IID_INoiseColor2. */
    HRESULT(ZORVANE_C_CALL* SetPeriod)(INoiseColor2* self, int32_t width, int32_t height, int32_t frames);
    HRESULT(ZORVANE_C_CALL* GetPeriod)(INoiseColor2* self, int32_t* width, int32_t* height, int32_t* frames);
} INoiseColor2Vtbl;
struct INoiseColor2 {
    const INoiseColor2Vtbl* lpVtbl;
};

typedef struct INoiseWarp2Vtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoiseWarp2* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoiseWarp2* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoiseWarp2* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoiseWarp2* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* GetSourceFormat)(INoiseWarp2* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetTargetFormat)(INoiseWarp2* self, int32_t* width, int32_t* height, int32_t* bits);
    HRESULT(ZORVANE_C_CALL* GetAmplitude)(INoiseWarp2* self, int32_t* ampX, int32_t* ampY);
    HRESULT(ZORVANE_C_CALL* GetOffset)(INoiseWarp2* self, int32_t* offX, int32_t* offY);
    HRESULT(ZORVANE_C_CALL* GetDrift)(INoiseWarp2* self, int32_t* d0, int32_t* d1, int32_t* d2, int32_t* d3);
    HRESULT(ZORVANE_C_CALL* GetScale)(INoiseWarp2* self, int32_t* s0, int32_t* s1, int32_t* s2, int32_t* s3, int32_t* s4, int32_t* s5);
    HRESULT(ZORVANE_C_CALL* GetOctaves)(INoiseWarp2* self, int32_t* count);
    HRESULT(ZORVANE_C_CALL* GetClipRect)(INoiseWarp2* self, ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* SetSourceFormat)(INoiseWarp2* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetTargetFormat)(INoiseWarp2* self, int32_t width, int32_t height, int32_t bits);
    HRESULT(ZORVANE_C_CALL* SetAmplitude)(INoiseWarp2* self, int32_t ampX, int32_t ampY);
    HRESULT(ZORVANE_C_CALL* SetOffset)(INoiseWarp2* self, int32_t offX, int32_t offY);
    HRESULT(ZORVANE_C_CALL* SetDrift)(INoiseWarp2* self, int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoiseWarp2* self, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoiseWarp2* self, int32_t count);
    HRESULT(ZORVANE_C_CALL* SetClipRect)(INoiseWarp2* self, const ZorvaneRect* rect);
    HRESULT(ZORVANE_C_CALL* Render)(INoiseWarp2* self, int32_t frame, void* target, int32_t targetPitch, const void* source, int32_t sourcePitch);
    HRESULT(ZORVANE_C_CALL* SampleTexel)(INoiseWarp2* self, int32_t x, int32_t y, int32_t frame, const void* source, int32_t sourcePitch, uint32_t* result);
    /* Slot 22 here, but 30 in INoiseColor2Vtbl, where slot 22 is SetColorTable. The period methods
       share their signatures across the second versions but not their positions, so one
       interface's table can't stand in for another's. */
    HRESULT(ZORVANE_C_CALL* SetPeriod)(INoiseWarp2* self, int32_t width, int32_t height, int32_t frames);
    HRESULT(ZORVANE_C_CALL* GetPeriod)(INoiseWarp2* self, int32_t* width, int32_t* height, int32_t* frames);
} INoiseWarp2Vtbl;
struct INoiseWarp2 {
    const INoiseWarp2Vtbl* lpVtbl;
};

/* Slots 0 to 9 repeat INoiseVtbl and the period methods take 10 and 11. The four methods that
   return plain values keep doing so here, while the period methods report an HRESULT. */
typedef struct INoise2Vtbl {
    HRESULT(ZORVANE_C_CALL* QueryInterface)(INoise2* self, REFIID iid, void** result);
    ZorvaneULong(ZORVANE_C_CALL* AddRef)(INoise2* self);
    ZorvaneULong(ZORVANE_C_CALL* Release)(INoise2* self);
    HRESULT(ZORVANE_C_CALL* Initialize)(INoise2* self, int32_t seed, int32_t type, int32_t reserved);
    HRESULT(ZORVANE_C_CALL* SetScale)(INoise2* self, int32_t shiftX, int32_t shiftY, int32_t shiftZ);
    HRESULT(ZORVANE_C_CALL* SetOctaves)(INoise2* self, int32_t count);
    uint32_t(ZORVANE_C_CALL* Lerp)(INoise2* self, uint32_t a, uint32_t b, uint32_t t);
    uint32_t(ZORVANE_C_CALL* SmoothLerp)(INoise2* self, uint32_t a, uint32_t b, uint32_t t);
    uint32_t(ZORVANE_C_CALL* Noise)(INoise2* self, int32_t x, int32_t y, int32_t z);
    int32_t(ZORVANE_C_CALL* Turbulence)(INoise2* self, int32_t x, int32_t y, int32_t z);
    HRESULT(ZORVANE_C_CALL* SetPeriod)(INoise2* self, int32_t width, int32_t height, int32_t frames);
    HRESULT(ZORVANE_C_CALL* GetPeriod)(INoise2* self, int32_t* width, int32_t* height, int32_t* frames);
} INoise2Vtbl;
struct INoise2 {
    const INoise2Vtbl* lpVtbl;
};

/* The module's exports. A host that links the library calls them; one that loads it at run
   time takes their addresses (dlsym, GetProcAddress) as these function types. */
#if defined(_WIN32)
#define ZORVANE_C_EXPORT_CALL STDAPICALLTYPE
#else
#define ZORVANE_C_EXPORT_CALL
#endif
/* A host that loads the module casts the looked-up address to this type. It then calls it with
   &CLSID_Zorvane and &IID_IClassFactory, and uses the factory's CreateInstance with a null outer
   and the wanted interface identifier. The factory and the object are separate references, each
   needing its own Release. */
typedef HRESULT(ZORVANE_C_EXPORT_CALL* ZorvaneGetClassObjectFn)(REFCLSID clsid, REFIID iid, void** result);
/* By the COM rules S_OK means the module may be unloaded and S_FALSE that it is still in use. Both
   pass SUCCEEDED, so the result has to be compared with S_OK. Unloading too early would leave
   lpVtbl pointing at memory that is no longer mapped. */
typedef HRESULT(ZORVANE_C_EXPORT_CALL* ZorvaneCanUnloadNowFn)(void);
#if !defined(_WIN32)
/* Declared for other platforms alone, as the Windows SDK has its own prototypes for these standard
   entry points, with its own linkage and calling convention. */
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);
HRESULT DllCanUnloadNow(void);
/* The standard self-registration pair takes no arguments and reports through the HRESULT;
   SELFREG_E_CLASS above is the standard code for a failure to register or unregister a class.
   Creating objects through DllGetClassObject directly, as described above, doesn't look anything
   up in a registry. */
HRESULT DllRegisterServer(void);
HRESULT DllUnregisterServer(void);
#endif

#endif
