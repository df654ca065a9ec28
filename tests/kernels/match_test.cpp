// Each row kernel of every level this CPU runs is called on the same inputs as the plain one and
// must write the same bytes: output rows, the history (samples and ageing), the kept rows, column
// counters and the repair count, and the AVX2 kernel so with its fetches ahead and without, and
// whatever its block hints hold.
// Every buffer sits between guard bands, and the buffers a kernel only reads must come back as
// they were. Inputs are seeded random fills and fills aimed at the tests' boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/instance_data.h"
#include "engine/kernels.h"
#include "tests/engine/engine_harness.h"
#include "tests/engine/scenes.h"
#include "tests/kernels/levels.h"

namespace {

using enginetest::GuardedBytes;

constexpr std::uint8_t guardFill = 0xA5;

struct RowCase {
    std::int32_t w;
    std::int32_t padPixels;
    int threshold;
    int window;
    int blackLevel;
    int whiteLevel;
    int colorTolerance;
    bool denoise;
    bool debug;
    int fill;
    std::uint64_t seed;

    std::string describe() const {
        return "w=" + std::to_string(w) + " pad=" + std::to_string(padPixels) +
               " T=" + std::to_string(threshold) + " W=" + std::to_string(window) +
               " black=" + std::to_string(blackLevel) + " white=" + std::to_string(whiteLevel) +
               " C=" + std::to_string(colorTolerance) + " denoise=" + std::to_string(denoise) +
               " debug=" + std::to_string(debug) + " fill=" + std::to_string(fill) +
               " seed=" + std::to_string(seed);
    }
};

constexpr std::int32_t rows = 4;  // rows 1 and 2 have neighbours on both sides

// Every buffer a frame pass reaches, for a small frame of `rows` rows.
struct Buffers {
    std::size_t pitch;
    GuardedBytes source, output, previous, delayed, history, kept, counters, hints;

    explicit Buffers(const RowCase& c)
        : pitch(4 * static_cast<std::size_t>(c.w + c.padPixels)),
          source(rows * pitch, guardFill),
          output(rows * pitch, guardFill),
          previous(rows * pitch, guardFill),
          delayed(rows * pitch, guardFill),
          history(2 * rows * pitch, guardFill),
          kept(rows * pitch, guardFill),
          counters(4 * pitch, guardFill),
          hints(rows * (pitch / 32), guardFill) {}

    FramePass passFor(const RowCase& c, bool fetchAhead) {
        const SettingsSnapshot settings{.threshold = c.threshold,
                                        .blackLevel = c.blackLevel,
                                        .whiteLevel = c.whiteLevel,
                                        .colorTolerance = c.colorTolerance,
                                        .stabilityWindow = c.window,
                                        .maxWidth = 0,
                                        .denoise = c.denoise,
                                        .debug = c.debug};
        FramePass pass =
            framePassFor(settings, FrameGeometry{c.w, rows, static_cast<std::int32_t>(pitch), 0});
        pass.source = source.data();
        pass.output = output.data();
        pass.previous = previous.data();
        pass.delayed = delayed.data();
        pass.history = history.data();
        pass.kept = kept.data();
        pass.columnCounts = reinterpret_cast<std::uint32_t*>(counters.data());
        pass.blockHints = hints.data();
        pass.fetchAhead = fetchAhead;
        return pass;
    }
};

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Offsets around a threshold that the stability and jump tests turn on: just inside, on, and just
// past each limit.
int boundaryOffset(scenes::SplitMix64& rng, int t) {
    const int offsets[] = {0,     1,        -1,    t - 1,  -(t - 1),  t,           -t,
                           t + 1, -(t + 1), 2 * t, -2 * t, 2 * t + 1, -(2 * t + 1)};
    return offsets[rng.below(static_cast<std::uint32_t>(std::size(offsets)))];
}

// A steady picture in random colours: every sample of a slot is its source pixel's luma, so whole
// blocks are steady, while the words of the frames stay random (half the delayed ones within the
// denoise tolerance of the previous one). Now and then a pixel jumps (a candidate) or shakes
// (unstable).
void fillSteadyBlocks(Buffers& b, const RowCase& c, scenes::SplitMix64& rng) {
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < c.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * b.pitch + 4 * static_cast<std::size_t>(x);
            const std::uint8_t l0 = luma(loadPixel(b.source.data() + at));
            std::uint8_t* slot = b.history.data() + 2 * at;
            std::memset(slot, l0, 8);
            const std::uint32_t odd = rng.below(48);
            if (odd == 0) slot[5] = clampByte(l0 + (l0 < 128 ? 1 : -1) * (2 * c.threshold + 1));
            if (odd == 1) slot[rng.below(5)] ^= 0x40;
            if (rng.below(2) == 0) {
                const Pixel32 near =
                    loadPixel(b.previous.data() + at) ^ (static_cast<Pixel32>(rng.next()) & ~denoiseTopBits);
                storePixel(b.delayed.data() + at, near);
            }
        }
    }
}

