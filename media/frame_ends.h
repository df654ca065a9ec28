// The ends of a run and what travels between its stages. A frame goes from the source through
// the filter to the sink as one FrameRecord, which each stage fills in for the next; the packets
// of the source's other streams and those the sink's encoder makes go to its muxer as
// MuxPackets. A video file and a raw stream of packed frames each provide a source and a sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/frame.h"
#include "media/av/av_handles.h"
#include "media/av/video_format.h"

namespace media {

// One frame on its way from decoding to muxing. The source fills index, timing and, from a video
// file, the decoded picture at the stream's own pixel format and depth, or, from a raw stream,
// the BGRA frame; the filtering stage converts a decoded picture to BGRA once, for the filter
// and the compare of the output that shows it. An output frame's record carries the output's
// index and timing (those of the input of the same index), the filter's BGRA frame, the picture
// a sink built of it, and how many pixels the filter changed; or, where the writing stage is to
// count them, the BGRA frame of the input it shows.
struct FrameRecord {
    std::int64_t index = 0;  // in the whole input
    FrameTiming timing;      // in the source's time base; from a video file only
    FramePtr decoded;
    host::Frame bgra;
    host::Frame filtered;
    FramePtr picture;
    std::int64_t changedPixels = 0;
    host::Frame shown;
};

// A packet on its way to a muxer: a copy of one of the source's other streams (its stream index
// and times are the source's), or the output's video (in the time base of the sink's video, an
// encoder's or a copied stream's).
struct MuxPacket {
    enum class Kind { sourceStream, video };
    PacketPtr packet;
    Kind kind = Kind::sourceStream;
};

// Where a stage hands its packets to the muxing stage.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    // False once the muxing stage has stopped; the packet is dropped then.
    virtual bool put(MuxPacket&& packet) = 0;
};

// Whether frames of w x h can pass through a run: at least one pixel each way, in a host frame
// that a 32-bit bitmap describes (host::Frame::sizeFault). Every source's frames are of such a size.
bool frameSizeFits(std::int32_t w, std::int32_t h);

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The input as messages name it.
    virtual const std::string& name() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // How many frames the source expects to give, for the progress line; empty when unknown.
    virtual std::optional<std::int64_t> expectedFrames() const = 0;
    // True for a source whose frames are decoded pictures, false for one of BGRA frames.
    virtual bool decodes() const = 0;
    // Fills `frame` with the next frame; false once the source has no more. A source of BGRA
    // frames replaces frame.bgra by a host-like frame of width x height when it has another
    // shape; a decoding one sets frame.decoded and frame.timing and leaves frame.bgra alone.
    // Packets of the input's other streams met on the way go to `copies` when it is not null.
    // Throws RunError on damaged input.
    virtual bool read(FrameRecord& frame, PacketSink* copies) = 0;
    // Passes over the next `count` frames, fewer when the source ends first; returns how many. A
    // source that can seek does so; the others read and drop.
    virtual std::int64_t skip(std::int64_t count);
    // True when read() gave false because the caller's limit was reached, not at the input's end.
    virtual bool cutShort() const { return false; }
};

// The stage after a sink's encoder: takes every packet, in the order they come, and writes the
// container. Runs on a thread of its own.
class PacketMuxer {
public:
    virtual ~PacketMuxer() = default;
    // Whether packets of the source's other streams are wanted: a sink that copies them.
    virtual bool copiesSourceStreams() const = 0;
    virtual void mux(MuxPacket& packet) = 0;
    // After the last packet: writes what the container still holds. Throws RunError on failure.
    virtual void close() = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // On the filtering thread, once the filter has made frame.filtered, of the source's size,
    // from the BGRA frame `given` that frame.decoded was converted into: a sink that writes
    // pictures built from the decoded ones builds frame.picture here, sets frame.changedPixels
    // from its compare of the two frames and returns true; it may write into frame.decoded when
    // that holds the picture's only reference. The others return false and leave it alone.
    virtual bool build(FrameRecord& frame, const host::Frame& given);
    // On the encoding thread: writes the next output frame, in order; the packets it makes go to
    // `packets`.
    virtual void write(FrameRecord& frame, PacketSink& packets) = 0;
    // On the encoding thread, after the last frame: flushes whatever is still buffered. Throws
    // RunError on failure.
    virtual void finish(PacketSink& packets) = 0;
    // The muxing stage that takes the packets, for a sink that makes any; null otherwise.
    virtual PacketMuxer* muxer() { return nullptr; }
};

// Hands each packet straight to a muxer, on the caller's thread: for writing without a run.
class MuxAtOnce : public PacketSink {
public:
    explicit MuxAtOnce(PacketMuxer& muxer) : muxer_(muxer) {}
    bool put(MuxPacket&& packet) override {
        muxer_.mux(packet);
        return true;
    }

private:
    PacketMuxer& muxer_;
};

}  // namespace media
