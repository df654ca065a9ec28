#include "media/raw_io.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "media/errors.h"

namespace media {
namespace {

std::size_t packedBytes(std::int32_t w, std::int32_t h) {
    return 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

using Pieces = std::array<iovec, IOV_MAX>;

// The rest of a packed frame from byte `done` on, as pieces of the frame's rows in stream order
// (the picture's top row first); as many as one vectored call takes. Returns their count.
int streamPieces(const host::Frame& frame, std::size_t done, Pieces& pieces) {
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(frame.w);
    auto y = static_cast<std::int32_t>(done / rowBytes);
    std::size_t skip = done % rowBytes;
    int count = 0;
    for (; y < frame.h && count < IOV_MAX; ++y, ++count) {
        // The same pieces serve the reads into the frame and the writes from it.
        auto* row = const_cast<std::uint8_t*>(frame.pictureRow(y));
        pieces[static_cast<std::size_t>(count)] = iovec{row + skip, rowBytes - skip};
        skip = 0;
    }
    return count;
}

// Moves a packed frame between the descriptor and the frame's rows: `transfer(pieces, count,
// done)` moves the pieces that start at byte `done` of the packed frame and returns what the
// vectored call returned. Stops at a transfer of 0 bytes; returns the bytes moved.
template <typename Transfer>
std::size_t moveFrame(const host::Frame& frame, const std::string& name, Transfer transfer) {
    const std::size_t size = packedBytes(frame.w, frame.h);
    Pieces pieces;
    std::size_t done = 0;
    while (done < size) {
        const int count = streamPieces(frame, done, pieces);
        const ssize_t n = transfer(pieces.data(), count, done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError(name + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Writes a whole packed frame; a descriptor that takes no more bytes is an error.
template <typename Transfer>
void writeFrame(const host::Frame& frame, const std::string& name, Transfer transfer) {
    if (moveFrame(frame, name, transfer) < packedBytes(frame.w, frame.h)) {
        throw RunError(name + ": the output takes no more bytes");
    }
}

off_t frameOffset(std::int64_t index, std::int32_t w, std::int32_t h) {
    return static_cast<off_t>(index) * static_cast<off_t>(packedBytes(w, h));
}

}  // namespace

RawReader::RawReader(int fd, std::string name, std::int32_t w, std::int32_t h)
    : fd_(fd), name_(std::move(name)), w_(w), h_(h) {
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        expected_ = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(packedBytes(w, h));
    }
}

bool RawReader::read(host::Frame& frame) {
    if (frame.w != w_ || frame.h != h_ || frame.pitch != host::Frame::pitchFor(w_)) frame = host::Frame::blank(w_, h_);
    const off_t offset = frameOffset(frames_, w_, h_);
    const std::size_t got = moveFrame(frame, name_, [this, offset](const iovec* pieces, int count, std::size_t done) {
        return seekable() ? ::preadv(fd_, pieces, count, offset + static_cast<off_t>(done)) : ::readv(fd_, pieces, count);
    });
    if (got == 0) return false;
    if (const std::size_t size = packedBytes(w_, h_); got < size) {
        throw RunError(name_ + ": the input ends inside frame " + std::to_string(frames_) + " (" +
                       std::to_string(got) + " of its " + std::to_string(size) + " bytes)");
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
    const off_t offset = frameOffset(index, frame.w, frame.h);
    writeFrame(frame, name_, [this, offset](const iovec* pieces, int count, std::size_t done) {
        return ::pwritev(fd_, pieces, count, offset + static_cast<off_t>(done));
    });
}

void RawWriter::write(const host::Frame& frame) {
    writeFrame(frame, name_, [this](const iovec* pieces, int count, std::size_t) { return ::writev(fd_, pieces, count); });
}

}  // namespace media
