// Raw streams of packed BGRA frames: 4 x w x h bytes per frame, rows back to back without
// padding, bytes blue, green, red, spare. A file descriptor at either end, so a pipe works too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/frame_ends.h"

namespace cli {

class RawReader : public FrameSource {
public:
    // Reads from `fd`, which the reader does not close; `name` is the file in messages.
    RawReader(int fd, std::string name, std::int32_t w, std::int32_t h);

    std::int32_t width() const override { return w_; }
    std::int32_t height() const override { return h_; }
    std::optional<std::int64_t> expectedFrames() const override { return expected_; }
    // False at a clean end; an input that ends inside a frame is a RunError naming that frame.
    bool read(host::Frame& frame) override;

private:
    int fd_;
    std::string name_;
    std::int32_t w_;
    std::int32_t h_;
    std::optional<std::int64_t> expected_;
    std::int64_t frames_ = 0;
    std::vector<std::uint8_t> packed_;
};

class RawWriter : public FrameSink {
public:
    // Writes to `fd`, which the writer does not close.
    RawWriter(int fd, std::string name);

    void write(const host::Frame& frame) override;
    void finish() override {}

private:
    int fd_;
    std::string name_;
    std::vector<std::uint8_t> packed_;
};

}  // namespace cli
