#include "media/write/video_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/av/av_error.h"
#include "media/av/errors.h"
#include "media/av/warnings.h"
#include "media/files/image_files.h"
#include "media/picture/scaler_setup.h"
#include "media/write/hdr_params.h"
#include "media/write/stream_copy.h"
#include "media/write/stream_tags.h"

namespace media {
namespace {

// AVI and SWF hold no time per frame, only a frame rate and frame positions: their streams count
// in frames. Every other container keeps each frame's own time in the source's time base.
bool needsFixedRate(const AVOutputFormat& format) {
    return std::strcmp(format.name, "avi") == 0 || std::strcmp(format.name, "swf") == 0;
}

// Sets an option of an encoder's or a muxer's context (or its private options, `owner` named
// `name`), so that an unknown option or a bad value is refused by name.
void setOption(void* context, OptionOwner owner, const char* name, const std::string& key,
               const std::string& value) {
    const int ret = av_opt_set(context, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (ret == AVERROR_OPTION_NOT_FOUND) throw OptionRefused(owner, name, key, value, "");
    if (ret < 0) throw OptionRefused(owner, name, key, value, avErrorText(ret));
}

bool isInterlaced(AVFieldOrder order) {
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

}  // namespace

VideoWriter::VideoWriter(const VideoOutput& output, AVRational sourceTimeBase)
    : name_(output.name),
      sourceTimeBase_(sourceTimeBase),
      videoPacketTimeBase_(sourceTimeBase),
      picture_(allocateFrame()),
      sent_(allocateFrame()),
      packet_(allocatePacket()) {
    createContainer(output);
}

VideoWriter::VideoWriter(const VideoOutput& output, const VideoFormat& source,
                         const AVFormatContext* copyFrom, int skipStream)
    : VideoWriter(output, source.timeBase) {
    openEncoder(output, source);
    videoPacketTimeBase_ = encoder_->time_base;
    ParametersPtr video(avcodec_parameters_alloc());
    if (!video || avcodec_parameters_from_context(video.get(), encoder_.get()) < 0) throw std::bad_alloc();
    addStreams(copyFrom, skipStream, source, *video, encoder_->time_base);
    openFile(output);
}

VideoWriter::VideoWriter(const VideoOutput& output, const AVStream& video, const VideoFormat& source,
                         const AVFormatContext* copyFrom, int skipStream)
    : VideoWriter(output, video.time_base) {
    addStreams(copyFrom, skipStream, source, *video.codecpar, video.time_base);
    openFile(output);
}

void VideoWriter::createContainer(const VideoOutput& output) {
    const AVOutputFormat& format = output.format != nullptr ? *output.format : outputFormatFor(output.name);
    AVFormatContext* made = nullptr;
    if (const int ret = avformat_alloc_output_context2(&made, &format, nullptr, output.writePath.c_str());
        ret < 0) {
        throwAvError(name_, ret);
    }
    container_.reset(made);
    logged_ = std::make_unique<LoggedErrors>(std::vector<const void*>{container_.get()});
    if (namesImageSequence(*container_->oformat, output.name)) {
        av_opt_set_int(container_->priv_data, "start_number", output.firstNumber, 0);
    }
    if (output.experimental) container_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // As the encoder's, the user's options go straight in: an unknown one or a bad value is
    // refused by name before anything is written.
    for (const auto& [key, value] : output.muxerOptions)
        setOption(container_.get(), OptionOwner::muxer, format.name, key, value);
}

// The streams keep the source's order, the video (of parameters `video`) in the place of the
// source's.
void VideoWriter::addStreams(const AVFormatContext* copyFrom, int skipStream, const VideoFormat& source,
                             const AVCodecParameters& video, AVRational videoTimeBase) {
    if (copyFrom == nullptr) {
        addVideoStream(source, video, videoTimeBase);
        return;
    }
    streamMap_.assign(copyFrom->nb_streams, -1);
    sourceTimeBases_.assign(copyFrom->nb_streams, AVRational{0, 1});
    for (unsigned i = 0; i < copyFrom->nb_streams; ++i) {
        if (static_cast<int>(i) == skipStream) {
            addVideoStream(source, video, videoTimeBase);
            videoStream_->disposition = copyFrom->streams[i]->disposition;
            copyVideoTags(*copyFrom->streams[i]);
        } else {
            addCopiedStream(*copyFrom, i, VideoBeside{video, videoTimeBase});
        }
    }
    copyLastingTags(&container_->metadata, copyFrom->metadata, TagTarget::container);
    if (av_dict_set(&container_->metadata, "encoder", containerEncoderTag().c_str(), 0) < 0)
        throw std::bad_alloc();
    copyChapters(*container_, *copyFrom);
}

// An encoded stream takes the source's tags but those of its old encoding, and names its encoder
// instead; a copied one keeps its encoder's.
void VideoWriter::copyVideoTags(const AVStream& from) {
    if (!encoder_) {
        copyLastingTags(&videoStream_->metadata, from.metadata, TagTarget::copiedStream);
        return;
    }
    copyLastingTags(&videoStream_->metadata, from.metadata, TagTarget::encodedVideo);
    if (av_dict_set(&videoStream_->metadata, "encoder", streamEncoderTag(*encoder_->codec).c_str(), 0) < 0)
        throw std::bad_alloc();
}

void VideoWriter::openFile(const VideoOutput& output) {
    if ((container_->oformat->flags & AVFMT_NOFILE) == 0) {
        if (const int ret = avio_open(&container_->pb, output.writePath.c_str(), AVIO_FLAG_WRITE); ret < 0) {
            throwAvError(name_, ret);
        }
    }
    if (const int ret = avformat_write_header(container_.get(), nullptr); ret < 0) fail("", ret);
}

void VideoWriter::openEncoder(const VideoOutput& output, const VideoFormat& source) {
    const AVCodec& codec = encoderFor(output.name, *container_->oformat, output.codec);
    encoder_.reset(avcodec_alloc_context3(&codec));
    if (!encoder_) throw std::bad_alloc();
    // The encoder's frame threads log as copies of it: a refusal there names the real reason.
    encoder_->opaque = encoder_.get();
    logged_ = std::make_unique<LoggedErrors>(std::vector<const void*>{container_.get(), encoder_.get()});

    const AVPixelFormat pixelFormat = pixelFormatFor(codec, source.sourcePixelFormat);
    if (const std::string lost = formatLoss(source.sourcePixelFormat, pixelFormat); !lost.empty()) {
        warn(name_ + ": the " + codec.name + " encoder cannot take the input's pixel format " +
             av_get_pix_fmt_name(source.sourcePixelFormat) + "; writing " + av_get_pix_fmt_name(pixelFormat) +
             " loses its " + lost);
    }
    encoder_->width = source.w;
    encoder_->height = source.h;
    encoder_->pix_fmt = pixelFormat;
    encoder_->sample_aspect_ratio = source.sampleAspectRatio;
    const bool rateKnown = source.frameRate.num > 0 && source.frameRate.den > 0;
    if (rateKnown) encoder_->framerate = source.frameRate;
    const bool countsFrames = needsFixedRate(*container_->oformat) || codesFrameRate(codec);
    encoder_->time_base = countsFrames && rateKnown ? av_inv_q(source.frameRate) : source.timeBase;
    encoder_->thread_count = 0;
    if (output.experimental) encoder_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    describeColours(source, pixelFormat, *encoder_);
    encoder_->chroma_sample_location = source.chromaLocation;
    // Interlaced video stays interlaced: an encoder that codes fields (H.264, MPEG-2) does so.
    encoder_->field_order = source.fieldOrder;
    if (isInterlaced(source.fieldOrder))
        encoder_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if ((container_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // The user's options go straight into the encoder, so that an unknown option or a bad value
    // is reported as such; the source's profile and the defaults fill in what the user left. The
    // profile is the encoder's own option, which the context's generic one of the same name
    // would take from a dictionary.
    for (const auto& [key, value] : output.options)
        setOption(encoder_.get(), OptionOwner::encoder, codec.name, key, value);
    const auto userSet = [&output](const std::string& key) {
        return std::any_of(output.options.begin(), output.options.end(),
                           [&key](const auto& own) { return own.first == key; });
    };
    for (const auto& [key, value] : sourceProfileOptions(codec, source, pixelFormat)) {
        if (!userSet(key)) setOption(encoder_.get(), OptionOwner::encoder, codec.name, key, value);
    }
    // The source's HDR metadata joins the encoder's parameter list, unless the user gave one.
    const EncoderOptions hdr = hdrOptions(codec, source);
    encoderTakesHdr_ = !hdr.empty();
    for (const auto& [key, value] : hdr) {
        if (userSet(key))
            warn(name_ + ": the input's HDR metadata (" + value + ") is not written: the encoder option " +
                 key + " given replaces it");
    }
    Dictionary defaults;
    for (const auto& [key, value] : joinParameterLists(defaultEncoderOptions(codec), hdr)) {
        if (!userSet(key)) av_dict_set(defaults.address(), key.c_str(), value.c_str(), 0);
    }
    if (const int ret = avcodec_open2(encoder_.get(), &codec, defaults.address()); ret < 0) {
        const std::string logged = logged_->first();
        const std::string reason = logged.empty() ? avErrorText(ret) : logged;
        throw EncoderNotOpened(
            name_, codec.name, reason,
            ret == AVERROR_EXPERIMENTAL || reason.find("experimental") != std::string::npos);
    }

    outputPicture_.emplace(source.w, source.h, pixelFormat, encoder_->colorspace, encoder_->color_range,
                           pictureThreads());
}

// The video's stream (encoded here or copied from a part of a split run), with the source
// stream's side data but for the coded picture buffer's, which describes the source's encoder,
// not ours; side data the container cannot store is named in a warning.
void VideoWriter::addVideoStream(const VideoFormat& source, const AVCodecParameters& parameters,
                                 AVRational timeBase) {
    videoStream_ = avformat_new_stream(container_.get(), nullptr);
    if (videoStream_ == nullptr) throw std::bad_alloc();
    if (const int ret = avcodec_parameters_copy(videoStream_->codecpar, &parameters); ret < 0)
        throwAvError(name_, ret);
    videoStream_->codecpar->codec_tag = keptCodecTag(*container_->oformat, parameters);
    videoStream_->codecpar->sample_aspect_ratio = source.sampleAspectRatio;
    // An encoder may declare its own default order (libx264 top field first) and follow each
    // frame's flags instead: the stream keeps the source's.
    videoStream_->codecpar->field_order = source.fieldOrder;
    videoStream_->time_base = timeBase;
    videoStream_->sample_aspect_ratio = source.sampleAspectRatio;
    if (source.frameRate.num > 0 && source.frameRate.den > 0) videoStream_->avg_frame_rate = source.frameRate;
    // HDR metadata that the encoder writes into its own stream is kept there whatever the container.
    for (const StreamSideData& item : source.sideData) {
        if (item.type == AV_PKT_DATA_CPB_PROPERTIES) continue;
        const bool inBand = encoderTakesHdr_ && (item.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA ||
                                                 item.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
        if (const std::string lost = sideDataNotHeld(*container_->oformat, item.type);
            !lost.empty() && !inBand) {
            warn(name_ + ": leaving out the input's " + lost + ", which the " + container_->oformat->name +
                 " format cannot hold");
            continue;
        }
        std::uint8_t* data = av_stream_new_side_data(videoStream_, item.type, item.bytes.size());
        if (data == nullptr) throw std::bad_alloc();
        std::copy(item.bytes.begin(), item.bytes.end(), data);
    }
}

// A copy of source stream `index`, or where the container truly cannot hold it (as its muxer says)
// a warning naming the stream, its codec and the muxer's reason. A stream its demuxer discards is
// no content of its own: a QuickTime chapter track, which the chapters copied stand for.
void VideoWriter::addCopiedStream(const AVFormatContext& from, unsigned index, const VideoBeside& video) {
    const AVStream& in = *from.streams[index];
    if (in.discard == AVDISCARD_ALL) return;
    if (const std::string why =
            whyNotHeld(*container_->oformat, in, video, container_->strict_std_compliance);
        !why.empty()) {
        warn(name_ + ": leaving out " + streamLabel(index, *in.codecpar) + " of the input, which the " +
             container_->oformat->name + " format cannot hold: " + why);
        return;
    }
    // An attachment is all in its header: it takes no packets (a cover's picture has become one).
    const AVStream& out = addStreamCopy(*container_, in);
    streamMap_[index] = out.codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT ? -1 : out.index;
    sourceTimeBases_[index] = in.time_base;
}

void VideoWriter::fail(const std::string& step, int code) const {
    const std::string reason = logged_->first();
    throw RunError(name_ + step + ": " + (reason.empty() ? avErrorText(code) : reason));
}

bool VideoWriter::build(FrameRecord& frame, const host::Frame& given) {
    frame.picture = outputPicture_->build(frame.filtered, given, std::move(frame.decoded));
    frame.changedPixels = outputPicture_->changes().pixels();
    return true;
}

void VideoWriter::write(FrameRecord& frame, PacketSink& packets) {
    if (!frame.picture) {
        write(frame.filtered, frame.timing, packets);
        return;
    }
    encode(*frame.picture, frame.timing, packets);
}

// The converter and its picture are made for the first frame, since a writer of pictures built
// from decoded ones needs neither.
void VideoWriter::write(const host::Frame& frame, const FrameTiming& timing, PacketSink& packets) {
    if (!fromBgra_) {
        picture_->format = encoder_->pix_fmt;
        picture_->width = encoder_->width;
        picture_->height = encoder_->height;
        if (const int ret = av_frame_get_buffer(picture_.get(), 0); ret < 0) throwAvError(name_, ret);
        fromBgra_.emplace(encoder_->width, encoder_->height, encoder_->pix_fmt, encoder_->colorspace,
                          encoder_->color_range, pictureThreads());
    }
    if (const int ret = av_frame_make_writable(picture_.get()); ret < 0) throwAvError(name_, ret);
    fromBgra_->convert(frame, *picture_);
    encode(*picture_, timing, packets);
}

// The frame's time in the encoder's time base: the input's, two frames of the same time too where
// the container takes them (Matroska) and the encoder does not reorder frames. A frame that
// cannot keep its time, since it comes no later than the one before, goes one tick after that
// one, and the first such frame is named in a warning.
std::int64_t VideoWriter::timeOf(const FrameTiming& timing) {
    const std::int64_t pts = av_rescale_q(timing.pts, sourceTimeBase_, encoder_->time_base);
    if (written_ == 0 || pts > lastPts_) return pts;
    const bool sameTimesHeld = (container_->oformat->flags & AVFMT_TS_NONSTRICT) != 0;
    if (pts == lastPts_ && sameTimesHeld && encoder_->has_b_frames == 0) return pts;
    if (!timeMoved_) {
        timeMoved_ = true;
        const std::string holder =
            pts < lastPts_ || !sameTimesHeld
                ? std::string("the ") + container_->oformat->name + " format"
                : std::string("the ") + encoder_->codec->name + " encoder, which reorders frames,";
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f",
                      av_q2d(sourceTimeBase_) * static_cast<double>(timing.pts));
        warn(name_ + ": frame " + std::to_string(written_) + " of the output has the time " + seconds +
             " s, not later than the frame before, which " + holder +
             " cannot hold: it and any like it are written one tick (" +
             std::to_string(encoder_->time_base.num) + "/" + std::to_string(encoder_->time_base.den) +
             " s) after the frame before");
    }
    return lastPts_ + 1;
}

// Sends the next output frame's picture at its time. The encoder chooses its own picture types.
void VideoWriter::encode(const AVFrame& picture, const FrameTiming& timing, PacketSink& packets) {
    const std::int64_t pts = timeOf(timing);
    lastPts_ = pts;
    durations_[pts] =
        std::max<std::int64_t>(1, av_rescale_q(timing.duration, sourceTimeBase_, encoder_->time_base));
    ++written_;

    if (const int ret = av_frame_ref(sent_.get(), &picture); ret < 0) throwAvError(name_, ret);
    sent_->pts = pts;
    sent_->pict_type = AV_PICTURE_TYPE_NONE;
    sent_->interlaced_frame = isInterlaced(encoder_->field_order) ? 1 : 0;
    sent_->top_field_first =
        encoder_->field_order == AV_FIELD_TT || encoder_->field_order == AV_FIELD_TB ? 1 : 0;
    try {
        sendToEncoder(sent_.get(), packets);
    } catch (...) {
        av_frame_unref(sent_.get());
        throw;
    }
    av_frame_unref(sent_.get());
}

// Sends a picture (null: the end) and hands every packet the encoder has ready to the muxer.
void VideoWriter::sendToEncoder(const AVFrame* picture, PacketSink& packets) {
    if (const int ret = avcodec_send_frame(encoder_.get(), picture); ret < 0) fail(": encoding failed", ret);
    for (;;) {
        const int ret = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        if (ret < 0) fail(": encoding failed", ret);
        if (const auto known = durations_.find(packet_->pts); known != durations_.end()) {
            if (packet_->duration <= 0) packet_->duration = known->second;
            durations_.erase(known);
        }
        MuxPacket made{allocatePacket(), MuxPacket::Kind::video};
        av_packet_move_ref(made.packet.get(), packet_.get());
        if (!packets.put(std::move(made))) return;
    }
}

void VideoWriter::finish(PacketSink& packets) {
    if (encoder_) sendToEncoder(nullptr, packets);
}

void VideoWriter::mux(MuxPacket& packet) {
    AVPacket& p = *packet.packet;
    if (packet.kind == MuxPacket::Kind::video) {
        av_packet_rescale_ts(&p, videoPacketTimeBase_, videoStream_->time_base);
        p.stream_index = videoStream_->index;
    } else {
        if (p.stream_index < 0 || static_cast<std::size_t>(p.stream_index) >= streamMap_.size()) return;
        const auto source = static_cast<std::size_t>(p.stream_index);
        const int target = streamMap_[source];
        if (target < 0) return;
        av_packet_rescale_ts(&p, sourceTimeBases_[source], container_->streams[target]->time_base);
        p.stream_index = target;
    }
    p.pos = -1;
    writePacket(p);
}

void VideoWriter::writePacket(AVPacket& packet) {
    if (const int ret = av_interleaved_write_frame(container_.get(), &packet); ret < 0) fail("", ret);
}

void VideoWriter::close() {
    if (closed_) return;
    if (const int ret = av_write_trailer(container_.get()); ret < 0) fail("", ret);
    if ((container_->oformat->flags & AVFMT_NOFILE) == 0) {
        if (const int ret = avio_closep(&container_->pb); ret < 0) throwAvError(name_, ret);
    }
    closed_ = true;
}

}  // namespace media
