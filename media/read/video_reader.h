// Reads the first video stream of any file FFmpeg's libraries open: decoded pictures, which a run
// converts to BGRA frames of the stream's size (ToBgra), each with its timing. Packets of every
// other stream go to the muxing stage as the demuxer meets them, so a writer can copy them
// unchanged.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/av/av_handles.h"
#include "media/av/errors.h"
#include "media/av/ffmpeg_log.h"
#include "media/av/video_format.h"
#include "media/frame_ends.h"
#include "media/read/demuxed_file.h"
#include "media/read/frame_index.h"
#include "media/read/key_frame_seek.h"

namespace media {

// How an input is taken where it is not what it should be.
struct ReadingChoices {
    bool salvage = false;    // damaged video data is decoded past and kept in damaged()
    bool allowGaps = false;  // an image sequence's numbers may have gaps
};

class VideoReader : public FrameSource {
public:
    // Opens `path` ("-" reads standard input) and its decoder. Throws RunError naming the file,
    // here and in read(), also for damage that the demuxer only logs (a truncated file) and, as
    // DamagedVideo, for a packet the decoder refuses or reports damage in (from the first key
    // frame on: the undecodable lead of a cut stream is no damage). With `salvage` the reader goes
    // on instead, giving what the decoder gives (frames concealed, or none for a lost one), and
    // keeps where the damage was in damaged(). An image sequence is found as
    // image_sequence_input.h finds it. The first picture is decoded here, so that format() holds
    // what only the frames say (stream_decoder.h), and given by the first read; the input is opened
    // once, so standard input and a pipe get the same format as the file. With `index` (this
    // input's, from indexFrames()) a seek finds its key frame there rather than in the packets.
    explicit VideoReader(const std::string& path, ReadingChoices choices = {},
                         std::shared_ptr<const FrameIndex> index = nullptr);

    std::int32_t width() const override { return format_.w; }
    std::int32_t height() const override { return format_.h; }
    std::optional<std::int64_t> expectedFrames() const override { return expectedFrames_; }
    bool decodes() const override { return true; }
    // Gives the next picture with its timing, the input's own (a frame without one follows the one
    // before by its duration). Packets of the other streams go to `copies`, as the demuxer meets them.
    bool read(FrameRecord& frame, PacketSink* copies) override;
    // Before the first read, on a file (not an image sequence) whose frames have distinct times:
    // seeks to the last key frame at or before frame `count` and decodes forward to it, counting
    // the frames decoded; otherwise reads and drops. Either way the next read gives frame
    // `count`, counted as frame_index.h counts frames (from the first key frame). Without an
    // index, the packets up to the frame are read with a second demuxer (findSeekPoint).
    std::int64_t skip(std::int64_t count) override;
    // At any time, with an index, on a file (not an image sequence) whose frames have distinct
    // times: seeks as skip() does, so that the next read gives frame `frame`, the same as reading
    // from the start gives it. False, the reader left as it was, where the index cannot place it.
    bool seek(std::int64_t frame);

    const VideoFormat& format() const { return format_; }
    const AVFormatContext& container() const { return *file_.container; }
    int videoStream() const { return file_.video; }
    const std::string& name() const override { return file_.name; }
    // The number of the first file of an image sequence; nothing for any other input.
    std::optional<std::int64_t> firstNumber() const { return file_.firstNumber; }
    // The damage met so far, in order, one entry per damaged packet: with salvage only.
    const std::vector<DamagedFrame>& damaged() const { return damaged_; }

private:
    // Packets of the other streams read at the opening, before the first read says where they go.
    struct HeldPackets : PacketSink {
        bool put(MuxPacket&& packet) override;
        std::vector<MuxPacket> packets;
    };

    // The next picture into picture_, its damage placed; false at the end.
    bool nextPicture(PacketSink* copies);
    // The same with the damage not yet placed; false also once `packets` packets are read without one.
    bool decodeNext(PacketSink* copies, std::int64_t packets);
    void moveTo(const SeekPoint& point, std::int64_t frame);
    void seekTo(const PacketTime& key);
    void sendPacket();  // packet_, of the video stream, to the decoder
    bool leadsIn(const AVFrame& picture) const;
    void noteDamage(std::int64_t packetTime, std::string reason);
    void placeDamage(const AVFrame* picture);  // the reports up to picture, or all at the end
    FrameTiming timingOf(const AVFrame& picture);

    std::string path_;
    std::shared_ptr<const FrameIndex> index_;
    DemuxedFile file_;
    CodecContext decoder_;
    VideoFormat format_;
    std::optional<std::int64_t> expectedFrames_;
    PacketPtr packet_;
    FramePtr picture_;
    bool draining_ = false;
    bool pending_ = false;  // picture_ holds the next frame, decoded at the opening or by a seek
    HeldPackets held_;
    std::exception_ptr openingFailure_;    // met decoding the first picture, thrown by the first read
    std::optional<std::int64_t> leadEnd_;  // the time (pts, else dts) of the first key frame sent
    std::optional<FrameTiming> last_;      // of the frame given last, or the one before a seek
    bool salvage_;
    std::unique_ptr<LoggedErrors> decoderLog_;  // of decoder_, which outlives it
    struct Report {
        std::string message;
        std::int64_t packetTime = 0;  // AV_NOPTS_VALUE when not known
        bool container = false;       // from the demuxer
    };
    std::vector<Report> reports_;  // of damage not yet placed at a frame
    std::vector<DamagedFrame> damaged_;
    std::int64_t next_ = 0;  // the number of the frame decoded next
};

}  // namespace media
