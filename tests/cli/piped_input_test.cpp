// A video read from standard input or from a FIFO, which can be read only once, gives the same
// output as the same file named by its path: the same frames at the same times, and the facts
// that the input keeps only in its frames (DV's bottom field first and chroma location, HDR
// mastering display and light levels from H.265 SEI). A reader that opened its input twice would
// find a FIFO empty the second time: the run from one is whole only if it is read once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_media.h"

namespace cli_test {
namespace {

struct PipedCase {
    const char* name;
    const char* encoder;     // the FFmpeg encoder the input needs: skipped where it is missing
    std::string input;       // made in the case's folder by `ffmpegArgs`
    std::string ffmpegArgs;  // naming the input
    bool fields;             // the input's frames say their field order and chroma location
    bool hdr;                // the input's frames carry the mastering display and light levels
};

void PrintTo(const PipedCase& c, std::ostream* out) { *out << c.name; }

const PipedCase pipedCases[] = {
    {"DvFieldOrderAndChroma", "dvvideo", "in.dv",
     "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.12 -c:v dvvideo -pix_fmt yuv420p in.dv", true,
     false},
    {"HdrFromSei", "libx265", "in.mkv",
     "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v libx265 -pix_fmt yuv420p10le -x265-params "
     "log-level=error:master-display='G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)':"
     "max-cll=1000,400 in.mkv",
     false, true},
};

class PipedInput : public ::testing::TestWithParam<PipedCase> {};

void expectSameOutput(const ClipContents& got, const ClipContents& byPath, const PipedCase& c) {
    EXPECT_EQ(got.frames.size(), byPath.frames.size());
    EXPECT_TRUE(got.rawvideo == byPath.rawvideo) << "the same frames";
    EXPECT_EQ(got.microseconds, byPath.microseconds);
    EXPECT_EQ(got.pixelFormat, byPath.pixelFormat);
    EXPECT_EQ(got.facts.fieldOrder, byPath.facts.fieldOrder);
    EXPECT_EQ(got.chromaLocation, byPath.chromaLocation);
    EXPECT_EQ(got.facts.mastering, byPath.facts.mastering);
    EXPECT_EQ(got.facts.lightLevel, byPath.facts.lightLevel);
    if (c.fields) {
        EXPECT_EQ(got.facts.fieldOrder, AV_FIELD_BB) << "DV is bottom field first";
    }
}

TEST_P(PipedInput, GivesTheOutputOfTheFileNamedByItsPath) {
    const PipedCase& c = GetParam();
    if (avcodec_find_encoder_by_name(c.encoder) == nullptr)
        GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
    TempDir dir;
    const ProcessResult made =
        runShell("cd \"$0\" && ffmpeg -nostdin -v error -y " + c.ffmpegArgs, {dir.str()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string input = dir / c.input;
    const ClipContents in = readClip(input);
    // The stream's header leaves unsaid what the case is about.
    if (c.fields) {
        ASSERT_EQ(in.facts.fieldOrder, AV_FIELD_UNKNOWN);
        ASSERT_GT(in.interlacedFrames, 0);
        ASSERT_NE(in.chromaLocation, AVCHROMA_LOC_UNSPECIFIED);
    }
    if (c.hdr) {
        ASSERT_FALSE(in.facts.mastering.has_value());
        ASSERT_TRUE(in.firstFrameFacts.mastering.has_value());
    }

    const ProcessResult byPath = runFlimmers({"-q", input, dir / "by-path.mkv"});
    ASSERT_EQ(byPath.status, 0) << byPath.err;
    const ClipContents expected = readClip(dir / "by-path.mkv");
    if (c.fields) {
        EXPECT_EQ(expected.chromaLocation, in.chromaLocation);
    }
    if (c.hdr) {
        ASSERT_TRUE(expected.facts.mastering.has_value());
        EXPECT_EQ(expected.facts.lightLevel, in.firstFrameFacts.lightLevel);
    }

    {
        SCOPED_TRACE("standard input");
        const ProcessResult piped = runFlimmers({"-q", "-", dir / "piped.mkv"}, readFile(input));
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        expectSameOutput(readClip(dir / "piped.mkv"), expected, c);
    }
    {
        // The writer gives the file once; a second open of the FIFO would wait for another writer
        // until the time limit ends the run.
        SCOPED_TRACE("a FIFO");
        const ProcessResult fifo = runShell(
            "mkfifo \"$1/in.fifo\" || exit 99; cat \"$2\" > \"$1/in.fifo\" 2>/dev/null & writer=$!; "
            "timeout 60 \"$0\" -q \"$1/in.fifo\" \"$1/fifo.mkv\"; status=$?; kill $writer 2>/dev/null; "
            "exit $status",
            {flimmersPath(), dir.str(), input});
        ASSERT_EQ(fifo.status, 0) << fifo.err;
        EXPECT_EQ(fifo.err, "");
        expectSameOutput(readClip(dir / "fifo.mkv"), expected, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedInput, ::testing::ValuesIn(pipedCases),
                         [](const ::testing::TestParamInfo<PipedCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace cli_test
