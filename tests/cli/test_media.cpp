/*
 * Makes small media files through the FFmpeg libraries and takes them apart again, so that tests
 * can compare what went in with what came out. writeClip turns host frames into an encoded file by
 * way of openEncoder, addSideData, addDeepDetail and drain; readClip demuxes and decodes a file
 * into frames, native samples, timestamps and container facts. cutVideo and damageVideoPacket
 * derive broken or shortened files from existing ones, and readPackets describes a file's packets
 * without decoding. FFmpeg errors passed through check surface as exceptions. The writing side
 * depends on order: streams, side data and chapters first, then the header, the packets, the flush
 * and the trailer.
 */
#include "test_media.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/md5.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "temp_dir.h"
#include "test_frames.h"

namespace cli_test {
namespace {

// FFmpeg reports failure as a negative number, so zero and positive results pass. That lets the
// same function vet stream indexes from av_find_best_stream and a header call that returns a
// positive status.
void check(int ret, const std::string& what) {
    if (ret < 0) throw std::runtime_error(what + " failed: " + std::to_string(ret));
}

constexpr int audioRate = 8000;
// At 8000 samples a second, 400 samples make 50 ms of sound per audio frame.
constexpr int audioFrameSamples = 400;

// Owns the codec context but only borrows the stream, which belongs to the output's
// AVFormatContext. A default one holds a null context, which avcodec_free_context accepts, so an
// audio encoder that was never opened needs no special care.
struct Encoder {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;

    Encoder() = default;
    // Leaves the source with a null context, so its destructor does not free the one that has
    // moved here.
    Encoder(Encoder&& other) noexcept
        : context(std::exchange(other.context, nullptr)), stream(other.stream) {}
    // The swap hands the old context to the other object, whose destructor then frees it; plain
    // assignment would leak it or lead to two owners.
    Encoder& operator=(Encoder&& other) noexcept {
        std::swap(context, other.context);
        stream = other.stream;
        return *this;
    }
    ~Encoder() { avcodec_free_context(&context); }
};

// Writes out the packets the encoder has ready. One picture may yield no packet or several,
// because encoders may hold pictures back, so the loop runs until the encoder asks for more input
// (EAGAIN) or has been flushed to the end (EOF). Call it only after the header is written, since
// the stream's time base is not settled before that.
void drain(AVFormatContext* out, Encoder& enc, AVPacket* packet) {
    for (;;) {
        const int ret = avcodec_receive_packet(enc.context, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        check(ret, "receive packet");
        // The muxer may have replaced the time base that openEncoder proposed. For example, pts 3
        // in units of 1/25 s becomes 120 in a stream that counts 1/1000 s.
        av_packet_rescale_ts(packet, enc.context->time_base, enc.stream->time_base);
        packet->stream_index = enc.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, which is why it can
        // be filled again on the next round without an unref here.
        check(av_interleaved_write_frame(out, packet), "write packet");
    }
}

// Creates the codec context, lets the caller fill it in, opens it and only then adds the stream.
// Opening fixes the settings and may produce extradata, so parameters copied to the stream any
// earlier would be incomplete.
Encoder openEncoder(AVFormatContext* out, AVCodecID id, const std::function<void(AVCodecContext&)>& setUp) {
    Encoder enc;
    const AVCodec* codec = avcodec_find_encoder(id);
    enc.context = avcodec_alloc_context3(codec);
    setUp(*enc.context);
    // Some containers keep codec headers once for the whole file rather than in the packets. The
    // flag has to be set before avcodec_open2, because the encoder then puts those headers into
    // the extradata that is copied to the stream below.
    if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) enc.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc.context, codec, nullptr), "open encoder");
    enc.stream = avformat_new_stream(out, nullptr);
    check(avcodec_parameters_from_context(enc.stream->codecpar, enc.context), "stream parameters");
    // This is a proposal to the muxer, which may choose another time base when it writes the
    // header.
    enc.stream->time_base = enc.context->time_base;
    return enc;
}

// The components of a picture of `format` and their sizes.
struct ComponentGrid {
    const AVPixFmtDescriptor* desc;
    int w;
    int h;

