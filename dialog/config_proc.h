// The filter definition's configProc: the modal settings dialog.
#pragma once

#include "module/host_interface.h"

// Runs dialog 101 from this module's resources (the handle the entry point was given) on the
// calling thread, owned by `parent`, editing fa->filter_data in place; takes fa->ifp as the
// instance's preview first. fa->filter is not read. Returns 0 after OK, 1 after Cancel, or the
// window system's failure result (-1) when the dialog cannot be created, also when `parent` is
// not a window.
int VD_CDECL configProc(FilterActivation* fa, const FilterFunctions* ff, HostWindow parent);
