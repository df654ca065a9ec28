// The one table of the six numeric settings: where each lives in the record and in a
// SettingsSnapshot, names, range and default. The defaults, the start clamp, the script line, the
// dialog and the command line all read it, in this order, which is also the order of the script
// line's values.
#pragma once

#include <array>
#include <cstdint>

#include "engine/history_depth.h"
#include "engine/instance_data.h"

struct NumericSetting {
    std::int32_t InstanceData::*field;
    std::int32_t SettingsSnapshot::*snapshotField;  // the same setting away from a record
    const char* option;                             // command-line name
    const char* label;                              // what the dialog shows
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
};

inline constexpr std::array<NumericSetting, 6> numericSettings{{
    {&InstanceData::threshold, &SettingsSnapshot::threshold, "threshold", "Threshold", 0, 20, 12},
    {&InstanceData::blackLevel, &SettingsSnapshot::blackLevel, "black-level", "Black Level", 0, 128, 64},
    {&InstanceData::whiteLevel, &SettingsSnapshot::whiteLevel, "white-level", "White Level", 128, 255, 192},
    {&InstanceData::colorTolerance, &SettingsSnapshot::colorTolerance, "color-tolerance", "Color Tolerance",
     0, 24, 12},
    {&InstanceData::maxWidth, &SettingsSnapshot::maxWidth, "max-width", "Maximum Flimmer Width", 0, 128, 48},
    {&InstanceData::stabilityWindow, &SettingsSnapshot::stabilityWindow, "stability-window",
     "Stability Window (frames)", 5, historyDepth, 7},
}};

// denoise is on in a fresh instance; debug is off.
inline constexpr std::uint8_t denoiseDefault = 1;

// The eight settings of a fresh instance.
constexpr SettingsSnapshot defaultSettings() {
    SettingsSnapshot settings{};
    for (const NumericSetting& setting : numericSettings)
        settings.*setting.snapshotField = setting.defaultValue;
    settings.denoise = denoiseDefault;
    return settings;
}

// Start clamp (also the dialog's OK): the value read as unsigned, so a negative value counts as
// larger than any bound.
std::int32_t startClamp(const NumericSetting& setting, std::int32_t value);

// Script clamp: the value compared as a signed number, so a negative value gives the minimum.
std::int32_t scriptClamp(const NumericSetting& setting, std::int32_t value);
