// The per-row kernels of a full call and of a warm-up call, one table per CPU level. Every level
// gives the same bytes as the plain one; startProc picks the level once, runProc only indexes.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/frame_pass.h"
#include "engine/output_rows.h"

// Levels in rising order; a request above what the CPU can run falls back to the best it can.
enum class CpuLevel : std::uint8_t {
    plain = 0,
    sse2 = 1,
    avx2 = 2,
};

inline constexpr int cpuLevelCount = 3;

// What the record's cpuRequest holds: cpuRequestFor(level), or cpuAuto (also any unknown value)
// for the best the CPU runs.
inline constexpr std::uint8_t cpuAuto = 0;

constexpr std::uint8_t cpuRequestFor(CpuLevel level) {
    return static_cast<std::uint8_t>(static_cast<int>(level) + 1);
}

// Both kernels take row y's samples: they write the age-0 sample of every pixel into byte 7 of its
// slot, age the row's history (ageRowFrom), and copy the source row into the kept frame. Rows are
// handed to them in order, each once per call.
struct RowKernels {
    // Takes row y's samples and nothing more.
    void (*sampleRow)(const FramePass& pass, std::int32_t y);
    // Takes row y's samples, classifies its pixels, repairs and denoises them into the output and
    // counts repairs in columnCounts; returns the row's repairs. Writes every byte of output row y
    // (from the delayed frame where output.row holds no copy), and into rows y - 1 and y + 1:
    // row y - 1 must be written whole, row y + 1 it copies as far as it needs (output.next).
    std::uint32_t (*examineRow)(const FramePass& pass, std::int32_t y, OutputRows& output);
};

// What every examineRow does after its blocks of `block` pixels, which end at pixel `end`: the rest
// of output row y and of row y + 1 as far as the last pixels' steps reach, those pixels one by
// one (examinePixels, `stableRun` carrying the run before them), the kept copy from `end` and the
// ageing after the blocks. Returns the repairs among those pixels.
std::uint32_t finishRowAfterBlocks(const FramePass& pass, std::int32_t y, std::int32_t end,
                                   std::int32_t block, OutputRows& output, unsigned& stableRun);

// Each level's name, in level order, as --cpu takes it. The command line links no engine code (it
// loads the plug-in), so the names are here rather than in the level table of kernels.cpp.
inline constexpr const char* cpuLevelNames[cpuLevelCount] = {"plain", "sse2", "avx2"};

constexpr const char* nameOf(CpuLevel level) {
    const auto l = static_cast<int>(level);
    return l < cpuLevelCount ? cpuLevelNames[l] : "?";
}

// The cpuRequest for the level called `name`; cpuAuto for any other name ("auto" among them).
constexpr std::uint8_t cpuRequestNamed(std::string_view name) {
    for (int l = 0; l < cpuLevelCount; ++l) {
        if (name == cpuLevelNames[l]) return cpuRequestFor(static_cast<CpuLevel>(l));
    }
    return cpuAuto;
}

// The best level this CPU (and its operating system) can run.
CpuLevel detectCpuLevel();

// The level for a record's cpuRequest: the request, limited to what the CPU runs.
CpuLevel chooseCpuLevel(std::uint8_t request);

// The kernels of a level that chooseCpuLevel gave; an unknown value gets the plain ones.
const RowKernels& rowKernels(std::uint8_t level);

// The kernels of each level, for tests that set levels side by side; null where this build has
// none for the level.
const RowKernels* rowKernelsOf(CpuLevel level);

extern const RowKernels plainRowKernels;
#if defined(__i386__) || defined(__x86_64__)
extern const RowKernels sse2RowKernels;
extern const RowKernels avx2RowKernels;
#endif
