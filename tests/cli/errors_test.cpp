// Failures: bad options and values; missing, damaged, empty and truncated inputs; directories,
// missing directories and full devices; signals in the middle of a run. Each names the file or
// option at fault, exits 1 for a failed run, 2 for a usage error and 128 + the signal when
// interrupted, and leaves an existing output exactly as it was, with no temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

// Both fixtures write these bytes to the output path before the run and compare the file byte for
// byte afterwards, so a run that truncated or replaced its output before failing is caught.
const std::string precious = "an output from an earlier run\n";

// A Matroska file whose first block has its size byte zeroed: the demuxer finds an invalid
// number where the block's length belongs.
std::string withFirstBlockDamaged(std::string mkv) {
    // The length 4 is given explicitly because these are raw bytes of a Matroska element ID, not
    // text. The search for the block begins after them, so nothing in the file's header can be
    // taken for the block.
    const std::string cluster("\x1F\x43\xB6\x75", 4);
    const std::size_t at = mkv.find(cluster);
    // A missing cluster passes its npos on to block, so that the one check below covers both
    // searches.
    const std::size_t block = at == std::string::npos ? at : mkv.find('\xA3', at + cluster.size());
    // The npos test has to come first: npos + 1 wraps round to 0 and would pass the bound. The
    // second half keeps the write below inside the string when the ID is the last byte.
    if (block == std::string::npos || block + 1 >= mkv.size())
        throw std::runtime_error("no block in the clip");
    // One byte is overwritten and none added or removed, so everything before and after the block
    // stays at its offset and the file still opens as a video. In EBML the leading one bit of a
    // size tells how many bytes the size takes, and a zero byte has no such bit.
    mkv[block + 1] = '\0';
    return mkv;
}

// Tells whether the device links outlived the run. lstat looks at the link itself and fails the
// check if a finished file was renamed over it; stat follows the link and fails it if the target
// is no longer a character device.
bool isSymlinkToDevFull(const std::string& path) {
    struct stat link {};
    struct stat target {};
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(path.c_str(), &target) == 0 &&
           S_ISCHR(target.st_mode);
}

// An aggregate, so a case that reads no standard input can leave out the last two fields and gets
// an empty one.
struct ErrorCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::vector<std::string> args;  // "@" before a name puts it in the test's directory
    int status;
    // Matched as a substring, so a case gives just the words that matter and can stop where the
    // rest depends on the FFmpeg libraries.
    std::string message;          // part of standard error, "@" for the directory
    std::size_t stdinFrames = 0;  // whole frames on standard input
    // Has to stay below one frame's size to end the input inside a frame: 3 frames and 100 bytes
    // end inside frame 3, as frames count from 0.
    std::size_t stdinExtra = 0;   // and this many bytes of one more
};

// GoogleTest makes a new fixture for each case, so every case gets its own directory with the full
// set of files, whichever of them it uses, and cannot see what another case left.
class Failure : public ::testing::TestWithParam<ErrorCase> {
protected:
    // The order matters in two places: the damaged variants are cut from the bytes of in.mkv, so
    // that is written first, and the snapshot is taken last, as a file made after it would count
    // as one left by the run.
    void SetUp() override {
        const std::vector<host::Frame> scene = specklyScene();
        writeClip(dir / "in.mkv", ClipRecipe(scene));
        const std::string clip = readFile(dir / "in.mkv");
        writeFile(dir / "half.mkv", clip.substr(0, clip.size() / 2));
        writeFile(dir / "damaged.mkv", withFirstBlockDamaged(clip));
        // The first four bytes are replaced, not removed, so only the signature at the start is
        // wrong and the length is unchanged.
        writeFile(dir / "bad-header.mkv", "XXXX" + clip.substr(4));
        writeFile(dir / "empty.mkv", "");
        writeFile(dir / "not-a-video.mkv", "plain text, not a video\n");
        writeFile(dir / "in.raw", packed(scene));
        // The scene's 14 whole frames and then 100 bytes of a fifteenth, which the error message
        // calls frame 14.
        writeFile(dir / "cut.raw", packed(scene) + std::string(100, '\x40'));
        std::filesystem::create_directory(dir / "a-directory");
        // Through a link, so that an output that replaced the device would only replace the link.
        std::filesystem::create_symlink("/dev/full", dir / "full.raw");
        std::filesystem::create_symlink("/dev/full", dir / "full.mkv");
        // Outputs that exist already, one for video and one for raw frames. Most cases name one of
        // them as their output; those naming a new file instead check that no file appears.
        writeFile(dir / "out.mkv", precious);
        writeFile(dir / "out.raw", precious);
        // The target is relative, and a relative link is resolved from the directory that holds
        // it, so it reaches the in.mkv beside it whatever the working directory of the run is.
        std::filesystem::create_symlink("in.mkv", dir / "link-to-in.mkv");
        std::filesystem::create_symlink("in.raw", dir / "link-to-in.png");
        // A hard link has no target path to resolve: only the identity of the file, its device and
        // inode, shows that both names are the same input.
        std::filesystem::create_hard_link(dir / "in.raw", dir / "hard-link-to-in.raw");
        before = regularFiles();
    }