    // Components 1 and 2 count as chroma only in a non-RGB format with at least three components.
    // In a grey format with alpha, component 1 is the alpha and has full size.
    bool chroma(int c) const {
        return (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0 && desc->nb_components >= 3 && (c == 1 || c == 2);
    }
    // Rounds up, as subsampled planes do: a width of 25 with a chroma shift of 1 gives 13 chroma
    // samples, not 12.
    int width(int c) const { return chroma(c) ? AV_CEIL_RSHIFT(w, desc->log2_chroma_w) : w; }
    int height(int c) const { return chroma(c) ? AV_CEIL_RSHIFT(h, desc->log2_chroma_h) : h; }
};

// Rewrites every sample into a zeroed picture (FFmpeg's line writer adds a sample's bits to those
// already there), then copies that back.
void addDeepDetail(AVFrame& picture) {
    const ComponentGrid grid{av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format)), picture.width,
                             picture.height};
    const bool alpha = (grid.desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    AVFrame* detailed = av_frame_alloc();
    detailed->format = picture.format;
    detailed->width = picture.width;
    detailed->height = picture.height;
    check(av_frame_get_buffer(detailed, 0), "picture buffer");
    // Clears the whole buffers, padding included, since a new frame's memory holds arbitrary bits
    // that would mix with the samples written below.
    for (AVBufferRef* buffer : detailed->buf) {
        if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
    }
    for (int c = 0; c < grid.desc->nb_components; ++c) {
        const int depth = grid.desc->comp[c].depth;
        const bool isAlpha = alpha && c == grid.desc->nb_components - 1;
        // Colour keeps its upper 8 bits and gets a pattern in whatever lies below: 2 bits at depth
        // 10, none at depth 8. Alpha is replaced in full, so it varies over the picture whatever
        // the conversion put there.
        const int detailBits = isAlpha ? depth : std::max(0, depth - 8);
        std::vector<std::uint16_t> line(static_cast<std::size_t>(grid.width(c)));
        for (int y = 0; y < grid.height(c); ++y) {
            // The final 2 is the element size in bytes, which matches the uint16_t line buffer;
            // the 0 before it asks for raw component values rather than palette lookups.
            av_read_image_line2(line.data(), const_cast<const std::uint8_t**>(picture.data), picture.linesize,
                                grid.desc, 0, y, c, grid.width(c), 0, 2);
            // With no detail bits the loop is skipped and the line is written back as it was read.
            // It must still be written, because the zeroed picture replaces the original at the
            // end.
            for (int x = 0; detailBits > 0 && x < grid.width(c); ++x) {
                // The multipliers make the pattern differ between neighbours, rows and components,
                // and the modulo keeps it within the detail bits. At depth 10, x = 1, y = 0, c = 0
                // gives 37 % 4 = 1; a sample of 515 then keeps 512 as its top and becomes 513.
                const int pattern = (x * 37 + y * 101 + c * 53) % (1 << detailBits);
                const int top =
                    detailBits == depth ? 0 : line[static_cast<std::size_t>(x)] >> detailBits << detailBits;
                line[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(top | pattern);
            }
            av_write_image_line2(line.data(), detailed->data, detailed->linesize, grid.desc, 0, y, c,
                                 grid.width(c), 2);
        }
    }
    // Copies pixel data only, so the caller's frame keeps its own buffers and its other
    // properties.
    check(av_frame_copy(&picture, detailed), "copy picture");
    av_frame_free(&detailed);
}

// Reads the picture in its native format, before any conversion to BGRA, so that bits below the
// upper 8 can be compared. Each component is stored row after row without padding: sample (x, y)
// is at y * width + x, with the width taken from the same index in widths.
PictureSamples samplesOf(const AVFrame& picture) {
    const ComponentGrid grid{av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format)), picture.width,
                             picture.height};
    PictureSamples samples;
    for (int c = 0; c < grid.desc->nb_components; ++c) {
        samples.widths.push_back(grid.width(c));
        std::vector<std::uint16_t> all(static_cast<std::size_t>(grid.width(c)) *
                                       static_cast<std::size_t>(grid.height(c)));
        for (int y = 0; y < grid.height(c); ++y) {
            av_read_image_line2(
                all.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width(c)),
                const_cast<const std::uint8_t**>(picture.data), picture.linesize, grid.desc, 0, y, c,
                grid.width(c), 0, 2);
        }
        samples.components.push_back(std::move(all));
    }
    return samples;
}

