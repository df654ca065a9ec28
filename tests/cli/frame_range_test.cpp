// --frames and --jobs: a range of the input, and a raw file filtered in chunks on several threads,
// give exactly the frames a run over the whole input gives, for every range and every number of
// jobs; options that cannot be honoured are usage errors.
#include <gtest/gtest.h>

#include <random>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Frames are numbered 0 to 29. The ranges in the tests and the expected text "the input has 30
// frames" are written out for this count and must change together with it.
constexpr int sceneFrames = 30;

// The test scene with specks in random places, sizes and greys on random frames: repairs,
// denoising and, with a small maximum width, row and frame undos.
std::vector<host::Frame> randomScene(unsigned seed) {
    // The C++ standard fixes the sequence of mt19937 for a given seed, and plain remainders are
    // used where the library's distributions could differ between implementations. A seed thus
    // gives the same specks everywhere.
    std::mt19937 random(seed);
    std::vector<TestSpeck> specks;
    for (int i = 0; i < 40; ++i) {
        const int size = 1 + static_cast<int>(random() % 3);
        // Gives 0 to bound - 1, so bound must be above 0. A speck of size 3 gets a column of at
        // most testWidth - 4, which leaves room for its size within the frame.
        const auto below = [&random](int bound) {
            return static_cast<int>(random() % static_cast<unsigned>(bound));
        };
        // Values in braces are evaluated from left to right, so the random numbers are drawn in a
        // fixed order. As arguments of an ordinary call they could be drawn in another order by
        // another compiler.
        specks.push_back({below(sceneFrames), below(testWidth - size), below(testHeight - size), size,
                          static_cast<std::uint8_t>(below(256))});
    }
    return testScene(sceneFrames, specks);
}

// Options that go into both the whole run and the runs compared with it; the name ends the test's
// name.
struct SettingsCase {
    const char* name;
    std::vector<std::string> options;
};

// The narrow cases allow a width of 2, below the largest speck size of 3, for the undos that
// randomScene is meant to bring about.
const SettingsCase settingsCases[] = {
    {"defaults", {}},
    {"debug", {"--debug"}},
    {"longWindowNarrowRows", {"--stability-window", "8", "--max-width", "2"}},
    {"longWindowNarrowRowsDebug", {"--stability-window", "8", "--max-width", "2", "--debug"}},
};

// Compares partial and threaded runs with one plain run over the same input under the same
// settings. GoogleTest builds a new fixture for each test, so each one filters the whole scene
// again and depends on no other test.
class RangeRuns : public ::testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override {
        scene = randomScene(7);
        writeFile(dir / "in.raw", packed(scene));
        whole = run({});
        // A fatal failure here keeps the test body from running, so the tests may index `whole` by
        // any frame of the scene.
        ASSERT_EQ(whole.size(), scene.size());
    }

    // The output frames of a run with the case's settings and `extra` options.
    std::vector<host::Frame> run(std::vector<std::string> extra) {
        // Each run writes the same out.raw, which is why the frames are read back before the next
        // run can start.
        std::vector<std::string> args{"-q", "--raw", rawSize};
        args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {dir / "in.raw", dir / "out.raw"});
        const ProcessResult result = runFlimmers(args);
        // An ASSERT would not compile here, as it returns without a value and this function
        // returns frames.
        EXPECT_EQ(result.status, 0) << result.err;
        return unpacked(readFile(dir / "out.raw"), testWidth, testHeight);
    }

    // Frames first ... last of the whole run, frame by frame.
    void expectWholeRunFrames(const std::vector<host::Frame>& out, std::size_t first, std::size_t last,
                              const std::string& what) {
        // Both ends count: 5:12 must give 8 frames, and out[0] is compared with whole[5]. The
        // assertion leaves only this helper, so a caller's loop goes on to its next range; `what`
        // then tells which one failed.
        ASSERT_EQ(out.size(), last - first + 1) << what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(samePixels(out[i], whole[first + i])) << what << ": frame " << first + i;
        }
    }

    TempDir dir;
    std::vector<host::Frame> scene;
    std::vector<host::Frame> whole;
};

// Guards the other tests of the fixture: if the filter changed nothing, runs that merely copied
// their input would agree with each other and prove little.
TEST_P(RangeRuns, TheFilterChangesTheScene) {
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < scene.size(); ++i) changed += changedBgr(scene[i], whole[i]);
    EXPECT_GT(changed, 0);
}

TEST_P(RangeRuns, ARangeGivesTheWholeRunsFrames) {
    // These include single frames at the start, middle and end, and ranges that start just before,
    // at and after frame 8, the value given to --stability-window in two of the cases.
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 0},   {0, 6},   {1, 3},   {5, 12},
                                                          {7, 7},   {8, 9},   {9, 20},  {13, 27},
                                                          {20, 29}, {27, 28}, {28, 29}, {29, 29}};
    for (const auto& [first, last] : ranges) {
        const std::string text = std::to_string(first) + ":" + std::to_string(last);
        expectWholeRunFrames(run({"--frames", text}), first, last, "--frames " + text);
    }
}

