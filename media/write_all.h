// Writes a whole buffer to a file descriptor, across short writes and interrupted calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace media {

// Throws RunError "<name>: <system error>" when the descriptor refuses the bytes.
void writeAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace media