    // Every regular file of the directory (links to one included), by name, with its bytes.
    std::map<std::string, std::string> regularFiles() const {
        // is_regular_file follows links, so the links to the inputs are read through, while the
        // directory and the links to /dev/full are skipped. Reading /dev/full would never end,
        // since it yields zero bytes without limit.
        std::map<std::string, std::string> files;
        for (const std::string& name : dir.entries()) {
            if (std::filesystem::is_regular_file(dir / name)) files[name] = readFile(dir / name);
        }
        return files;
    }

    TempDir dir;
    // The state at the end of SetUp, which the test compares with the state after the run.
    std::map<std::string, std::string> before;
};

// Runs one case from the table: expands its paths, builds its standard input, runs the program and
// then checks the exit status, the message and the directory.
TEST_P(Failure, NamesTheFaultAndLeavesTheOutputsAlone) {
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inDir(dir, a));
    const std::vector<host::Frame> scene = specklyScene();
    // Standard input is the scene's first stdinFrames frames, a number that may not exceed the 14
    // there are, followed by the start of one more. With 3 and 100 that is 3 * 1536 + 100 = 4708
    // bytes; with both at 0 it is empty.
    std::string input =
        packed(std::vector<host::Frame>(scene.begin(), scene.begin() + static_cast<long>(c.stdinFrames)));
    input += packed({scene.back()}).substr(0, c.stdinExtra);

    const ProcessResult run = runFlimmers(args, input);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The message is expanded in the same way as the arguments, so a path in it is compared in
    // full, just as the program was given it.
    EXPECT_NE(run.err.find(inDir(dir, c.message)), std::string::npos) << run.err;
    // rfind with position 0 can match only at the very start, so this demands that the program's
    // own prefix is the first thing on standard error, ahead of any library's output.
    EXPECT_EQ(run.err.rfind("flimmers: ", 0), 0u) << run.err;

    // The inputs and the earlier outputs as they were, and no new file beside them.
    EXPECT_EQ(regularFiles(), before);
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
    // The snapshot leaves the device links out, so they are checked on their own: a run that wrote
    // a temporary file and renamed it would have put a regular file in place of the link.
    EXPECT_TRUE(isSymlinkToDevFull(dir / "full.raw"));
    EXPECT_TRUE(isSymlinkToDevFull(dir / "full.mkv"));
}