// A pipe can only be read forwards, so the frames before the range have to be read from it as
// well, unlike with a file, where a run can start further in.
TEST_P(RangeRuns, ARangeOfAPipeGivesTheWholeRunsFrames) {
    const std::pair<std::size_t, std::size_t> ranges[] = {{4, 9}, {26, 29}};
    for (const auto& [first, last] : ranges) {
        const std::string text = std::to_string(first) + ":" + std::to_string(last);
        std::vector<std::string> args{"-q", "--raw", rawSize, "--frames", text};
        args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
        // The two dashes stand for standard input and standard output, so the filtered frames
        // arrive in result.out and no file is involved.
        args.insert(args.end(), {"-", "-"});
        const ProcessResult result = runFlimmers(args, packed(scene));
        ASSERT_EQ(result.status, 0) << result.err;
        expectWholeRunFrames(unpacked(result.out, testWidth, testHeight), first, last,
                             "--frames " + text + " from standard input");
    }
}

// An end behind the input is cut to its last frame: 25:100 gives frames 25 to 29, five in all.
// Only a range that also starts behind the input is an error, as RangePastTheEnd checks.
TEST_P(RangeRuns, ARangePastTheEndGivesTheFramesThereAre) {
    expectWholeRunFrames(run({"--frames", "25:100"}), 25, sceneFrames - 1, "--frames 25:100");
}

TEST_P(RangeRuns, EveryNumberOfJobsGivesTheWholeRun) {
    for (const char* jobs : {"1", "2", "3", "5", "12"}) {
        // Chunks of 1 divide the 30 frames evenly, while chunks of 4 or 7 leave a last one of 2
        // frames. With 7 there are five chunks, fewer than the 12 jobs, so some jobs find nothing
        // to do.
        for (const char* chunk : {"1", "4", "7"}) {
            expectWholeRunFrames(run({"--jobs", jobs, "--chunk", chunk}), 0, sceneFrames - 1,
                                 std::string("--jobs ") + jobs + " --chunk " + chunk);
        }
    }
    // The one run here without --chunk, so that the program's own choice of size is covered too.
    expectWholeRunFrames(run({"--jobs", "4"}), 0, sceneFrames - 1, "--jobs 4 with the default chunk");
}

// Standard output is a pipe here, which cannot be written at a chosen position. Chunks that finish
// out of turn must still come out in frame order, and the comparison frame by frame would show a
// swap.
TEST_P(RangeRuns, JobsWritingToAPipeGiveTheWholeRun) {
    for (const char* jobs : {"2", "5", "12"}) {
        std::vector<std::string> args{"-q", "--raw", rawSize, "--jobs", jobs, "--chunk", "3"};
        args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
        args.insert(args.end(), {dir / "in.raw", "-"});
        const ProcessResult result = runFlimmers(args);
        ASSERT_EQ(result.status, 0) << result.err;
        expectWholeRunFrames(unpacked(result.out, testWidth, testHeight), 0, sceneFrames - 1,
                             std::string("--jobs ") + jobs + " to standard output");
    }
}

TEST_P(RangeRuns, JobsOverARangeGiveTheWholeRunsFrames) {
    // The 20 frames from 6 to 25 are five chunks' worth of 4 for three jobs, and the range starts
    // and ends inside the input.
    expectWholeRunFrames(run({"--jobs", "3", "--chunk", "4", "--frames", "6:25"}), 6, 25,
                         "--jobs 3 --frames 6:25");
    // Here the end is also cut from 99 to 29, which leaves 10 frames: chunks of 3 do not divide
    // them evenly.
    expectWholeRunFrames(run({"--jobs", "5", "--chunk", "3", "--frames", "20:99"}), 20, sceneFrames - 1,
                         "--jobs 5 --frames 20:99");
}

// Runs each test above once per settings case, with names such as
// Settings/RangeRuns.TheFilterChangesTheScene/debug.
INSTANTIATE_TEST_SUITE_P(Settings, RangeRuns, ::testing::ValuesIn(settingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& settings) {
                             return settings.param.name;
                         });

