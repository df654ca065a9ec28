// The side outputs of a run: the per-frame statistics and the three-panel comparison image.
#include <gtest/gtest.h>

#include <sstream>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Runs the program on a raw file of a speckled scene and checks what it writes besides the
// filtered frames. The fixture writes in.raw before each test, and run() wraps the options under
// test in the fixed ones and the two paths. Expected values come from filterDirectly on the same
// scene and settings, so no recorded numbers are kept here. Its third argument picks the debug
// view, its fourth lag compensation.
constexpr const char* defaultLine = "Config(12,64,192,12,48,7,1)";

class SideOutputs : public ::testing::Test {
protected:
    void SetUp() override { writeFile(dir / "in.raw", packed(scene)); }

    // The options go between the fixed arguments and the two paths, so a test passes only what it
    // is about.
    ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-q", "--raw", rawSize});
        args.insert(args.end(), {dir / "in.raw", dir / "out.raw"});
        return runFlimmers(args);
    }

    TempDir dir;
    std::vector<host::Frame> scene = specklyScene();
};

// The panel of a comparison image that starts at column `panel` * w.
host::Frame panel(const host::Frame& image, int index) {
    // Only the three colour bytes are copied; the fourth stays as blank() left it, so panels are
    // compared with sameBgr.
    host::Frame part = host::Frame::blank(testWidth, testHeight);
    for (std::int32_t y = 0; y < testHeight; ++y) {
        for (std::int32_t x = 0; x < testWidth; ++x) {
            for (int b = 0; b < 3; ++b)
                part.row(y)[4 * x + b] = image.row(y)[4 * (x + index * testWidth) + b];
        }
    }
    return part;
}

TEST_F(SideOutputs, StatsCountTheChangedPixelsOfEveryFrame) {
    const ProcessResult result = run({"--stats", dir / "stats.csv"});
    ASSERT_EQ(result.status, 0) << result.err;

    const std::vector<host::Frame> expected = filterDirectly(scene, defaultLine, false, true);
    std::ostringstream lines;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const std::int64_t changed = changedBgr(scene[i], expected[i]);
        lines << i << ',' << changed << '\n';
        total += changed;
    }
    // Without this, a scene the filter leaves alone would pass with a file of zero counts.
    EXPECT_GT(total, 0);
    EXPECT_EQ(readFile(dir / "stats.csv"), lines.str());
}

TEST_F(SideOutputs, CompareShowsInputOutputAndDebugViewSideBySide) {
    const int shown = specklySpecks().front().frame;
    const ProcessResult result = run({"--compare", std::to_string(shown), dir / "compare.png"});
    ASSERT_EQ(result.status, 0) << result.err;

    const host::Frame image = readPng(dir / "compare.png");
    // panel() does not check its columns, so the width must be right before it reads up to 3 *
    // testWidth.
    ASSERT_EQ(image.w, 3 * testWidth);
    ASSERT_EQ(image.h, testHeight);
    const auto n = static_cast<std::size_t>(shown);
    EXPECT_TRUE(sameBgr(panel(image, 0), scene[n]));
    EXPECT_TRUE(sameBgr(panel(image, 1), filterDirectly(scene, defaultLine, false, true)[n]));
    EXPECT_TRUE(sameBgr(panel(image, 2), filterDirectly(scene, defaultLine, true, true)[n]));
}

TEST_F(SideOutputs, WithoutLagCompensationCompareShowsTheInputTheOutputFrameHolds) {
    // Uncompensated call n returns the picture of input n - 2, so the speck's frame comes out two
    // calls later. The sum also keeps n - 2 below from wrapping round.
    const int shown = specklySpecks().front().frame + 2;
    const ProcessResult result =
        run({"--no-lag-compensation", "--compare", std::to_string(shown), dir / "compare.png"});
    ASSERT_EQ(result.status, 0) << result.err;

    const host::Frame image = readPng(dir / "compare.png");
    const auto n = static_cast<std::size_t>(shown);
    EXPECT_TRUE(sameBgr(panel(image, 0), scene[n - 2]));
    EXPECT_TRUE(sameBgr(panel(image, 1), filterDirectly(scene, defaultLine, false, false)[n]));
    EXPECT_TRUE(sameBgr(panel(image, 2), filterDirectly(scene, defaultLine, true, false)[n]));
}

}  // namespace
}  // namespace cli_test
