/*
 * Calls write until every byte is taken, advancing by the count each call accepts. An interrupted
 * call is repeated; another error throws, perhaps after part of the data went out.
 */
#include "media/write_all.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "media/errors.h"

namespace media {

void writeAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, data + put, size - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name + ": " + std::strerror(errno));
        }
        put += static_cast<std::size_t>(n);
    }
}

}  // namespace media
