// Reads the first video stream of any file FFmpeg's libraries open: decoded pictures, which a run
// converts to BGRA frames of the stream's size (ToBgra), each with its timing. Packets of every
// other stream go to the muxing stage as the demuxer meets them, so a writer can copy them
// unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/av/av_handles.h"
#include "media/av/video_format.h"
#include "media/frame_ends.h"
#include "media/read/demuxed_file.h"

namespace media {

class VideoReader : public FrameSource {
public:
    // Opens `path` ("-" reads standard input) and its decoder. Throws RunError naming the file,
    // here and in read(), also for damage that the demuxer only logs (a truncated file).
    explicit VideoReader(const std::string& path);

    std::int32_t width() const override { return format_.w; }
    std::int32_t height() const override { return format_.h; }
    std::optional<std::int64_t> expectedFrames() const override { return expectedFrames_; }
    bool decodes() const override { return true; }
    // Gives the next picture with its timing, the input's own (a frame without one follows the one
    // before by its duration). Packets of the other streams go to `copies`, as the demuxer meets them.
    bool read(FrameRecord& frame, PacketSink* copies) override;
    // Before the first read, on a file: seeks to the last key frame at or before frame `count`
    // and decodes forward to it, dropping the frames before it by their times; otherwise reads
    // and drops. Either way the next read gives frame `count`.
    std::int64_t skip(std::int64_t count) override;

    const VideoFormat& format() const { return format_; }
    const AVFormatContext& container() const { return *file_.container; }
    int videoStream() const { return file_.video; }

private:
    bool decodeNext(PacketSink* copies);  // the next picture into picture_; false at the end
    FrameTiming timingOf(const AVFrame& picture);

    std::string path_;
    DemuxedFile file_;
    CodecContext decoder_;
    VideoFormat format_;
    std::optional<std::int64_t> expectedFrames_;
    PacketPtr packet_;
    FramePtr picture_;
    bool draining_ = false;
    bool pending_ = false;  // picture_ holds the next frame, decoded by skip()
    std::optional<FrameTiming> last_;  // of the frame given last, or the one before a seek
};

}  // namespace media