// Adding 0.5 before the cast rounds to the nearest step for values of zero or more. Without it, a
// product that lands just under a whole number, as 0.3127 * 50000 might, would lose a step instead
// of giving 15635.
AVRational ratio(double value, int denominator) {
    return AVRational{static_cast<int>(value * denominator + 0.5), denominator};
}

// Copies the data into memory owned by the stream, so callers may pass local variables.
void addSideData(AVStream& stream, AVPacketSideDataType type, const void* data, std::size_t size) {
    std::uint8_t* place = av_stream_new_side_data(&stream, type, size);
    if (place == nullptr) throw std::runtime_error("side data");
    std::memcpy(place, data, size);
}

// Attaches the facts that are present and leaves out the others, so absent ones stay undeclared
// instead of being written as zeros. It must run before the header is written, when muxers look at
// stream side data. The field order is not handled here: writeClip sets it on the codec context.
void declareFacts(AVStream& stream, const PictureFacts& facts) {
    if (facts.rotation) {
        std::int32_t matrix[9];
        av_display_rotation_set(matrix, *facts.rotation);
        addSideData(stream, AV_PKT_DATA_DISPLAYMATRIX, matrix, sizeof matrix);
    }
    if (facts.mastering) {
        AVMasteringDisplayMetadata mastering{};
        // The ten values are the x and y of the three primaries at 0 to 5, the white point at 6
        // and 7, then minimum and maximum luminance at 8 and 9. addHdrFacts fills its array in the
        // same layout, so the two must change together.
        const std::array<double, 10>& m = *facts.mastering;
        for (std::size_t c = 0; c < 3; ++c) {
            mastering.display_primaries[c][0] = ratio(m[2 * c], 50000);
            mastering.display_primaries[c][1] = ratio(m[2 * c + 1], 50000);
        }
        mastering.white_point[0] = ratio(m[6], 50000);
        mastering.white_point[1] = ratio(m[7], 50000);
        mastering.min_luminance = ratio(m[8], 10000);
        mastering.max_luminance = ratio(m[9], 10000);
        // FFmpeg treats the primaries and luminance as unset while these flags are 0, whatever the
        // fields above contain.
        mastering.has_primaries = 1;
        mastering.has_luminance = 1;
        addSideData(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &mastering, sizeof mastering);
    }
    if (facts.lightLevel) {
        AVContentLightMetadata light{(*facts.lightLevel)[0], (*facts.lightLevel)[1]};
        addSideData(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &light, sizeof light);
    }
}

// The mastering display and light levels of side data as a stream or a frame carries them.
void addHdrFacts(const std::uint8_t* mastering, const std::uint8_t* light, PictureFacts& facts) {
    // A null pointer means the side data is absent and leaves the optional empty, so a test can
    // tell a missing fact from one whose values are zero.
    if (mastering != nullptr) {
        const auto& display = *reinterpret_cast<const AVMasteringDisplayMetadata*>(mastering);
        std::array<double, 10> m{};
        for (std::size_t c = 0; c < 3; ++c) {
            m[2 * c] = av_q2d(display.display_primaries[c][0]);
            m[2 * c + 1] = av_q2d(display.display_primaries[c][1]);
        }
        m[6] = av_q2d(display.white_point[0]);
        m[7] = av_q2d(display.white_point[1]);
        m[8] = av_q2d(display.min_luminance);
        m[9] = av_q2d(display.max_luminance);
        facts.mastering = m;
    }
    if (light != nullptr) {
        const auto& level = *reinterpret_cast<const AVContentLightMetadata*>(light);
        facts.lightLevel = std::array<unsigned, 2>{level.MaxCLL, level.MaxFALL};
    }
}

PictureFacts factsOf(const AVStream& stream) {
    PictureFacts facts;
    facts.fieldOrder = stream.codecpar->field_order;
    if (const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        // FFmpeg returns a counterclockwise angle here, whereas av_display_rotation_set in
        // declareFacts takes a clockwise one, so the sign turns round between declaring and
        // reading.
        facts.rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    }
    addHdrFacts(av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr),
                av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr), facts);
    return facts;
}

