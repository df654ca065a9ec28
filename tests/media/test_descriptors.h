// Descriptors for the media tests, each closed by its holder however the test ends: a file opened
// at a path, both ends of a pipe, and a standard descriptor turned to a file for a while.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>

#include "media/files/file_descriptor.h"

namespace media_test {

// `path` opened with `flags` and O_CLOEXEC (a file it makes gets 0666 less the umask); a failed
// open fails the test.
inline media::FileDescriptor openFile(const std::string& path, int flags) {
    media::FileDescriptor file(open(path.c_str(), flags | O_CLOEXEC, 0666));
    EXPECT_GE(file.fd(), 0) << path;
    return file;
}

// Both ends of a fresh pipe; a failed pipe fails the test.
struct Pipe {
    Pipe() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        read = media::FileDescriptor(ends[0]);
        write = media::FileDescriptor(ends[1]);
    }

    media::FileDescriptor read;
    media::FileDescriptor write;
};

// Descriptor `fd` opened on `path` while alive, then given back what it held before.
class Redirected {
public:
    Redirected(int fd, const std::string& path, int flags) : fd_(fd), saved_(dup(fd)) {
        const media::FileDescriptor opened = openFile(path, flags);
        dup2(opened.fd(), fd);
    }
    ~Redirected() { dup2(saved_.fd(), fd_); }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int fd_;
    media::FileDescriptor saved_;
};

}  // namespace media_test
