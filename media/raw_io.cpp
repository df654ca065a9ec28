#include "media/raw_io.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "media/errors.h"
#include "media/write_all.h"

namespace media {
namespace {

std::size_t packedBytes(std::int32_t w, std::int32_t h) {
    return 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

bool unpadded(const host::Frame& frame) { return frame.pitch == 4 * frame.w; }

}  // namespace

RawReader::RawReader(int fd, std::string name, std::int32_t w, std::int32_t h)
    : fd_(fd), name_(std::move(name)), w_(w), h_(h) {
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        expected_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(packedBytes(w, h));
    }
    if (host::Frame::pitchFor(w) != 4 * w) packed_.resize(packedBytes(w, h));
}

// Reads until `size` bytes or the end; the count read.
std::size_t RawReader::readUpTo(std::uint8_t* data, std::size_t size) {
    const auto offset = static_cast<off_t>(frames_) * static_cast<off_t>(packedBytes(w_, h_));
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = seekable() ? ::pread(fd_, data + got, size - got, offset + static_cast<off_t>(got))
                                     : ::read(fd_, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name_ + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool RawReader::read(SourceFrame& source) {
    source.decoded.reset();
    host::Frame& frame = source.bgra;
    if (frame.w != w_ || frame.h != h_ || frame.pitch != host::Frame::pitchFor(w_)) frame = host::Frame::blank(w_, h_);
    const bool direct = unpadded(frame);
    std::uint8_t* target = direct ? frame.bytes.data() : packed_.data();
    const std::size_t size = packedBytes(w_, h_);
    const std::size_t got = readUpTo(target, size);
    if (got == 0) return false;
    if (got < size) {
        throw RunError(name_ + ": the input ends inside frame " + std::to_string(frames_) + " (" +
                       std::to_string(got) + " of its " + std::to_string(size) + " bytes)");
    }
    if (!direct) {
        const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
        for (std::int32_t y = 0; y < h_; ++y) {
            std::memcpy(frame.row(y), packed_.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        }
    }
    ++frames_;
    return true;
}

void RawReader::skip(std::int64_t count) {
    if (!seekable()) {
        FrameSource::skip(count);
        return;
    }
    frames_ += count;
}

RawWriter::RawWriter(int fd, std::string name, bool fresh) : fd_(fd), name_(std::move(name)) {
    struct stat info {};
    seekable_ = fresh && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

void RawWriter::writeAt(std::int64_t index, const host::Frame& frame) const {
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
    const auto offset = static_cast<off_t>(index) * static_cast<off_t>(rowBytes) * frame.h;
    std::vector<std::uint8_t> packed;
    const std::uint8_t* data = frame.bytes.data();
    if (!unpadded(frame)) {
        packed.resize(rowBytes * static_cast<std::size_t>(frame.h));
        for (std::int32_t y = 0; y < frame.h; ++y) {
            std::memcpy(packed.data() + static_cast<std::size_t>(y) * rowBytes, frame.row(y), rowBytes);
        }
        data = packed.data();
    }
    const std::size_t size = rowBytes * static_cast<std::size_t>(frame.h);
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::pwrite(fd_, data + put, size - put, offset + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name_ + ": " + std::strerror(errno));
        }
        put += static_cast<std::size_t>(n);
    }
}

void RawWriter::write(const host::Frame& frame) {
    if (unpadded(frame)) {
        writeAll(fd_, name_, frame.bytes.data(), frame.bytes.size());
        return;
    }
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
    packed_.resize(rowBytes * static_cast<std::size_t>(frame.h));
    for (std::int32_t y = 0; y < frame.h; ++y) {
        std::memcpy(packed_.data() + static_cast<std::size_t>(y) * rowBytes, frame.row(y), rowBytes);
    }
    writeAll(fd_, name_, packed_.data(), packed_.size());
}

}  // namespace media
