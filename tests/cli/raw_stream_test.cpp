// Raw BGRA streams through the command line: pipes and files, with and without lag compensation,
// and settings that reach the filter.
#include <gtest/gtest.h>

#include <functional>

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

// The scene with every pixel's fourth byte set by `alpha` (x, y, frame).
std::vector<host::Frame> withAlpha(std::vector<host::Frame> scene,
                                   const std::function<std::uint8_t(int, int, int)>& alpha) {
    for (std::size_t t = 0; t < scene.size(); ++t) {
        for (std::int32_t y = 0; y < testHeight; ++y) {
            for (std::int32_t x = 0; x < testWidth; ++x)
                scene[t].row(y)[4 * x + 3] = alpha(x, y, static_cast<int>(t));
        }
    }
    return scene;
}

struct AlphaCase {
    const char* name;
    std::vector<std::string> options;
    bool file;  // a raw input file, else standard input
    bool compensateLag;
    std::function<std::uint8_t(int, int, int)> alpha;
};

class RawAlpha : public ::testing::TestWithParam<AlphaCase> {};

// The filter's averages run over the spare byte too; the output holds the input's fourth byte
// (opaque 255, or any padding) of the frame it shows, and the filter's blue, green and red.
TEST_P(RawAlpha, EveryOutputPixelKeepsItsInputsFourthByte) {
    const AlphaCase& c = GetParam();
    const std::vector<host::Frame> scene = withAlpha(specklyScene(), c.alpha);
    TempDir dir;
    writeFile(dir / "in.raw", packed(scene));
    std::vector<std::string> args{"-q", "--raw", rawSize};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {c.file ? dir / "in.raw" : "-", "-"});
    const ProcessResult run = runFlimmers(args, c.file ? std::string() : packed(scene));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<host::Frame> out = unpacked(run.out, testWidth, testHeight);
    const std::vector<host::Frame> filtered = filterDirectly(scene, defaultLine, false, c.compensateLag);
    ASSERT_EQ(out.size(), scene.size());
    std::int64_t changed = 0;
    for (std::size_t t = 0; t < out.size(); ++t) {
        const std::size_t shown = c.compensateLag || t < 2 ? t : t - 2;
        EXPECT_TRUE(sameBgr(out[t], filtered[t])) << "frame " << t;
        changed += changedBgr(out[t], scene[shown]);
        for (std::int32_t y = 0; y < testHeight; ++y) {
            for (std::int32_t x = 0; x < testWidth; ++x) {
                ASSERT_EQ(out[t].row(y)[4 * x + 3], scene[shown].row(y)[4 * x + 3])
                    << "frame " << t << " at " << x << "," << y;
            }
        }
    }
    // The filter repaired and denoised pixels, whose averages would have touched the fourth byte.
    EXPECT_GT(changed, 0);
}

std::uint8_t opaque(int, int, int) { return 255; }
std::uint8_t pattern(int x, int y, int t) { return static_cast<std::uint8_t>(x * 37 + y * 11 + t * 5 + 128); }

INSTANTIATE_TEST_SUITE_P(
    RawStream, RawAlpha,
    ::testing::Values(
        AlphaCase{"OpaqueThroughAPipe", {}, false, true, opaque},
        AlphaCase{"PatternThroughAPipe", {}, false, true, pattern},
        AlphaCase{"OpaqueFromAFile", {}, true, true, opaque},
        AlphaCase{"OpaqueInParallelRanges", {"--jobs", "2", "--chunk", "5"}, true, true, opaque},
        AlphaCase{"PatternWithoutLagCompensation", {"--no-lag-compensation"}, false, false, pattern}),
    [](const ::testing::TestParamInfo<AlphaCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cli_test
