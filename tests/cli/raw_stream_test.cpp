// Raw BGRA streams through the command line: pipes and files, with and without lag compensation,
// and settings that reach the filter.
#include <gtest/gtest.h>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"

namespace cli_test {
namespace {

constexpr const char* defaultLine = "Config(12,64,192,12,48,7,1)";

std::vector<host::Frame> runRaw(std::vector<std::string> args, const std::vector<host::Frame>& input) {
    args.insert(args.begin(), {"-q", "--raw", rawSize});
    args.insert(args.end(), {"-", "-"});
    const ProcessResult run = runFlimmers(args, packed(input));
    EXPECT_EQ(run.status, 0) << run.err;
    return unpacked(run.out, testWidth, testHeight);
}

TEST(RawStream, APipeGivesTheFilterOutputWithLagCompensation) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::vector<host::Frame> out = runRaw({}, scene);
    const std::vector<host::Frame> expected = filterDirectly(scene, defaultLine, false, true);
    ASSERT_EQ(out.size(), scene.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(samePixels(out[i], expected[i])) << "frame " << i;
}

TEST(RawStream, WithoutLagCompensationEveryCallIsWrittenAsTheFilterReturnedIt) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::vector<host::Frame> out = runRaw({"--no-lag-compensation"}, scene);
    const std::vector<host::Frame> perCall = filterDirectly(scene, defaultLine, false, false);
    ASSERT_EQ(out.size(), scene.size());
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_TRUE(allZero(out[1]));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(samePixels(out[i], perCall[i])) << "frame " << i;

    // With compensation, output N is the call that was fed input N + 2.
    const std::vector<host::Frame> compensated = runRaw({}, scene);
    for (std::size_t i = 0; i + 2 < scene.size(); ++i) {
        EXPECT_TRUE(samePixels(compensated[i], out[i + 2])) << "frame " << i;
    }
}

TEST(RawStream, FilesGiveWhatPipesGive) {
    TempDir dir;
    const std::vector<host::Frame> scene = specklyScene();
    writeFile(dir / "in.raw", packed(scene));

    const ProcessResult run = runFlimmers({"-q", "--raw", rawSize, dir / "in.raw", dir / "out.raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir / "out.raw"), packed(runRaw({}, scene)));
}

TEST(RawStream, AnEmptyInputGivesAnEmptyOutput) { EXPECT_TRUE(runRaw({}, {}).empty()); }

TEST(RawStream, ThresholdZeroLeavesEveryFrameAsItWas) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::vector<host::Frame> out = runRaw({"--threshold", "0", "--no-denoise"}, scene);
    ASSERT_EQ(out.size(), scene.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(samePixels(out[i], scene[i])) << "frame " << i;
}

TEST(RawStream, DebugPaintsSteadyPixelsAndRepairs) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::vector<host::Frame> out = runRaw({"--debug", "--no-denoise"}, scene);
    const TestSpeck& dark = specklySpecks().front();
    const host::Frame& painted = out[static_cast<std::size_t>(dark.frame)];

    // Far from the specks every pixel is stable and steady: red 127.
    const std::uint8_t* steady = painted.row(2) + 4 * 2;
    EXPECT_EQ(steady[0], 0);
    EXPECT_EQ(steady[1], 0);
    EXPECT_EQ(steady[2], 127);
    // The speck, with a long run of stable pixels before it in its rows, is repaired: white.
    for (int y = dark.y; y < dark.y + dark.size; ++y) {
        for (int x = dark.x; x < dark.x + dark.size; ++x) {
            const std::uint8_t* p = painted.row(y) + 4 * x;
            EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << x << "," << y;
        }
    }
}

TEST(RawStream, ConfigLineSettingsReachTheFilter) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::string line = "Config(9,50,200,10,30,6,0)";
    const std::vector<host::Frame> out = runRaw({"--config", line}, scene);
    const std::vector<host::Frame> expected = filterDirectly(scene, line, false, true);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(samePixels(out[i], expected[i])) << "frame " << i;

    // These settings make a difference, so the comparison above could have failed.
    const std::vector<host::Frame> withDefaults = filterDirectly(scene, defaultLine, false, true);
    bool differs = false;
    for (std::size_t i = 0; i < out.size(); ++i) differs = differs || !samePixels(out[i], withDefaults[i]);
    EXPECT_TRUE(differs);
}

// Every kernel level the option names gives the same output (a level the CPU lacks falls back to
// the best it has); any other name is a usage error.
TEST(RawStream, EveryCpuLevelGivesTheSameOutput) {
    const std::vector<host::Frame> scene = specklyScene();
    const std::vector<host::Frame> expected = filterDirectly(scene, defaultLine, false, true);
    for (const char* level : {"plain", "sse2", "avx2", "auto"}) {
        const std::vector<host::Frame> out = runRaw({"--cpu", level}, scene);
        ASSERT_EQ(out.size(), scene.size()) << level;
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(samePixels(out[i], expected[i])) << level << " frame " << i;
    }
    const ProcessResult wrong =
        runFlimmers({"-q", "--raw", rawSize, "--cpu", "mmx", "-", "-"}, packed(scene));
    EXPECT_EQ(wrong.status, 2);
}

}  // namespace
}  // namespace cli_test
