// Writes a video file: the filtered frames encoded in the place of the source's video stream,
// built from the decoded pictures they show where the filter left the pixels alone
// (OutputPicture); the source's video stream lends it its side data (rotation, HDR metadata),
// field order, disposition and metadata. A copy of every other stream of the source file that
// the container can hold follows, packets unchanged, with the source's chapters. The container is
// created and its header written on construction; finish() flushes the encoder and close() writes
// the trailer. It works in two stages of a run, each on its own thread: the encoding stage (build,
// write and finish) hands its packets to the muxing stage (mux and close), which also takes the
// copied streams' packets; written without a run, MuxAtOnce joins the two. A writer made from a
// copied video stream takes that stream's packets instead of frames and is otherwise the same:
// the same streams, order, side data, metadata and chapters as an encoding one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/av/av_handles.h"
#include "media/av/ffmpeg_log.h"
#include "media/av/video_format.h"
#include "media/frame_ends.h"
#include "media/picture/bgra_converter.h"
#include "media/picture/output_picture.h"
#include "media/write/encoder_choice.h"
#include "media/write/stream_copy.h"

namespace media {

struct VideoOutput {
    std::string name;       // the file as the user named it, for messages, extension and format
    std::string writePath;  // where the bytes go (OutputFile::writePath(), or "pipe:1")
    const AVOutputFormat* format = nullptr;  // the container; null: the one of name's extension
    std::string codec;                       // an encoder or codec name; empty: the container's choice
    EncoderOptions options;                  // applied over the encoder's defaults
    std::int64_t firstNumber = 1;            // an image sequence's first file number
    EncoderOptions muxerOptions;             // the container's, applied before its header
    bool experimental = false;               // encoder and muxer at FF_COMPLIANCE_EXPERIMENTAL
};

class VideoWriter : public FrameSink, public PacketMuxer {
public:
    // `copyFrom` (may be null) gives the streams to copy, all but `skipStream`, whose place the
    // encoded video takes.
    VideoWriter(const VideoOutput& output, const VideoFormat& source, const AVFormatContext* copyFrom,
                int skipStream);
    // The video stream copied from `video` (its codec parameters and time base), described by
    // `source` as an encoded one is; its packets come to mux() as video packets in that stream's
    // time base, and write() is not called.
    VideoWriter(const VideoOutput& output, const AVStream& video, const VideoFormat& source,
                const AVFormatContext* copyFrom, int skipStream);

    // On the filtering stage: builds the output picture (OutputPicture).
    bool build(FrameRecord& frame, const host::Frame& given) override;
    // On the encoding stage: encodes frame.picture or, for a frame with none, frame.filtered
    // converted whole, at frame.timing.
    void write(FrameRecord& frame, PacketSink& packets) override;
    void write(const host::Frame& frame, const FrameTiming& timing, PacketSink& packets);
    void finish(PacketSink& packets) override;
    PacketMuxer* muxer() override { return this; }

    // On the muxing stage. Packets of source streams not copied are dropped.
    bool copiesSourceStreams() const override { return !streamMap_.empty(); }
    void mux(MuxPacket& packet) override;
    void close() override;

    const AVCodec& encoder() const { return *encoder_->codec; }
    AVPixelFormat pixelFormat() const { return encoder_->pix_fmt; }

private:
    VideoWriter(const VideoOutput& output, AVRational sourceTimeBase);
    void createContainer(const VideoOutput& output);
    void addStreams(const AVFormatContext* copyFrom, int skipStream, const VideoFormat& source,
                    const AVCodecParameters& video, AVRational videoTimeBase);
    void openFile(const VideoOutput& output);
    void openEncoder(const VideoOutput& output, const VideoFormat& source);
    void addVideoStream(const VideoFormat& source, const AVCodecParameters& parameters, AVRational timeBase);
    void copyVideoTags(const AVStream& from);
    void addCopiedStream(const AVFormatContext& from, unsigned index, const VideoBeside& video);
    std::int64_t timeOf(const FrameTiming& timing);
    void encode(const AVFrame& picture, const FrameTiming& timing, PacketSink& packets);
    void sendToEncoder(const AVFrame* picture, PacketSink& packets);
    void writePacket(AVPacket& packet);
    // Throws RunError "<name><step>: <reason>": the first error the muxer or the encoder logged,
    // else the text of `code`.
    [[noreturn]] void fail(const std::string& step, int code) const;

    std::string name_;
    OutputContext container_;
    CodecContext encoder_;
    bool encoderTakesHdr_ = false;          // the source's HDR metadata has options of this encoder
    std::unique_ptr<LoggedErrors> logged_;  // of container_ and encoder_, which outlive it
    AVStream* videoStream_ = nullptr;
    AVRational sourceTimeBase_;
    AVRational
        videoPacketTimeBase_;  // of the video packets mux() takes: the encoder's or the copied stream's
    // The encoding stage's own:
    std::int64_t written_ = 0;
    std::int64_t lastPts_ = 0;
    bool timeMoved_ = false;                                    // a frame was written later than its time
    std::unordered_map<std::int64_t, std::int64_t> durations_;  // encoder pts -> duration
    FramePtr picture_;                                          // converted from a BGRA frame
    FramePtr sent_;  // a reference to the picture being sent, with its time
    PacketPtr packet_;
    std::optional<FromBgra> fromBgra_;
    std::optional<OutputPicture> outputPicture_;
    // The muxing stage's own:
    std::vector<int> streamMap_;  // source stream -> output stream, or -1
    std::vector<AVRational> sourceTimeBases_;
    bool closed_ = false;
};

}  // namespace media