// Looks only for mastering and light level data on the decoded picture itself; the field order and
// rotation in the result keep their defaults.
PictureFacts frameFactsOf(const AVFrame& picture) {
    PictureFacts facts;
    const AVFrameSideData* mastering =
        av_frame_get_side_data(&picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    const AVFrameSideData* light = av_frame_get_side_data(&picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    addHdrFacts(mastering ? mastering->data : nullptr, light ? light->data : nullptr, facts);
    return facts;
}

// FFmpeg's own VP9 decoder drops the alpha channel of a WebM stream that has one; libvpx's keeps it.
const AVCodec* decoderFor(const AVStream& stream) {
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if (stream.codecpar->codec_id == AV_CODEC_ID_VP9 && alpha != nullptr && std::string(alpha->value) == "1")
        return avcodec_find_decoder_by_name("libvpx-vp9");
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

void addChapters(AVFormatContext& out, const std::vector<Chapter>& chapters) {
    if (chapters.empty()) return;
    // Chapters are put directly into the format context, which frees them along with itself. The
    // array, the chapters and their tags must therefore come from FFmpeg's own allocators, not
    // from new.
    out.chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
    for (const Chapter& c : chapters) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        out.chapters[out.nb_chapters] = chapter;
        // One step gives the chapter its id and counts it: the first gets id 0 and leaves
        // nb_chapters at 1.
        chapter->id = out.nb_chapters++;
        // With thousandths of a second as the unit, the recipe's milliseconds go in unchanged.
        chapter->time_base = AVRational{1, 1000};
        chapter->start = c.startMs;
        chapter->end = c.endMs;
        av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
    }
}

// An attachment is a stream without packets: its bytes travel in the extradata and are written
// with the header. The codec id is TTF whatever the bytes are; the mimetype tag carries the
// declared type.
void addAttachment(AVFormatContext& out, const Attachment& attachment) {
    AVStream* stream = avformat_new_stream(&out, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    stream->codecpar->codec_id = AV_CODEC_ID_TTF;
    // FFmpeg requires zeroed padding after extradata, and the stream frees this memory itself,
    // hence av_mallocz. The size set below leaves the padding out.
    stream->codecpar->extradata =
        static_cast<std::uint8_t*>(av_mallocz(attachment.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(stream->codecpar->extradata, attachment.bytes.data(), attachment.bytes.size());
    stream->codecpar->extradata_size = static_cast<int>(attachment.bytes.size());
    av_dict_set(&stream->metadata, "filename", attachment.filename.c_str(), 0);
    av_dict_set(&stream->metadata, "mimetype", attachment.mimetype.c_str(), 0);
}

// Calls `use` with each packet of the file, in file order.
void forEachPacket(AVFormatContext* in, const std::function<void(const AVPacket&)>& use) {
    AVPacket* packet = av_packet_alloc();
    // The packet's data is valid only during the call, because it is released straight afterwards;
    // a callback that keeps a packet must clone or copy it. A read error ends the loop in the same
    // way as the end of the file.
    while (av_read_frame(in, packet) >= 0) {
        use(*packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

}  // namespace

// Needs at least one frame, since the first sets the size for the whole clip, a frame rate above
// zero, and either no timestamps or one for each frame. The video is stream 0, followed by the
// sound if wanted and then the attachments.
void writeClip(const std::string& path, const ClipRecipe& recipe) {
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()), "output context");
    const int w = recipe.frames.front().w;
    const int h = recipe.frames.front().h;
    Encoder video = openEncoder(out, recipe.videoCodec, [&](AVCodecContext& c) {
        c.width = w;
        c.height = h;
        c.pix_fmt = recipe.pixelFormat;
        // Without explicit timestamps one tick is one frame and the frame's index serves as its
        // pts. With them, the tick is 1/ptsPerSecond and the given values are used as they are,
        // which allows uneven spacing.
        c.time_base =
            recipe.pts.empty() ? AVRational{1, recipe.framesPerSecond} : AVRational{1, recipe.ptsPerSecond};
        c.framerate = AVRational{recipe.framesPerSecond, 1};
        c.gop_size = recipe.keyFrameInterval;
        // B-frames make packets leave the encoder in an order other than display order, so these
        // clips have differing pts and dts.
        if (recipe.videoCodec == AV_CODEC_ID_H264 || recipe.videoCodec == AV_CODEC_ID_MPEG2VIDEO)
            c.max_b_frames = 2;
        c.field_order = recipe.facts.fieldOrder;
        // For FFmpeg's FFV1 encoder, level 3 selects the version of the format whose slices can
        // carry checksums.
        if (recipe.sliceChecksums) c.level = 3;
    });
    declareFacts(*video.stream, recipe.facts);
    video.stream->avg_frame_rate = AVRational{recipe.framesPerSecond, 1};
    if (!recipe.timecode.empty())
        av_dict_set(&video.stream->metadata, "timecode", recipe.timecode.c_str(), 0);
    Encoder audio;
    if (recipe.audio) {
        audio = openEncoder(out, AV_CODEC_ID_PCM_S16LE, [](AVCodecContext& c) {
            c.sample_fmt = AV_SAMPLE_FMT_S16;
            c.sample_rate = audioRate;
            av_channel_layout_default(&c.ch_layout, 1);
            // One tick per sample, so a sound frame's pts is simply the count of samples before
            // it.
            c.time_base = AVRational{1, audioRate};
        });
    }
    for (const Attachment& attachment : recipe.attachments) addAttachment(*out, attachment);
    addChapters(*out, recipe.chapters);
    check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    check(avformat_write_header(out, nullptr), "header");

    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    picture->format = recipe.pixelFormat;
    picture->width = w;
    picture->height = h;
    check(av_frame_get_buffer(picture, 0), "picture buffer");
    // Size stays the same and only the pixel format changes. The flags ask swscale for its exact
    // arithmetic, so results do not vary with the processor's fast paths.
    SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, recipe.pixelFormat,
                                        SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const std::int64_t samples =
        static_cast<std::int64_t>(recipe.frames.size()) * audioRate / recipe.framesPerSecond;
    std::int64_t samplesWritten = 0;
    for (std::size_t i = 0; i < recipe.frames.size(); ++i) {
        // The encoder may still hold a reference to the previous picture's buffer. This call then
        // gives the frame a buffer of its own, so that filling in the next picture does not alter
        // one waiting to be encoded.
        check(av_frame_make_writable(picture), "writable picture");
        // packed puts the picture's top row first, as FFmpeg expects, while a host frame stores
        // that row last.
        const std::string rawvideo = packed({recipe.frames[i]});
        const std::uint8_t* planes[4] = {reinterpret_cast<const std::uint8_t*>(rawvideo.data()), nullptr,
                                         nullptr, nullptr};
        const int strides[4] = {4 * w, 0, 0, 0};
        sws_scale(scaler, planes, strides, 0, h, picture->data, picture->linesize);
        if (recipe.deepDetail) addDeepDetail(*picture);
        picture->pts = recipe.pts.empty() ? static_cast<std::int64_t>(i) : recipe.pts[i];
        check(avcodec_send_frame(video.context, picture), "send picture");
        drain(out, video, packet);

        // Sound is written up to the end of the current picture, which keeps the two streams side
        // by side in the file. Whole frames are sent, so the sound can run past the video: 14
        // pictures at 25 a second need 4480 samples and get 12 frames, or 4800.
        const std::int64_t due = static_cast<std::int64_t>(i + 1) * audioRate / recipe.framesPerSecond;
        while (recipe.audio && samplesWritten < due && samplesWritten < samples) {
            AVFrame* sound = av_frame_alloc();
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = audioRate;
            sound->nb_samples = audioFrameSamples;
            av_channel_layout_default(&sound->ch_layout, 1);
            check(av_frame_get_buffer(sound, 0), "sound buffer");
            auto* s = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int k = 0; k < audioFrameSamples; ++k) {
                // A sawtooth of 40 samples from -16000 to 15200, which fits 16 bits. Since 400 is
                // a multiple of 40, each sound frame begins at the same point of the wave.
                s[k] = static_cast<std::int16_t>(((samplesWritten + k) % 40 - 20) * 800);
            }
            sound->pts = samplesWritten;
            samplesWritten += audioFrameSamples;
            check(avcodec_send_frame(audio.context, sound), "send sound");
            av_frame_free(&sound);
            drain(out, audio, packet);
        }
    }
    // A null frame tells the encoder that no more input follows, which releases the pictures it
    // held back. Both encoders must be emptied before the trailer, after which no packet can be
    // written.
    check(avcodec_send_frame(video.context, nullptr), "flush video");
    drain(out, video, packet);
    if (recipe.audio) {
        check(avcodec_send_frame(audio.context, nullptr), "flush audio");
        drain(out, audio, packet);
    }
    check(av_write_trailer(out), "trailer");
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_packet_free(&packet);
    // The file is closed only after the trailer has gone through it. Freeing the context also
    // frees the streams that the Encoder objects point to; their destructors run later but touch
    // only the codec contexts.
    avio_closep(&out->pb);
    avformat_free_context(out);
}

ClipContents readClip(const std::string& path) {
    ClipContents contents;
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, path.c_str(), nullptr, nullptr), "open " + path);
    check(avformat_find_stream_info(in, nullptr), "stream info");
    contents.streams = static_cast<int>(in->nb_streams);
    const int videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A negative index just means there is no sound: it matches no packet below. A missing video
    // stream, by contrast, throws.
    const int audioIndex = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    check(videoIndex, "video stream");
    AVStream* stream = in->streams[videoIndex];
    const AVCodec* codec = decoderFor(*stream);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    check(avcodec_open2(decoder, codec, nullptr), "open decoder");
    // This is the decoder's name rather than the codec's, so VP9 with alpha shows up as
    // libvpx-vp9.
    contents.videoCodec = codec->name;
    // The format the container's stream declares; decodedFormat, taken from the first picture, is
    // what the decoder delivers, and the two may differ.
    contents.pixelFormat = static_cast<AVPixelFormat>(stream->codecpar->format);
    contents.facts = factsOf(*stream);
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    if (stream->codecpar->codec_tag != 0)
        contents.codecTag = av_fourcc_make_string(fourcc, stream->codecpar->codec_tag);
    contents.profile = stream->codecpar->profile;
    contents.bitRate = stream->codecpar->bit_rate;
    contents.chromaLocation = stream->codecpar->chroma_location;
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_dict_get(stream->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
        contents.videoTags.emplace_back(tag->key, tag->value);
    }
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter& c = *in->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(c.metadata, "title", nullptr, 0);
        contents.chapters.push_back({av_rescale_q(c.start, c.time_base, AVRational{1, 1000}),
                                     av_rescale_q(c.end, c.time_base, AVRational{1, 1000}),
                                     title ? title->value : ""});
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream& s = *in->streams[i];
        const AVDictionaryEntry* timecode = av_dict_get(s.metadata, "timecode", nullptr, 0);
        // The first stream that carries a timecode tag wins, whether it is the video or a separate
        // track.
        if (timecode != nullptr && contents.timecode.empty()) contents.timecode = timecode->value;
        // FFmpeg presents cover art as a video stream, so the disposition is what tells it from
        // real video. Its one picture is kept as the encoded bytes, undecoded.
        const bool cover = (s.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        contents.streamKinds.emplace_back(cover ? "cover" : av_get_media_type_string(s.codecpar->codec_type));
        if (cover) {
            contents.covers.emplace_back(reinterpret_cast<const char*>(s.attached_pic.data),
                                         static_cast<std::size_t>(s.attached_pic.size));
        }
        if (s.codecpar->codec_type == AVMEDIA_TYPE_DATA) {
            char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
            contents.dataStreamTags.emplace_back(av_fourcc_make_string(tag, s.codecpar->codec_tag));
        }
        if (s.codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            const AVDictionaryEntry* filename = av_dict_get(s.metadata, "filename", nullptr, 0);
            const AVDictionaryEntry* mimetype = av_dict_get(s.metadata, "mimetype", nullptr, 0);
            contents.attachments.push_back(
                {filename ? filename->value : "", mimetype ? mimetype->value : "",
                 std::string(reinterpret_cast<const char*>(s.codecpar->extradata),
                             static_cast<std::size_t>(s.codecpar->extradata_size))});
        }
    }

    AVFrame* picture = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Collects the pictures the decoder has ready and stops at any other result, be it a need for
    // more input, the end or an error. The first picture also supplies the decoded format and the
    // frame-level facts.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder, picture) == 0) {
            if (contents.frames.empty()) {
                contents.decodedFormat = static_cast<AVPixelFormat>(picture->format);
                contents.firstFrameFacts = frameFactsOf(*picture);
            }
            contents.interlacedFrames += picture->interlaced_frame;
            contents.topFieldFirstFrames +=
                picture->interlaced_frame != 0 && picture->top_field_first != 0 ? 1 : 0;
            // Reuses the scaler while size and format stay the same and builds a new one when
            // either changes; the first call starts from null.
            scaler = sws_getCachedContext(scaler, picture->width, picture->height,
                                          static_cast<AVPixelFormat>(picture->format), picture->width,
                                          picture->height, AV_PIX_FMT_BGRA, SWS_BITEXACT | SWS_ACCURATE_RND,
                                          nullptr, nullptr, nullptr);
            std::string rawvideo(
                4 * static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height),
                '\0');
            std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(rawvideo.data()), nullptr, nullptr,
                                       nullptr};
            const int strides[4] = {4 * picture->width, 0, 0, 0};
            sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
            contents.frames.push_back(unpacked(rawvideo, picture->width, picture->height).front());
            contents.rawvideo += rawvideo;
            contents.pictures.push_back(samplesOf(*picture));
            // The timestamp is in the stream's ticks: 40 in a time base of 1/1000 becomes 40000
            // microseconds.
            contents.microseconds.push_back(
                av_rescale_q(picture->best_effort_timestamp, stream->time_base, AVRational{1, 1000000}));
        }
    };
    forEachPacket(in, [&](const AVPacket& packet) {
        if (packet.stream_index == videoIndex) {
            // Before the first picture, packets that do not decode are the lead of a cut stream.
            const int sent = avcodec_send_packet(decoder, &packet);
            if (!contents.frames.empty()) check(sent, "decode");
            // Taking the pictures out after each packet leaves the decoder ready for the next one.
            // Otherwise a later send could return EAGAIN, which check would turn into an
            // exception.
            receive();
        } else if (packet.stream_index == audioIndex) {
            contents.audioPackets.emplace_back(reinterpret_cast<const char*>(packet.data),
                                               static_cast<std::size_t>(packet.size));
        }
    });
    // A null packet starts the flush, and the call after it fetches pictures the decoder was still
    // holding, for instance for reordering.
    avcodec_send_packet(decoder, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&picture);
    avcodec_free_context(&decoder);
    avformat_close_input(&in);
    return contents;
}

