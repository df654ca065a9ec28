// The instance lifecycle callbacks. Each finds its InstanceData as the activation's filter_data.
#pragma once

#include "module/host_interface.h"

// Writes the default settings and sets debug off. Returns 0.
int VD_CDECL initProc(FilterActivation* fa, const FilterFunctions* ff);

// Clamps the settings, sizes the five buffers from the source bitmap and clears them. Returns 0,
// or 1 for a bitmap it cannot serve (pitch not positive, modulo or size negative, pitch below
// 4 * w, buffers too large for 32 bits or for memory); every buffer pointer is then null.
int VD_CDECL startProc(FilterActivation* fa, const FilterFunctions* ff);

// Releases the buffers and leaves their pointers null; safe without buffers and when repeated.
int VD_CDECL endProc(FilterActivation* fa, const FilterFunctions* ff);

// A separate output bitmap, two frames behind the input.
HostLong VD_CDECL paramProc(FilterActivation* fa, const FilterFunctions* ff);

inline constexpr int outputLag = 2;
