// One holder of a file descriptor: an owned descriptor is closed when its holder goes or when
// close() is called, whichever comes first, and exactly once; a borrowed one (standard input, say)
// is never closed here. Move-only, so that one holder at a time answers for a descriptor.
#pragma once

#include <string>

namespace media {

class FileDescriptor {
public:
    FileDescriptor() = default;                                    // holds none
    explicit FileDescriptor(int fd) : fd_(fd), owned_(fd >= 0) {}  // owns fd; a negative one is none
    static FileDescriptor borrowed(int fd);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int fd() const { return fd_; }  // -1 for none

    // Closes an owned descriptor now, lets a borrowed one go, and holds none after. Returns false
    // when the system's close fails (errno tells why), true otherwise.
    bool close();

private:
    int fd_ = -1;
    bool owned_ = false;
};

// `path` opened for reading, or for "-" standard input, borrowed. Throws RunError
// "<path>: <system error>".
FileDescriptor openInput(const std::string& path);

}  // namespace media
