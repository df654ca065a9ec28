#include "engine/kernels.h"

namespace {

bool cpuRuns(CpuLevel level) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    switch (level) {
        case CpuLevel::plain: return true;
        case CpuLevel::sse2: return __builtin_cpu_supports("sse2");
        case CpuLevel::avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return level == CpuLevel::plain;
#endif
}

}  // namespace

const char* nameOf(CpuLevel level) {
    switch (level) {
        case CpuLevel::plain: return "plain";
        case CpuLevel::sse2: return "sse2";
        case CpuLevel::avx2: return "avx2";
    }
    return "?";
}

const RowKernels* rowKernelsOf(CpuLevel level) {
    switch (level) {
        case CpuLevel::plain: return &plainRowKernels;
#if defined(__i386__) || defined(__x86_64__)
        case CpuLevel::sse2: return &sse2RowKernels;
        case CpuLevel::avx2: return &avx2RowKernels;
#else
        default: return nullptr;
#endif
    }
    return nullptr;
}

CpuLevel detectCpuLevel() {
    for (int level = cpuLevelCount - 1; level > 0; --level) {
        const auto candidate = static_cast<CpuLevel>(level);
        if (rowKernelsOf(candidate) && cpuRuns(candidate)) return candidate;
    }
    return CpuLevel::plain;
}

CpuLevel chooseCpuLevel(std::uint8_t request) {
    const CpuLevel best = detectCpuLevel();
    if (request == cpuAuto || request > cpuLevelCount) return best;
    const auto wanted = static_cast<CpuLevel>(request - 1);
    return wanted < best ? wanted : best;
}

const RowKernels& rowKernels(std::uint8_t level) {
    const RowKernels* kernels = level < cpuLevelCount ? rowKernelsOf(static_cast<CpuLevel>(level)) : nullptr;
    return kernels ? *kernels : plainRowKernels;
}
