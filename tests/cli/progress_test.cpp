// The progress of a run on standard error: a line redrawn in place on a terminal and erased at the
// end, a plain line per interval for a log, nothing when it is not to be shown; and the summary's
// words for one frame and for many.
#include <gtest/gtest.h>

#include <thread>

#include "cli/progress_report.h"

namespace cli {
namespace {

struct ReportCase {
    const char* name;
    ProgressStyle style;
    std::string expectedStart;  // of what standard error holds; empty: nothing at all
    std::string expectedEnd;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

// Two calls a second apart, then the end of the run: frames 2 and 5 of 10, 64 pixels a frame.
TEST_P(Report, WritesWhatItsStyleAsks) {
    const ReportCase& c = GetParam();
    ::testing::internal::CaptureStderr();
    ProgressReport report(c.style, 10, 64);
    report.framesDone(2, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    report.framesDone(5, 32);
    report.finish();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.expectedStart.empty()) {
        EXPECT_EQ(err, "");
        return;
    }
    EXPECT_EQ(err.rfind(c.expectedStart, 0), 0u) << err;
    ASSERT_GE(err.size(), c.expectedEnd.size()) << err;
    EXPECT_EQ(err.substr(err.size() - c.expectedEnd.size()), c.expectedEnd) << err;
    EXPECT_NE(err.find(" left"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Progress, Report,
    ::testing::Values(
        // Both calls drawn over each other, 16 of 128 then 32 of 320 pixels changed; erased at the end.
        ReportCase{
            "ALineRedrawnOnATerminal", {true, std::nullopt}, "\r\033[Kframe 2 of 10, ", "% changed\r\033[K"},
        // The first call comes before a second has passed; the second is a line of its own.
        ReportCase{
            "APlainLinePerIntervalForALog", {true, 1}, "flimmers: frame 5 of 10, ", "10.000% changed\n"},
        ReportCase{"NothingWhenNotShown", {false, std::nullopt}, "", ""}),
    [](const ::testing::TestParamInfo<ReportCase>& c) { return std::string(c.param.name); });

TEST(Progress, ARedrawnLineShowsTheShareChangedSoFar) {
    ::testing::internal::CaptureStderr();
    ProgressReport report(ProgressStyle{true, std::nullopt}, std::nullopt, 100);
    report.framesDone(4, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("\r\033[Kframe 4, ", 0), 0u) << err;
    EXPECT_NE(err.find(", 0.250% changed"), std::string::npos) << err;
    EXPECT_EQ(err.find(" left"), std::string::npos) << err;
}

struct SummaryCase {
    std::int64_t frames;
    std::int64_t changed;
    std::string start;
};

TEST(Progress, TheSummaryCountsFramesInTheirNumber) {
    for (const SummaryCase& c :
         {SummaryCase{0, 0, "0 frames in 2.0 s (0.0 fps), 0.0 pixels changed per frame"},
          SummaryCase{1, 7, "1 frame in 2.0 s (0.5 fps), 7.0 pixels changed per frame"},
          SummaryCase{4, 6, "4 frames in 2.0 s (2.0 fps), 1.5 pixels changed per frame"}}) {
        EXPECT_EQ(summaryLine(c.frames, c.changed, 2.0, "out.mkv"), c.start + "; wrote out.mkv");
    }
}

}  // namespace
}  // namespace cli
