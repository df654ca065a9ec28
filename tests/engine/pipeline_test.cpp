// The frame pipeline: warm-up and the two-frame lag, luma samples and the ageing of the history,
// the threshold-0 path, frames without pixels, and frames whose geometry changed mid-run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/pixel.h"
#include "tests/engine/engine_harness.h"
#include "tests/engine/scenes.h"

namespace enginetest {
namespace {

std::vector<host::Frame> noiseFrames(std::int32_t w, std::int32_t h, int count, std::uint64_t seed) {
    std::vector<host::Frame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(scenes::noiseFrame(w, h, seed + static_cast<std::uint64_t>(i)));
    return frames;
}

// A flat grey frame whose spare bytes and padding are noise.
host::Frame greyFrame(std::int32_t w, std::int32_t h, unsigned level, std::uint64_t seed) {
    host::Frame f = scenes::noiseFrame(w, h, seed);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) setPixel(f, x, y, grey(level, pixelAt(f, x, y) >> 24));
    }
    return f;
}

bool everyPixelIs(const host::Frame& f, Pixel32 value) {
    for (std::int32_t y = 0; y < f.h; ++y) {
        for (std::int32_t x = 0; x < f.w; ++x) {
            if (pixelAt(f, x, y) != value) return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> historyOf(const InstanceData& r, std::size_t frameBytes) {
    return {r.lumaHistory, r.lumaHistory + 2 * frameBytes};
}

TEST(WarmUp, FirstTwoOutputsAreZeroThenTheInputsOfTwoCallsBefore) {
    Engine engine(37, 5);
    ASSERT_EQ(engine.start(), 0);
    const auto inputs = noiseFrames(37, 5, 10, 100);
    const host::Frame zero = host::Frame::blank(37, 5);
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "call " << n);
        const host::Frame out = engine.run(inputs[n]);
        if (n < 2) {
            EXPECT_EQ(out.bytes, zero.bytes);
        } else if (n < 7) {
            EXPECT_EQ(out.bytes, inputs[n - 2].bytes);
        }
        EXPECT_EQ(engine.record().framesSeen, n < 7 ? n + 1 : 7u);
    }
}

// In debug mode a full call paints every examined pixel; a still scene is steady everywhere and,
// its colour unchanged, denoised.
TEST(WarmUp, WithWindowSevenCallSevenIsTheFirstFullCall) {
    Engine engine(9, 4);
    engine.record().debug = 1;
    ASSERT_EQ(engine.start(), 0);
    std::vector<host::Frame> inputs;
    for (unsigned t = 0; t < 9; ++t) inputs.push_back(greyFrame(9, 4, 100 + t % 3, t));
    const auto outputs = engine.runAll(inputs);
    for (std::size_t n = 2; n < 7; ++n) EXPECT_EQ(outputs[n].bytes, inputs[n - 2].bytes) << "call " << n;
    EXPECT_TRUE(everyPixelIs(outputs[7], paintedDenoised));
    EXPECT_TRUE(everyPixelIs(outputs[8], paintedDenoised));
}

TEST(WarmUp, RaisingTheWindowReentersWarmUpAndLoweringItDoesNot) {
    Engine engine(9, 4);
    engine.record().debug = 1;
    engine.record().stabilityWindow = 5;
    ASSERT_EQ(engine.start(), 0);
    std::vector<host::Frame> inputs;
    for (unsigned t = 0; t < 13; ++t) inputs.push_back(greyFrame(9, 4, 100 + t % 3, 50 + t));

    const auto isFull = [&](std::size_t n, const host::Frame& out) {
        SCOPED_TRACE(::testing::Message() << "call " << n);
        EXPECT_TRUE(everyPixelIs(out, paintedDenoised));
    };
    const auto isWarmUp = [&](std::size_t n, const host::Frame& out) {
        SCOPED_TRACE(::testing::Message() << "call " << n);
        EXPECT_EQ(out.bytes, inputs[n - 2].bytes);
    };
    for (std::size_t n = 0; n < 5; ++n) engine.run(inputs[n]);
    isFull(5, engine.run(inputs[5]));
    isFull(6, engine.run(inputs[6]));
    EXPECT_EQ(engine.record().framesSeen, 5u);

    engine.record().stabilityWindow = 8;
    for (std::size_t n = 7; n < 10; ++n) {
        isWarmUp(n, engine.run(inputs[n]));
        EXPECT_EQ(engine.record().framesSeen, n - 1);
    }
    isFull(10, engine.run(inputs[10]));

    engine.record().stabilityWindow = 5;
    isFull(11, engine.run(inputs[11]));
    isFull(12, engine.run(inputs[12]));
    EXPECT_EQ(engine.record().framesSeen, 8u);
}

// The sample a call takes sits in byte 7 of the pixel's slot and, after the ageing, in byte 6.
TEST(Luma, WeighsRedGreenAndBlueInto0To254) {
    struct Case {
        Pixel32 colour;
        std::uint8_t luma;
    };
    std::vector<Case> cases{
        {rgb(255, 255, 255, 0xFF), 254}, {rgb(255, 0, 0, 0xFF), 75}, {rgb(0, 255, 0, 0xFF), 149},
        {rgb(0, 0, 255, 0xFF), 28},      {rgb(0, 0, 0, 0xFF), 0},
    };
    for (unsigned v = 1; v <= 255; ++v) cases.push_back({grey(v, v), static_cast<std::uint8_t>(v - 1)});

    constexpr std::int32_t w = 16;
    const auto h = static_cast<std::int32_t>((cases.size() + w - 1) / w);
    host::Frame input = host::Frame::blank(w, h);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        setPixel(input, static_cast<std::int32_t>(i) % w, static_cast<std::int32_t>(i) / w, cases[i].colour);
    }
    Engine engine(w, h);
    ASSERT_EQ(engine.start(), 0);
    engine.run(input);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(engine.slotByte(static_cast<std::int32_t>(i) % w, static_cast<std::int32_t>(i) / w, 6),
                  cases[i].luma)
            << "colour 0x" << std::hex << cases[i].colour;
    }
}

