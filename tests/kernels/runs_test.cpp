// Whole runs at every kernel level this CPU runs: the regression runs must match the expected
// table frame by frame, and random sequences (settings changed between calls, debug on and off,
// rows and frames that undo) must give the same output and leave the same history, frame copies
// and column counters as the plain level after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/kernels.h"
#include "tests/engine/engine_harness.h"
#include "tests/engine/regression_table.h"
#include "tests/engine/scenes.h"
#include "tests/kernels/levels.h"

namespace {

using enginetest::Engine;

// Each run gets a fresh Engine, so no history passes from one run or level to the next. The
// settings and cpuRequest are both written before start(), and the level is read back after it.
TEST(RunsAtEveryLevel, RegressionRunsMatchTheTable) {
    for (const CpuLevel level : kerneltest::levelsThisCpuRuns()) {
        for (const scenes::RegressionRun& run : scenes::regressionRuns()) {
            SCOPED_TRACE(std::string(nameOf(level)) + " " + run.name);
            const scenes::Scene& scene = *run.scene;
            Engine engine(scene.w, scene.h);
            restoreSettings(engine.record(), run.settings);
            engine.record().cpuRequest = cpuRequestFor(level);
            ASSERT_EQ(engine.start(), 0);
            // A request answered with another level would test the wrong kernels under this
            // level's name, so the run stops here. ASSERT leaves the whole test, not just this
            // run.
            ASSERT_EQ(engine.record().cpuLevel, static_cast<std::uint8_t>(level));
            scenes::RunHashes hashes{run.name, {}, {}};
            for (int i = 0; i < scene.frameCount; ++i) {
                const host::Frame input = scene.frame(i);
                // Hashing the input beside the output lets a changed scene be told from a changed
                // filter.
                hashes.inputs.push_back(scenes::frameHash(input));
                hashes.outputs.push_back(scenes::frameHash(engine.run(input)));
            }
            // ADD_FAILURE does not return, so each mismatching line is reported and the remaining
            // runs still go ahead.
            for (const std::string& line : scenes::tableMismatches(hashes)) ADD_FAILURE() << line;
        }
    }
}

// A steady grey picture with grain; specks of one frame, sometimes crowded into rows (row undos)
// or spread over the frame (frame undos), and now and then a frame of noise.
host::Frame sequenceFrame(std::int32_t w, std::int32_t h, scenes::SplitMix64& rng, int base) {
    // About one frame in ten is noise, and it returns before any grey pixel or speck is drawn.
    if (rng.below(10) == 0) return scenes::noiseFrame(w, h, rng.next());
    host::Frame f = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // The grain is -2 to +2. With the bases the test below draws, 40 to 219, values run
            // from 38 to 221, so the clamp matters only for a base nearer the ends.
            const int v = std::clamp(base + static_cast<int>(rng.below(5)) - 2, 0, 255);
            enginetest::setPixel(f, x, y, enginetest::grey(static_cast<unsigned>(v), rng.below(256)));
        }
    }
    // One frame in three gets a speck count of a third of its pixels, 280 for 70 by 12; the others
    // get 0 to 7. Places are drawn with repeats, so a later speck can land on an earlier one.
    const std::uint32_t specks = rng.below(3) == 0 ? static_cast<std::uint32_t>(w * h / 3) : rng.below(8);
    for (std::uint32_t i = 0; i < specks; ++i) {
        const auto x = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(w)));
        const auto y = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(h)));
        // Both values lie outside the 38 to 221 of the grey, so a grey speck is at least 18 levels
        // from any pixel around it.
        const unsigned v = rng.below(2) == 0 ? 20 : 240;
        enginetest::setPixel(f, x, y,
                             rng.below(4) == 0 ? enginetest::rgb(v, 255 - v, v) : enginetest::grey(v));
    }
    return f;
}

