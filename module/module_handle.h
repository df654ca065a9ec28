// The handle of this module, as the module entry point was given it in its FilterModule: where the
// settings dialog loads its resources from. A host's copy of the filter definition need not lead
// back to it (AviSynth+ leaves the copy's `module` null), so the entry point keeps the handle.
#pragma once

#include "module/host_interface.h"

// The handle of the last successful registration; null before one.
HostModuleHandle registeredModuleHandle();