// Takes the rows of frames 7 to 10 out of a whole run's statistics and expects the file of a range
// run to hold exactly these: the same numbers counted from the input's start, and no other line.
TEST(RangeRunStatistics, StatisticsNameTheFramesOfTheWholeInput) {
    TempDir dir;
    writeFile(dir / "in.raw", packed(specklyScene()));
    const ProcessResult whole =
        runFlimmers({"-q", "--raw", rawSize, "--stats", dir / "all.csv", dir / "in.raw", dir / "all.raw"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // With three jobs and chunks of 2 the four frames are more than one chunk, so rows from
    // different chunks must still be written in frame order.
    for (const char* jobs : {"1", "3"}) {
        const ProcessResult part =
            runFlimmers({"-q", "--raw", rawSize, "--frames", "7:10", "--jobs", jobs, "--chunk", "2",
                         "--stats", dir / "part.csv", dir / "in.raw", dir / "part.raw"});
        ASSERT_EQ(part.status, 0) << part.err;
        const std::string all = readFile(dir / "all.csv");
        // The newline before the number ties the match to the start of a row, so that neither
        // frame 17 nor a 7 in another column is taken; adding 1 steps over that newline. The text
        // cut out ends just before the row of frame 11.
        const auto from = all.find("\n7,") + 1;
        const auto to = all.find("\n11,") + 1;
        EXPECT_EQ(readFile(dir / "part.csv"), all.substr(from, to - from)) << "--jobs " << jobs;
    }
}

// Compares pictures and times of each range with a whole run of the same kind, with and without
// --debug. The whole runs come first and are read only once, as they serve all the ranges.
TEST(RangeRunVideo, ARangeOfAVideoFileGivesTheWholeRunsFramesAndTimes) {
    TempDir dir;
    // Key frames at 0, 5, 10 ...: a range is decoded from the last one at or before its lead-in.
    ClipRecipe clip(randomScene(11));
    clip.keyFrameInterval = 5;
    writeClip(dir / "in.mkv", clip);
    ASSERT_EQ(runFlimmers({"-q", "--debug", dir / "in.mkv", dir / "all-debug.mkv"}).status, 0);
    ASSERT_EQ(runFlimmers({"-q", dir / "in.mkv", dir / "all.mkv"}).status, 0);
    const ClipContents whole = readClip(dir / "all.mkv");
    const ClipContents wholeDebug = readClip(dir / "all-debug.mkv");
    ASSERT_EQ(whole.frames.size(), static_cast<std::size_t>(sceneFrames));

    // With key frames at every fifth frame, 11:13 lies between the ones at 10 and 15, 13:16
    // crosses the one at 15, and 29:29 is the last frame alone.
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 4},   {3, 14},  {11, 13}, {12, 25},
                                                          {13, 16}, {18, 18}, {24, 29}, {29, 29}};
    for (const bool debug : {false, true}) {
        const ClipContents& expected = debug ? wholeDebug : whole;
        for (const auto& [first, last] : ranges) {
            const std::string text = std::to_string(first) + ":" + std::to_string(last);
            std::vector<std::string> args{"-q", "--frames", text, dir / "in.mkv", dir / "part.mkv"};
            if (debug) args.insert(args.begin(), "--debug");
            const ProcessResult run = runFlimmers(args);
            ASSERT_EQ(run.status, 0) << run.err;
            const ClipContents part = readClip(dir / "part.mkv");
            ASSERT_EQ(part.frames.size(), last - first + 1) << text;
            EXPECT_EQ(part.streams, 1) << text << ": the video stream alone";
            for (std::size_t i = 0; i < part.frames.size(); ++i) {
                EXPECT_TRUE(sameBgr(part.frames[i], expected.frames[first + i]))
                    << text << ": frame " << first + i;
                // A part keeps the times of the whole run and does not start again at 0: for 13:16
                // its first frame must carry the time of frame 13.
                EXPECT_EQ(part.microseconds[i], expected.microseconds[first + i])
                    << text << ": frame " << first + i;
            }
        }
    }
}

