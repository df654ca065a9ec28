// The filter definition's configProc: the modal settings dialog.
#pragma once

#include "module/host_interface.h"

// Runs dialog 101 from the module of fa->filter on the calling thread, owned by `parent`, editing
// fa->filter_data in place; takes fa->ifp as the instance's preview first. Returns 0 after OK,
// 1 after Cancel, or the window system's failure result (-1) when the dialog cannot be created,
// also when `parent` is not a window.
int VD_CDECL configProc(FilterActivation* fa, const FilterFunctions* ff, HostWindow parent);
