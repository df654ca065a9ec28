// The command line on bad input and failing outputs: damaged, empty and truncated files,
// directories, sizes no memory holds, values that are not numbers, full devices and full
// filesystems, signals in the middle of a run. Each case ends with a clear message naming the file
// or option and a non-zero status, and leaves an existing output exactly as it was, with no
// temporary file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/cli/flimmers_process.h"
#include "tests/cli/temp_dir.h"
#include "tests/cli/test_frames.h"
#include "tests/cli/test_media.h"
#include "tests/faults/shell_run.h"

namespace cli_test {
namespace {

const std::string rawSize = std::to_string(testWidth) + "x" + std::to_string(testHeight);
const std::string precious = "an output from an earlier run\n";

// "@" stands for the test's directory followed by '/'.
std::string inDir(const TempDir& dir, std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir.str() + "/");
    }
    return text;
}

// A Matroska file whose first block has its size byte zeroed: the demuxer finds an invalid
// number where the block's length belongs.
std::string withFirstBlockDamaged(std::string mkv) {
    const std::string cluster("\x1F\x43\xB6\x75", 4);
    const std::size_t at = mkv.find(cluster);
    const std::size_t block = at == std::string::npos ? at : mkv.find('\xA3', at + cluster.size());
    if (block == std::string::npos || block + 1 >= mkv.size()) throw std::runtime_error("no block in the clip");
    mkv[block + 1] = '\0';
    return mkv;
}

bool noTemporaryFiles(const TempDir& dir) {
    for (const std::string& name : dir.entries()) {
        if (name.find(".tmp-") != std::string::npos) return false;
    }
    return true;
}

bool isSymlinkToDevFull(const std::string& path) {
    struct stat link {};
    struct stat target {};
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(path.c_str(), &target) == 0 &&
           S_ISCHR(target.st_mode);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;  // "@" for the test's directory
    int status;
    std::string message;            // part of standard error, "@" for the directory
};

class BadInput : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        const std::vector<host::Frame> scene = specklyScene();
        writeClip(dir / "in.mkv", ClipRecipe(scene));
        const std::string clip = readFile(dir / "in.mkv");
        writeFile(dir / "half.mkv", clip.substr(0, clip.size() / 2));
        writeFile(dir / "damaged.mkv", withFirstBlockDamaged(clip));
        writeFile(dir / "bad-header.mkv", "XXXX" + clip.substr(4));
        writeFile(dir / "empty.mkv", "");
        writeFile(dir / "in.raw", packed(scene));
        writeFile(dir / "cut.raw", packed(scene) + std::string(100, '\x40'));
        std::filesystem::create_directory(dir / "a-directory");
        // Through a link, so that an output that replaced the device would only replace the link.
        std::filesystem::create_symlink("/dev/full", dir / "full.raw");
        std::filesystem::create_symlink("/dev/full", dir / "full.mkv");
        writeFile(dir / "out.mkv", precious);
        writeFile(dir / "out.raw", precious);
    }

    TempDir dir;
};