// Copies the encoded video packets without decoding, leaving out the first `dropped` in file
// order, so the result may begin between key frames. Other streams are not carried over, and
// timestamps are not shifted back to zero.
void cutVideo(const std::string& from, const std::string& to, int dropped) {
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, from.c_str(), nullptr, nullptr), "open " + from);
    check(avformat_find_stream_info(in, nullptr), "stream info");
    const int videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(videoIndex, "video stream");
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()), "output context");
    AVStream* video = avformat_new_stream(out, nullptr);
    check(avcodec_parameters_copy(video->codecpar, in->streams[videoIndex]->codecpar), "parameters");
    // Zero lets the new container choose its own tag, since one from the source container may not
    // be valid there.
    video->codecpar->codec_tag = 0;
    video->time_base = in->streams[videoIndex]->time_base;
    video->avg_frame_rate = in->streams[videoIndex]->avg_frame_rate;
    check(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), "open " + to);
    check(avformat_write_header(out, nullptr), "header");
    int met = 0;
    forEachPacket(in, [&](const AVPacket& packet) {
        // The order of the conditions matters: packets of other streams return before met is
        // advanced. With dropped = 3, video packets 0, 1 and 2 are skipped and packet 3 is the
        // first written.
        if (packet.stream_index != videoIndex || met++ < dropped) return;
        // The packet belongs to forEachPacket, and writing takes over the data of the packet it is
        // given, so a clone goes to the muxer.
        AVPacket* copy = av_packet_clone(&packet);
        av_packet_rescale_ts(copy, in->streams[videoIndex]->time_base, video->time_base);
        copy->stream_index = 0;
        // The position refers to the source file and means nothing in the new one; -1 stands for
        // unknown.
        copy->pos = -1;
        check(av_interleaved_write_frame(out, copy), "write packet");
        av_packet_free(&copy);
    });
    check(av_write_trailer(out), "trailer");
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// Flips bits in `count` bytes of one video packet, counted from 0, and leaves the file's length
// unchanged. It works on the raw file, so the container has to store the packet's bytes unaltered
// and in one piece; if they are not found, it throws.
void damageVideoPacket(const std::string& path, int packet, int fromEnd, int count) {
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, path.c_str(), nullptr, nullptr), "open " + path);
    const int videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(videoIndex, "video stream");
    std::string payload;
    // Stays at -1 when the file has fewer video packets than asked for or gives no position, and
    // both cases end in the exception below.
    std::int64_t near = -1;
    int met = 0;
    forEachPacket(in, [&](const AVPacket& p) {
        if (p.stream_index != videoIndex || met++ != packet) return;
        payload.assign(reinterpret_cast<const char*>(p.data), static_cast<std::size_t>(p.size));
        near = p.pos;
    });
    avformat_close_input(&in);
    std::string bytes = readFile(path);
    // The payload where the packet's place says, past the container's header of the packet.
    const std::size_t start =
        near < 0 ? std::string::npos : bytes.find(payload, static_cast<std::size_t>(near));
    if (start == std::string::npos) throw std::runtime_error(path + ": no such video packet");
    // For a payload of 100 bytes, fromEnd = 4 starts at byte 96 and fromEnd = 0 at the middle,
    // byte 50. A fromEnd above the payload size would wrap round in the unsigned subtraction, so
    // callers must stay within it.
    const std::size_t at =
        start + (fromEnd > 0 ? payload.size() - static_cast<std::size_t>(fromEnd) : payload.size() / 2);
    // Stops at the payload's end so that the container's structure after it stays intact: with
    // fromEnd = 4 and count = 10 only 4 bytes change. XOR with a nonzero value changes each byte
    // it touches, whatever it held.
    for (std::size_t i = at; i < at + static_cast<std::size_t>(count) && i < start + payload.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    writeFile(path, bytes);
}

