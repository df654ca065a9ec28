#include "media/read/video_reader.h"

#include <limits>
#include <utility>

#include "media/av/av_error.h"
#include "media/av/errors.h"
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

// Packets read at most at the opening for the first picture: past them the file has none that
// decodes soon, and reading goes on at the first read.
constexpr std::int64_t packetsForFirstPicture = 500;

}  // namespace

VideoReader::VideoReader(const std::string& path, ReadingChoices choices,
                         std::shared_ptr<const FrameIndex> index)
    : path_(path),
      index_(std::move(index)),
      file_(path == "-" ? "pipe:0" : path, inputName(path), true, choices.allowGaps),
      packet_(allocatePacket()),
      picture_(allocateFrame()),
      salvage_(choices.salvage) {
    AVStream& stream = *file_.container->streams[file_.video];

    decoder_ = openDecoder(file_.name, stream, 0);
    decoderLog_ = std::make_unique<LoggedErrors>(std::vector<const void*>{decoder_.get()});

    if (!frameSizeFits(stream.codecpar->width, stream.codecpar->height)) {
        throw RunError(file_.name + ": a picture size of " + std::to_string(stream.codecpar->width) + "x" +
                       std::to_string(stream.codecpar->height) + " is not one the filter can take");
    }
    format_ = streamFormat(*file_.container, stream);
    format_.sourcePixelFormat = decoder_->pix_fmt;
    // The first picture, decoded here for what only the frames say, is the first one read; the
    // packets of the other streams met before it wait for that read, and so does any failure.
    try {
        pending_ = decodeNext(&held_, packetsForFirstPicture);
    } catch (const RunError&) {
        openingFailure_ = std::current_exception();
    }
    if (pending_) addFirstPictureFacts(*picture_, format_);
    expectedFrames_ = estimateFrames(*file_.container, stream, format_.frameRate);
}

bool VideoReader::HeldPackets::put(MuxPacket&& packet) {
    packets.push_back(std::move(packet));
    return true;
}

bool VideoReader::read(FrameRecord& frame, PacketSink* copies) {
    if (openingFailure_) std::rethrow_exception(std::exchange(openingFailure_, nullptr));
    for (MuxPacket& packet : std::exchange(held_.packets, {})) {
        if (copies != nullptr) copies->put(std::move(packet));
    }
    if (pending_) {
        placeDamage(picture_.get());
    } else if (!nextPicture(copies)) {
        return false;
    }
    pending_ = false;
    frame.timing = timingOf(*picture_);
    if (frame.decoded) {
        av_frame_unref(frame.decoded.get());
    } else {
        frame.decoded = allocateFrame();
    }
    av_frame_move_ref(frame.decoded.get(), picture_.get());
    ++next_;
    return true;
}

std::int64_t VideoReader::skip(std::int64_t count) {
    if (count <= 0) return 0;
    std::optional<SeekPoint> point;
    if (next_ == 0 && !file_.firstNumber)
        point = index_ ? seekPoint(*index_, count) : findSeekPoint(path_, file_.video, count);
    if (!point) return FrameSource::skip(count);
    moveTo(*point, count);
    return count;
}

bool VideoReader::seek(std::int64_t frame) {
    if (!index_ || file_.firstNumber) return false;
    const std::optional<SeekPoint> point = seekPoint(*index_, frame);
    if (!point) return false;
    moveTo(*point, frame);
    return true;
}

// The key frame is frame keyFrame and each frame decoded after it the next, its leading pictures
// left out by decodeNext(); the time of the frame asked for confirms the count.
void VideoReader::moveTo(const SeekPoint& point, std::int64_t frame) {
    seekTo(point.key);
    for (next_ = point.keyFrame; nextPicture(nullptr); ++next_) {
        if (next_ == frame) {
            if (picture_->pts != point.framePts) break;
            pending_ = true;
            last_ = point.before;
            return;
        }
        av_frame_unref(picture_.get());
    }
    throw RunError(file_.name + ": frame " + std::to_string(frame) +
                   " is not where its time says after seeking");
}

// A demuxer may land before the key frame (or, seeking by times that are not the packets' order,
// after it): the packets before it are passed over, and when the seek passed it, the file is read
// again from its start. The key frame's packet goes to the decoder. What was read before and not
// given is dropped: the pending picture, the packets held for the first read, the decoder's
// reports (the demuxer's stay, to be placed at the next frame) and a failure of the opening.
void VideoReader::seekTo(const PacketTime& key) {
    const std::int64_t target = key.dts != AV_NOPTS_VALUE ? key.dts : key.pts;
    const std::int64_t start = file_.videoStream().start_time;
    for (const std::int64_t from : {target, start != AV_NOPTS_VALUE ? start : 0}) {
        if (av_seek_frame(file_.container.get(), file_.video, from, AVSEEK_FLAG_BACKWARD) < 0) continue;
        avcodec_flush_buffers(decoder_.get());
        draining_ = false;
        leadEnd_.reset();
        pending_ = false;
        av_frame_unref(picture_.get());
        held_.packets.clear();
        openingFailure_ = nullptr;
        decoderLog_->take();
        std::erase_if(reports_, [](const Report& report) { return !report.container; });
        while (av_read_frame(file_.container.get(), packet_.get()) >= 0) {
            const AVPacket& p = *packet_;
            if (p.stream_index != file_.video) {
                av_packet_unref(packet_.get());
                continue;
            }
            const bool known = key.pos >= 0 && p.pos >= 0;
            const bool isKey =
                (p.flags & AV_PKT_FLAG_KEY) != 0 && (known ? p.pos == key.pos : p.pts == key.pts);
            if (isKey) {
                sendPacket();
                return;
            }
            const bool passed = known ? p.pos > key.pos : p.dts != AV_NOPTS_VALUE && p.dts > target;
            av_packet_unref(packet_.get());
            if (passed) break;
        }
    }
    throw RunError(file_.name + ": the key frame at " + std::to_string(key.pts) +
                   " is not there after seeking");
}

