// The script line that carries the command line's settings: "Config(a,b,c,d,e,f,g)", the six
// numeric values in the order of numericSettings, then denoise. debug is not part of it.
#pragma once

#include <string>
#include <string_view>

#include "module/settings.h"

namespace cli {

// The script line for the values as they are, unclamped.
std::string configLine(const SettingsSnapshot& settings);

// Reads a saved script line into the six values and denoise (any value but 0 is on, stored as 1);
// debug is left alone. Takes the line in the saved form of host::parseScriptLine: alone or as a
// host's script holds it, with an object path before "Config", a trailing ';' and blanks around
// the numbers. Returns false, changing nothing, for any other text or any other call.
bool readConfigLine(std::string_view line, SettingsSnapshot& settings);

}  // namespace cli
