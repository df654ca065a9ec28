// A file descriptor's holder closes an owned descriptor exactly once, when it goes or at close(),
// never a borrowed one, and hands its descriptor on when moved; openInput opens a file or borrows
// standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <utility>

#include "media/av/errors.h"
#include "media/files/file_descriptor.h"
#include "tests/cli/temp_dir.h"
#include "tests/media/test_descriptors.h"

namespace media {
namespace {

// Tells only whether the number is open in this process, not what it refers to. A number that was
// closed and then reused counts as open, so the checks must come before anything else opens a
// descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Both ends of a fresh pipe; the test closes what the holders leave open.
struct RawPipe {
    // EXPECT rather than ASSERT, since ASSERT returns from its function and can't be used in a
    // constructor.
    RawPipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
    int ends[2] = {-1, -1};
};

TEST(FileDescriptor, ClosesWhatItOwnsWhenItGoes) {
    const RawPipe p;
    { const FileDescriptor owned(p.ends[0]); }
    EXPECT_FALSE(isOpen(p.ends[0]));
    EXPECT_TRUE(isOpen(p.ends[1]));
    FileDescriptor(p.ends[1]).close();
    EXPECT_FALSE(isOpen(p.ends[1]));
}

TEST(FileDescriptor, ClosesOnceWhenClosedBeforeItGoes) {
    const RawPipe p;
    FileDescriptor owned(p.ends[0]);
    EXPECT_TRUE(owned.close());
    EXPECT_EQ(owned.fd(), -1);
    EXPECT_FALSE(isOpen(p.ends[0]));
    EXPECT_TRUE(owned.close()) << "holding none, there is nothing to close";
    // Puts a new descriptor on the number just closed. If the holder still remembered that number,
    // its second close would hit this one and show up below.
    const int reused = dup(p.ends[1]);
    ASSERT_EQ(reused, p.ends[0]) << "a new descriptor takes the lowest free number";
    { FileDescriptor gone = std::move(owned); }
    EXPECT_TRUE(isOpen(reused)) << "a descriptor closed before is not closed again";
    close(reused);
    close(p.ends[1]);
}

TEST(FileDescriptor, LeavesABorrowedOneOpen) {
    const RawPipe p;
    {
        // Closing a borrowed holder succeeds and empties it, yet leaves the descriptor open. The
        // second holder is never closed by hand, so it covers the destructor too.
        FileDescriptor borrowed = FileDescriptor::borrowed(p.ends[0]);
        EXPECT_EQ(borrowed.fd(), p.ends[0]);
        EXPECT_TRUE(borrowed.close());
        EXPECT_EQ(borrowed.fd(), -1);
        const FileDescriptor again = FileDescriptor::borrowed(p.ends[0]);
    }
    EXPECT_TRUE(isOpen(p.ends[0]));
    close(p.ends[0]);
    close(p.ends[1]);
}

TEST(FileDescriptor, HandsItsDescriptorOnWhenMoved) {
    const RawPipe p;
    FileDescriptor first(p.ends[0]);
    FileDescriptor second(std::move(first));
    EXPECT_EQ(first.fd(), -1);
    EXPECT_EQ(second.fd(), p.ends[0]);
    FileDescriptor third(p.ends[1]);
    // The target already holds the write end, so the assignment has to close that before it takes
    // over the read end.
    third = std::move(second);
    EXPECT_FALSE(isOpen(p.ends[1])) << "the descriptor it held before is closed";
    EXPECT_EQ(third.fd(), p.ends[0]);
    EXPECT_TRUE(isOpen(p.ends[0]));
    third.close();
    EXPECT_FALSE(isOpen(p.ends[0]));
}

TEST(FileDescriptor, TellsAFailedClose) {
    const RawPipe p;
    // Closed behind the holder's back, so that the holder's own close fails with EBADF. errno is
    // read straight after, before another call can change it.
    close(p.ends[0]);
    FileDescriptor stale(p.ends[0]);
    EXPECT_FALSE(stale.close());
    EXPECT_EQ(errno, EBADF);
    close(p.ends[1]);
}

TEST(OpenInput, OpensAFileForReading) {
    const cli_test::TempDir dir;
    cli_test::writeFile(dir / "in.raw", "abc");
    // Kept outside the block so that the number can be tested once the holder has gone.
    int fd = -1;
    {
        const FileDescriptor file = openInput(dir / "in.raw");
        fd = file.fd();
        // One byte more than the file holds, zeroed, so the three bytes read end as a string.
        char bytes[4] = {};
        EXPECT_EQ(read(fd, bytes, sizeof bytes), 3);
        EXPECT_STREQ(bytes, "abc");
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(OpenInput, BorrowsStandardInputForADash) {
    const cli_test::TempDir dir;
    cli_test::writeFile(dir / "in.raw", "abc");
    // Puts a file on standard input for the test, so the descriptor is open however the tests were
    // started.
    const media_test::Redirected input(STDIN_FILENO, dir / "in.raw", O_RDONLY);
    { EXPECT_EQ(openInput("-").fd(), STDIN_FILENO); }
    EXPECT_TRUE(isOpen(STDIN_FILENO));
}

TEST(OpenInput, NamesAMissingFile) {
    const cli_test::TempDir dir;
    const std::string missing = dir / "missing.raw";
    try {
        openInput(missing);
        FAIL() << "a missing file was opened";
    } catch (const RunError& e) {
        // The text after the path is the system's message for ENOENT.
        EXPECT_EQ(std::string(e.what()), missing + ": No such file or directory");
    }
}

}  // namespace
}  // namespace media
