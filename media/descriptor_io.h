// Whole transfers on file descriptors, across short counts and calls interrupted by a signal.
// Either at the descriptor's own position (a pipe works too) or, given an offset, at that offset
// of a regular file, without moving the position, so that several threads may share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace media {

// Reads until `size` bytes or the end; returns the count read. Throws RunError "<name>: <system
// error>" when the read fails.
std::size_t readUpTo(int fd, const std::string& name, std::uint8_t* data, std::size_t size,
                     std::optional<off_t> offset = std::nullopt);

// Throws RunError "<name>: <system error>" when the descriptor refuses the bytes.
void writeAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t size,
              std::optional<off_t> offset = std::nullopt);

}  // namespace media
