// Whole transfers on file descriptors, across short counts and calls interrupted by a signal.
// Either at the descriptor's own position (a pipe works too) or, given an offset, at that offset
// of a regular file, without moving the position, so that several threads may share it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace media {

// Reads until `size` bytes or the end; returns the count read. Throws RunError "<name>: <system
// error>" when the read fails.
std::size_t readUpTo(int fd, const std::string& name, std::uint8_t* data, std::size_t size,
                     std::optional<off_t> offset = std::nullopt);

// Throws RunError "<name>: <system error>" when the descriptor refuses the bytes.
void writeAll(int fd, const std::string& name, const std::uint8_t* data, std::size_t size,
              std::optional<off_t> offset = std::nullopt);

// The same for `size` bytes scattered over buffers, moved by vectored calls without a copy:
// `pieces(done, buffers)` describes the bytes from `done` on in at most IOV_MAX buffers and
// returns how many it filled.
using Pieces = std::function<int(std::size_t done, iovec* buffers)>;
std::size_t readUpTo(int fd, const std::string& name, std::size_t size, const Pieces& pieces,
                     std::optional<off_t> offset = std::nullopt);
void writeAll(int fd, const std::string& name, std::size_t size, const Pieces& pieces,
              std::optional<off_t> offset = std::nullopt);

}  // namespace media