// Fills: 0 all zero, 1 all 255, 2 random bytes, 3 a steady picture whose samples sit at the
// threshold's boundaries (stable, steady and candidate pixels side by side, grey and coloured),
// 4 steady blocks in random colours (fillSteadyBlocks). The block hints, from a stream of their
// own, guess every block steady (as after a start), none, or each at random.
void fill(Buffers& b, const RowCase& c) {
    scenes::SplitMix64 guesses(~c.seed);
    for (std::size_t i = 0; i < b.hints.size(); ++i) {
        const std::uint64_t guess = guesses.next();
        b.hints.data()[i] = c.seed % 3 == 0   ? 0
                            : c.seed % 3 == 1 ? 1
                                              : static_cast<std::uint8_t>(guess % 2 * guess);
    }
    scenes::SplitMix64 rng(c.seed);
    const auto randomBytes = [&](GuardedBytes& g) {
        for (std::size_t i = 0; i < g.size(); ++i) g.data()[i] = static_cast<std::uint8_t>(rng.next());
    };
    if (c.fill <= 1) {
        const std::uint8_t v = c.fill == 0 ? 0 : 255;
        for (GuardedBytes* g : {&b.source, &b.output, &b.previous, &b.delayed, &b.history, &b.kept}) {
            std::memset(g->data(), v, g->size());
        }
    } else {
        for (GuardedBytes* g : {&b.source, &b.output, &b.previous, &b.delayed, &b.history, &b.kept})
            randomBytes(*g);
    }
    std::memset(b.counters.data(), 0, b.counters.size());
    if (c.fill == 4) fillSteadyBlocks(b, c, rng);
    if (c.fill != 3) return;
    const int t = std::min(c.threshold, 64);
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < c.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * b.pitch + 4 * static_cast<std::size_t>(x);
            const int l1 = static_cast<int>(rng.below(256));
            std::uint8_t* slot = b.history.data() + 2 * at;
            for (int k = 0; k < 8; ++k)
                slot[k] = clampByte(l1 + (rng.below(4) == 0 ? boundaryOffset(rng, t) : 0));
            slot[6] = static_cast<std::uint8_t>(l1);
            slot[5] = clampByte(l1 + boundaryOffset(rng, t));
            // A grey source pixel (v, v, v) has luma v - 1.
            const std::uint8_t l0 = clampByte(l1 + 1 + (rng.below(3) == 0 ? boundaryOffset(rng, t) : 0));
            std::memset(b.source.data() + at, l0, 3);
            const int tolerance = c.colorTolerance;
            for (GuardedBytes* g : {&b.previous, &b.delayed}) {
                const int base = static_cast<int>(rng.below(256));
                for (int ch = 0; ch < 3; ++ch) {
                    const int spread = rng.below(2) == 0 ? tolerance : 2 * tolerance;
                    g->data()[at + static_cast<std::size_t>(ch)] = clampByte(
                        base + (rng.below(2) == 0 ? spread : spread + 1) * (rng.below(2) == 0 ? 1 : -1));
                }
            }
            if (rng.below(2) == 0) std::memcpy(b.delayed.data() + at, b.previous.data() + at, 4);
        }
    }
}

