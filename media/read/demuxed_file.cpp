/*
 * Opens an input with FFmpeg's demuxer, chooses its video stream and hands out packets, turning
 * failed calls and logged damage into exceptions. The constructor first asks findImageSequence()
 * whether the name stands for a series of images, and forces the image demuxer if so. The stream
 * must be found before keepVideoOnly() or videoStream() can use its number. streamFormat() then
 * describes a stream from its parameters without decoding.
 */
#include "media/read/demuxed_file.h"

#include <utility>
#include <vector>

#include "media/av/av_error.h"
#include "media/av/colour_fields.h"
#include "media/av/errors.h"
#include "media/read/image_sequence_input.h"

namespace media {

DemuxedFile::DemuxedFile(const std::string& url, std::string fileName, bool probe, bool allowGaps)
    : name(std::move(fileName)) {
    const std::optional<ImageSequenceInput> sequence = findImageSequence(url, allowGaps);
    AVDictionary* options = nullptr;
    const AVInputFormat* format = nullptr;
    if (sequence) {
        // Without a sequence `format` stays null and FFmpeg detects the container by itself.
        format = av_find_input_format("image2");
        av_dict_set(&options, "pattern_type", sequence->patternType.c_str(), 0);
        av_dict_set_int(&options, "start_number", sequence->firstNumber, 0);
        firstNumber = sequence->firstNumber;
    }
    AVFormatContext* opened = nullptr;
    const int opening =
        avformat_open_input(&opened, sequence ? sequence->url.c_str() : url.c_str(), format, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed here, ahead of
    // the throw, on success and failure alike.
    av_dict_free(&options);
    if (opening < 0) throwAvError(name, opening);
    // Ownership is taken only after success: on failure avformat_open_input has already freed the
    // context.
    container.reset(opened);
    damage = std::make_unique<LoggedErrors>(std::vector<const void*>{container.get(), container->pb});
    // With AVFMTCTX_NOHEADER streams may appear only as packets are read, so the search below
    // could find none without probing.
    if (probe || (container->ctx_flags & AVFMTCTX_NOHEADER) != 0) {
        if (const int ret = avformat_find_stream_info(container.get(), nullptr); ret < 0)
            throwAvError(name, ret);
    }
    video = firstVideoStream(*container);
    if (video < 0) throw RunError(name + ": no video stream");
}

bool DemuxedFile::read(AVPacket& packet) {
    const int ret = av_read_frame(container.get(), &packet);
    // Checked before the return code, so that logged damage is reported even when the demuxer goes
    // on to give a packet or a plain end of file.
    checkUndamaged();
    if (ret == AVERROR_EOF) return false;
    if (ret < 0) throwAvError(name, ret);
    return true;
}

void DemuxedFile::checkUndamaged() const {
    if (const std::string error = damage->first(); !error.empty())
        throw RunError(name + ": damaged file (" + error + ")");
}

void DemuxedFile::keepVideoOnly() {
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (static_cast<int>(i) != video) container->streams[i]->discard = AVDISCARD_ALL;
    }
}

VideoFormat streamFormat(AVFormatContext& container, AVStream& stream) {
    VideoFormat format;
    format.w = stream.codecpar->width;
    format.h = stream.codecpar->height;
    format.timeBase = stream.time_base;
    format.frameRate = av_guess_frame_rate(&container, &stream, nullptr);
    format.sampleAspectRatio = av_guess_sample_aspect_ratio(&container, &stream, nullptr);
    format.range = knownRange(stream.codecpar->color_range);
    format.space = knownSpace(stream.codecpar->color_space);
    format.primaries = knownPrimaries(stream.codecpar->color_primaries);
    format.transfer = knownTransfer(stream.codecpar->color_trc);
    format.fieldOrder = stream.codecpar->field_order;
    format.chromaLocation = stream.codecpar->chroma_location;
    format.codec = stream.codecpar->codec_id;
    format.profile = stream.codecpar->profile;
    format.bitRate = stream.codecpar->bit_rate;
    for (int i = 0; i < stream.nb_side_data; ++i) {
        const AVPacketSideData& item = stream.side_data[i];
        // The bytes are copied, so the format stays valid after the container is closed.
        format.sideData.push_back({item.type, std::vector<std::uint8_t>(item.data, item.data + item.size)});
    }
    return format;
}

int firstVideoStream(const AVFormatContext& container) {
    for (unsigned i = 0; i < container.nb_streams; ++i) {
        const AVStream& stream = *container.streams[i];
        // Cover art is also of the video type; only its disposition tells it apart.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace media
