// The module's two exported entry points, as the host finds them by name in the library.
#pragma once

#include "module/host_interface.h"

#if defined(_WIN32)
#define FLIMMERS_EXPORT __declspec(dllexport)
#else
#define FLIMMERS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Registers the one filter through functions->addFilter. Returns 0 and writes the interface
// versions (7, oldest compatible 4) on success; returns 1 and leaves both untouched when the host
// refuses the registration.
FLIMMERS_EXPORT int VD_CDECL VirtualdubFilterModuleInit2(FilterModule* module,
                                                         const FilterFunctions* functions, int& version,
                                                         int& compatibleVersion);

// Hands the host back the definition that addFilter returned.
FLIMMERS_EXPORT void VD_CDECL VirtualdubFilterModuleDeinit(FilterModule* module,
                                                           const FilterFunctions* functions);
}
