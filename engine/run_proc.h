#pragma once

#include "module/host_interface.h"

// The per-frame callback: outputs the input of two calls ago, repaired. Reads filter_data and the
// source bitmap (geometry and pixels), writes the pixels of the output bitmap. Returns 0.
int VD_CDECL runProc(const FilterActivation* fa, const FilterFunctions* ff);
