// The kernel levels the tests set side by side: those this build has and this CPU runs.
#pragma once

#include <vector>

#include "engine/kernels.h"

namespace kerneltest {

// Plain first, then in rising order.
inline std::vector<CpuLevel> levelsThisCpuRuns() {
    std::vector<CpuLevel> levels;
    for (int l = 0; l < cpuLevelCount; ++l) {
        const auto level = static_cast<CpuLevel>(l);
        if (rowKernelsOf(level) && chooseCpuLevel(cpuRequestFor(level)) == level) levels.push_back(level);
    }
    return levels;
}

}  // namespace kerneltest
