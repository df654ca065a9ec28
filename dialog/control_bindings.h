// Which dialog controls show which setting. Every handler of the dialog reads these two tables, so
// a setting's range, default and controls are written down once.
#pragma once

#include <array>
#include <cstdint>

#include "dialog/resource.h"
#include "engine/instance_data.h"
#include "module/settings.h"

// A numeric setting's track bar and number box.
struct NumberControls {
    const NumericSetting* setting;
    int trackBar;
    int numberBox;
};

// A flag's check box.
struct FlagControl {
    std::uint8_t InstanceData::*field;
    int checkBox;
};

constexpr const NumericSetting* numericSettingOf(std::int32_t InstanceData::*field) {
    for (const NumericSetting& setting : numericSettings) {
        if (setting.field == field) return &setting;
    }
    return nullptr;
}

// In the order of numericSettings, which is the order in which the dialog fills and reads them.
inline constexpr std::array<NumberControls, numericSettings.size()> numberControls{{
    {numericSettingOf(&InstanceData::threshold), IDC_THRESHOLD_TRACK, IDC_THRESHOLD_BOX},
    {numericSettingOf(&InstanceData::blackLevel), IDC_BLACK_LEVEL_TRACK, IDC_BLACK_LEVEL_BOX},
    {numericSettingOf(&InstanceData::whiteLevel), IDC_WHITE_LEVEL_TRACK, IDC_WHITE_LEVEL_BOX},
    {numericSettingOf(&InstanceData::colorTolerance), IDC_COLOR_TOLERANCE_TRACK, IDC_COLOR_TOLERANCE_BOX},
    {numericSettingOf(&InstanceData::maxWidth), IDC_MAX_WIDTH_TRACK, IDC_MAX_WIDTH_BOX},
    {numericSettingOf(&InstanceData::stabilityWindow), IDC_STABILITY_WINDOW_TRACK, IDC_STABILITY_WINDOW_BOX},
}};

constexpr bool followsSettingsTable() {
    for (std::size_t i = 0; i < numberControls.size(); ++i) {
        if (numberControls[i].setting != &numericSettings[i]) return false;
    }
    return true;
}
static_assert(followsSettingsTable(), "one entry per numeric setting, in the settings table's order");

// Debug first, then Denoise: the order in which the dialog sets the boxes.
inline constexpr std::array<FlagControl, 2> flagControls{{
    {&InstanceData::debug, IDC_DEBUG},
    {&InstanceData::denoise, IDC_DENOISE},
}};

inline constexpr const NumberControls& thresholdControls = numberControls[0];
static_assert(numberControls[0].setting->field == &InstanceData::threshold);
