// The frames a run over part of the input reads: the lead-in before the range, clipped at the
// input's start, the range, and the frames its lag needs after it; a range source gives exactly
// those, tells a cut from the input's end, and says how many it expects.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pipeline/range_source.h"

namespace pipeline {
namespace {

struct PlanCase {
    FrameRange range;
    int lag;
    RangePlan plan;
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, FeedsTheLeadInTheRangeAndTheLag) {
    const PlanCase& c = GetParam();
    const RangePlan plan = planRange(c.range, c.lag);
    EXPECT_EQ(plan.firstFed, c.plan.firstFed);
    EXPECT_EQ(plan.fedCount, c.plan.fedCount);
}

INSTANTIATE_TEST_SUITE_P(Ranges, Plan,
                         ::testing::Values(PlanCase{{0, 0}, 2, {0, 3}},  // the first frame alone
                                           PlanCase{
                                               {5, 9}, 2, {0, 12}},  // a lead-in cut by the input's start
                                           PlanCase{{8, 8}, 2, {0, 11}},  // the whole lead-in, from frame 0
                                           PlanCase{{9, 9}, 2, {1, 11}},  // the whole lead-in, after frame 0
                                           PlanCase{{100, 199}, 2, {92, 110}},
                                           PlanCase{{100, 199}, 0, {92, 108}}));  // no lag: nothing after

// Frames 0 ... count - 1, each of 1 x 1 with its index in the first byte; expectedFrames when `told`.
class CountingSource : public media::FrameSource {
public:
    CountingSource(std::int64_t count, bool told) : count_(count), told_(told) {}

    const std::string& name() const override { return name_; }
    std::int32_t width() const override { return 1; }
    std::int32_t height() const override { return 1; }
    std::optional<std::int64_t> expectedFrames() const override {
        return told_ ? std::optional<std::int64_t>(count_) : std::nullopt;
    }
    bool decodes() const override { return false; }
    bool read(media::FrameRecord& frame, media::PacketSink*) override {
        if (next_ == count_) return false;
        frame.bgra = host::Frame::blank(1, 1);
        frame.bgra.bytes[0] = static_cast<std::uint8_t>(next_++);
        return true;
    }

private:
    std::string name_ = "counted frames";
    std::int64_t count_;
    bool told_;
    std::int64_t next_ = 0;
};

struct SourceCase {
    const char* name;
    std::int64_t inputFrames;
    RangePlan plan;
    std::int64_t firstRead;  // the frames the range source gives: firstRead, firstRead + 1, ...
    std::int64_t given;
    bool cutShort;  // the plan, not the input's end, stopped it
};

class Source : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Source, GivesThePlannedFramesAndTellsWhatStoppedIt) {
    const SourceCase& c = GetParam();
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "length known" : "length unknown");
        CountingSource whole(c.inputFrames, told);
        RangeSource range(whole, c.plan);
        EXPECT_EQ(range.expectedFrames(), told ? std::optional<std::int64_t>(c.given) : std::nullopt);
        std::vector<int> got;
        for (media::FrameRecord frame; range.read(frame, nullptr);) got.push_back(frame.bgra.bytes[0]);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.given));
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.firstRead + static_cast<std::int64_t>(i));
        EXPECT_EQ(range.cutShort(), c.cutShort);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Source,
    ::testing::Values(SourceCase{"InTheMiddle", 30, {2, 16}, 2, 16, true},
                      SourceCase{"FromTheStart", 30, {0, 5}, 0, 5, true},
                      SourceCase{"EndingExactlyAtTheInputsEnd", 30, {20, 10}, 20, 10, true},
                      SourceCase{"PastTheInputsEnd", 30, {17, 26}, 17, 13, false},
                      SourceCase{"StartingPastTheInputsEnd", 30, {40, 5}, 0, 0, false}),
    [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pipeline
