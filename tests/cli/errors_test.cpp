// Failures: each names the file or option at fault, exits 1 for a failed run and 2 for a usage
// error, and leaves an existing output exactly as it was, with no temporary file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

const std::string rawSize = std::to_string(testWidth) + "x" + std::to_string(testHeight);
const std::string precious = "an output from an earlier run\n";

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" before a name puts it in the test's directory
    int status;
    std::string message;            // with "@" for the directory
    std::size_t stdinFrames = 0;    // whole frames on standard input
    std::size_t stdinExtra = 0;     // and this many bytes of one more
};

std::string inDir(const TempDir& dir, std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir.str() + "/");
    }
    return text;
}

class Failure : public ::testing::TestWithParam<ErrorCase> {
protected:
    void SetUp() override {
        writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
        writeFile(dir / "in.raw", packed(specklyScene()));
        writeFile(dir / "not-a-video.mkv", "plain text, not a video\n");
        writeFile(dir / "out.mkv", precious);
        writeFile(dir / "out.raw", precious);
    }

    TempDir dir;
};

TEST_P(Failure, NamesTheFaultAndLeavesTheOutputsAlone) {
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inDir(dir, a));
    const std::vector<host::Frame> scene = specklyScene();
    std::string input = packed(std::vector<host::Frame>(scene.begin(), scene.begin() + static_cast<long>(c.stdinFrames)));
    input += packed({scene.back()}).substr(0, c.stdinExtra);

    const ProcessResult run = runFlimmers(args, input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(inDir(dir, c.message)), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("flimmers: ", 0), 0u) << run.err;

    EXPECT_EQ(readFile(dir / "out.mkv"), precious);
    EXPECT_EQ(readFile(dir / "out.raw"), precious);
    for (const std::string& name : dir.entries()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Failure,
    ::testing::Values(
        ErrorCase{"MissingInput", {"@missing.mkv", "@out.mkv"}, 1, "@missing.mkv: No such file or directory"},
        ErrorCase{"MissingRawInput", {"--raw", rawSize, "@missing.raw", "@out.raw"}, 1,
                  "@missing.raw: No such file or directory"},
        ErrorCase{"InputNotAVideo", {"@not-a-video.mkv", "@out.mkv"}, 1, "@not-a-video.mkv: "},
        ErrorCase{"OutputDirectoryMissing", {"@in.mkv", "@no-such-dir/out.mkv"}, 1,
                  "@no-such-dir/out.mkv: No such file or directory"},
        ErrorCase{"StatsDirectoryMissing", {"@in.mkv", "@out.mkv", "--stats", "@no-such-dir/s.csv"}, 1,
                  "@no-such-dir/s.csv: No such file or directory"},
        ErrorCase{"RawInputEndsInsideAFrame", {"--raw", rawSize, "-", "@out.raw"}, 1, "inside frame 3", 3, 100},
        ErrorCase{"CompareFrameBeyondTheEnd", {"--raw", rawSize, "@in.raw", "@out.raw", "--compare", "14", "@c.png"},
                  1, "@c.png: there is no frame 14"},
        ErrorCase{"MissingModule", {"--module", "@none.so", "@in.mkv", "@out.mkv"}, 1, "@none.so"},
        ErrorCase{"ForeignModule", {"--module", FOREIGN_MODULE_PATH, "@in.mkv", "@out.mkv"}, 1,
                  "filter 'recorder' declares an instance record of "},
        ErrorCase{"BadRawSize", {"--raw", "24by16", "@in.raw", "@out.raw"}, 2, "--raw 24by16"},
        ErrorCase{"EmptyRawSize", {"--raw", "0x16", "@in.raw", "@out.raw"}, 2, "--raw 0x16"},
        ErrorCase{"UnknownOption", {"--frobnicate", "@in.mkv", "@out.mkv"}, 2, "--frobnicate"},
        ErrorCase{"MissingOutput", {"@in.mkv"}, 2, "OUTPUT"},
        ErrorCase{"BadConfigLine", {"--config", "Config(1,2,3)", "@in.mkv", "@out.mkv"}, 2, "--config Config(1,2,3)"},
        ErrorCase{"NotANumber", {"--threshold", "many", "@in.mkv", "@out.mkv"}, 2, "--threshold"},
        ErrorCase{"UnknownExtension", {"@in.mkv", "@out.unknown"}, 2, "@out.unknown"},
        ErrorCase{"UnknownCodec", {"--codec", "no-such-codec", "@in.mkv", "@out.mkv"}, 2, "no-such-codec"},
        ErrorCase{"UnknownEncoderOption", {"--encoder-option", "nonsense=1", "@in.mkv", "@out.mkv"}, 2, "nonsense"},
        ErrorCase{"VideoToStandardOutput", {"@in.mkv", "-"}, 2, "--raw"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST(Interrupt, RemovesTheTemporaryFileAndExitsWith130) {
    TempDir dir;
    writeFile(dir / "out.raw", precious);
    RunningFlimmers running({"--raw", rawSize, "-", dir / "out.raw"}, {});
    running.feed(packed(specklyScene()));

    const auto temporaryExists = [&dir] {
        for (const std::string& name : dir.entries()) {
            if (name.find(".out.raw.tmp-") == 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 500 && !temporaryExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(temporaryExists());

    running.signal(SIGINT);
    EXPECT_EQ(running.wait(), 130);
    EXPECT_FALSE(temporaryExists());
    EXPECT_EQ(readFile(dir / "out.raw"), precious);
}

}  // namespace
}  // namespace cli_test
