// Writes a video file: the filtered frames encoded in the place of the source's video stream,
// built from the decoded pictures they show where the filter left the pixels alone
// (OutputPicture); the source's video stream lends it its side data (rotation, HDR metadata),
// field order, disposition and metadata. A copy of every other stream of the source file that
// the container can hold follows, packets unchanged, with the source's chapters. The container is
// created and its header written on construction; finish() flushes the encoder and writes the
// trailer. A writer made from a copied video stream takes that stream's packets instead of frames
// and is otherwise the same: the same streams, order, side data, metadata and chapters as an
// encoding one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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

namespace media {

struct VideoOutput {
    std::string name;             // the file as the user named it, for messages, extension and format
    std::string writePath;        // where the bytes go (OutputFile::writePath(), or "pipe:1")
    std::string format;           // --format, empty for the extension's container
    std::string codec;            // --codec, empty for the extension's choice
    EncoderOptions options;       // --encoder-option items, applied over the encoder's defaults
    std::int64_t firstFrame = 0;  // the input's index of the first frame: an image sequence's first number
};

class VideoWriter : public FrameSink {
public:
    // Output frame N takes timings(N) (in source.timeBase), which must give a timing for every
    // frame before it is written. `copyFrom` (may be null) gives the streams to copy, all but
    // `skipStream`, whose place the encoded video takes. copyPacket may be called from another
    // thread than write and finish: the container is written under a lock.
    VideoWriter(const VideoOutput& output, const VideoFormat& source, TimingSource timings,
                const AVFormatContext* copyFrom, int skipStream);
    // The video stream copied from `video` (its codec parameters and time base), described by
    // `source` as an encoded one is; its packets go to writeVideoPacket, and write() is not called.
    VideoWriter(const VideoOutput& output, const AVStream& video, const VideoFormat& source,
                const AVFormatContext* copyFrom, int skipStream);

    // Builds the output picture (OutputPicture); may run alongside write() and copyPacket().
    void build(OutputFrame& frame, FramePtr decoded, const host::Frame& given) override;
    // A frame with no picture built is converted from its BGRA frame whole.
    void write(const OutputFrame& frame) override;
    void write(const host::Frame& frame);
    void finish() override;

    // A packet of the copied source stream packet.stream_index; ignored for streams not copied.
    void copyPacket(AVPacket& packet);
    // A packet of the copied video stream, in that stream's time base.
    void writeVideoPacket(AVPacket& packet);

    const AVCodec& encoder() const { return *encoder_->codec; }
    AVPixelFormat pixelFormat() const { return encoder_->pix_fmt; }

private:
    VideoWriter(const VideoOutput& output, AVRational sourceTimeBase, TimingSource timings);
    void createContainer(const VideoOutput& output);
    void addStreams(const AVFormatContext* copyFrom, int skipStream, const VideoFormat& source,
                    const AVCodecParameters& video, AVRational videoTimeBase);
    void openFile(const VideoOutput& output);
    void openEncoder(const VideoOutput& output, const VideoFormat& source);
    void addVideoStream(const VideoFormat& source, const AVCodecParameters& parameters, AVRational timeBase);
    void addCopiedStream(const AVFormatContext& from, unsigned index, const AVCodecParameters& video);
    void encode(const AVFrame& picture);
    void sendToEncoder(const AVFrame* picture);
    void writePacket(AVPacket& packet);
    // Throws RunError "<name><step>: <reason>": the first error the muxer or the encoder logged,
    // else the text of `code`.
    [[noreturn]] void fail(const std::string& step, int code) const;

    std::string name_;
    OutputContext container_;
    CodecContext encoder_;
    std::unique_ptr<LoggedErrors> logged_;  // of container_ and encoder_, which outlive it
    AVStream* videoStream_ = nullptr;
    TimingSource timings_;
    std::mutex muxing_;
    AVRational sourceTimeBase_;
    std::int64_t written_ = 0;
    std::int64_t lastPts_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> durations_;  // encoder pts -> duration
    std::vector<int> streamMap_;                                // source stream -> output stream, or -1
    std::vector<AVRational> sourceTimeBases_;
    FramePtr picture_;  // converted from a BGRA frame
    FramePtr sent_;     // a reference to the picture being sent, with its time
    PacketPtr packet_;
    std::optional<FromBgra> fromBgra_;
    std::optional<OutputPicture> outputPicture_;
    bool finished_ = false;
};

}  // namespace media
