/*
 * Keeps a descriptor number together with an ownership flag, and moves or clears both as a pair,
 * so that a single holder closes it.
 */
#include "media/files/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

#include "media/av/errors.h"

namespace media {

FileDescriptor FileDescriptor::borrowed(int fd) {
    FileDescriptor held;
    held.fd_ = fd;
    return held;
}

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far must be closed before its number is overwritten, or it would
        // leak.
        close();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

bool FileDescriptor::close() {
    const int fd = std::exchange(fd_, -1);
    // Both fields are cleared before the system call, so a failed close is not tried again by the
    // destructor. A borrowed or empty holder skips the call and returns true.
    return !std::exchange(owned_, false) || ::close(fd) == 0;
}

FileDescriptor openInput(const std::string& path) {
    if (path == "-") return FileDescriptor::borrowed(STDIN_FILENO);
    FileDescriptor input(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.fd() < 0) throw RunError(path + ": " + std::strerror(errno));
    return input;
}

}  // namespace media
