// The texture object: the outer object that the class factory makes. It answers IUnknown
// itself and every request for an interface it hands out with a new interface object, which
// lives until the texture object is freed. Its one reference count covers all of them.
#pragma once

#include <cstdint>

#include "zorvane/zorvane.h"

namespace zorvane::object {

// A new texture object, asked for `iid` as a host's first QueryInterface asks: S_OK with its
// count at 1, or E_OUTOFMEMORY or the QueryInterface's failure with nothing left behind and
// the result cleared. `result` is not null.
HRESULT CreateTextureObject(REFIID iid, void** result);

// Sum of the reference counts of all live texture objects.
std::int32_t ObjectRefTotal();
// Interface objects alive in the module, whichever texture object made them.
std::int32_t LiveInterfaceObjects();
// Texture objects and class factories alive in the module.
std::int32_t LiveOuterObjects();
// Counts a class factory made (+1) or freed (-1) among the outer objects.
void CountOuterObject(std::int32_t change);

} // namespace zorvane::object