// Fills the record from the generator alone, so two generators with the same seed give two engines
// equal settings. blackLevel ends at 128 where whiteLevel begins, so black never exceeds white.
// cpuRequest is left alone: a change between calls must not touch the level asked for.
void randomSettings(InstanceData& r, scenes::SplitMix64& rng) {
    r.threshold = static_cast<std::int32_t>(1 + rng.below(20));
    r.blackLevel = static_cast<std::int32_t>(rng.below(129));
    r.whiteLevel = static_cast<std::int32_t>(128 + rng.below(128));
    r.colorTolerance = static_cast<std::int32_t>(rng.below(25));
    // One draw in three picks from 0 to 3, so that very small widths, 0 included, turn up often;
    // the rest spread over 0 to 128.
    r.maxWidth = static_cast<std::int32_t>(rng.below(3) == 0 ? rng.below(4) : rng.below(129));
    r.stabilityWindow = static_cast<std::int32_t>(5 + rng.below(4));
    r.denoise = static_cast<std::uint8_t>(rng.below(2));
    r.debug = static_cast<std::uint8_t>(rng.below(3) == 0);
}

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Runs one engine per level in lockstep on the same frames, with engines[0] as the reference the
// others are compared to. This relies on levelsThisCpuRuns() listing the plain level first. Shape,
// settings, content and changes each have their own generator derived from the seed, so a failure
// can be repeated from the seed in its trace.
TEST(RunsAtEveryLevel, RandomSequencesLeaveWhatThePlainLevelLeaves) {
    const std::vector<CpuLevel> levels = kerneltest::levelsThisCpuRuns();
    if (levels.size() < 2) GTEST_SKIP() << "this CPU runs the plain kernels only";
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        scenes::SplitMix64 shape(seed);
        // Seeds divisible by three give widths of 1 to 9, the others 1 to 70, so narrow frames are
        // sure to occur.
        const auto w = static_cast<std::int32_t>(1 + shape.below(seed % 3 == 0 ? 9 : 70));
        const auto h = static_cast<std::int32_t>(1 + shape.below(12));
        const int frames = 14 + static_cast<int>(shape.below(10));
        const int base = 40 + static_cast<int>(shape.below(180));
        std::vector<std::unique_ptr<Engine>> engines;
        for (const CpuLevel level : levels) {
            engines.push_back(std::make_unique<Engine>(w, h));
            // Created anew for each level: one generator shared by the loop would give every
            // engine different settings.
            scenes::SplitMix64 settings(seed * 31);
            randomSettings(engines.back()->record(), settings);
            engines.back()->record().cpuRequest = cpuRequestFor(level);
            ASSERT_EQ(engines.back()->start(), 0);
        }
        // Counted with the pitch rather than the width, so the comparisons below cover whole rows
        // as they lie in memory.
        const std::size_t frameBytes =
            static_cast<std::size_t>(h) * static_cast<std::size_t>(engines[0]->pitch());
        scenes::SplitMix64 content(seed * 7 + 3);
        scenes::SplitMix64 changes(seed * 13 + 5);
        for (int call = 0; call < frames; ++call) {
            const host::Frame input = sequenceFrame(w, h, content, base);
            const bool change = changes.below(5) == 0;
            // Drawn even when nothing changes, so each call takes two values from the generator.
            // The seed, not the generator, is handed on, so that each engine can replay the same
            // settings.
            const std::uint64_t changeSeed = changes.next();
            const host::Frame expected = [&] {
                Engine& plain = *engines[0];
                if (change) {
                    scenes::SplitMix64 s(changeSeed);
                    randomSettings(plain.record(), s);
                }
                return plain.run(input);
            }();
            // A reference to the live record. It holds the state after this call because
            // engines[0] has already run and does not run again until the next one.
            const InstanceData& p = engines[0]->record();
            for (std::size_t i = 1; i < engines.size(); ++i) {
                SCOPED_TRACE(std::string(nameOf(levels[i])) + " seed " + std::to_string(seed) + " call " +
                             std::to_string(call) + " w=" + std::to_string(w) + " h=" + std::to_string(h) +
                             " T=" + std::to_string(p.threshold) + " W=" + std::to_string(p.stabilityWindow) +
                             " M=" + std::to_string(p.maxWidth) + " denoise=" + std::to_string(p.denoise) +
                             " debug=" + std::to_string(p.debug));
                Engine& e = *engines[i];
                if (change) {
                    scenes::SplitMix64 s(changeSeed);
                    randomSettings(e.record(), s);
                }
                // Compared as a bool so that a failure prints a short message and not the frame's
                // bytes. The checks do not stop the test, so the state below is still compared
                // when the output differs.
                EXPECT_TRUE(e.run(input).bytes == expected.bytes) << "output differs";
                const InstanceData& r = e.record();
                // Comparing the state after each call shows a divergence at the call that caused
                // it, even if it would reach the output only frames later, or not at all.
                EXPECT_TRUE(sameBytes(r.lumaHistory, p.lumaHistory, 2 * frameBytes)) << "history differs";
                EXPECT_TRUE(sameBytes(r.previousFrame, p.previousFrame, frameBytes))
                    << "previous frame differs";
                EXPECT_TRUE(sameBytes(r.delayedFrame, p.delayedFrame, frameBytes)) << "delayed frame differs";
                EXPECT_TRUE(sameBytes(reinterpret_cast<const std::uint8_t*>(r.columnCounts),
                                      reinterpret_cast<const std::uint8_t*>(p.columnCounts),
                                      4 * static_cast<std::size_t>(e.pitch())))
                    << "column counters differ";
                EXPECT_EQ(r.framesSeen, p.framesSeen);
            }
        }
    }
}

}  // namespace