// Every call that examines pixels writes the age-0 sample of every pixel into byte 7 of its slot
// and then moves the whole history one byte towards its start, the last byte keeping its value.
// The run includes a call that undoes a row: the row after it, not examined, still takes its
// samples.
TEST(History, EveryCallSamplesEveryPixelAndAgesByOneByte) {
    constexpr std::int32_t w = 37;
    constexpr std::int32_t h = 4;
    constexpr std::size_t frameBytes = h * (160 + 12);
    Engine engine(w, h);
    engine.record().maxWidth = 0;
    ASSERT_EQ(engine.start(), 0);

    scenes::SplitMix64 random(7);
    std::vector<host::Frame> inputs;
    for (int t = 0; t < 12; ++t) {
        host::Frame f = scenes::noiseFrame(w, h, 900 + static_cast<std::uint64_t>(t));
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const unsigned level = t == 6 && y == 1 ? 20 : 100 + random.below(3);
                setPixel(f, x, y, grey(level, random.below(256)));
            }
        }
        inputs.push_back(f);
    }

    for (std::size_t n = 0; n < inputs.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "call " << n);
        std::vector<std::uint8_t> expected = historyOf(engine.record(), frameBytes);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                expected[static_cast<std::size_t>(y * 2 * 160 + 8 * x + 7)] = luma(pixelAt(inputs[n], x, y));
            }
        }
        std::memmove(expected.data(), expected.data() + 1, expected.size() - 1);

        const host::Frame out = engine.run(inputs[n]);
        EXPECT_EQ(historyOf(engine.record(), frameBytes), expected);
        // Call 8 outputs the row of specks: with a maximum width of 0 its repairs undo it.
        if (n == 8) {
            EXPECT_EQ(out.bytes, inputs[6].bytes);
        }
    }
}

TEST(History, AgeingKeepsTheLastByte) {
    // Without padding the last byte of the history is the newest sample of the last pixel.
    Engine engine(4, 2);
    ASSERT_EQ(engine.start(), 0);
    host::Frame input = filledFrame(4, 2, grey(10));
    setPixel(input, 3, 1, grey(201));
    engine.run(input);
    const std::uint8_t* history = engine.record().lumaHistory;
    EXPECT_EQ(history[63], 200);
    EXPECT_EQ(history[62], 200);
}

// With threshold 0 (or below, as the dialog may hold it) a full call examines nothing: even in
// debug mode it outputs the input of two calls before bit for bit and leaves the history alone.
// Warm-up calls sample and age all the same.
TEST(Threshold, ZeroOrNegativeOutputsTheDelayedInputAndFreezesTheHistory) {
    constexpr std::int32_t w = 11;
    constexpr std::int32_t h = 3;
    constexpr std::size_t frameBytes = h * (48 + 4);
    Engine engine(w, h);
    engine.record().threshold = 0;
    engine.record().debug = 1;
    ASSERT_EQ(engine.start(), 0);
    std::vector<host::Frame> inputs;
    for (unsigned t = 0; t < 14; ++t) inputs.push_back(greyFrame(w, h, 100, 300 + t));

    engine.run(inputs[0]);
    for (std::int32_t x = 0; x < w; ++x) EXPECT_EQ(engine.slotByte(x, 2, 6), 99);
    for (std::size_t n = 1; n < 7; ++n) engine.run(inputs[n]);
    EXPECT_EQ(engine.slotByte(5, 1, 0), 99);

    for (std::size_t n = 7; n < inputs.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "call " << n);
        if (n == 10) engine.record().threshold = -4;
        const std::vector<std::uint8_t> before = historyOf(engine.record(), frameBytes);
        EXPECT_EQ(engine.run(inputs[n]).bytes, inputs[n - 2].bytes);
        EXPECT_EQ(historyOf(engine.record(), frameBytes), before);
    }
}

