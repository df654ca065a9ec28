// The two ends of a run: where the frames come from (BGRA frames, or decoded pictures that the run
// converts) and where the filtered frames go. A video file and a raw stream of packed frames each
// provide both.
#pragma once

#include <cstdint>
#include <optional>

#include "host/frame.h"
#include "media/av/av_handles.h"

namespace media {

// One frame of a source: from a raw stream the BGRA frame the filter is fed; from a video file
// (a source that decodes()) the decoded picture alone, at the stream's own pixel format and depth,
// which the run converts to BGRA (ToBgra) only around the filter's call, so that a held frame
// costs no BGRA frame of its own.
struct SourceFrame {
    host::Frame bgra;
    FramePtr decoded;
};

// One output frame on its way to a sink: the filter's BGRA frame, or the picture that the sink's
// build() made of it (the BGRA frame then stays with the run, to be filled again).
struct OutputFrame {
    host::Frame filtered;
    FramePtr picture;
};

// Whether frames of w x h can pass through a run: at least one pixel each way, in a host frame
// that a 32-bit bitmap describes (host::Frame::sizeFault). Every source's frames are of such a size.
bool frameSizeFits(std::int32_t w, std::int32_t h);

class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // How many frames the source expects to give, for the progress line; empty when unknown.
    virtual std::optional<std::int64_t> expectedFrames() const = 0;
    // True for a source whose frames are decoded pictures, false for one of BGRA frames.
    virtual bool decodes() const = 0;
    // Fills `frame` with the next frame; false once the source has no more. A source of BGRA
    // frames replaces frame.bgra by a host-like frame of width x height when it has another
    // shape; a decoding one sets frame.decoded and leaves frame.bgra alone. Throws RunError on
    // damaged input.
    virtual bool read(SourceFrame& frame) = 0;
    // Passes over the next `count` frames, fewer when the source ends first; returns how many. A
    // source that can seek does so; the others read and drop.
    virtual std::int64_t skip(std::int64_t count);
    // True when read() gave false because the caller's limit was reached, not at the input's end.
    virtual bool cutShort() const { return false; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // On the filtering thread, once the filter has made frame.filtered, of the source's width
    // and height, from a decoded source frame whose picture is `decoded` and whose BGRA frame
    // `given` holds: a sink that writes pictures built from the decoded ones builds
    // frame.picture here, and may write into `decoded` when it holds the picture's only
    // reference. The others leave the frame as it is.
    virtual void build(OutputFrame& frame, FramePtr decoded, const host::Frame& given);
    // On the writing thread: writes the next output frame, in order.
    virtual void write(const OutputFrame& frame) = 0;
    // After the last frame: flushes whatever is still buffered. Throws RunError on failure.
    virtual void finish() = 0;
};

// Whether the filter changed a pixel: its blue, green or red byte differ between the two BGRA
// pixels. The spare fourth byte carries nothing the filter decides.
inline bool colourChanged(const std::uint8_t* before, const std::uint8_t* after) {
    return before[0] != after[0] || before[1] != after[1] || before[2] != after[2];
}

}  // namespace media
