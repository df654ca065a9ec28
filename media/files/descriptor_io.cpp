/*
 * Moves a whole buffer, or a set of scattered ones, through a descriptor by repeating one system
 * call. The public functions differ in the call they hand to transferAll, which owns the loop, the
 * retry and the error text. Readers return its count as it is, so a short count means the end of
 * the data, while writers turn a shortfall into an error.
 */
#include "media/files/descriptor_io.h"

#include <unistd.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "media/av/errors.h"

namespace media {
namespace {

// Calls `step` (one read or write of the bytes from `done` on) until `size` bytes are done or a
// call gives 0, making an interrupted call again. Returns the bytes done.
std::size_t transferAll(const std::string& name, std::size_t size,
                        const std::function<ssize_t(std::size_t done)>& step) {
    // For a size of 10, a call that gives 4 is followed by one that starts at byte 4 and asks for
    // the remaining 6. A size of 0 makes no call.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void checkAllWritten(const std::string& name, std::size_t put, std::size_t size) {
    if (put < size) throw RunError(name + ": the output takes no more bytes");
}

}  // namespace

std::size_t readUpTo(int fd, const std::string& name, std::uint8_t* data, std::size_t size,
                     std::optional<off_t> offset) {
    return transferAll(name, size, [&](std::size_t done) {
        // The offset advances with the bytes done: from offset 100 with 4 done, the next read
        // starts at 104.
        return offset ? ::pread(fd, data + done, size - done, *offset + static_cast<off_t>(done))
                      : ::read(fd, data + done, size - done);
    });
}

void writeAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t size,
              std::optional<off_t> offset) {
    const std::size_t put = transferAll(name, size, [&](std::size_t done) {
        return offset ? ::pwrite(fd, data + done, size - done, *offset + static_cast<off_t>(done))
                      : ::write(fd, data + done, size - done);
    });
    checkAllWritten(name, put, size);
}

std::size_t readUpTo(int fd, const std::string& name, std::size_t size, const Pieces& pieces,
                     std::optional<off_t> offset) {
    std::array<iovec, IOV_MAX> buffers;
    return transferAll(name, size, [&](std::size_t done) {
        // The buffers are described afresh each round, because a short transfer may stop in the
        // middle of one.
        const int count = pieces(done, buffers.data());
        return offset ? ::preadv(fd, buffers.data(), count, *offset + static_cast<off_t>(done))
                      : ::readv(fd, buffers.data(), count);
    });
}

void writeAll(int fd, const std::string& name, std::size_t size, const Pieces& pieces,
              std::optional<off_t> offset) {
    std::array<iovec, IOV_MAX> buffers;
    const std::size_t put = transferAll(name, size, [&](std::size_t done) {
        const int count = pieces(done, buffers.data());
        return offset ? ::pwritev(fd, buffers.data(), count, *offset + static_cast<off_t>(done))
                      : ::writev(fd, buffers.data(), count);
    });
    checkAllWritten(name, put, size);
}

}  // namespace media
