// Image sequences numbered as their users number them: out of a video a sequence starts at 1, as
// FFmpeg's image writer does, or at --start-number; out of a sequence it keeps the input's numbers;
// a sequence in is found from whatever its lowest number is (a scanner's 0086400) and from a glob;
// a gap in its numbering is an error naming the first missing file, and with --allow-gaps the files
// there are read in order. Every file written holds the frame of that place in one run over a
// video of the same pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr int sceneFrames = 6;

struct NumberingCase {
    const char* name;
    std::int64_t inputFirst;  // the input sequence's first number; -1: the input is a video
    const char* input;        // the input's name in the folder "in" (or in.mkv)
    std::vector<std::string> options;
    const char* output;                 // the output's pattern in the folder "out"
    std::vector<std::int64_t> written;  // the numbers the output's files have, in frame order
    std::int64_t missing = -1;          // a number left out of the input: the first missing file
    const char* refusal = "";           // words of the refusal, when the run is refused
    std::size_t firstFrame = 0;         // of the run over the whole video, that the first file holds
};

std::string numbered(const char* pattern, std::int64_t number) {
    char name[128];
    std::snprintf(name, sizeof name, pattern, static_cast<int>(number));
    return name;
}

const NumberingCase numberingCases[] = {
    {"VideoToSequenceStartsAtOne", -1, "in.mkv", {}, "%04d.png", {1, 2, 3, 4, 5, 6}},
    {"VideoToSequenceFromTheNumberAsked",
     -1,
     "in.mkv",
     {"--start-number", "0"},
     "%04d.png",
     {0, 1, 2, 3, 4, 5}},
    {"RangeToSequenceNumbersItsFramesAsTheWholeRun",
     -1,
     "in.mkv",
     {"--frames", "2:4"},
     "%04d.png",
     {3, 4, 5},
     -1,
     "",
     2},
    {"SequenceFromAScannersNumberKeepsThem",
     86400,
     "%07d.png",
     {},
     "%07d.png",
     {86400, 86401, 86402, 86403, 86404, 86405}},
    {"SequenceFromAGlob", 86400, "*.png", {}, "%03d.png", {1, 2, 3, 4, 5, 6}},
    {"SequenceWithAGapIsRefused", 86400, "%07d.png", {}, "%07d.png", {}, 86402, "0086402.png is missing"},
    {"SequenceWithAGapAllowedReadsTheFilesThere",
     86400,
     "%07d.png",
     {"--allow-gaps"},
     "%07d.png",
     {86400, 86401, 86402, 86403, 86404},
     86402},
};

class SequenceNumbers : public ::testing::TestWithParam<NumberingCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        const NumberingCase& c = GetParam();
        for (int i = 0; i < sceneFrames; ++i) {
            if (c.missing >= 0 && c.inputFirst + i == c.missing) continue;
            kept.push_back(scene[static_cast<std::size_t>(i)]);
            if (c.inputFirst < 0) continue;
            ClipRecipe image({kept.back()}, AV_PIX_FMT_RGB24);
            image.videoCodec = AV_CODEC_ID_PNG;
            writeClip(dir / ("in/" + numbered("%07d.png", c.inputFirst + i)), image);
        }
        ClipRecipe video(kept);
        writeClip(dir / "video.mkv", video);
        input = c.inputFirst >= 0 ? dir / (std::string("in/") + c.input) : dir / "video.mkv";
    }

    TempDir dir;
    std::vector<host::Frame> scene = testScene(sceneFrames, {{2, 3, 4, 2, 20}, {3, 10, 6, 3, 240}});
    std::vector<host::Frame> kept;  // the pictures of the input, in order
    std::string input;
};

TEST_P(SequenceNumbers, FilesAreNumberedAsTheUserNumbersThem) {
    const NumberingCase& c = GetParam();
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {input, dir / (std::string("out/") + c.output)});
    const ProcessResult run = runFlimmers(args);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    if (*c.refusal != '\0') {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_TRUE(files.empty());
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::int64_t number : c.written) expected.push_back(numbered(c.output, number));
    EXPECT_EQ(files, expected);

    ASSERT_EQ(runFlimmers({"-q", dir / "video.mkv", dir / "whole.mkv"}).status, 0);
    const ClipContents whole = readClip(dir / "whole.mkv");
    ASSERT_LE(c.firstFrame + files.size(), whole.frames.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(sameBgr(readPng(dir / ("out/" + files[i])), whole.frames[c.firstFrame + i])) << files[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceNumbers, ::testing::ValuesIn(numberingCases),
                         [](const ::testing::TestParamInfo<NumberingCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli_test
