// INoise's interface object: the lattice noise evaluated directly.
#pragma once

#include "object/interface_object.h"

namespace zorvane::noise_eval {

// A new interface object answering for `controllingUnknown`, INoise2 and so also INoise (the
// first slots of the one are the other); null when memory runs out.
object::InterfaceObject* MakeNoiseEval(IUnknown* controllingUnknown);

} // namespace zorvane::noise_eval
