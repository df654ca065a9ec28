// Lag compensation. With threshold 0 the shipped filter detects nothing: each call outputs the
// input of two calls before, so a compensated stream must give every input frame back in place.
#include <gtest/gtest.h>

#include <vector>

#include "tests/host/frame_patterns.h"
#include "tests/host/test_modules.h"

namespace {

constexpr std::int32_t width = 9;  // 36 bytes of pixels in a 48-byte row: padding in every row
constexpr std::int32_t height = 5;

class FrameStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance.replayScript("Config(0,64,192,12,48,7,1)");
        instance.start(width, height);
    }

    std::vector<host::Frame> inputs(int count) {
        std::vector<host::Frame> frames;
        for (int i = 0; i < count; ++i) frames.push_back(patternedFrame(width, height, i));
        return frames;
    }

    // Pushes every input (with `held`, as frames the caller keeps) and flushes; the outputs in order.
    std::vector<host::Frame> stream(const std::vector<host::Frame>& in, bool compensate, bool held = false) {
        host::FrameStream frames(instance, compensate);
        std::vector<host::Frame> out;
        host::Frame frame;
        for (const host::Frame& f : in) {
            if (held ? frames.pushHeld(f, frame) : frames.push(f, frame)) out.push_back(frame);
        }
        while (frames.flush(frame)) out.push_back(frame);
        return out;
    }

    host::Module module{shippedModulePath};
    host::Instance instance{module};
};

TEST_F(FrameStreamTest, CompensatedStreamGivesEachFrameBackInPlace) {
    const std::vector<host::Frame> in = inputs(7);
    const std::vector<host::Frame> out = stream(in, true);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t n = 0; n < in.size(); ++n) EXPECT_EQ(out[n].bytes, in[n].bytes) << "frame " << n;
}

TEST_F(FrameStreamTest, HeldFramesAreFedAgainFromWhereTheCallerKeepsThem) {
    const std::vector<host::Frame> in = inputs(5);
    const std::vector<host::Frame> out = stream(in, true, true);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t n = 0; n < in.size(); ++n) EXPECT_EQ(out[n].bytes, in[n].bytes) << "frame " << n;
}

TEST_F(FrameStreamTest, VideoShorterThanTheLag) {
    for (const int count : {1, 2}) {
        instance.end();
        instance.start(width, height);
        const std::vector<host::Frame> in = inputs(count);
        const std::vector<host::Frame> out = stream(in, true);
        ASSERT_EQ(out.size(), in.size());
        for (std::size_t n = 0; n < in.size(); ++n)
            EXPECT_EQ(out[n].bytes, in[n].bytes) << count << " frames, frame " << n;
    }
}

TEST_F(FrameStreamTest, EmptyVideoGivesNothing) { EXPECT_TRUE(stream({}, true).empty()); }

TEST_F(FrameStreamTest, UncompensatedStreamShowsTheLag) {
    const std::vector<host::Frame> in = inputs(6);
    const std::vector<host::Frame> out = stream(in, false);
    ASSERT_EQ(out.size(), in.size()) << "one output per call and no flush";
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_TRUE(allZero(out[1]));
    for (std::size_t n = 2; n < out.size(); ++n) EXPECT_EQ(out[n].bytes, in[n - 2].bytes) << "call " << n;
}

TEST_F(FrameStreamTest, NoInputAfterTheFlush) {
    host::FrameStream frames(instance, true);
    host::Frame out;
    frames.push(patternedFrame(width, height, 0), out);
    while (frames.flush(out)) {
    }
    EXPECT_EQ(errorFrom([&] { frames.push(patternedFrame(width, height, 1), out); }),
              "frame stream: no input frame can follow the flush");
}

// The lag comes from the filter's frame parameters: the recorder declares one frame.
TEST(FrameStreamLagTest, CompensatesTheLagTheFilterDeclares) {
    host::Module module(testModulePath("recorder"));
    host::Instance instance(module);
    ASSERT_EQ(instance.lag(), 1);
    instance.start(width, height);
    host::FrameStream frames(instance, true);
    std::vector<host::Frame> out;
    host::Frame frame;
    const std::vector<host::Frame> in = {patternedFrame(width, height, 0), patternedFrame(width, height, 1),
                                         patternedFrame(width, height, 2)};
    for (const host::Frame& f : in) {
        if (frames.push(f, frame)) out.push_back(frame);
    }
    EXPECT_EQ(out.size(), 2u);
    while (frames.flush(frame)) out.push_back(frame);
    ASSERT_EQ(out.size(), in.size());
    // The recorder inverts without delay, so with one frame of declared lag output N is the
    // inverse of input N + 1, the last one re-fed.
    EXPECT_EQ(out[0].bytes, invertedFrame(in[1]).bytes);
    EXPECT_EQ(out[1].bytes, invertedFrame(in[2]).bytes);
    EXPECT_EQ(out[2].bytes, invertedFrame(in[2]).bytes);
}

}  // namespace
