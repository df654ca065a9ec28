// Raw streams of packed BGRA frames: 4 x w x h bytes per frame, rows back to back without
// padding, top row first (as FFmpeg's rawvideo has them), bytes blue, green, red, spare. A file
// descriptor at either end, so a pipe works too. Every row is read into and written from its own
// place in the host frame, whose rows run bottom row first, by vectored reads and writes: no
// frame is copied on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/frame_ends.h"

namespace media {

class RawReader : public FrameSource {
public:
    // Reads from `fd`, which the reader does not close; `name` is the file in messages. A regular
    // file is read with positioned reads from its own offset, so several readers may share `fd`.
    RawReader(int fd, std::string name, std::int32_t w, std::int32_t h);

    const std::string& name() const override { return name_; }
    std::int32_t width() const override { return w_; }
    std::int32_t height() const override { return h_; }
    std::optional<std::int64_t> expectedFrames() const override { return expected_; }
    bool decodes() const override { return false; }
    // False at a clean end; an input that ends inside a frame is a RunError naming that frame.
    bool read(FrameRecord& frame, PacketSink* copies) override;
    // On a regular file, moves the read position by whole frames without reading, to the end at most.
    std::int64_t skip(std::int64_t count) override;

    // Whether the input is a regular file, readable at any frame.
    bool seekable() const { return expected_.has_value(); }

private:
    int fd_;
    std::string name_;
    std::int32_t w_;
    std::int32_t h_;
    std::optional<std::int64_t> expected_;
    std::int64_t frames_ = 0;  // index of the next frame
};

class RawWriter : public FrameSink {
public:
    // Writes to `fd`, which the writer does not close. `fresh`: the writer has made the file
    // itself, so it starts empty at offset 0 and frames may be written in place.
    RawWriter(int fd, std::string name, bool fresh = false);

    // A raw stream holds the filtered BGRA frames alone.
    void write(FrameRecord& frame, PacketSink&) override { write(frame.filtered); }
    void write(const host::Frame& frame);
    void finish(PacketSink&) override {}

    // Whether the output is a fresh regular file, writable at any frame.
    bool seekable() const { return seekable_; }
    // On a regular file: writes `frame` as frame `index` of the file, wherever write() has got
    // to. Safe to call from several threads at once.
    void writeAt(std::int64_t index, const host::Frame& frame) const;

private:
    int fd_;
    bool seekable_ = false;
    std::string name_;
};

}  // namespace media