struct RowResult {
    std::vector<std::uint8_t> output, history, kept, counters;
    std::vector<std::uint32_t> repairs;
};

// Examines rows 0 ... 3 in order (a row kernel writes its neighbours), then takes the samples of
// every row again with sampleRow, and checks that the read-only buffers stayed as they were. The
// last row ends the history, whose last byte has no byte after it. The fetches ahead reach past
// every buffer of so small a frame.
RowResult runRows(const RowKernels& kernels, const RowCase& c, bool fetchAhead = false) {
    Buffers b(c);
    fill(b, c);
    const std::vector<std::uint8_t> source(b.source.data(), b.source.data() + b.source.size());
    const std::vector<std::uint8_t> previous(b.previous.data(), b.previous.data() + b.previous.size());
    const std::vector<std::uint8_t> delayed(b.delayed.data(), b.delayed.data() + b.delayed.size());
    const FramePass pass = b.passFor(c, fetchAhead);
    RowResult r;
    OutputRows copied;
    for (std::int32_t y = 0; y < rows; ++y) {
        r.repairs.push_back(kernels.examineRow(pass, y, copied));
        copied.advance();
    }
    r.history.assign(b.history.data(), b.history.data() + b.history.size());
    r.kept.assign(b.kept.data(), b.kept.data() + b.kept.size());
    std::memset(b.kept.data(), guardFill, b.kept.size());
    for (std::int32_t y = 0; y < rows; ++y) kernels.sampleRow(pass, y);
    r.history.insert(r.history.end(), b.history.data(), b.history.data() + b.history.size());
    r.kept.insert(r.kept.end(), b.kept.data(), b.kept.data() + b.kept.size());
    r.output.assign(b.output.data(), b.output.data() + b.output.size());
    r.counters.assign(b.counters.data(), b.counters.data() + b.counters.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), b.source.data())) << "source written";
    EXPECT_TRUE(std::equal(previous.begin(), previous.end(), b.previous.data())) << "previous frame written";
    EXPECT_TRUE(std::equal(delayed.begin(), delayed.end(), b.delayed.data())) << "delayed frame written";
    for (const GuardedBytes* g :
         {&b.source, &b.output, &b.previous, &b.delayed, &b.history, &b.kept, &b.counters, &b.hints}) {
        EXPECT_TRUE(g->guardsIntact()) << "a write outside a buffer";
    }
    return r;
}

