/*
 * Transfers raw BGRA frames in the order their rows have in memory. A frame without row padding
 * goes straight between its own bytes and the descriptor; a padded one passes through a packed
 * buffer, where copyRows() drops or restores the padding. On a regular file the reader works out
 * each offset from its frame counter, so skipping only changes that counter.
 */
#include "media/raw_io.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "media/errors.h"
#include "media/descriptor_io.h"

namespace media {
namespace {

std::size_t packedBytes(std::int32_t w, std::int32_t h) {
    // Widened before multiplying, so the product is not limited to 32 bits.
    return 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

bool unpadded(const host::Frame& frame) { return frame.pitch == 4 * frame.w; }

// Copies `rows` rows of `rowBytes` bytes each between buffers of the pitches given.
void copyRows(std::uint8_t* to, std::size_t toPitch, const std::uint8_t* from, std::size_t fromPitch, std::size_t rowBytes,
              std::int32_t rows) {
    for (std::int32_t y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<std::size_t>(y) * toPitch, from + static_cast<std::size_t>(y) * fromPitch, rowBytes);
    }
}

// The frame's bytes as a raw stream has them: its own when its rows need no padding, else its
// rows packed into `buffer`.
const std::uint8_t* packedFrame(const host::Frame& frame, std::vector<std::uint8_t>& buffer) {
    // The result points into either `frame` or `buffer`, so both must stay alive and unchanged
    // until the bytes are written.
    if (unpadded(frame)) return frame.bytes.data();
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
    buffer.resize(packedBytes(frame.w, frame.h));
    copyRows(buffer.data(), rowBytes, frame.bytes.data(), static_cast<std::size_t>(frame.pitch), rowBytes, frame.h);
    return buffer.data();
}

}  // namespace

RawReader::RawReader(int fd, std::string name, std::int32_t w, std::int32_t h)
    : fd_(fd), name_(std::move(name)), w_(w), h_(h) {
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        // Whole frames only: a 40-byte file of 2 x 2 frames, 16 bytes each, gives 2, and the third
        // read() finds 8 bytes and throws.
        expected_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(packedBytes(w, h));
    }
    // Sized here once, since read() gives each frame this same pitch and so needs the buffer in
    // just this case.
    if (host::Frame::pitchFor(w) != 4 * w) packed_.resize(packedBytes(w, h));
}

bool RawReader::read(SourceFrame& source) {
    source.decoded.reset();
    host::Frame& frame = source.bgra;
    if (frame.w != w_ || frame.h != h_ || frame.pitch != host::Frame::pitchFor(w_)) frame = host::Frame::blank(w_, h_);
    const bool direct = unpadded(frame);
    std::uint8_t* target = direct ? frame.bytes.data() : packed_.data();
    const std::size_t size = packedBytes(w_, h_);
    const std::optional<off_t> offset =
        seekable() ? std::optional<off_t>(static_cast<off_t>(frames_) * static_cast<off_t>(size)) : std::nullopt;
    const std::size_t got = readUpTo(fd_, name_, target, size, offset);
    // No bytes at a frame boundary is the clean end; anything between that and a full frame is an
    // error.
    if (got == 0) return false;
    if (got < size) {
        throw RunError(name_ + ": the input ends inside frame " + std::to_string(frames_) + " (" +
                       std::to_string(got) + " of its " + std::to_string(size) + " bytes)");
    }
    if (!direct) {
        const std::size_t rowBytes = 4 * static_cast<std::size_t>(w_);
        copyRows(frame.bytes.data(), static_cast<std::size_t>(frame.pitch), packed_.data(), rowBytes, rowBytes, h_);
    }
    ++frames_;
    return true;
}

void RawReader::skip(std::int64_t count) {
    if (!seekable()) {
        FrameSource::skip(count);
        return;
    }
    // The next read() turns the new number into its offset; nothing is read here.
    frames_ += count;
}

RawWriter::RawWriter(int fd, std::string name, bool fresh) : fd_(fd), name_(std::move(name)) {
    struct stat info {};
    seekable_ = fresh && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

void RawWriter::writeAt(std::int64_t index, const host::Frame& frame) const {
    // A buffer of its own rather than packed_, which write() reuses, so calls running at once
    // share no packed bytes.
    std::vector<std::uint8_t> buffer;
    const std::uint8_t* data = packedFrame(frame, buffer);
    const std::size_t size = packedBytes(frame.w, frame.h);
    writeAll(fd_, name_, data, size, static_cast<off_t>(index) * static_cast<off_t>(size));
}

void RawWriter::write(const host::Frame& frame) {
    writeAll(fd_, name_, packedFrame(frame, packed_), packedBytes(frame.w, frame.h));
}

}  // namespace media
