// What a run does with the files at its outputs' names, as the shell and FFmpeg treat them: an
// existing output is replaced and keeps its permissions (and, for root, its owner), a new one gets
// those the umask leaves; a symbolic link is written through; --format names the container, also
// for standard output; a reader of standard output that has gone ends the run without a word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <utility>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

constexpr uid_t foreignOwner = 4321;  // a user and group that no file here has

struct ExistingCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> links;  // made in order: name, what it points to
    std::string landing;                                     // the file the output out.raw reaches
    std::optional<mode_t> existingMode;                      // of the file there before; none: no file
    mode_t umask;
    mode_t mode;  // of the output written
};

class OutputName : public ::testing::TestWithParam<ExistingCase> {
protected:
    void SetUp() override {
        writeFile(dir / "in.raw", packed(specklyScene()));
        std::filesystem::create_directory(dir / "sub");
        ASSERT_EQ(runFlimmers({"-q", "--raw", rawSize, dir / "in.raw", dir / "reference.raw"}).status, 0);
    }

    TempDir dir;
};

TEST_P(OutputName, IsWrittenAsTheShellWouldAndKeepsWhatTheOldFileHad) {
    const ExistingCase& c = GetParam();
    const bool root = geteuid() == 0;
    for (const auto& [name, target] : c.links) std::filesystem::create_symlink(target, dir / name);
    if (c.existingMode) {
        writeFile(dir / c.landing, "an earlier output\n");
        ASSERT_EQ(chmod((dir / c.landing).c_str(), *c.existingMode), 0);
        if (root) {
            ASSERT_EQ(chown((dir / c.landing).c_str(), foreignOwner, foreignOwner), 0);
        }
    }

    std::vector<std::string> args{"-q", "--raw", rawSize};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {dir / "in.raw", dir / "out.raw"});
    const mode_t previousMask = umask(c.umask);
    const ProcessResult run = runFlimmers(args);
    umask(previousMask);
    ASSERT_EQ(run.status, 0) << run.err;

    for (const auto& [name, target] : c.links) {
        ASSERT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(std::filesystem::read_symlink(dir / name), target) << name;
    }
    EXPECT_EQ(readFile(dir / c.landing), readFile(dir / "reference.raw"));
    struct stat written {};
    ASSERT_EQ(lstat((dir / c.landing).c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 07777, c.mode);
    const bool ownerKept = c.existingMode && root;
    EXPECT_EQ(written.st_uid, ownerKept ? foreignOwner : geteuid());
    EXPECT_EQ(written.st_gid, ownerKept ? foreignOwner : getegid());
    EXPECT_FALSE(holdsTemporaryOutputs(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputName,
    ::testing::Values(
        ExistingCase{"NewFileTakesTheUmask", {}, {}, "out.raw", std::nullopt, 027, 0640},
        ExistingCase{"NewFileTakesAnotherUmask", {}, {}, "out.raw", std::nullopt, 002, 0664},
        ExistingCase{"NewFileWithNoOverwrite", {"-n"}, {}, "out.raw", std::nullopt, 022, 0644},
        ExistingCase{"ReplacedFileKeepsItsMode", {}, {}, "out.raw", 0600, 022, 0600},
        ExistingCase{"ReplacedFileKeepsModesTheUmaskWouldTake", {}, {}, "out.raw", 0755, 077, 0755},
        ExistingCase{"LinkIsWrittenThrough", {}, {{"out.raw", "target.raw"}}, "target.raw", 0604, 022, 0604},
        ExistingCase{"LinkIntoAnotherDirectory",
                     {},
                     {{"out.raw", "sub/target.raw"}},
                     "sub/target.raw",
                     0640,
                     022,
                     0640},
        ExistingCase{"LinkToALinkFromItsOwnDirectory",
                     {},
                     {{"sub/hop.raw", "target.raw"}, {"out.raw", "sub/hop.raw"}},
                     "sub/target.raw",
                     0600,
                     022,
                     0600},
        ExistingCase{"DanglingLinkMakesItsTarget",
                     {},
                     {{"out.raw", "sub/made.raw"}},
                     "sub/made.raw",
                     std::nullopt,
                     027,
                     0640}),
    [](const ::testing::TestParamInfo<ExistingCase>& param) { return std::string(param.param.name); });

struct FormatCase {
    const char* name;
    std::vector<std::string> args;  // "@" for the test's directory; output "-" is standard output
    std::string written;            // the file that holds the output ("@"), or "-"
    std::string magic;              // how the container's files begin
};

class FormatOption : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatOption, WritesTheNamedContainerWithTheFramesOfAPlainRun) {
    const FormatCase& c = GetParam();
    TempDir dir;
    writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
    ASSERT_EQ(runFlimmers({"-q", dir / "in.mkv", dir / "reference.mkv"}).status, 0);
    std::vector<std::string> args{"-q"};
    for (const std::string& a : c.args) args.push_back(inDir(dir, a));

    const ProcessResult run = runFlimmers(args);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.written == "-") writeFile(dir / "from-standard-output", run.out);
    const std::string written = c.written == "-" ? dir / "from-standard-output" : inDir(dir, c.written);
    EXPECT_EQ(readFile(written).substr(0, c.magic.size()), c.magic);

    const ClipContents got = readClip(written);
    const ClipContents expected = readClip(dir / "reference.mkv");
    ASSERT_EQ(got.frames.size(), expected.frames.size());
    for (std::size_t i = 0; i < got.frames.size(); ++i)
        EXPECT_TRUE(sameBgr(got.frames[i], expected.frames[i])) << i;
    EXPECT_EQ(got.microseconds, expected.microseconds);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatOption,
                         ::testing::Values(FormatCase{"MatroskaOnStandardOutput",
                                                      {"--format", "matroska", "@in.mkv", "-"},
                                                      "-",
                                                      "\x1A\x45\xDF\xA3"},
                                           FormatCase{"MatroskaWithoutAnExtension",
                                                      {"--format", "matroska", "@in.mkv", "@out"},
                                                      "@out",
                                                      "\x1A\x45\xDF\xA3"},
                                           FormatCase{"NutOverTheExtension",
                                                      {"--format", "nut", "@in.mkv", "@out.mkv"},
                                                      "@out.mkv",
                                                      "nut/multimedia container"}),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             return std::string(param.param.name);
                         });

// The reader of standard output has gone (`flimmers ... - | head -c 100`): the run ends at once,
// silently, with the status a shell gives a command that SIGPIPE ended; its other outputs are
// left as they were.
TEST(ClosedPipe, EndsTheRunQuietlyWithStatus141) {
    const std::vector<std::vector<std::string>> cases{
        {"--raw", rawSize, "@in.raw", "-", "--stats", "@stats.csv"},
        {"--format", "matroska", "@in.mkv", "-", "--stats", "@stats.csv"},
    };
    for (const std::vector<std::string>& c : cases) {
        TempDir dir;
        SCOPED_TRACE(c.front());
        writeFile(dir / "in.raw", packed(specklyScene()));
        writeClip(dir / "in.mkv", ClipRecipe(specklyScene()));
        writeFile(dir / "stats.csv", "earlier statistics\n");
        std::vector<std::string> args;
        for (const std::string& a : c) args.push_back(inDir(dir, a));

        const ProcessResult run = runFlimmersIntoClosedPipe(args);
        EXPECT_EQ(run.status, 141);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(dir / "stats.csv"), "earlier statistics\n");
        EXPECT_FALSE(holdsTemporaryOutputs(dir));
    }
}

}  // namespace
}  // namespace cli_test
