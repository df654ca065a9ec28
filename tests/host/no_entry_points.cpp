// A shared library that loads but offers neither of the module entry points.
#include "module/entry_points.h"

extern "C" FLIMMERS_EXPORT int VD_CDECL notAFilterModule() { return 0; }