std::vector<RowCase> rowCases() {
    std::vector<RowCase> cases;
    scenes::SplitMix64 rng(0x5EED);
    const int thresholds[] = {1, 2, 5, 12, 20, 40, 127, 128, 200, 256};
    std::uint64_t seed = 1;
    for (const std::int32_t w : {1, 2, 3, 4, 5, 7, 8, 9, 11, 15, 16, 17, 23, 24, 31, 33, 40}) {
        for (int fillKind = 0; fillKind < 5; ++fillKind) {
            for (int variant = 0; variant < 6; ++variant) {
                RowCase c{};
                c.w = w;
                c.padPixels = static_cast<std::int32_t>(rng.below(4));
                c.threshold = thresholds[rng.below(static_cast<std::uint32_t>(std::size(thresholds)))];
                c.window = 5 + variant % 4;
                c.blackLevel = static_cast<int>(rng.below(129));
                c.whiteLevel = 128 + static_cast<int>(rng.below(128));
                c.colorTolerance = static_cast<int>(rng.below(25));
                c.denoise = variant % 2 == 0;
                c.debug = variant >= 4;
                c.fill = fillKind;
                c.seed = seed++;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

TEST(KernelsMatchPlain, EveryRowKernelWritesWhatThePlainOneWrites) {
    const std::vector<CpuLevel> levels = kerneltest::levelsThisCpuRuns();
    if (levels.size() < 2) GTEST_SKIP() << "this CPU runs the plain kernels only";
    for (const RowCase& c : rowCases()) {
        const RowResult expected = runRows(plainRowKernels, c);
        for (std::size_t i = 1; i < levels.size(); ++i) {
            for (const bool fetchAhead : {false, true}) {
                const CpuLevel level = levels[i];
                SCOPED_TRACE(std::string(nameOf(level)) + (fetchAhead ? " fetching ahead: " : ": ") +
                             c.describe());
                const RowResult got = runRows(*rowKernelsOf(level), c, fetchAhead);
                EXPECT_EQ(got.repairs, expected.repairs);
                EXPECT_TRUE(got.output == expected.output) << "output rows differ";
                EXPECT_TRUE(got.history == expected.history) << "history differs";
                EXPECT_TRUE(got.kept == expected.kept) << "kept rows differ";
                EXPECT_TRUE(got.counters == expected.counters) << "column counters differ";
            }
        }
    }
}

// The boundary fill must reach every outcome, or the comparison above would prove little.
TEST(KernelsMatchPlain, TheBoundaryFillRepairsSomePixelsAndLeavesOthers) {
    std::uint32_t repairs = 0;
    std::uint32_t pixels = 0;
    for (const RowCase& c : rowCases()) {
        if (c.fill != 3 || c.debug || c.threshold > 20) continue;
        for (const std::uint32_t r : runRows(plainRowKernels, c).repairs) repairs += r;
        pixels += rows * static_cast<std::uint32_t>(c.w);
    }
    EXPECT_GT(repairs, 0u);
    EXPECT_LT(repairs, pixels / 4);
}

TEST(CpuLevelChoice, ARequestIsLimitedToWhatTheCpuRuns) {
    const CpuLevel best = detectCpuLevel();
    EXPECT_EQ(chooseCpuLevel(cpuAuto), best);
    EXPECT_EQ(chooseCpuLevel(200), best);  // not a level: the best one
    EXPECT_EQ(chooseCpuLevel(cpuRequestFor(CpuLevel::plain)), CpuLevel::plain);
    for (int l = 0; l < cpuLevelCount; ++l) {
        const CpuLevel chosen = chooseCpuLevel(cpuRequestFor(static_cast<CpuLevel>(l)));
        EXPECT_LE(static_cast<int>(chosen), static_cast<int>(best));
        EXPECT_LE(static_cast<int>(chosen), l);
    }
    EXPECT_EQ(&rowKernels(static_cast<std::uint8_t>(cpuLevelCount + 5)), &plainRowKernels);
}

// Frames from fetchesAheadFrom bytes on fetch ahead, rows and padding counted alike.
TEST(FetchAheadChoice, FramesFromTheSizeOnFetchAhead) {
    const struct {
        FrameGeometry g;
        bool fetchAhead;
    } cases[] = {
        {{720, 576, 2880, 0}, false},  {{1024, 1024, 4096, 0}, true}, {{1024, 1023, 4096, 0}, false},
        {{1023, 1024, 4092, 4}, true}, {{1920, 1080, 7680, 0}, true}, {{1, 1, 4, 0}, false},
    };
    for (const auto& [g, fetchAhead] : cases) {
        SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + " pitch " + std::to_string(g.pitch));
        EXPECT_EQ(frameBytesOf(g) >= fetchesAheadFrom, fetchAhead);
        EXPECT_EQ(framePassFor(SettingsSnapshot{}, g).fetchAhead, fetchAhead);
    }
}

TEST(CpuLevelChoice, EachLevelsNameAsksForThatLevel) {
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"plain", cpuRequestFor(CpuLevel::plain)},
        {"sse2", cpuRequestFor(CpuLevel::sse2)},
        {"avx2", cpuRequestFor(CpuLevel::avx2)},
        {"auto", cpuAuto},
        {"mmx", cpuAuto},
        {"", cpuAuto},
    };
    for (const auto& [name, request] : cases) EXPECT_EQ(cpuRequestNamed(name), request) << name;
    for (int l = 0; l < cpuLevelCount; ++l) {
        const auto level = static_cast<CpuLevel>(l);
        EXPECT_EQ(cpuRequestNamed(nameOf(level)), cpuRequestFor(level)) << nameOf(level);
    }
}

}  // namespace
