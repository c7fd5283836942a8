// The installers of the kernel sets this target compiled in, as cmake/ZorvaneKernels.cmake lists
// them (kernel_sets.inc): each instruction set's file defines its own, the kernel table calls
// every one.
#pragma once

#include "kernels/row_kernels.h"

namespace zorvane::kernels {

#define ZORVANE_KERNEL_SET(name, title, features, atLoad) void Install##name##Kernels(RowKernels& table);
#include "kernel_sets.inc"
#undef ZORVANE_KERNEL_SET

} // namespace zorvane::kernels
