// Writes a regression run's settings into an instance record, as the dialog or a script would
// leave them.
#pragma once

#include "engine/instance_data.h"
#include "tests/engine/scenes.h"

inline void applySettings(InstanceData& record, const scenes::FilterSettings& s) {
    record.threshold = s.threshold;
    record.blackLevel = s.blackLevel;
    record.whiteLevel = s.whiteLevel;
    record.colorTolerance = s.colorTolerance;
    record.maxWidth = s.maxWidth;
    record.stabilityWindow = s.stabilityWindow;
    record.denoise = s.denoise;
    record.debug = s.debug;
}
