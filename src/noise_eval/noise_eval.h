// INoise's interface object: the lattice noise evaluated directly.
#pragma once

#include "object/interface_object.h"

namespace zorvane::noise_eval {

// A new INoise object answering for `controllingUnknown`; null when memory runs out.
server::InterfaceObject* MakeNoiseEval(IUnknown* controllingUnknown);

} // namespace zorvane::noise_eval