// Turns a file into plain strings, one per stream and one per packet, so that two files can be
// compared by text. Packets are hashed as stored, so any difference in the encoded bytes shows
// even if the pictures look alike.
FilePackets readPackets(const std::string& path) {
    FilePackets file;
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, path.c_str(), nullptr, nullptr), "open " + path);
    check(avformat_find_stream_info(in, nullptr), "stream info");
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream& stream = *in->streams[i];
        const AVCodecParameters& par = *stream.codecpar;
        // The format field holds a pixel format for video and a sample format for sound. Where no
        // name exists, as for streams with neither, the text shows a dash.
        const char* format = par.codec_type == AVMEDIA_TYPE_VIDEO
                                 ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(par.format))
                                 : av_get_sample_fmt_name(static_cast<AVSampleFormat>(par.format));
        const auto ratio = [](AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); };
        file.streams.push_back(
            std::string(av_get_media_type_string(par.codec_type)) + " " + avcodec_get_name(par.codec_id) +
            " " + std::to_string(par.width) + "x" + std::to_string(par.height) + " " +
            (format != nullptr ? format : "-") + " sar " + ratio(par.sample_aspect_ratio) + " rate " +
            ratio(stream.avg_frame_rate) + " " + std::to_string(par.sample_rate) + " Hz " +
            std::to_string(par.ch_layout.nb_channels) + " ch, time base " + ratio(stream.time_base));
    }
    forEachPacket(in, [&file](const AVPacket& packet) {
        std::uint8_t digest[16];
        av_md5_sum(digest, packet.data, static_cast<std::size_t>(packet.size));
        char hex[33];
        // Each step writes two digits and a terminator that the next step overwrites. The last
        // starts at offset 30 and so fills the 33 characters exactly.
        for (int k = 0; k < 16; ++k) std::snprintf(hex + 2 * k, 3, "%02x", digest[k]);
        file.packets.push_back(std::to_string(packet.stream_index) + ", " + std::to_string(packet.dts) +
                               ", " + std::to_string(packet.pts) + ", " + std::to_string(packet.duration) +
                               ", " + ((packet.flags & AV_PKT_FLAG_KEY) != 0 ? "K" : "_") + ", " +
                               std::to_string(packet.size) + ", " + hex);
    });
    avformat_close_input(&in);
    return file;
}

// Reads the image through readClip as a clip of one picture; any other number of pictures throws.
host::Frame readPng(const std::string& path) {
    const ClipContents image = readClip(path);
    if (image.frames.size() != 1) throw std::runtime_error(path + ": not one picture");
    host::Frame frame = image.frames.front();
    for (std::int32_t y = 0; y < frame.h; ++y) {
        // Conversion to BGRA puts an alpha value in the fourth byte, while the test scenes keep
        // that byte at 0. Clearing it lets whole pixels be compared with theirs.
        for (std::int32_t x = 0; x < frame.w; ++x) frame.row(y)[4 * x + 3] = 0;
    }
    return frame;
}

}  // namespace cli_test