// A frame of width or height 0 has no pixels; the calls still run their steps and count.
TEST(EmptyFrames, RunWithoutTouchingAnythingOutsideTheFrame) {
    struct Case {
        std::int32_t w, h, pitch;
    };
    for (const Case c : {Case{0, 3, 16}, Case{4, 0, 16}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        Engine engine(1, 1);
        ASSERT_EQ(engine.startWith(bitmapOf(nullptr, c.w, c.h, c.pitch, c.pitch - 4 * c.w)), 0);
        const std::size_t bytes = static_cast<std::size_t>(c.h * c.pitch);
        std::vector<std::vector<std::uint8_t>> inputs;
        for (int n = 0; n < 10; ++n) {
            GuardedBytes source(bytes, 0xA5);
            GuardedBytes output(bytes, 0x5A);
            for (std::size_t i = 0; i < bytes; ++i)
                source.data()[i] = static_cast<std::uint8_t>(n * 16 + static_cast<int>(i));
            inputs.emplace_back(source.data(), source.data() + bytes);
            VFBitmap src = bitmapOf(source.data(), c.w, c.h, c.pitch, c.pitch - 4 * c.w);
            VFBitmap dst = bitmapOf(output.data(), c.w, c.h, c.pitch, c.pitch - 4 * c.w);
            EXPECT_EQ(engine.runRaw(src, dst), 0);
            EXPECT_TRUE(source.guardsIntact());
            EXPECT_TRUE(output.guardsIntact());
            if (n >= 2) {
                EXPECT_EQ(std::vector<std::uint8_t>(output.data(), output.data() + bytes),
                          inputs[static_cast<std::size_t>(n - 2)]);
            }
        }
        EXPECT_EQ(engine.record().framesSeen, 7u);
    }
}

// A frame whose geometry is not the one the buffers were sized for goes out as it came in; the
// engine's state is left as it was, so the run goes on once frames of the started size return.
TEST(Geometry, AFrameOfAnotherGeometryPassesThroughUnchanged) {
    constexpr std::int32_t w = 8;
    constexpr std::int32_t h = 6;
    constexpr std::size_t frameBytes = h * 32;
    Engine engine(w, h);
    ASSERT_EQ(engine.start(), 0);
    const auto sized = noiseFrames(w, h, 6, 40);
    for (std::size_t n = 0; n < 3; ++n) engine.run(sized[n]);

    host::Frame widerPitch;
    widerPitch.w = w;
    widerPitch.h = h;
    widerPitch.pitch = 48;
    widerPitch.bytes = scenes::noiseFrame(12, h, 7).bytes;
    const std::vector<host::Frame> others{scenes::noiseFrame(12, h, 1), scenes::noiseFrame(w, h + 1, 2),
                                          scenes::noiseFrame(w, h - 1, 3), scenes::noiseFrame(w - 1, h, 4),
                                          widerPitch};
    for (const host::Frame& other : others) {
        SCOPED_TRACE(::testing::Message() << other.w << " x " << other.h << ", pitch " << other.pitch);
        InstanceData before;
        std::memcpy(&before, &engine.record(), sizeof before);
        const std::vector<std::uint8_t> previous(before.previousFrame, before.previousFrame + frameBytes);
        const std::vector<std::uint8_t> delayed(before.delayedFrame, before.delayedFrame + frameBytes);
        const std::vector<std::uint8_t> history = historyOf(before, frameBytes);

        EXPECT_EQ(engine.run(other).bytes, other.bytes);

        const InstanceData& after = engine.record();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        EXPECT_EQ(std::vector<std::uint8_t>(after.previousFrame, after.previousFrame + frameBytes), previous);
        EXPECT_EQ(std::vector<std::uint8_t>(after.delayedFrame, after.delayedFrame + frameBytes), delayed);
        EXPECT_EQ(historyOf(after, frameBytes), history);
    }

    // Same width, height and pitch, but a modulo that does not match.
    GuardedBytes source(h * 32, 0xA5);
    GuardedBytes output(h * 32, 0x5A);
    std::memcpy(source.data(), sized[5].bytes.data(), h * 32);
    VFBitmap src = bitmapOf(source.data(), w, h, 32, 4);
    VFBitmap dst = bitmapOf(output.data(), w, h, 32, 4);
    EXPECT_EQ(engine.runRaw(src, dst), 0);
    EXPECT_EQ(std::memcmp(output.data(), source.data(), h * 32), 0);
    EXPECT_TRUE(output.guardsIntact());
    EXPECT_EQ(engine.record().framesSeen, 3u);

    EXPECT_EQ(engine.run(sized[3]).bytes, sized[1].bytes);
    EXPECT_EQ(engine.run(sized[4]).bytes, sized[2].bytes);
}

}  // namespace
}  // namespace enginetest
