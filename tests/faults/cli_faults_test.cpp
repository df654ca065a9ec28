// The command line at the machine's limits and on inputs that need a setting-up of their own:
// colours no FFmpeg names, /dev/full itself, a full filesystem, frames no memory holds. Each case
// that fails ends with a clear message naming the file and a non-zero status, and leaves an
// existing output exactly as it was, with no temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "tests/cli/flimmers_process.h"
#include "tests/cli/temp_dir.h"
#include "tests/cli/test_frames.h"
#include "tests/cli/test_media.h"

namespace cli_test {
namespace {

const std::string precious = "an output from an earlier run\n";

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
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
}

// A filesystem of two pages, in a private mount namespace: the earlier output takes one, the new
// output needs more than the other. Status 77: no private mount can be made here.
TEST(FullFilesystem, AnOutputThatDoesNotFitFailsAndLeavesTheEarlierOne) {
    const std::string outside =
        "command -v unshare >/dev/null && unshare --user --map-root-user --mount true 2>/dev/null || exit "
        "77\n"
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
        const ProcessResult result = runShell(outside, args);
        if (result.status == 77) GTEST_SKIP() << "no private tmpfs mount here: " << result.err;
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(output + ": No space left on device"), std::string::npos) << result.err;
        // The mount's entries and the earlier output's text, as the script lists them.
        EXPECT_NE(result.out.find("[earlier output]"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(".tmp-"), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(".tmp-"), std::string::npos) << result.err;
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
        const ProcessResult run =
            runShell("ulimit -v 600000 && exec \"$@\"",
                     {"sh", flimmersPath(), "-q", "--raw", c.size, dir / "in.raw", dir / "out.raw"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("flimmers: " + c.message), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir / "out.raw"), precious);
        EXPECT_FALSE(holdsTemporaryOutputs(dir));
    }
}

}  // namespace
}  // namespace cli_test
