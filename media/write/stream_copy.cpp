/*
 * Tests whether a container can hold a copy of an input stream, and makes such copies.
 * whyNotHeld() builds a throwaway output with the video stream and the copy, and writes its header
 * to an I/O context that discards the bytes and tracks only position and size. The copy in that
 * trial comes from addStreamCopy(), the function that also serves a real output, so both get the
 * same codec tag and the same treatment of covers. Chapters are copied separately, and streams and
 * chapters belong to the output context once added.
 */
#include "media/write/stream_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include "media/av/ffmpeg_log.h"
#include "media/files/image_files.h"
#include "media/write/stream_tags.h"

namespace media {
namespace {

// Where a trial header goes: nowhere, but seekable, since some muxers refuse other output.
struct Nowhere {
    // The size is the furthest position written so far: after writing 100 bytes, seeking to 20 and
    // writing 8, the position is 28 and the size still 100.
    std::int64_t position = 0;
    std::int64_t size = 0;
};

// Returning the full size tells the caller that every byte was taken.
int writeNowhere(void* opaque, std::uint8_t*, int size) {
    auto& sink = *static_cast<Nowhere*>(opaque);
    sink.position += size;
    sink.size = std::max(sink.size, sink.position);
    return size;
}

std::int64_t seekNowhere(void* opaque, std::int64_t offset, int whence) {
    auto& sink = *static_cast<Nowhere*>(opaque);
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked out before the
    // comparison. AVSEEK_SIZE asks for the size and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return sink.size;
        case SEEK_SET: sink.position = offset; break;
        case SEEK_CUR: sink.position += offset; break;
        case SEEK_END: sink.position = sink.size + offset; break;
        default: return AVERROR(EINVAL);
    }
    return sink.position;
}

// avio_context_free() leaves the buffer alone, so it is freed first. It is taken from the context,
// since libavformat may have replaced the one passed in at creation.
struct IoRelease {
    void operator()(AVIOContext* io) const {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// FFmpeg returns null for a type it has no name for, which must not reach the string joining in
// streamLabel().
const char* typeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name == nullptr ? "unknown" : name;
}

bool isMatroska(const AVOutputFormat& format) {
    return std::strcmp(format.name, "matroska") == 0 || std::strcmp(format.name, "webm") == 0;
}

// Matroska's cover is an attachment of the picture's bytes with a file name and a media type; a
// cover from another container (an MP4's covr) is named as Matroska's convention names it. The
// muxer knows the media type of a picture codec.
AVStream& addCoverAttachment(AVFormatContext& out, const AVStream& in) {
    AVStream* cover = avformat_new_stream(&out, nullptr);
    if (cover == nullptr) throw std::bad_alloc();
    cover->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    cover->codecpar->codec_id = in.codecpar->codec_id;
    const AVPacket& picture = in.attached_pic;
    if (picture.size > 0) {
        const auto size = static_cast<std::size_t>(picture.size);
        // Allocated with FFmpeg's allocator because the codec parameters free it. The zeroed
        // padding is required after extradata, as readers may run past its end; extradata_size
        // leaves it out.
        cover->codecpar->extradata =
            static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (cover->codecpar->extradata == nullptr) throw std::bad_alloc();
        std::memcpy(cover->codecpar->extradata, picture.data, size);
        cover->codecpar->extradata_size = picture.size;
    }
    copyLastingTags(&cover->metadata, in.metadata, TagTarget::copiedStream);
    // Checked after the tags are copied, so a file name that came with the source is kept. Any
    // codec other than PNG gets the JPEG name.
    if (av_dict_get(cover->metadata, "filename", nullptr, 0) == nullptr) {
        const std::string name = in.codecpar->codec_id == AV_CODEC_ID_PNG ? "cover.png" : "cover.jpg";
        if (av_dict_set(&cover->metadata, "filename", name.c_str(), 0) < 0) throw std::bad_alloc();
    }
    return *cover;
}

// The short names of the muxers must match exactly, so another member of the family counts only
// once it is listed here.
bool isQuickTime(const AVOutputFormat& format) {
    static const char* const family[] = {"mov", "mp4", "3gp", "3g2", "ipod", "ismv", "psp", "f4v"};
    return std::any_of(std::begin(family), std::end(family),
                       [&format](const char* name) { return std::strcmp(format.name, name) == 0; });
}

}  // namespace

std::string sideDataNotHeld(const AVOutputFormat& format, AVPacketSideDataType type) {
    std::string what;
    switch (type) {
        case AV_PKT_DATA_DISPLAYMATRIX: what = "rotation (display matrix)"; break;
        case AV_PKT_DATA_MASTERING_DISPLAY_METADATA: what = "HDR mastering display"; break;
        case AV_PKT_DATA_CONTENT_LIGHT_LEVEL: what = "HDR content light level"; break;
        case AV_PKT_DATA_SPHERICAL: what = "spherical mapping"; break;
        case AV_PKT_DATA_STEREO3D: what = "stereo 3D layout"; break;
        default: return {};
    }
    // Matroska and WebM lack only the display matrix here, so that type falls through to the
    // warning text for them.
    if (isQuickTime(format) || (isMatroska(format) && type != AV_PKT_DATA_DISPLAYMATRIX)) return {};
    return what;
}

std::string streamLabel(unsigned index, const AVCodecParameters& par) {
    // Holds the characters av_fourcc_make_string() writes, until they are copied into the
    // std::string.
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    const std::string codec = par.codec_id != AV_CODEC_ID_NONE ? avcodec_get_name(par.codec_id)
                              : par.codec_tag != 0             ? av_fourcc_make_string(tag, par.codec_tag)
                                                               : "of no known codec";
    return "stream " + std::to_string(index) + " (" + typeName(par.codec_type) + " " + codec + ")";
}

unsigned keptCodecTag(const AVOutputFormat& format, const AVCodecParameters& par) {
    const AVCodecTag* const* tags = format.codec_tag;
    unsigned ownTag = 0;
    // The tag stays if the container has no tag table, if its table maps the tag to this codec, or
    // if it lists no tag for the codec. A stream of no known codec also keeps a tag the table
    // lacks, since the lookup then returns AV_CODEC_ID_NONE, equal to its codec_id. A tag is
    // dropped when the table does not map it to the codec but has another for it.
    const bool fits = tags == nullptr || av_codec_get_id(tags, par.codec_tag) == par.codec_id ||
                      av_codec_get_tag2(tags, par.codec_id, &ownTag) == 0;
    return fits ? par.codec_tag : 0;
}

AVStream& addStreamCopy(AVFormatContext& out, const AVStream& in) {
    if ((in.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && isMatroska(*out.oformat))
        return addCoverAttachment(out, in);
    AVStream* copy = avformat_new_stream(&out, nullptr);
    if (copy == nullptr) throw std::bad_alloc();
    if (avcodec_parameters_copy(copy->codecpar, in.codecpar) < 0) throw std::bad_alloc();
    // Must follow avcodec_parameters_copy(), which brings over the source's tag unchecked.
    copy->codecpar->codec_tag = keptCodecTag(*out.oformat, *in.codecpar);
    // Only a request: the muxer may choose another time base when the header is written, so
    // packets have to be rescaled to the stream's value after that.
    copy->time_base = in.time_base;
    copy->disposition = in.disposition;
    copy->sample_aspect_ratio = in.sample_aspect_ratio;
    copy->avg_frame_rate = in.avg_frame_rate;
    copy->r_frame_rate = in.r_frame_rate;
    copyLastingTags(&copy->metadata, in.metadata, TagTarget::copiedStream);
    return *copy;
}

// A refusal by the muxer comes back as text, while a failure to set up the trial throws.
std::string whyNotHeld(const AVOutputFormat& format, const AVStream& in, const VideoBeside& video,
                       int compliance) {
    // The image muxer takes any packet and writes it as a file of its own, as if it were a frame.
    if (isImageMuxer(format)) return "an image file holds one picture";
    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, &format, nullptr, nullptr) < 0) throw std::bad_alloc();
    const OutputContext trial(made);
    constexpr int bufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (buffer == nullptr) throw std::bad_alloc();
    Nowhere nowhere;
    // Declared after the trial context and the sink, so it is destroyed before both.
    std::unique_ptr<AVIOContext, IoRelease> io(
        avio_alloc_context(buffer, bufferSize, 1, &nowhere, nullptr, writeNowhere, seekNowhere));
    // Without a context nobody has taken over the buffer, so it is freed by hand.
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    // The video is added first, so it is stream 0 and the copy stream 1, the index read below.
    AVStream* picture = avformat_new_stream(trial.get(), nullptr);
    if (picture == nullptr || avcodec_parameters_copy(picture->codecpar, &video.parameters) < 0)
        throw std::bad_alloc();
    picture->time_base = video.timeBase;
    // Set before the header is written, because that is when strictness decides whether a codec is
    // accepted.
    trial->strict_std_compliance = compliance;
    addStreamCopy(*trial, in);

