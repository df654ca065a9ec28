// The settings as text: the script line the host saves, the script function that replays it, and
// the one-line description. These read and write only the settings of the instance record, never
// its buffers, so they work whether or not a run is under way.
#pragma once

#include "module/host_interface.h"

// The longest description any 32-bit settings give, without the terminating zero byte.
inline constexpr int descriptionMaxLength = 84;

// Writes "Config(threshold,blackLevel,whiteLevel,colorTolerance,maxWidth,stabilityWindow,denoise)"
// into buf. When the line and its zero byte do not fit in buflen bytes, writes an empty string
// (if buflen is at least 1) and returns false: a cut line would be a broken script.
bool VD_CDECL fssProc(FilterActivation* fa, const FilterFunctions* ff, char* buf, int buflen);

// The script function "Config": seven integers in the order of the script line, each clamped to
// its range as a signed number; denoise is on for any non-zero value. debug is left alone.
void VD_CDECL Config(IScriptInterpreter* isi, void* activation, CScriptValue* argv, int argc);

// Writes " params: threshold blackLevel whiteLevel colorTolerance maxWidth" and then " denoise"
// and " debug" for the flags that are on, each after one more blank. Writes at most
// descriptionMaxLength characters and the zero byte.
void VD_CDECL stringProc(const FilterActivation* fa, const FilterFunctions* ff, char* buf);
