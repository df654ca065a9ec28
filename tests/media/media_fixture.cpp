/*
 * Encodes short clips of flat frames straight through FFmpeg and recognises a decoded frame by its
 * brightness. One mapping from frame number to grey level ties the two directions together:
 * painting uses it before encoding, and the lookup inverts it on the sample at the picture's
 * centre. The clip writer feeds one reused picture to the encoder, drains packets after each frame
 * and again after the flush, and reports key frames and reordering in frame numbers. A small WAV
 * file is put together byte by byte. Failures are thrown as std::runtime_error.
 */
#include "tests/media/media_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/av/ffmpeg_log.h"

namespace media_test {
namespace {

// FFmpeg's log goes to the library's watch, as at the command line's start: a demuxer's damage that
// only its log tells of is seen, and the tests' output stays clean.
class SilencedLog : public ::testing::Environment {
public:
    void SetUp() override { media::silenceFfmpegLog(); }
};
// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const silencedLog = ::testing::AddGlobalTestEnvironment(new SilencedLog);

void check(int ret, const std::string& what) {
    if (ret < 0) throw std::runtime_error(what + " failed: " + std::to_string(ret));
}

// Fills the picture with the level of frame `frame`: luma at that level (at the format's depth),
// chroma neutral.
void paint(AVFrame& picture, int frame) {
    // FFmpeg's line writer adds a sample's bits to those already there.
    for (AVBufferRef* buffer : picture.buf) {
        if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
    }
    const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    for (int c = 0; c < desc.nb_components; ++c) {
        // Levels are 8-bit values scaled up to the format's depth: at 10 bits the shift is 2, so
        // level 40 is stored as 160 and neutral chroma 128 as 512. A depth below 8 would make the
        // shift negative.
        const int shift = desc.comp[c].depth - 8;
        const int value = (c == 0 ? levelOf(frame) : 128) << shift;
        const bool chroma = c == 1 || c == 2;
        // Rounds up, so an odd width keeps its last chroma column: 33 pixels at half width give 17
        // samples.
        const int w = chroma ? AV_CEIL_RSHIFT(picture.width, desc.log2_chroma_w) : picture.width;
        const int h = chroma ? AV_CEIL_RSHIFT(picture.height, desc.log2_chroma_h) : picture.height;
        const std::vector<std::uint16_t> line(static_cast<std::size_t>(w), static_cast<std::uint16_t>(value));
        for (int y = 0; y < h; ++y)
            av_write_image_line2(line.data(), picture.data, picture.linesize, &desc, 0, y, c, w, 2);
    }
}

}  // namespace

// Frame 0 is 40 and frame 3 is 70. Frame 21, at 250, is the last that fits in 8 bits.
int levelOf(int frame) { return 40 + 10 * frame; }

int frameShown(const AVFrame& picture) {
    const AVPixFmtDescriptor& desc = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    std::uint16_t luma = 0;
    av_read_image_line2(&luma, const_cast<const std::uint8_t**>(picture.data), picture.linesize, &desc,
                        picture.width / 2, picture.height / 2, 0, 1, 0, 2);
    const int level = luma >> (desc.comp[0].depth - 8);
    // Adding 5 rounds to the nearest level: 58 gives 23 / 10 = 2, whose level 60 is within 3, so
    // frame 2 is returned. 55 also gives 2 but is 5 away, so the result is -1.
    const int frame = (level - levelOf(0) + 5) / 10;
    return frame >= 0 && std::abs(level - levelOf(frame)) <= 3 ? frame : -1;
}

WrittenClip writeClip(const std::string& path, const ClipRecipe& recipe) {
    WrittenClip written;
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()), "output context");
    const AVCodec* codec = avcodec_find_encoder(recipe.codec);
    if (codec == nullptr) throw std::runtime_error("no encoder");
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = recipe.w;
    encoder->height = recipe.h;
    encoder->pix_fmt = recipe.pixelFormat;
    // One tick is one frame, so the pts set below is simply the frame's number.
    encoder->time_base = AVRational{1, recipe.framesPerSecond};
    encoder->framerate = AVRational{recipe.framesPerSecond, 1};
    encoder->gop_size = recipe.keyFrameInterval;
    encoder->max_b_frames = recipe.bFrames;
    // Each frame a level of its own looks like a change of scene: key frames come by the interval
    // alone.
    av_opt_set_int(encoder, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    // Must be set before the encoder is opened, which is when it decides where its headers go.
    if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder, codec, nullptr), "open encoder");
    AVStream* stream = avformat_new_stream(out, nullptr);
    // Copied after opening, because the encoder may fill in its extradata only then.
    check(avcodec_parameters_from_context(stream->codecpar, encoder), "stream parameters");
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    check(avformat_write_header(out, nullptr), "header");

    AVPacket* packet = av_packet_alloc();
    std::int64_t latest = -1;
    const auto drain = [&] {
        for (;;) {
            const int ret = avcodec_receive_packet(encoder, packet);
            // EAGAIN means that the encoder wants another picture, EOF that the flush is complete;
            // neither is a failure.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            check(ret, "receive packet");
            // Recorded before the rescaling below, while pts still counts frames.
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0) written.keyFrames.push_back(packet->pts);
            // Packets come in decoding order: with pts 0, 3, 1, 2 the third one is below the
            // latest, 3, and marks the clip as reordered.
            if (packet->pts < latest) written.reordered = true;
            latest = std::max(latest, packet->pts);
            // Writing the header may have changed the stream's time base, so the encoder's ticks
            // cannot be passed on as they are.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(out, packet), "write packet");
        }
    };
    AVFrame* picture = av_frame_alloc();
    picture->format = recipe.pixelFormat;
    picture->width = recipe.w;
    picture->height = recipe.h;
    check(av_frame_get_buffer(picture, 0), "picture buffer");
    for (int i = 0; i < recipe.frames; ++i) {
        // The encoder may still hold a reference to the previous picture; this moves to a fresh
        // buffer in that case, so painting does not alter a frame still waiting to be encoded.
        check(av_frame_make_writable(picture), "writable picture");
        paint(*picture, i);
        picture->pts = i;
        check(avcodec_send_frame(encoder, picture), "send picture");
        drain();
    }
    // A null picture starts the flush, after which the drain collects the packets that the encoder
    // held back.
    check(avcodec_send_frame(encoder, nullptr), "flush");
    drain();
    check(av_write_trailer(out), "trailer");
    std::sort(written.keyFrames.begin(), written.keyFrames.end());
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    // Closed after the trailer is written and before the context that holds the pointer is freed.
    avio_closep(&out->pb);
    avformat_free_context(out);
    return written;
}

void writeWav(const std::string& path) {
    constexpr std::uint32_t rate = 8000;
    constexpr std::uint32_t samples = 800;
    std::string bytes;
    const auto word = [&bytes](std::uint32_t value, int size) {
        // Lowest byte first, as RIFF requires: 1636 in four bytes becomes 64 06 00 00 in
        // hexadecimal.
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    bytes += "RIFF";
    // Counts what follows this field: 36 bytes of headers and 1600 of samples.
    word(36 + 2 * samples, 4);
    bytes += "WAVEfmt ";
    word(16, 4);
    word(1, 2);  // PCM
    word(1, 2);  // mono
    word(rate, 4);
    word(2 * rate, 4);
    word(2, 2);
    word(16, 2);
    bytes += "data";
    word(2 * samples, 4);
    // A ramp that repeats every 40 samples, 200 times a second at this rate. Its peak, 39 * 800 =
    // 31200, fits in a signed 16-bit sample.
    for (std::uint32_t i = 0; i < samples; ++i) word(static_cast<std::uint32_t>((i % 40) * 800), 2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace media_test
