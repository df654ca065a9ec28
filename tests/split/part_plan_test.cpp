// Plans of split runs: every frame in exactly one range, ranges of nearly equal size, and range
// starts moved to just after a key frame's lead-in where the sizes allow it.
#include <gtest/gtest.h>

#include <string>

#include "split/part_plan.h"

namespace {

using pipeline::FrameRange;

std::vector<std::int64_t> everyNth(std::int64_t n, std::int64_t frames) {
    std::vector<std::int64_t> keys;
    for (std::int64_t k = 0; k < frames; k += n) keys.push_back(k);
    return keys;
}

std::string text(const std::vector<FrameRange>& ranges) {
    std::string t;
    for (const FrameRange& r : ranges) t += std::to_string(r.first) + ":" + std::to_string(r.last) + " ";
    return t;
}

struct PlanCase {
    const char* name;
    std::int64_t frames;
    std::int64_t parts;
    std::int64_t keyInterval;  // 0: no key frame but the first
    const char* expected;
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, GiveTheseRanges) {
    const PlanCase& c = GetParam();
    const std::vector<std::int64_t> keys =
        c.keyInterval > 0 ? everyNth(c.keyInterval, c.frames) : std::vector<std::int64_t>{0};
    EXPECT_EQ(text(split::planParts(c.frames, c.parts, keys)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Plans,
    ::testing::Values(
        PlanCase{"OnePart", 10, 1, 1, "0:9 "},
        // Starts within the lead-in of frame 0 decode from frame 0 whatever the key frames.
        PlanCase{"ShortFilm", 10, 3, 0, "0:2 3:6 7:9 "},
        // 25 and 75 are 3 from the nearest good start (28, 78), more than a tenth of a part; 50 is 2 from 48.
        PlanCase{"KeyFramesEveryTen", 100, 4, 10, "0:24 25:47 48:74 75:99 "},
        PlanCase{"KeyFramesEveryFifty", 1000, 4, 50, "0:257 258:507 508:757 758:999 "},
        // Only 500 is near a good start (508); 250 and 750 are 42 from the nearest.
        PlanCase{"KeyFramesEveryHundred", 1000, 4, 100, "0:249 250:507 508:749 750:999 "},
        PlanCase{"EveryFrameAKeyFrame", 90, 3, 1, "0:29 30:59 60:89 "},
        PlanCase{"MorePartsThanFrames", 5, 7, 1, "0:0 1:1 2:2 3:3 4:4 "},
        PlanCase{"AsManyPartsAsFrames", 4, 4, 0, "0:0 1:1 2:2 3:3 "}, PlanCase{"OneFrame", 1, 3, 1, "0:0 "}),
    [](const ::testing::TestParamInfo<PlanCase>& plan) { return plan.param.name; });

// Over many sizes, part counts and key frame spacings: the ranges follow each other from frame 0
// to the last, none is empty, and each is within a tenth of a part (and rounding) of an equal share.
TEST(Plans, CoverEveryFrameOnceInNearlyEqualParts) {
    for (const std::int64_t frames : {1, 2, 9, 17, 40, 100, 257, 1000, 4321}) {
        for (const std::int64_t parts : {1, 2, 3, 7, 8, 16, 100}) {
            for (const std::int64_t interval : {1, 3, 10, 12, 250}) {
                const std::vector<FrameRange> ranges =
                    split::planParts(frames, parts, everyNth(interval, frames));
                const std::string what = std::to_string(frames) + " frames, " + std::to_string(parts) +
                                         " parts, key frames every " + std::to_string(interval) + ": " +
                                         text(ranges);
                ASSERT_EQ(static_cast<std::int64_t>(ranges.size()), std::min(parts, frames)) << what;
                const std::int64_t share = frames / static_cast<std::int64_t>(ranges.size());
                const std::int64_t slack = share / 10 + 1;
                std::int64_t next = 0;
                for (const FrameRange& r : ranges) {
                    EXPECT_EQ(r.first, next) << what;
                    EXPECT_LE(r.first, r.last) << what;
                    const std::int64_t size = r.last - r.first + 1;
                    EXPECT_GE(size, share - 2 * slack) << what;
                    EXPECT_LE(size, share + 2 * slack + 1) << what;
                    next = r.last + 1;
                }
                EXPECT_EQ(next, frames) << what;
            }
        }
    }
}

TEST(Plans, PartsOfAGivenSize) {
    const std::pair<std::pair<std::int64_t, std::int64_t>, std::int64_t> cases[] = {
        {{100, 10}, 10}, {{101, 10}, 11}, {{9, 10}, 1}, {{1, 1}, 1}, {{172800, 10000}, 18}};
    for (const auto& [input, parts] : cases) {
        EXPECT_EQ(split::partsOfSize(input.first, input.second), parts)
            << input.first << " frames by " << input.second;
    }
}

}  // namespace
