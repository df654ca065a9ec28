// Files: an output that is the input file under any of its names (the same path, a hard link, a
// symbolic link, standard input or output) is refused, other files are not; whole transfers on
// descriptors, through the short reads and writes of a pipe, at offsets that leave the position
// alone, over many buffers, and the errors that name the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/same_file.h"
#include "tests/cli/temp_dir.h"

namespace media {
namespace {

using cli_test::readFile;
using cli_test::TempDir;
using cli_test::writeFile;

// --- The output that is the input ----------------------------------------------------------------

// What refuseOutputThatIsInput says; "" when it lets the output be.
std::string refusal(const std::string& output, const std::string& input) {
    try {
        refuseOutputThatIsInput(output, input);
    } catch (const RunError& error) {
        return error.what();
    }
    return "";
}

struct SameFileCase {
    std::string name;
    std::string output;  // "@" before a name puts it in the test's directory
    std::string input;
    bool refused;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const SameFileCase& same, std::ostream* out) { *out << same.name; }

// The refused rows reach one file by two routes. The others are a different file, equal bytes in a
// file of their own, a path with nothing behind it, and a device named on both sides, which is let
// through.
const SameFileCase sameFileCases[] = {
    {"SamePath", "@in.raw", "@in.raw", true},
    {"AnotherPathToIt", "@sub/../in.raw", "@in.raw", true},
    {"HardLink", "@hard.raw", "@in.raw", true},
    {"SymbolicLinkAsOutput", "@link.raw", "@in.raw", true},
    {"SymbolicLinkAsInput", "@in.raw", "@link.raw", true},
    {"AnotherFile", "@other.raw", "@in.raw", false},
    {"ACopy", "@copy.raw", "@in.raw", false},
    {"MissingOutput", "@new.raw", "@in.raw", false},
    {"MissingInput", "@in.raw", "@missing.raw", false},
    {"Devices", "/dev/null", "/dev/null", false},
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {
protected:
    void SetUp() override {
        writeFile(dir / "in.raw", "frames");
        writeFile(dir / "other.raw", "other frames");
        // Holds the same bytes as in.raw but is a separate file, so a check by content would
        // wrongly refuse it.
        writeFile(dir / "copy.raw", "frames");
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::create_hard_link(dir / "in.raw", dir / "hard.raw");
        // The target is relative, so it is resolved from the link's own directory and leads to the
        // in.raw beside it.
        std::filesystem::create_symlink("in.raw", dir / "link.raw");
    }

    std::string inDir(const std::string& path) const {
        // Searching backwards from position 0 can match only at the very start, so "@in.raw" loses
        // its mark and goes below the directory, while "/dev/null" passes unchanged.
        return path.rfind('@', 0) == 0 ? dir / path.substr(1) : path;
    }

    TempDir dir;
};

TEST_P(SameFile, IsRefusedUnderAnyOfItsNames) {
    const SameFileCase& same = GetParam();
    const std::string output = inDir(same.output);
    const std::string input = inDir(same.input);
    const std::string said = refusal(output, input);
    if (same.refused) {
        // Both paths are expected just as they were passed in, not resolved to the file they lead
        // to.
        EXPECT_EQ(said, output + ": is the input file " + input + "; choose another output");
    } else {
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SameFile, ::testing::ValuesIn(sameFileCases),
                         [](const ::testing::TestParamInfo<SameFileCase>& param) {
                             // GoogleTest builds the test's name from this, so it must be unique
                             // in the table and hold no spaces or punctuation.
                             return param.param.name;
                         });

// Descriptor `fd` opened on `path` while alive, then given back.
class Redirected {
public:
    // The duplicate keeps the original open file alive, because dup2 below closes what fd referred
    // to.
    Redirected(int fd, const std::string& path, int flags) : fd_(fd), saved_(dup(fd)) {
        const int opened = open(path.c_str(), flags | O_CLOEXEC);
        EXPECT_GE(opened, 0) << path;
        dup2(opened, fd);
        // Closes only the spare number; fd itself still refers to the opened file.
        close(opened);
    }
    ~Redirected() {
        dup2(saved_, fd_);
        close(saved_);
    }
    // A copy would restore and close the saved descriptor a second time.
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int fd_;
    int saved_;
};

// Takes only the files from the fixture. A TEST_F has no parameter, so GetParam() must not be
// called here.
TEST_F(SameFile, StandardInputOrOutputIsTheFileItIsOpenOn) {
    std::string inputIsIt;
    std::string inputIsAnother;
    {
        const Redirected input(STDIN_FILENO, dir / "in.raw", O_RDONLY);
        // Standard input was opened as in.raw but is compared with its hard link, so only the
        // identity of the open file can give the match.
        inputIsIt = refusal(dir / "hard.raw", "-");
        inputIsAnother = refusal(dir / "other.raw", "-");
    }
    EXPECT_EQ(inputIsIt, dir / "hard.raw" + ": is the input file standard input; choose another output");
    EXPECT_EQ(inputIsAnother, "");

    std::string outputIsIt;
    std::string outputIsAnother;
    // Text still buffered in stdout could otherwise be flushed into in.raw while descriptor 1 is
    // redirected.
    std::fflush(stdout);
    {
        // Without O_TRUNC, opening for writing leaves the file's bytes in place, which the last
        // check of this test relies on.
        const Redirected output(STDOUT_FILENO, dir / "in.raw", O_WRONLY | O_APPEND);
        outputIsIt = refusal("-", dir / "link.raw");
        outputIsAnother = refusal("-", dir / "other.raw");
    }
    // Compared only after standard output is restored, since a failure message printed earlier
    // would land in in.raw.
    EXPECT_EQ(outputIsIt,
              "standard output: is the input file " + dir / "link.raw" + "; choose another output");
    EXPECT_EQ(outputIsAnother, "");
    EXPECT_EQ(readFile(dir / "in.raw"), "frames");
}

// --- Transfers on descriptors --------------------------------------------------------------------

std::string noise(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // A fixed seed gives the same bytes on each run, and different seeds let misplaced pieces show
    // up as differences.
    std::mt19937 random(seed);
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// A view, not a copy: the string must outlive the pointer's use. A temporary, as in bytesOf("ab")
// inside a call, lives until that call has returned.
const std::uint8_t* bytesOf(const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    // Setting the end to -1 makes a second close do nothing, so the destructor cannot close a
    // number that has since been given to another file.
    void closeEnd(int end) {
        if (ends_[end] >= 0) close(ends_[end]);
        ends_[end] = -1;
    }
    int ends_[2] = {-1, -1};
};

// SIGPIPE held off while alive: a write to a pipe that nobody reads fails with EPIPE instead of
// ending the process.
class SigpipeIgnored {
public:
    // The disposition belongs to the whole process, so it also covers writes made on other
    // threads.
    SigpipeIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    ~SigpipeIgnored() { std::signal(SIGPIPE, previous_); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    void (*previous_)(int);
};

// Everything that arrives on the pipe until its writing end closes, read in small pieces.
std::string drainPipe(int fd) {
    std::string bytes;
    char buffer[1000];
    // read returns 0 only once the writing end is closed; until then it waits, so the caller must
    // close that end before joining the thread that runs this.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Many times what a pipe holds, so that writes and reads come in parts.
constexpr std::size_t pipeLoad = 1 << 20;

TEST(DescriptorIo, WritesEverythingThroughAPipeThatTakesPartsAtATime) {
    const std::string sent = noise(pipeLoad, 1);
    Pipe pipe;
    std::string received;
    // The reader must already be running: the load is larger than the pipe, so writeAll would
    // otherwise block for good on a full pipe.
    std::thread reader([&] { received = drainPipe(pipe.read()); });
    writeAll(pipe.write(), "pipe", bytesOf(sent), sent.size());
    // Closing gives the reader its end of input; joining first would wait forever.
    pipe.closeWrite();
    reader.join();
    EXPECT_EQ(received.size(), sent.size());
    // Compared as a bool so that a failure does not print a megabyte of noise; the sizes are
    // checked separately above.
    EXPECT_TRUE(received == sent);
}

TEST(DescriptorIo, ReadsUntilTheSizeOrTheEnd) {
    const std::string sent = noise(pipeLoad, 2);
    // The first two requests stop at the size asked for. The third asks for 2097152 bytes but gets
    // 1048576, stopping at the end of the input.
    for (const std::size_t asked : {std::size_t{10}, pipeLoad, 2 * pipeLoad}) {
        SCOPED_TRACE("asked for " + std::to_string(asked));
        const SigpipeIgnored sigpipe;
        Pipe pipe;
        std::thread writer([&] {
            // In pieces, each smaller than what the reader asks for.
            for (std::size_t at = 0; at < sent.size(); at += 4096) {
                const std::size_t n = std::min<std::size_t>(4096, sent.size() - at);
                // When only 10 bytes are asked for, the reader soon closes its end; the write then
                // returns -1 and the loop stops.
                if (::write(pipe.write(), sent.data() + at, n) != static_cast<ssize_t>(n)) break;
            }
            // Without this the request for twice the load would wait forever. The two threads
            // close different ends, so they touch different elements of the pipe's array.
            pipe.closeWrite();
        });
        std::string got(asked, '\0');
        const std::size_t read =
            readUpTo(pipe.read(), "pipe", reinterpret_cast<std::uint8_t*>(got.data()), asked);
        pipe.closeRead();  // a writer with more to send stops at a broken pipe
        writer.join();
        // Asserted only after the join: returning from the test with the thread still joinable
        // would end the process.
        ASSERT_EQ(read, std::min(asked, sent.size()));
        EXPECT_TRUE(got.substr(0, read) == sent.substr(0, read));
    }
}

class Descriptor {
public:
    Descriptor(const std::string& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0666)) {
        EXPECT_GE(fd_, 0) << path;
    }
    // The constructor's EXPECT_GE does not stop the test, so the descriptor may be -1 here.
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(DescriptorIo, AtAnOffsetLeavesThePositionAlone) {
    TempDir dir;
    writeFile(dir / "file", "0123456789");
    {
        const Descriptor file(dir / "file", O_RDWR);
        std::string got(4, '\0');
        EXPECT_EQ(readUpTo(file.fd(), "file", reinterpret_cast<std::uint8_t*>(got.data()), 4, off_t{3}), 4u);
        EXPECT_EQ(got, "3456");
        // From offset 8 a file of 10 bytes has only two left, so a short count marks the end and
        // is not an error.
        EXPECT_EQ(readUpTo(file.fd(), "file", reinterpret_cast<std::uint8_t*>(got.data()), 4, off_t{8}), 2u)
            << "the end of the file";
        // Writing at 14, past the end at 10, leaves a gap of four bytes that read back as zeros.
        writeAll(file.fd(), "file", bytesOf("ab"), 2, off_t{14});
        // Without an offset the transfer uses the descriptor's own position, which is still 0 and
        // moves to 4, where "XY" lands next.
        EXPECT_EQ(readUpTo(file.fd(), "file", reinterpret_cast<std::uint8_t*>(got.data()), 4), 4u);
        EXPECT_EQ(got, "0123") << "the position is still the start";
        writeAll(file.fd(), "file", bytesOf("XY"), 2);
    }
    EXPECT_EQ(readFile(dir / "file"), std::string("0123XY6789") + std::string(4, '\0') + "ab");
}

// Buffers described to the vectored calls: `pieces` back to back, as many as fit in one call.
Pieces piecesOf(std::vector<std::string>& pieces) {
    // Works out the list afresh from the number of bytes already moved, so a transfer cut short
    // can resume in the middle of a piece. The pieces are held by reference and must outlive the
    // transfer.
    return [&pieces](std::size_t done, iovec* buffers) {
        int count = 0;
        std::size_t start = 0;
        for (std::string& piece : pieces) {
            const std::size_t end = start + piece.size();
            if (end > done && count < IOV_MAX) {
                // With pieces of 5 and 7 bytes and done at 6, the first piece is passed over and
                // the second, starting at 5, is entered 1 byte in with 6 bytes left.
                const std::size_t skip = done > start ? done - start : 0;
                buffers[count].iov_base = piece.data() + skip;
                buffers[count].iov_len = piece.size() - skip;
                ++count;
            }
            start = end;
        }
        return count;
    };
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

TEST(DescriptorIo, ManyBuffersGoThroughAPipeAndComeBack) {
    std::vector<std::string> sent;
    // The sizes are 349525, 349526 and 349527 bytes, 1048578 in all.
    for (unsigned i = 0; i < 3; ++i) sent.push_back(noise(pipeLoad / 3 + i, 10 + i));
    const std::string all = joined(sent);
    Pipe pipe;
    std::vector<std::string> received;
    // Five spare bytes in each buffer shift the boundaries away from those of the pieces sent. The
    // reader thus asks for 15 bytes more than arrive and has to stop at the end of the pipe.
    for (const std::string& piece : sent) received.emplace_back(piece.size() + 5, '\0');
    std::size_t read = 0;
    std::thread reader(
        [&] { read = readUpTo(pipe.read(), "pipe", joined(received).size(), piecesOf(received)); });
    writeAll(pipe.write(), "pipe", all.size(), piecesOf(sent));
    pipe.closeWrite();
    reader.join();
    ASSERT_EQ(read, all.size());
    EXPECT_TRUE(joined(received).substr(0, all.size()) == all);
}

// More buffers than one call takes (IOV_MAX), at an offset of a file.
TEST(DescriptorIo, MoreBuffersThanOneCallTakesAtAnOffset) {
    std::vector<std::string> pieces;
    // Where IOV_MAX is 1024 this makes 3077 pieces, which need at least four calls. Lengths run
    // from 1 to 7, so the offset has to advance by the bytes moved, not by the number of buffers.
    for (int i = 0; i < 3 * IOV_MAX + 5; ++i)
        pieces.push_back(noise(static_cast<std::size_t>(1 + i % 7), static_cast<unsigned>(i)));
    const std::string all = joined(pieces);
    TempDir dir;
    writeFile(dir / "file", "head");
    {
        const Descriptor file(dir / "file", O_RDWR);
        writeAll(file.fd(), "file", all.size(), piecesOf(pieces), off_t{4});
        std::vector<std::string> back;
        for (const std::string& piece : pieces) back.emplace_back(piece.size(), '\0');
        EXPECT_EQ(readUpTo(file.fd(), "file", all.size(), piecesOf(back), off_t{4}), all.size());
        EXPECT_TRUE(joined(back) == all);
    }
    // Also shows that the four bytes before the offset are untouched and that nothing follows the
    // last piece.
    EXPECT_TRUE(readFile(dir / "file") == "head" + all);
}

// A failed transfer names the file and the system's reason.
TEST(DescriptorIo, AFailureNamesTheFile) {
    TempDir dir;
    writeFile(dir / "file", "bytes");
    // Each descriptor is open for one direction only, so using it the other way fails with EBADF.
    const Descriptor readOnly(dir / "file", O_RDONLY);
    const Descriptor writeOnly(dir / "file", O_WRONLY);
    std::uint8_t buffer[4];
    const auto said = [](const auto& transfer) -> std::string {
        try {
            transfer();
        } catch (const RunError& error) {
            return error.what();
        }
        return "";
    };
    // The expected name is the label handed to the call, not the path that was opened.
    EXPECT_EQ(said([&] { writeAll(readOnly.fd(), "in.raw", bytesOf("x"), 1); }),
              "in.raw: Bad file descriptor");
    EXPECT_EQ(said([&] { readUpTo(writeOnly.fd(), "out.raw", buffer, 4); }), "out.raw: Bad file descriptor");
    EXPECT_EQ(said([&] { writeAll(readOnly.fd(), "in.raw", bytesOf("x"), 1, off_t{2}); }),
              "in.raw: Bad file descriptor");

    // A pipe that nobody reads any more.
    const SigpipeIgnored sigpipe;
    Pipe pipe;
    // With no reading end left, the write fails at once instead of filling the pipe.
    pipe.closeRead();
    EXPECT_EQ(said([&] { writeAll(pipe.write(), "standard output", bytesOf("x"), 1); }),
              "standard output: Broken pipe");
}

}  // namespace
}  // namespace media
