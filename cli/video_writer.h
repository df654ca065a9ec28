// Writes a video file: the filtered BGRA frames encoded as its first stream, followed by a copy of
// every other stream of the source file, packets unchanged. The container is created and its
// header written on construction; finish() flushes the encoder and writes the trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/av_handles.h"
#include "cli/bgra_converter.h"
#include "cli/encoder_choice.h"
#include "cli/frame_ends.h"
#include "cli/video_format.h"

namespace cli {

struct VideoOutput {
    std::string name;       // the file as the user named it, for messages, extension and format
    std::string writePath;  // where the bytes go (a temporary file beside it)
    std::string codec;      // --codec, empty for the extension's choice
    EncoderOptions options; // --encoder-option items, applied over the encoder's defaults
};

class VideoWriter : public FrameSink {
public:
    // Output frame N takes timings[N] (in source.timeBase); `timings` must outlive the writer and
    // hold an entry for every frame before it is written. `copyFrom` (may be null) gives the
    // streams to copy, all but `skipStream`, whose place the encoded video takes.
    VideoWriter(const VideoOutput& output, const VideoFormat& source, const std::vector<FrameTiming>& timings,
                const AVFormatContext* copyFrom, int skipStream);

    void write(const host::Frame& frame) override;
    void finish() override;

    // A packet of the copied source stream packet.stream_index; ignored for streams not copied.
    void copyPacket(AVPacket& packet);

    const AVCodec& encoder() const { return *encoder_->codec; }
    AVPixelFormat pixelFormat() const { return encoder_->pix_fmt; }

private:
    void addVideoStream(const VideoOutput& output, const VideoFormat& source);
    void addCopiedStream(const AVFormatContext& from, unsigned index);
    void sendToEncoder(const AVFrame* picture);

    std::string name_;
    OutputContext container_;
    CodecContext encoder_;
    AVStream* videoStream_ = nullptr;
    const std::vector<FrameTiming>& timings_;
    AVRational sourceTimeBase_;
    std::int64_t written_ = 0;
    std::int64_t lastPts_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> durations_;  // encoder pts -> duration
    std::vector<int> streamMap_;                                 // source stream -> output stream, or -1
    std::vector<AVRational> sourceTimeBases_;
    FramePtr picture_;
    PacketPtr packet_;
    std::optional<FromBgra> fromBgra_;
    bool finished_ = false;
};

}  // namespace cli