// The commas inside the braces are harmless to the macro only because the parentheses of Values
// enclose them. In the table, status 2 goes with a command line that cannot be accepted and status
// 1 with a run that failed on its files, devices, modules or encoder.
INSTANTIATE_TEST_SUITE_P(
    Errors, Failure,
    ::testing::Values(
        // Inputs
        ErrorCase{"MissingInput", {"@missing.mkv", "@out.mkv"}, 1, "@missing.mkv: No such file or directory"},
        ErrorCase{"MissingRawInput",
                  {"--raw", rawSize, "@missing.raw", "@out.raw"},
                  1,
                  "@missing.raw: No such file or directory"},
        ErrorCase{"InputNotAVideo", {"@not-a-video.mkv", "@out.mkv"}, 1, "@not-a-video.mkv: "},
        ErrorCase{"VideoInputIsADirectory", {"@a-directory", "@out.mkv"}, 1, "@a-directory: Is a directory"},
        ErrorCase{"RawInputIsADirectory",
                  {"--raw", rawSize, "@a-directory", "@out.raw"},
                  1,
                  "@a-directory: Is a directory"},
        ErrorCase{"EmptyVideoFile", {"@empty.mkv", "@out.mkv"}, 1, "@empty.mkv: Invalid data found"},
        ErrorCase{"TruncatedVideo",
                  {"@half.mkv", "@out.mkv"},
                  1,
                  "@half.mkv: damaged video data (File ended prematurely)"},
        ErrorCase{"DamagedBlock", {"@damaged.mkv", "@out.mkv"}, 1, "@damaged.mkv: damaged video data ("},
        ErrorCase{"DamagedHeader", {"@bad-header.mkv", "@out.mkv"}, 1, "@bad-header.mkv: Invalid data found"},
        ErrorCase{
            "RawInputEndsInsideAFrame", {"--raw", rawSize, "-", "@out.raw"}, 1, "inside frame 3", 3, 100},
        ErrorCase{"RawFileEndsInsideAFrame",
                  {"--raw", rawSize, "@cut.raw", "@out.raw"},
                  1,
                  "@cut.raw: the input ends inside frame 14 (100 of its 1536 bytes)"},
        ErrorCase{"CompareFrameBeyondTheEnd",
                  {"--raw", rawSize, "@in.raw", "@out.raw", "--compare", "14", "@c.png"},
                  1,
                  "--compare 14: the input has 14 frames"},
        ErrorCase{"CompareFrameBeyondTheEndOfAPipe",
                  {"--raw", rawSize, "-", "@out.raw", "--compare", "3", "@c.png"},
                  1,
                  "--compare 3: the input has 2 frames",
                  2},
        ErrorCase{"MissingModule", {"--module", "@none.so", "@in.mkv", "@out.mkv"}, 1, "@none.so"},
        ErrorCase{"ForeignModule",
                  {"--module", FOREIGN_MODULE_PATH, "@in.mkv", "@out.mkv"},
                  1,
                  "filter 'recorder' declares an instance record of "},
        // Outputs
        ErrorCase{"OutputDirectoryMissing",
                  {"@in.mkv", "@no-such-dir/out.mkv"},
                  1,
                  "@no-such-dir/out.mkv: No such file or directory"},
        ErrorCase{"StatsDirectoryMissing",
                  {"@in.mkv", "@out.mkv", "--stats", "@no-such-dir/s.csv"},
                  1,
                  "@no-such-dir/s.csv: No such file or directory"},
        ErrorCase{"OutputIsADirectory",
                  {"--raw", rawSize, "@in.raw", "@a-directory"},
                  1,
                  "@a-directory: is a directory"},
        ErrorCase{"OutputBelowAFile",
                  {"--raw", rawSize, "@in.raw", "@in.raw/out.raw"},
                  1,
                  "@in.raw/out.raw: Not a directory"},
        ErrorCase{"RawOutputToAFullDevice",
                  {"--raw", rawSize, "@in.raw", "@full.raw"},
                  1,
                  "@full.raw: No space left on device"},
        ErrorCase{
            "VideoOutputToAFullDevice", {"@in.mkv", "@full.mkv"}, 1, "@full.mkv: No space left on device"},
        ErrorCase{"UnknownExtension", {"@in.mkv", "@out.unknown"}, 2, "@out.unknown"},
        ErrorCase{"UnknownCodec", {"--codec", "no-such-codec", "@in.mkv", "@out.mkv"}, 2, "no-such-codec"},
        ErrorCase{
            "UnknownEncoderOption", {"--encoder-option", "nonsense=1", "@in.mkv", "@out.mkv"}, 2, "nonsense"},
        ErrorCase{"EncoderOfBitPlanesOnly",
                  {"--codec", "pbm", "@in.mkv", "@out.mkv"},
                  1,
                  "the pbm encoder takes no pixel format that flimmers can write"},
        ErrorCase{"VideoToStandardOutput", {"@in.mkv", "-"}, 2, "--raw"},
        // Options and their values
        ErrorCase{"BadRawSize", {"--raw", "24by16", "@in.raw", "@out.raw"}, 2, "--raw 24by16"},
        ErrorCase{"EmptyRawSize", {"--raw", "0x16", "@in.raw", "@out.raw"}, 2, "--raw 0x16"},
        ErrorCase{"RawSizeZero", {"--raw", "0x0", "@in.raw", "@out.raw"}, 2, "--raw 0x0: not a frame size"},
        ErrorCase{"RawSizeBeyondABitmap",
                  {"--raw", "100000x100000", "@in.raw", "@out.raw"},
                  2,
                  "--raw 100000x100000: not a frame size"},
        ErrorCase{"RawSizeNotANumber", {"--raw", "24x", "@in.raw", "@out.raw"}, 2, "--raw 24x: expected WxH"},
        ErrorCase{"UnknownOption", {"--frobnicate", "@in.mkv", "@out.mkv"}, 2, "--frobnicate"},
        ErrorCase{"MisspeltOption", {"--thresold", "5", "@in.mkv", "@out.mkv"}, 2, "--thresold"},
        ErrorCase{"MissingOutput", {"@in.mkv"}, 2, "OUTPUT"},
        ErrorCase{"NotANumber", {"--threshold", "many", "@in.mkv", "@out.mkv"}, 2, "--threshold"},
        ErrorCase{"EmptySettingValue",
                  {"--threshold", "", "@in.mkv", "@out.mkv"},
                  2,
                  "--threshold: '' is not a whole number"},
        ErrorCase{"SettingWithTrailingText",
                  {"--max-width", "12px", "@in.mkv", "@out.mkv"},
                  2,
                  "--max-width: '12px' is not a whole number"},
        ErrorCase{"SettingBeyond32Bits",
                  {"--stability-window", "99999999999", "@in.mkv", "@out.mkv"},
                  2,
                  "--stability-window: '99999999999' is not a whole number"},
        ErrorCase{"SettingWithoutValue", {"@in.mkv", "@out.mkv", "--black-level"}, 2, "--black-level"},
        ErrorCase{"CompareFrameNotANumber",
                  {"--compare", "last", "@c.png", "@in.mkv", "@out.mkv"},
                  2,
                  "--compare last: expected a frame number"},
        ErrorCase{"CompareFrameBeyond64Bits",
                  {"--compare", "99999999999999999999", "@c.png", "@in.mkv", "@out.mkv"},
                  2,
                  "--compare 99999999999999999999: expected a frame number"},
        ErrorCase{"BadConfigLine",
                  {"--config", "Config(1,2,3)", "@in.mkv", "@out.mkv"},
                  2,
                  "--config Config(1,2,3)"},
        ErrorCase{"ConfigValueNotANumber",
                  {"--config", "Config(12,64,192,12,48,7,x)", "@in.mkv", "@out.mkv"},
                  2,
                  "--config Config(12,64,192,12,48,7,x): expected a script line"},
        ErrorCase{"ConfigUnclosed",
                  {"--config", "Config(12,64,192,12,48,7,1", "@in.mkv", "@out.mkv"},
                  2,
                  "--config Config(12,64,192,12,48,7,1: expected a script line"},
        ErrorCase{"ConfigEightValues",
                  {"--config", "Config(12,64,192,12,48,7,1,0)", "@in.mkv", "@out.mkv"},
                  2,
                  "--config Config(12,64,192,12,48,7,1,0): expected a script line"},
        ErrorCase{"ConfigBeyond32Bits",
                  {"--config", "Config(4294967296,64,192,12,48,7,1)", "@in.mkv", "@out.mkv"},
                  2,
                  "--config Config(4294967296,64,192,12,48,7,1): expected a script line"},
        ErrorCase{
            "UnknownFormat", {"--format", "no-such-format", "@in.mkv", "-"}, 2, "--format no-such-format"},
        ErrorCase{"FormatWithoutVideo",
                  {"--format", "wav", "@in.mkv", "@new.wav"},
                  2,
                  "--format wav: this file format holds no video"},
        ErrorCase{"FormatOfRawFrames",
                  {"--raw", rawSize, "--format", "matroska", "@in.raw", "@new.raw"},
                  2,
                  "--format"},
        // Outputs that would destroy the input or an existing file
        ErrorCase{"OutputIsTheInput", {"@in.mkv", "@in.mkv"}, 1, "@in.mkv: is the input file @in.mkv"},
        ErrorCase{"OutputIsTheInputByAnotherPath",
                  {"@in.mkv", "@./in.mkv"},
                  1,
                  "@./in.mkv: is the input file @in.mkv"},
        ErrorCase{"OutputIsALinkToTheInput",
                  {"@in.mkv", "@link-to-in.mkv"},
                  1,
                  "@link-to-in.mkv: is the input file"},
        ErrorCase{"OutputIsAHardLinkToTheInput",
                  {"--raw", rawSize, "@in.raw", "@hard-link-to-in.raw"},
                  1,
                  "@hard-link-to-in.raw: is the input file @in.raw"},
        ErrorCase{"StatsAreTheInput",
                  {"@in.mkv", "@new.mkv", "--stats", "@link-to-in.mkv"},
                  1,
                  "@link-to-in.mkv: is the input file"},
        ErrorCase{"CompareIsTheInput",
                  {"--raw", rawSize, "@in.raw", "@new.raw", "--compare", "3", "@link-to-in.png"},
                  1,
                  "@link-to-in.png: is the input file"},
        ErrorCase{
            "NoOverwriteOfAnExistingOutput", {"-n", "@in.mkv", "@out.mkv"}, 1, "@out.mkv: exists already"},
        ErrorCase{"NoOverwriteOfExistingStats",
                  {"--no-overwrite", "--raw", rawSize, "@in.raw", "@new.raw", "--stats", "@out.mkv"},
                  1,
                  "@out.mkv: exists already"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

struct InterruptCase {
    const char* name;
    bool raw;  // raw frames on standard input, else a part of a long video file
    int signal;
    // For example 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    int status;  // 128 + the signal
};

class Interrupt : public ::testing::TestWithParam<InterruptCase> {};

// Standard input stays open, so the run is under way, its output only a temporary file, when the
// signal comes.
TEST_P(Interrupt, RemovesTheTemporaryFileAndExitsWithTheSignal) {
    const InterruptCase& c = GetParam();
    TempDir dir;
    const std::string output = c.raw ? "out.raw" : "out.mkv";
    writeFile(dir / output, precious);
    std::string input = packed(specklyScene());
    // The long clip is written to a file first and only its first third is fed in: enough for the
    // run to open its output, yet with the end missing, so the program keeps waiting for more
    // input and cannot finish before the signal.
    if (!c.raw) {
        writeClip(dir / "long.mkv", ClipRecipe(testScene(300, {})));
        const std::string clip = readFile(dir / "long.mkv");
        input = clip.substr(0, clip.size() / 3);
    }
    const std::vector<std::string> args =
        c.raw ? std::vector<std::string>{"-q", "--raw", rawSize, "-", dir / output}
              : std::vector<std::string>{"-q", "-", dir / output};
    RunningFlimmers running(args, {});
    running.feed(input);

    // The temporary file lies beside the output under a hidden name that begins, for out.raw, with
    // ".out.raw.tmp-". What follows the prefix is left open, so only the start of each name is
    // compared.
    const auto temporaryExists = [&] {
        for (const std::string& name : dir.entries()) {
            if (name.rfind("." + output + ".tmp-", 0) == 0) return true;
        }
        return false;
    };
    // Polls for at most 1000 * 10 ms, about 10 seconds, and goes on as soon as the file is there.
    // A signal sent earlier could end the run before there was anything to remove, and the checks
    // below would then prove nothing.
    for (int i = 0; i < 1000 && !temporaryExists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(temporaryExists());

    running.signal(c.signal);
    // The wait comes before the checks on the directory, because the removal is complete for
    // certain only once the process has ended.
    EXPECT_EQ(running.wait(), c.status);
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
    EXPECT_EQ(readFile(dir / output), precious);
}

// SIGINT and SIGTERM are tried on both kinds of input, SIGHUP and SIGQUIT on one each. The prefix
// Errors is used for Failure too without a clash, as the fixture's name is part of the full test
// name.
INSTANTIATE_TEST_SUITE_P(Errors, Interrupt,
                         ::testing::Values(InterruptCase{"RawSigint", true, SIGINT, 130},
                                           InterruptCase{"RawSigterm", true, SIGTERM, 143},
                                           InterruptCase{"VideoSigint", false, SIGINT, 130},
                                           InterruptCase{"VideoSigterm", false, SIGTERM, 143},
                                           InterruptCase{"RawSighup", true, SIGHUP, 129},
                                           InterruptCase{"VideoSigquit", false, SIGQUIT, 131}),
                         [](const ::testing::TestParamInfo<InterruptCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace cli_test