TEST_P(BadInput, FailsClearlyAndLeavesTheOutputAlone) {
    const FaultCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inDir(dir, a));

    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(inDir(dir, c.message)), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("flimmers: ", 0), 0u) << run.err;

    EXPECT_EQ(readFile(dir / "out.mkv"), precious);
    EXPECT_EQ(readFile(dir / "out.raw"), precious);
    EXPECT_TRUE(noTemporaryFiles(dir));
    EXPECT_TRUE(isSymlinkToDevFull(dir / "full.raw"));
    EXPECT_TRUE(isSymlinkToDevFull(dir / "full.mkv"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadInput,
    ::testing::Values(
        FaultCase{"VideoInputIsADirectory", {"@a-directory", "@out.mkv"}, 1, "@a-directory: Is a directory"},
        FaultCase{"RawInputIsADirectory", {"--raw", rawSize, "@a-directory", "@out.raw"}, 1,
                  "@a-directory: Is a directory"},
        FaultCase{"EmptyVideoFile", {"@empty.mkv", "@out.mkv"}, 1, "@empty.mkv: Invalid data found"},
        FaultCase{"TruncatedVideo", {"@half.mkv", "@out.mkv"}, 1, "@half.mkv: damaged video data (File ended prematurely)"},
        FaultCase{"DamagedBlock", {"@damaged.mkv", "@out.mkv"}, 1, "@damaged.mkv: damaged video data ("},
        FaultCase{"DamagedHeader", {"@bad-header.mkv", "@out.mkv"}, 1, "@bad-header.mkv: Invalid data found"},
        FaultCase{"RawFileEndsInsideAFrame", {"--raw", rawSize, "@cut.raw", "@out.raw"}, 1,
                  "@cut.raw: the input ends inside frame 14 (100 of its 1536 bytes)"},
        FaultCase{"RawSizeZero", {"--raw", "0x0", "@in.raw", "@out.raw"}, 2, "--raw 0x0: not a frame size"},
        FaultCase{"RawSizeBeyondABitmap", {"--raw", "100000x100000", "@in.raw", "@out.raw"}, 2,
                  "--raw 100000x100000: not a frame size"},
        FaultCase{"RawSizeNotANumber", {"--raw", "24x", "@in.raw", "@out.raw"}, 2, "--raw 24x: expected WxH"},
        FaultCase{"EmptySettingValue", {"--threshold", "", "@in.mkv", "@out.mkv"}, 2, "--threshold: '' is not a whole number"},
        FaultCase{"SettingWithTrailingText", {"--max-width", "12px", "@in.mkv", "@out.mkv"}, 2,
                  "--max-width: '12px' is not a whole number"},
        FaultCase{"SettingBeyond32Bits", {"--stability-window", "99999999999", "@in.mkv", "@out.mkv"}, 2,
                  "--stability-window: '99999999999' is not a whole number"},
        FaultCase{"SettingWithoutValue", {"@in.mkv", "@out.mkv", "--black-level"}, 2, "--black-level"},
        FaultCase{"CompareFrameNotANumber", {"--compare", "last", "@c.png", "@in.mkv", "@out.mkv"}, 2,
                  "--compare last: expected a frame number"},
        FaultCase{"CompareFrameBeyond64Bits", {"--compare", "99999999999999999999", "@c.png", "@in.mkv", "@out.mkv"}, 2,
                  "--compare 99999999999999999999: expected a frame number"},
        FaultCase{"ConfigValueNotANumber", {"--config", "Config(12,64,192,12,48,7,x)", "@in.mkv", "@out.mkv"}, 2,
                  "--config Config(12,64,192,12,48,7,x): expected a script line"},
        FaultCase{"ConfigUnclosed", {"--config", "Config(12,64,192,12,48,7,1", "@in.mkv", "@out.mkv"}, 2,
                  "--config Config(12,64,192,12,48,7,1: expected a script line"},
        FaultCase{"ConfigEightValues", {"--config", "Config(12,64,192,12,48,7,1,0)", "@in.mkv", "@out.mkv"}, 2,
                  "--config Config(12,64,192,12,48,7,1,0): expected a script line"},
        FaultCase{"ConfigBeyond32Bits", {"--config", "Config(4294967296,64,192,12,48,7,1)", "@in.mkv", "@out.mkv"}, 2,
                  "--config Config(4294967296,64,192,12,48,7,1): expected a script line"},
        FaultCase{"OutputIsADirectory", {"--raw", rawSize, "@in.raw", "@a-directory"}, 1, "@a-directory: is a directory"},
        FaultCase{"OutputBelowAFile", {"--raw", rawSize, "@in.raw", "@in.raw/out.raw"}, 1,
                  "@in.raw/out.raw: Not a directory"},
        FaultCase{"RawOutputToAFullDevice", {"--raw", rawSize, "@in.raw", "@full.raw"}, 1,
                  "@full.raw: No space left on device"},
        FaultCase{"VideoOutputToAFullDevice", {"@in.mkv", "@full.mkv"}, 1, "@full.mkv: No space left on device"},
        FaultCase{"UnknownOption", {"--thresold", "5", "@in.mkv", "@out.mkv"}, 2, "--thresold"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A Matroska file may declare any number as its matrix coefficients; 251 is none that FFmpeg
// knows. The run treats it as unspecified (and, under the sanitizers, loads no invalid enum value).
TEST(DeclaredColours, AnUnknownColourSpaceRunsAsUnspecified) {
    TempDir dir;
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
    // The command line's own output declares its colours.
    ASSERT_EQ(runFlimmers({"-q", dir / "in.mkv", dir / "declared.mkv"}).status, 0);
    std::string clip = readFile(dir / "declared.mkv");
    const std::string matrixCoefficients("\x55\xB1\x81", 3);  // element id, a one-byte size
    const std::size_t at = clip.find(matrixCoefficients);
    ASSERT_NE(at, std::string::npos) << "the clip declares its matrix coefficients";
    clip[at + matrixCoefficients.size()] = '\xFB';
    writeFile(dir / "odd.mkv", clip);

    const ProcessResult run = runFlimmers({"-q", dir / "odd.mkv", dir / "out.mkv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readClip(dir / "out.mkv").frames.size(), specklyScene().size());
}

// Only without root: root may create files in /dev, so a run that renamed its output into place
// would replace the machine's /dev/full. The links to it above cover root.
TEST(FullDevice, DevFullItselfStaysADevice) {
    if (geteuid() == 0) GTEST_SKIP() << "as root a faulty run would replace /dev/full itself";
    TempDir dir;
    writeFile(dir / "in.raw", packed(specklyScene()));
    const ProcessResult run = runFlimmers({"--raw", rawSize, dir / "in.raw", "/dev/full"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("/dev/full: No space left on device"), std::string::npos) << run.err;
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(noTemporaryFiles(dir));
}

// A filesystem of two pages, in a private mount namespace: the earlier output takes one, the new
// output needs more than the other. Status 77: no private mount can be made here.
TEST(FullFilesystem, AnOutputThatDoesNotFitFailsAndLeavesTheEarlierOne) {
    const std::string outside =
        "command -v unshare >/dev/null && unshare --user --map-root-user --mount true 2>/dev/null || exit 77\n"
        "exec unshare --user --map-root-user --mount /bin/sh -c \"$0\" \"$@\"";
    // $0 the mount point, $1 the output, $2 the earlier output's text, then the command line.
    const std::string inside =
        "mount -t tmpfs -o size=8k tmpfs \"$0\" || exit 77\n"
        "out=$1; printf %s \"$2\" > \"$out\"; shift 2\n"
        "\"$@\" \"$out\"; status=$?\n"
        "ls -A \"$0\"; printf '[%s]' \"$(cat \"$out\")\"; exit $status";
    TempDir dir;
    writeFile(dir / "in.raw", packed(specklyScene()));
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
    std::filesystem::create_directory(dir / "small");
    const std::vector<std::vector<std::string>> runs{
        {dir / "small/out.raw", "--raw", rawSize, dir / "in.raw"},
        {dir / "small/out.mkv", dir / "in.mkv"},
    };
    for (const std::vector<std::string>& run : runs) {
        const std::string& output = run.front();
        SCOPED_TRACE(output);
        std::vector<std::string> args{inside, dir / "small", output, "earlier output", flimmersPath(), "-q"};
        args.insert(args.end(), run.begin() + 1, run.end());
        const ShellResult result = runShell(outside, args);
        if (result.status == 77) GTEST_SKIP() << "no private tmpfs mount here: " << result.output;
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(output + ": No space left on device"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("[earlier output]"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find(".tmp-"), std::string::npos) << result.output;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define FLIMMERS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLIMMERS_ADDRESS_SANITIZER 1
#endif
#endif

// Under a 600 MB address-space limit: a 16000x16000 frame (1 GB) cannot even be read; a
// 10000x10000 one (400 MB) can, but the filter's buffers for it cannot be had.
TEST(TooLargeForMemory, FailsCleanlyWhereverMemoryRunsOut) {
#if defined(FLIMMERS_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
    TempDir dir;
    writeFile(dir / "in.raw", packed(specklyScene()));
    writeFile(dir / "out.raw", precious);
    const struct {
        const char* size;
        std::string message;
    } cases[] = {
        {"16000x16000", dir / "in.raw" + ": out of memory for frames of this size"},
        {"10000x10000", "filter refused to start on 10000x10000 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ShellResult run = runShell("ulimit -v 600000 && exec \"$@\"",
                                         {"sh", flimmersPath(), "-q", "--raw", c.size, dir / "in.raw", dir / "out.raw"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("flimmers: " + c.message), std::string::npos) << run.output;
        EXPECT_EQ(readFile(dir / "out.raw"), precious);
        EXPECT_TRUE(noTemporaryFiles(dir));
    }
}

// A video arriving on standard input that stops coming: the run is under way, its output only a
// temporary file, when the signal comes.
TEST(Interrupt, AVideoRunRemovesItsTemporaryFile) {
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        writeClip(dir / "long.mkv", ClipRecipe(testScene(300, {})));
        writeFile(dir / "out.mkv", precious);
        const std::string clip = readFile(dir / "long.mkv");
        RunningFlimmers running({"-q", "-", dir / "out.mkv"}, {});
        running.feed(clip.substr(0, clip.size() / 3));

        const auto temporaryExists = [&dir] { return !noTemporaryFiles(dir); };
        for (int i = 0; i < 1000 && !temporaryExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(temporaryExists());

        running.signal(c.signal);
        EXPECT_EQ(running.wait(), c.status);
        EXPECT_TRUE(noTemporaryFiles(dir));
        EXPECT_EQ(readFile(dir / "out.mkv"), precious);
    }
}

}  // namespace
}  // namespace cli_test
