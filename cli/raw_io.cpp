/*
 * Moves frames between a file descriptor and host::Frame through a buffer holding one packed
 * frame. The packed rows touch while a frame's rows may be padded, so both directions copy row by
 * row.
 */
#include "cli/raw_io.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/errors.h"
#include "cli/write_all.h"

namespace cli {
namespace {

// Widened before multiplying, so the product is not computed in 32 bits; 320x240 gives 307200.
std::size_t packedBytes(std::int32_t w, std::int32_t h) {
    return 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

}  // namespace

RawReader::RawReader(int fd, std::string name, std::int32_t w, std::int32_t h)
    : fd_(fd), name_(std::move(name)), w_(w), h_(h), packed_(packedBytes(w, h)) {
    struct stat info {};
    // Only a regular file has a known length; a pipe leaves expected_ empty. The division drops a
    // partial last frame and needs both sides to be at least 1.
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        expected_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(packed_.size());
    }
}

bool RawReader::read(host::Frame& frame) {
    std::size_t got = 0;
    // A pipe may deliver a frame in pieces, so reading goes on until it is full or the input ends.
    while (got < packed_.size()) {
        const ssize_t n = ::read(fd_, packed_.data() + got, packed_.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name_ + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return false;
    if (got < packed_.size()) {
        throw RunError(name_ + ": the input ends inside frame " + std::to_string(frames_) + " (" +
                       std::to_string(got) + " of its " + std::to_string(packed_.size()) + " bytes)");
    }
    // A frame of the right shape is reused without a new allocation.
    if (frame.w != w_ || frame.h != h_ || frame.pitch != host::Frame::pitchFor(w_)) frame = host::Frame::blank(w_, h_);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
    for (std::int32_t y = 0; y < h_; ++y) {
        std::memcpy(frame.row(y), packed_.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
    ++frames_;
    return true;
}

RawWriter::RawWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

void RawWriter::write(const host::Frame& frame) {
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
    // Sized from each frame, so the dimensions may change between calls.
    packed_.resize(rowBytes * static_cast<std::size_t>(frame.h));
    for (std::int32_t y = 0; y < frame.h; ++y) {
        std::memcpy(packed_.data() + static_cast<std::size_t>(y) * rowBytes, frame.row(y), rowBytes);
    }
    writeAll(fd_, name_, packed_.data(), packed_.size());
}

}  // namespace cli
