// The CPU levels in one table: what each needs of the CPU and which kernels it runs; detection,
// the choice for a request and the kernel lookup all read it.
#include "engine/kernels.h"

#include <algorithm>
#include <iterator>

namespace {

// One row per level, in level order. `cpuHas` tells whether the CPU has the level's instruction
// set (null: every CPU has it); `kernels` is null where this build has none for the level.
struct LevelRow {
    CpuLevel level;
    bool (*cpuHas)();
    const RowKernels* kernels;
};

#if defined(__i386__) || defined(__x86_64__)
#define FLIMMERS_X86_ONLY(x) x
#else
#define FLIMMERS_X86_ONLY(x) nullptr
#endif

constexpr LevelRow levelRows[] = {
    {CpuLevel::plain, nullptr, &plainRowKernels},
    {CpuLevel::sse2, FLIMMERS_X86_ONLY([] { return __builtin_cpu_supports("sse2") != 0; }),
     FLIMMERS_X86_ONLY(&sse2RowKernels)},
    {CpuLevel::avx2, FLIMMERS_X86_ONLY([] { return __builtin_cpu_supports("avx2") != 0; }),
     FLIMMERS_X86_ONLY(&avx2RowKernels)},
};

static_assert(std::size(levelRows) == cpuLevelCount);
static_assert([] {
    for (int l = 0; l < cpuLevelCount; ++l) {
        if (levelRows[l].level != static_cast<CpuLevel>(l)) return false;
    }
    return true;
}());

const LevelRow* levelRowOf(CpuLevel level) {
    const auto l = static_cast<std::size_t>(level);
    return l < std::size(levelRows) ? &levelRows[l] : nullptr;
}

}  // namespace

const RowKernels* rowKernelsOf(CpuLevel level) {
    const LevelRow* row = levelRowOf(level);
    return row ? row->kernels : nullptr;
}

CpuLevel detectCpuLevel() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
#endif
    for (int l = cpuLevelCount - 1; l > 0; --l) {
        const LevelRow& row = levelRows[l];
        if (row.kernels && (!row.cpuHas || row.cpuHas())) return row.level;
    }
    return CpuLevel::plain;
}

CpuLevel chooseCpuLevel(std::uint8_t request) {
    const CpuLevel best = detectCpuLevel();
    for (const LevelRow& row : levelRows) {
        if (cpuRequestFor(row.level) == request) return std::min(row.level, best);
    }
    return best;
}

const RowKernels& rowKernels(std::uint8_t level) {
    const RowKernels* kernels = rowKernelsOf(static_cast<CpuLevel>(level));
    return kernels ? *kernels : plainRowKernels;
}
