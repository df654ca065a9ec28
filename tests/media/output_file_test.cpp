// An output file: written under a hidden temporary name beside its final one, renamed into place
// by commit() with the permissions of a new file, and on every other path gone without a trace,
// leaving an earlier file of that name as it was. A device is written in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <vector>

#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/output_file.h"
#include "tests/cli/temp_dir.h"

namespace media {
namespace {

using cli_test::readFile;
using cli_test::TempDir;
using cli_test::writeFile;

// Writes through the descriptor and not by name, so the bytes go to whatever the OutputFile has
// open, be it a temporary file or a device.
void put(OutputFile& file, const std::string& text) {
    writeAll(file.fd(), file.path(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The file object is still alive during the last checks, so it is commit() and not the destructor
// that must put the new bytes in place.
TEST(OutputFile, WritesUnderAHiddenNameBesideTheFinalOneAndRenamesOnCommit) {
    TempDir dir;
    writeFile(dir / "out.raw", "earlier");
    OutputFile file(dir / "out.raw");
    const std::filesystem::path temporary = file.temporaryPath();
    // The same directory matters because rename() cannot move a file from one file system to
    // another.
    EXPECT_EQ(temporary.parent_path(), std::filesystem::path(dir.str()));
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(temporary.filename().string().rfind(".out.raw.tmp-", 0), 0u) << temporary;
    put(file, "new bytes");
    EXPECT_EQ(readFile(dir / "out.raw"), "earlier");

    file.commit();
    EXPECT_EQ(readFile(dir / "out.raw"), "new bytes");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.raw"});
}

// A writer opening the file by name after an interrupt removed the temporary file (another thread
// going on meanwhile) writes into the removed file and makes no new one.
TEST(OutputFile, TheWritePathMakesNoTemporaryFileAgainOnceRemoved) {
    TempDir dir;
    OutputFile file(dir / "out.raw");
    ASSERT_EQ(std::filesystem::remove(file.temporaryPath()), true);
    const int opened = open(file.writePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(opened, 0) << file.writePath();
    EXPECT_EQ(close(opened), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// The write path of a committed file leads to the bytes written through it.
TEST(OutputFile, WhatIsWrittenThroughTheWritePathIsCommitted) {
    TempDir dir;
    OutputFile file(dir / "out.raw");
    writeFile(file.writePath(), "by name");
    file.commit();
    EXPECT_EQ(readFile(dir / "out.raw"), "by name");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.raw"});
}

TEST(OutputFile, ACommittedFileHasTheModeOfANewFile) {
    TempDir dir;
    // With mask 027 a new file's usual 0666 becomes 0640, which differs from the 0600 of a private
    // temporary file. The mask belongs to the whole process, so it is put back before the ASSERT,
    // which could leave the test early.
    const mode_t mask = umask(027);
    OutputFile file(dir / "out.raw");
    file.commit();
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat((dir / "out.raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(OutputFile, WithoutCommitLeavesNothingAndTheEarlierFileAsItWas) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "a new name");
        TempDir dir;
        if (earlier) writeFile(dir / "out.raw", "earlier");
        {
            // The inner block ends the object's life without a commit, so the checks after it see
            // what the destructor left.
            OutputFile file(dir / "out.raw");
            put(file, "half a run");
        }
        EXPECT_EQ(dir.entries(), earlier ? std::vector<std::string>{"out.raw"} : std::vector<std::string>{});
        // For a new name this expects readFile() to give an empty string for a file that is not
        // there.
        EXPECT_EQ(readFile(dir / "out.raw"), earlier ? "earlier" : "");
    }
}

// For a device the temporary path is the path itself, and commit() must not replace the node: it
// has to be a character device afterwards.
TEST(OutputFile, ADeviceIsWrittenInPlace) {
    OutputFile file("/dev/null");
    EXPECT_EQ(file.temporaryPath(), "/dev/null");
    put(file, "gone");
    file.commit();
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

struct RefusalCase {
    const char* name;
    std::string path;     // below the test's directory
    std::string message;  // after the path
};

class Refused : public ::testing::TestWithParam<RefusalCase> {};

// The constructor itself must throw, before anything is written. The two entries made here are
// counted again at the end, and a-directory is looked into, so a stray temporary file in either
// place is noticed.
TEST_P(Refused, NamesTheFileAndMakesNothing) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir / "a-directory");
    writeFile(dir / "a-file", "");
    const std::string path = dir / c.path;
    try {
        OutputFile file(path);
        ADD_FAILURE() << "no error for " << path;
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
    }
    EXPECT_EQ(dir.entries().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "a-directory"));
}

// "No such file or directory" and "Not a directory" are the system's own error texts. The name
// field supplies the test names because GoogleTest does not accept slashes or dots in them.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Refused,
    ::testing::Values(RefusalCase{"MissingDirectory", "no-such-dir/out.raw", "No such file or directory"},
                      RefusalCase{"ADirectory", "a-directory", "is a directory"},
                      RefusalCase{"TrailingSlash", "a-directory/", "not a file name"},
                      RefusalCase{"BelowAFile", "a-file/out.raw", "Not a directory"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace media