    // The trial's I/O is ours to free: the context holds it only while the header is written.
    trial->flags |= AVFMT_FLAG_CUSTOM_IO;
    trial->pb = io.get();
    const LoggedErrors log(std::vector<const void*>{trial.get(), trial->pb});
    const int ret = avformat_write_header(trial.get(), nullptr);
    // Cleared so that the trial context does not keep a pointer to I/O that is released before it.
    trial->pb = nullptr;
    // The WebM muxer takes attachments and writes none.
    const bool dropped = std::strcmp(format.name, "webm") == 0 &&
                         trial->streams[1]->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT;
    if (ret >= 0) return dropped ? "the webm muxer writes no attachments" : "";
    // The muxer's logged message is preferred, as it tells more than the general text of the error
    // code.
    const std::string said = log.first();
    if (!said.empty()) return said;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, text, sizeof text);
    return text;
}

void copyChapters(AVFormatContext& out, const AVFormatContext& in) {
    if (in.nb_chapters == 0) return;
    // Chapters already in the output stay in front. If growing fails, the old array is still valid
    // and still owned by the output.
    void* grown = av_realloc_array(out.chapters, out.nb_chapters + in.nb_chapters, sizeof(AVChapter*));
    if (grown == nullptr) throw std::bad_alloc();
    out.chapters = static_cast<AVChapter**>(grown);
    for (unsigned i = 0; i < in.nb_chapters; ++i) {
        const AVChapter& from = *in.chapters[i];
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) throw std::bad_alloc();
        // The chapter joins the output before its metadata is copied, so if that copy throws, the
        // output still owns and frees it. The count rises only as slots are filled, so it never
        // covers an unset pointer.
        out.chapters[out.nb_chapters++] = chapter;
        chapter->id = from.id;
        chapter->time_base = from.time_base;
        chapter->start = from.start;
        chapter->end = from.end;
        if (av_dict_copy(&chapter->metadata, from.metadata, 0) < 0) throw std::bad_alloc();
    }
}

}  // namespace media
