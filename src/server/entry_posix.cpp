// Module entry of the shared library: the loader runs these at load and unload.
#include "server/server.h"

__attribute__((constructor)) static void ZorvaneModuleLoad() { zorvane::server::ProcessAttach(nullptr); }

__attribute__((destructor)) static void ZorvaneModuleUnload() { zorvane::server::ProcessDetach(); }
