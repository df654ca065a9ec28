// The filter's settings as the command line holds them, and the script line that carries them:
// "Config(a,b,c,d,e,f,g)", the six numeric values in the order of numericSettings, then denoise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "module/settings.h"

namespace cli {

struct FilterSettings {
    std::array<std::int32_t, numericSettings.size()> values{};  // in the order of numericSettings
    bool denoise = true;
    bool debug = false;  // not part of the script line
};

// The defaults of numericSettings, denoise on, debug off.
FilterSettings defaultSettings();

// The script line for the values as they are, unclamped.
std::string configLine(const FilterSettings& settings);

// Reads a saved script line into the six values and denoise (any value but 0 is on); debug is left
// alone. Takes the line alone or as a host's script holds it, with a leading object path ending in
// '.' and a trailing ';', and blanks around the numbers. Returns false, changing nothing, for text
// of any other form or a value outside the signed 32-bit range.
bool readConfigLine(std::string_view line, FilterSettings& settings);

}  // namespace cli
