// The platform layer: the few services the component needs from its host system. One
// implementation talks to Win32, the other is a small POSIX stand-in with the same behaviour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorvane/zorvane.h"

namespace zorvane::platform {

// ---- Registry -----------------------------------------------------------------------------
enum class RegRoot { LocalMachine, ClassesRoot };

// Registry value types that the component writes.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;

// An open key; null when nothing is open.
using RegKey = void*;

// Creates or opens `path` (backslash-separated) under `root` with full access. False on failure.
bool RegCreateKey(RegRoot root, const char* path, RegKey* key);
// Stores `size` bytes of `data` as value `name` ("" is the default value) of type `type`.
bool RegSetValue(RegKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size);
// Reads value `name` into `data`, which holds `*size` bytes; on success `*size` is the stored
// length and `*type` (when not null) its type. Fails when the value is missing or larger.
bool RegQueryValue(RegKey key, const char* name, std::uint32_t* type, void* data, std::uint32_t* size);
// Deletes key `path` under `root`; fails when it does not exist or has subkeys.
bool RegDeleteKey(RegRoot root, const char* path);
void RegCloseKey(RegKey key);

// ---- The module-wide recursive lock ---------------------------------------------------------
void ModuleLockCreate();
void ModuleLockDestroy();
void ModuleLockEnter();
void ModuleLockLeave();
// Whether the lock is created and not destroyed: only process detach may destroy it (tests check
// that nothing else in the module's entry does).
bool ModuleLockIsLive();

// ---- This module's own file -----------------------------------------------------------------
// Remembers the module handle given at load (null where the platform has none).
void SetModuleHandle(void* handle);
// Writes the full path of the module's own file, zero-terminated; false when unknown.
bool ModulePath(char* buffer, std::size_t capacity);

// ---- GUID text ------------------------------------------------------------------------------
constexpr std::size_t kGuidTextSize = 39; // 38 characters and the terminator
// The braced upper-case form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
void GuidToText(const GUID& guid, char (&buffer)[kGuidTextSize]);

// ---- Process environment --------------------------------------------------------------------
// Copies the value of environment variable `name`, zero-terminated, into `buffer`; false when
// the variable is not set or its value does not fit. Read from the process's environment as it
// is at the call, however the host set it.
bool ReadEnvironment(const char* name, char* buffer, std::size_t capacity);

// ---- Processor probe ------------------------------------------------------------------------
// 1 when the processor can run the packed-integer evaluation, else 0. This decides what an
// object renders (its packedMath, taken at Initialize).
std::int32_t ProbePackedFacility();

// The instruction sets a row kernel may need, as bits of a feature set: the one list of them,
// which the processor-feature query reports and the kernel table's sets name. This only chooses
// which kernels run, never what they compute. A new set is one bit here and its test in the
// query (processor_features.cpp).
enum InstructionSet : std::uint32_t {
    kFeatureMmx = 1u << 0,
    kFeatureSse2 = 1u << 1,
    kFeatureAvx2 = 1u << 2,
    kFeatureAvx512 = 1u << 3,  // F, BW and VL, with the system saving their registers
    kFeatureSimd128 = 1u << 4, // WebAssembly SIMD
    kFeatureNeon = 1u << 5,    // AArch64's Advanced SIMD
};
// The instruction sets the processor offers and the system has enabled.
std::uint32_t ProcessorFeatures();

// Who made the processor and its family and model numbers as it reports them (on x86 the
// family and model with their extended parts added, as vendors number them); zeros where the
// processor says nothing of the kind. Only for choosing among kernels that compute the same.
struct ProcessorKind {
    enum Vendor : std::uint32_t { kOther = 0, kAmd = 1, kIntel = 2 } vendor;
    std::uint32_t family;
    std::uint32_t model;
};
ProcessorKind IdentifyProcessor();

} // namespace zorvane::platform
