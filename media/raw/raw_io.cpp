/*
 * Transfers packed BGRA frames by describing each one as a list of row pieces, the same list for
 * reading and writing. The list can be built from any byte count, so a transfer cut short can go
 * on where it stopped. Each constructor looks at the descriptor once; on a regular file a frame's
 * number times its size then gives its offset.
 */
#include "media/raw/raw_io.h"

#include <sys/stat.h>
#include <algorithm>
#include <climits>

#include "media/av/errors.h"
#include "media/files/descriptor_io.h"

namespace media {
namespace {

std::size_t packedBytes(std::int32_t w, std::int32_t h) {
    return 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// The pieces of a packed frame from byte `done` on: the frame's rows in stream order, the
// picture's top row first; as many as one vectored call takes.
Pieces streamRows(const host::Frame& frame) {
    // The frame is held by reference, so it must outlive the returned Pieces.
    return [&frame](std::size_t done, iovec* buffers) {
        const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
        // With w = 2 and h = 3 a row is 8 bytes: done = 13 gives y = 1 and skip = 5, so the first
        // piece is the last 3 bytes of row 1 and the second is all of row 2.
        auto y = static_cast<std::int32_t>(done / rowBytes);
        std::size_t skip = done % rowBytes;
        int count = 0;
        for (; y < frame.h && count < IOV_MAX; ++y, ++count) {
            // The same pieces serve the reads into the frame and the writes from it.
            auto* row = const_cast<std::uint8_t*>(frame.pictureRow(y));
            buffers[count] = iovec{row + skip, rowBytes - skip};
            skip = 0;
        }
        return count;
    };
}

}  // namespace

RawReader::RawReader(int fd, std::string name, std::int32_t w, std::int32_t h)
    : fd_(fd), name_(std::move(name)), w_(w), h_(h) {
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        // The division drops a partial last frame from the count; read() throws when it reaches
        // one.
        expected_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(packedBytes(w, h));
    }
}

bool RawReader::read(FrameRecord& source, PacketSink*) {
    source.decoded.reset();
    host::Frame& frame = source.bgra;
    if (frame.w != w_ || frame.h != h_ || frame.pitch != host::Frame::pitchFor(w_))
        frame = host::Frame::blank(w_, h_);
    const std::size_t size = packedBytes(w_, h_);
    const std::optional<off_t> offset =
        seekable() ? std::optional<off_t>(static_cast<off_t>(frames_) * static_cast<off_t>(size))
                   : std::nullopt;
    const std::size_t got = readUpTo(fd_, name_, size, streamRows(frame), offset);
    if (got == 0) return false;
    if (got < size) {
        throw RunError(name_ + ": the input ends inside frame " + std::to_string(frames_) + " (" +
                       std::to_string(got) + " of its " + std::to_string(size) + " bytes)");
    }
    ++frames_;
    return true;
}

std::int64_t RawReader::skip(std::int64_t count) {
    if (!seekable()) return FrameSource::skip(count);
    // With 10 frames expected and 8 passed, skip(5) moves on by 2 and returns 2. `count` must not
    // be negative, since clamp needs ordered bounds.
    const std::int64_t passed = std::clamp<std::int64_t>(*expected_ - frames_, 0, count);
    frames_ += passed;
    return passed;
}

RawWriter::RawWriter(int fd, std::string name, bool fresh) : fd_(fd), name_(std::move(name)) {
    struct stat info {};
    seekable_ = fresh && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

void RawWriter::writeAt(std::int64_t index, const host::Frame& frame) const {
    const std::size_t size = packedBytes(frame.w, frame.h);
    writeAll(fd_, name_, size, streamRows(frame), static_cast<off_t>(index) * static_cast<off_t>(size));
}

void RawWriter::write(const host::Frame& frame) {
    writeAll(fd_, name_, packedBytes(frame.w, frame.h), streamRows(frame));
}

}  // namespace media
