// Outputs that cannot be written are refused before the first frame is decoded, with nothing
// written: an existing file of the output's name stays as it was, standard output gets no byte and
// no temporary file is left. The input's first frame is damaged, so a refusal that came only after
// decoding would be reported as that damage instead, as an output that can be written is.
#include <gtest/gtest.h>

#include <filesystem>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

const char* const keptBytes = "an output of an earlier run";

struct RefusalCase {
    const char* name;
    std::vector<std::string> options;
    const char* output;  // in the test's folder; "-": standard output
    int status;
    const char* said;
};

const RefusalCase refusalCases[] = {
    {"UnknownExtension", {}, "out.xyz", 2, "no file format of this FFmpeg has the extension .xyz"},
    {"FormatWithoutVideo", {"--format", "wav"}, "out.mkv", 2, "this file format holds no video"},
    {"Mp4ToAPipe", {"--format", "mp4"}, "-", 1, "does not support non seekable output"},
    {"EncoderRefusesTheFrameSize", {"--codec", "h263"}, "out.mkv", 1, "is not valid for the H.263 codec"},
    {"EncoderThreadsRefuseTheFrameSize",
     {"--codec", "dvvideo"},
     "out.mkv",
     1,
     "Found no DV profile for 24x16"},
    {"ContainerRefusesTheCodec",
     {"--codec", "ffv1"},
     "out.mp4",
     1,
     "codec not currently supported in container"},
    {"WritableOutputMeetsTheDamage", {}, "out.mkv", 1, "damaged video data (slice CRC mismatch"},
};

class EarlyRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EarlyRefusal, NothingIsDecodedOrWritten) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    ClipRecipe clip(testScene(12, {}));
    clip.sliceChecksums = true;
    writeClip(dir / "in.mkv", clip);
    damageVideoPacket(dir / "in.mkv", 0);
    const bool toFile = std::string(c.output) != "-";
    if (toFile) writeFile(dir / c.output, keptBytes);

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir / "in.mkv", toFile ? dir / c.output : "-"});
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const bool decoded = std::string(c.said).find("damaged") != std::string::npos;
    EXPECT_EQ(run.err.find("damaged") != std::string::npos, decoded) << run.err;
    EXPECT_TRUE(run.out.empty());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{"in.mkv"};
    if (toFile) {
        expected.push_back(c.output);
        EXPECT_EQ(readFile(dir / c.output), keptBytes);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, EarlyRefusal, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli_test