// A range wholly past the input's end is an error that names the input's frame count, from every
// kind of input; an existing output is left as it was, and nothing else is left behind.
TEST(RangePastTheEnd, IsAnErrorNamingTheFrameCountThatLeavesTheOutputAlone) {
    // One way of giving input and output. The loops below run each with both ranges, and
    // SCOPED_TRACE adds the case and range to a failure's message.
    struct Case {
        const char* name;
        std::vector<std::string> args;  // before INPUT and OUTPUT
        const char* input;              // in the test's directory; "-": the raw frames on standard input
        const char* output;
    };
    const Case cases[] = {
        {"raw file", {"--raw", rawSize}, "in.raw", "out.raw"},
        {"raw file in ranges", {"--raw", rawSize, "--jobs", "2"}, "in.raw", "out.raw"},
        {"raw pipe", {"--raw", rawSize}, "-", "-"},
        {"video file", {}, "in.mkv", "out.mkv"},
    };
    const std::vector<host::Frame> scene = randomScene(3);
    for (const Case& c : cases) {
        // The last frame is 29, so 30:30 is the nearest range that misses the input, and 31:99 a
        // longer one further on.
        for (const char* range : {"30:30", "31:99"}) {
            SCOPED_TRACE(std::string(c.name) + " --frames " + range);
            // A new directory for each round keeps files of an earlier one out of the count at the
            // end.
            TempDir dir;
            writeFile(dir / "in.raw", packed(scene));
            writeClip(dir / "in.mkv", ClipRecipe(scene));
            const bool toFile = std::string(c.output) != "-";
            // Any text will do, since the file only has to be found unchanged afterwards.
            if (toFile) writeFile(dir / c.output, "an earlier output");
            std::vector<std::string> args{"-q", "--frames", range};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const bool fromFile = std::string(c.input) != "-";
            args.push_back(fromFile ? dir / c.input : "-");
            args.push_back(toFile ? dir / c.output : "-");
            const ProcessResult run = runFlimmers(args, fromFile ? "" : packed(scene));
            // A failed run and not a usage error, in line with the RangePastTheInput row in
            // failure_test.cpp.
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("the input has 30 frames"), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty());
            if (toFile) {
                EXPECT_EQ(readFile(dir / c.output), "an earlier output");
            }
            // Both inputs are written in every round, which makes 2 entries, and the earlier
            // output makes 3 when there is one. One more would be something the failed run left.
            EXPECT_EQ(dir.entries().size(), toFile ? 3U : 2U) << "no temporary file is left";
        }
    }
}

// Arguments that must be refused before any output is written. The message is only a fragment to
// look for in standard error, so the wording around it may change.
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;  // before INPUT and OUTPUT
    bool rawFile = true;            // INPUT is a raw file, else a video file
    const char* message;
};

class RefusedRangeOptions : public ::testing::TestWithParam<RefusedCase> {};

// Writes a raw and a video input each time and lets the case choose, so that a refusal is due to
// the options and not to an absent file.
TEST_P(RefusedRangeOptions, AreUsageErrors) {
    TempDir dir;
    const RefusedCase& c = GetParam();
    writeFile(dir / "in.raw", packed(specklyScene()));
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
    std::vector<std::string> args = c.args;
    args.push_back(c.rawFile ? dir / "in.raw" : dir / "in.mkv");
    args.push_back(dir / (c.rawFile ? "out.raw" : "out.mkv"));
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // An output that was never created reads as empty too, as FakeSlurm::calls also relies on.
    EXPECT_TRUE(readFile(dir / (c.rawFile ? "out.raw" : "out.mkv")).empty());
}

// EndBeforeStart and NegativeStart break the same rule, 0 <= START <= END, once because 5 is above
// 3 and once because -1 is below 0. NoEnd lacks a number and gets the message about the form
// START:END instead.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedRangeOptions,
    ::testing::Values(
        RefusedCase{"EndBeforeStart", {"--raw", rawSize, "--frames", "5:3"}, true, "0 <= START <= END"},
        RefusedCase{"NoEnd", {"--raw", rawSize, "--frames", "5:"}, true, "expected START:END"},
        RefusedCase{"NegativeStart", {"--raw", rawSize, "--frames", "-1:3"}, true, "0 <= START <= END"},
        RefusedCase{"WithoutLagCompensation",
                    {"--raw", rawSize, "--frames", "1:3", "--no-lag-compensation"},
                    true,
                    "need lag compensation"},
        RefusedCase{"JobsWithCompare",
                    {"--raw", rawSize, "--jobs", "2", "--compare", "3", "x.png"},
                    true,
                    "--compare takes a whole run"},
        RefusedCase{"JobsOnAVideoFile", {"--jobs", "2"}, false, "--jobs takes a raw input file"},
        RefusedCase{"NoJobs", {"--raw", rawSize, "--jobs", "0"}, true, "--jobs"},
        RefusedCase{"AManifestOfAWholeRun", {"--manifest"}, false, "--manifest takes a --frames run"},
        RefusedCase{"AManifestOfRawFrames",
                    {"--raw", rawSize, "--frames", "1:3", "--manifest"},
                    true,
                    "--manifest takes a --frames run from a video file"}),
    [](const ::testing::TestParamInfo<RefusedCase>& refused) { return refused.param.name; });

// Stands apart from the table because its input comes through standard input, which RefusedCase
// cannot describe. The shared suite name does not clash, as the table's tests are registered with
// the prefix Options/.
TEST(RefusedRangeOptions, JobsOnAPipeAreAUsageError) {
    const ProcessResult run =
        runFlimmers({"-q", "--raw", rawSize, "--jobs", "2", "-", "-"}, packed(specklyScene()));
    EXPECT_EQ(run.status, 2) << run.err;
    // Part of the message for InputNotSeekable, whose full wording the InputNotSeekable row in
    // failure_test.cpp checks.
    EXPECT_NE(run.err.find("readable at any frame"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace cli_test
