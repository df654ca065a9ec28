#include "media/read/video_reader.h"

#include <sys/stat.h>

#include "media/av/av_error.h"
#include "media/av/errors.h"
#include "media/read/key_frame_seek.h"
#include "media/read/stream_decoder.h"

namespace media {
namespace {

std::optional<std::int64_t> estimateFrames(const AVFormatContext& container, const AVStream& stream,
                                           AVRational rate) {
    if (stream.nb_frames > 0) return stream.nb_frames;
    if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        return av_rescale_q(stream.duration, stream.time_base, av_inv_q(rate));
    }
    if (container.duration != AV_NOPTS_VALUE && container.duration > 0) {
        return av_rescale_q(container.duration, AVRational{1, AV_TIME_BASE}, av_inv_q(rate));
    }
    return std::nullopt;
}

// A file that a second reader can open from its start, as a regular file or an image sequence's
// pattern can, and a pipe cannot.
bool canOpenTwice(const std::string& path) {
    struct stat status {};
    return path != "-" && (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode));
}

}  // namespace

VideoReader::VideoReader(const std::string& path)
    : path_(path),
      file_(path == "-" ? "pipe:0" : path, inputName(path), true),
      packet_(allocatePacket()),
      picture_(allocateFrame()) {
    AVStream& stream = *file_.container->streams[file_.video];

    decoder_ = openDecoder(file_.name, stream, 0);

    if (!frameSizeFits(stream.codecpar->width, stream.codecpar->height)) {
        throw RunError(file_.name + ": a picture size of " + std::to_string(stream.codecpar->width) + "x" +
                       std::to_string(stream.codecpar->height) + " is not one the filter can take");
    }
    format_ = streamFormat(*file_.container, stream);
    format_.sourcePixelFormat = decoder_->pix_fmt;
    if (canOpenTwice(path)) addFirstPictureFacts(path, format_);
    expectedFrames_ = estimateFrames(*file_.container, stream, format_.frameRate);
}

bool VideoReader::read(FrameRecord& frame, PacketSink* copies) {
    if (!pending_ && !decodeNext(copies)) return false;
    pending_ = false;
    frame.timing = timingOf(*picture_);
    if (frame.decoded) {
        av_frame_unref(frame.decoded.get());
    } else {
        frame.decoded = allocateFrame();
    }
    av_frame_move_ref(frame.decoded.get(), picture_.get());
    return true;
}

std::int64_t VideoReader::skip(std::int64_t count) {
    if (count <= 0) return 0;
    const std::optional<SeekPoint> point =
        !last_ && !pending_ ? findSeekPoint(path_, file_.video, count) : std::nullopt;
    if (!point ||
        av_seek_frame(file_.container.get(), file_.video, point->keyFramePts, AVSEEK_FLAG_BACKWARD) < 0) {
        return FrameSource::skip(count);
    }
    avcodec_flush_buffers(decoder_.get());
    while (decodeNext(nullptr)) {
        const std::int64_t pts = picture_->best_effort_timestamp;
        if (pts == point->framePts) {
            pending_ = true;
            last_ = point->before;
            return count;
        }
        av_frame_unref(picture_.get());
        if (pts > point->framePts) break;
    }
    throw RunError(file_.name + ": frame " + std::to_string(count) +
                   " is not where its time says after seeking");
}

bool VideoReader::decodeNext(PacketSink* copies) {
    for (;;) {
        const int received = avcodec_receive_frame(decoder_.get(), picture_.get());
        if (received == 0) return true;
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) throwAvError(file_.name + ": damaged video data", received);

        const int ret = av_read_frame(file_.container.get(), packet_.get());
        if (const std::string damage = file_.damage->first(); !damage.empty()) {
            av_packet_unref(packet_.get());
            throw RunError(file_.name + ": damaged video data (" + damage + ")");
        }
        if (ret == AVERROR_EOF) {
            if (draining_) return false;
            draining_ = true;
            if (const int sent = avcodec_send_packet(decoder_.get(), nullptr); sent < 0) {
                throwAvError(file_.name + ": damaged video data", sent);
            }
            continue;
        }
        if (ret < 0) throwAvError(file_.name, ret);
        if (packet_->stream_index == file_.video) {
            const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0) throwAvError(file_.name + ": damaged video data", sent);
        } else if (copies != nullptr) {
            MuxPacket copy{allocatePacket(), MuxPacket::Kind::sourceStream};
            av_packet_move_ref(copy.packet.get(), packet_.get());
            copies->put(std::move(copy));
        } else {
            av_packet_unref(packet_.get());
        }
    }
}

// Keeps the input's presentation times as they are, two frames of the same time too (the writer
// decides what its container can hold); a frame without a time follows the previous one by its
// duration.
FrameTiming VideoReader::timingOf(const AVFrame& picture) {
    FrameTiming timing;
    if (picture.pkt_duration > 0) {
        timing.duration = picture.pkt_duration;
    } else if (format_.frameRate.num > 0 && format_.frameRate.den > 0) {
        timing.duration =
            std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(format_.frameRate), format_.timeBase));
    } else {
        timing.duration = 1;
    }
    timing.pts = picture.best_effort_timestamp;
    if (last_) {
        if (timing.pts == AV_NOPTS_VALUE) timing.pts = last_->pts + last_->duration;
    } else if (timing.pts == AV_NOPTS_VALUE) {
        timing.pts = 0;
    }
    last_ = timing;
    return timing;
}

}  // namespace media