void VideoReader::sendPacket() {
    const std::int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if ((packet_->flags & AV_PKT_FLAG_KEY) != 0 && !leadEnd_) leadEnd_ = time;
    decoder_->reordered_opaque = time;
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) noteDamage(time, "the decoder refused a packet (" + avErrorText(sent) + ")");
}

// Damage reported before the first key frame, or in a packet shown before it, is the lead of a
// stream cut mid-GOP, which gives no frame anyway.
void VideoReader::noteDamage(std::int64_t packetTime, std::string reason) {
    if (!leadEnd_) return;
    if (packetTime != AV_NOPTS_VALUE && *leadEnd_ != AV_NOPTS_VALUE && packetTime < *leadEnd_) return;
    reports_.push_back({std::move(reason), packetTime, false});
}

// Frames come out in display order, so a report of a packet timed before `picture` is of a frame
// lost before it, and one of the picture's own time of the picture itself; a report without a
// time (the demuxer's) is placed at the next picture. At the end (no picture) every report left
// is of a lost frame.
void VideoReader::placeDamage(const AVFrame* picture) {
    for (LoggedError& report : decoderLog_->take()) noteDamage(report.packetTime, std::move(report.message));
    const std::int64_t shown = picture != nullptr ? picture->pts : AV_NOPTS_VALUE;
    std::vector<Report> later;
    for (Report& report : reports_) {
        const bool timed = report.packetTime != AV_NOPTS_VALUE && shown != AV_NOPTS_VALUE;
        if (picture != nullptr && timed && report.packetTime > shown) {
            later.push_back(std::move(report));
            continue;
        }
        const std::int64_t time = report.packetTime != AV_NOPTS_VALUE ? report.packetTime : shown;
        const bool lost = picture == nullptr || (timed && report.packetTime < shown);
        DamagedFrame damage{next_, 0.0,
                            report.container ? Damage::container
                            : lost           ? Damage::lost
                                             : Damage::concealed,
                            std::move(report.message)};
        if (time != AV_NOPTS_VALUE) {
            damage.seconds = static_cast<double>(time) * av_q2d(format_.timeBase);
        } else if (format_.frameRate.num > 0) {
            damage.seconds = static_cast<double>(next_) / av_q2d(format_.frameRate);
        }
        if (!salvage_) throw DamagedVideo(file_.name, std::move(damage));
        const bool samePacket = !damaged_.empty() && damaged_.back().frame == damage.frame &&
                                damaged_.back().kind == damage.kind &&
                                damaged_.back().seconds == damage.seconds;
        if (!samePacket) damaged_.push_back(std::move(damage));
    }
    reports_ = std::move(later);
}

bool VideoReader::nextPicture(PacketSink* copies) {
    const bool decoded = decodeNext(copies, std::numeric_limits<std::int64_t>::max());
    placeDamage(decoded ? picture_.get() : nullptr);
    return decoded;
}

bool VideoReader::decodeNext(PacketSink* copies, std::int64_t packets) {
    for (;;) {
        const int received = avcodec_receive_frame(decoder_.get(), picture_.get());
        if (received == 0 && leadsIn(*picture_)) {
            av_frame_unref(picture_.get());
            continue;
        }
        if (received == 0) return true;
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) {
            noteDamage(AV_NOPTS_VALUE, "the decoder failed (" + avErrorText(received) + ")");
            continue;
        }

        if (packets-- <= 0) return false;
        const int ret = av_read_frame(file_.container.get(), packet_.get());
        for (LoggedError& report : file_.damage->take())
            reports_.push_back({std::move(report.message), AV_NOPTS_VALUE, true});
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
            sendPacket();
        } else if (copies != nullptr) {
            MuxPacket copy{allocatePacket(), MuxPacket::Kind::sourceStream};
            av_packet_move_ref(copy.packet.get(), packet_.get());
            copies->put(std::move(copy));
        } else {
            av_packet_unref(packet_.get());
        }
    }
}

// A picture shown before the first key frame decoded (since the start or a seek) but decoded after
// it is a leading picture of an open GOP, whose references came before: no frame.
bool VideoReader::leadsIn(const AVFrame& picture) const {
    return leadEnd_ && *leadEnd_ != AV_NOPTS_VALUE && picture.pts != AV_NOPTS_VALUE &&
           picture.pts < *leadEnd_;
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
