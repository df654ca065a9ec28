/*
 * Encodes one four-byte-per-pixel picture as a PNG in memory. The pixels are repacked into an
 * RGB24 frame, which goes through a freshly opened encoder as its only frame, and the single
 * packet that comes back is the whole PNG.
 */
#include "media/write/png_writer.h"

#include <new>

#include "media/av/av_error.h"
#include "media/av/av_handles.h"
#include "media/av/errors.h"

namespace media {

std::vector<std::uint8_t> encodePng(const host::Frame& image, PngPacking packing) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) throw RunError("this FFmpeg has no PNG encoder");
    CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw std::bad_alloc();
    encoder->width = image.w;
    encoder->height = image.h;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = AVRational{1, 1};
    // Has to be set before avcodec_open2(), where the encoder sets up its compression.
    if (packing == PngPacking::stored) encoder->compression_level = 0;
    if (const int ret = avcodec_open2(encoder.get(), codec, nullptr); ret < 0)
        throwAvError("PNG encoder", ret);

    FramePtr picture = allocateFrame();
    picture->format = AV_PIX_FMT_RGB24;
    picture->width = image.w;
    picture->height = image.h;
    if (const int ret = av_frame_get_buffer(picture.get(), 0); ret < 0) throwAvError("PNG encoder", ret);
    for (std::int32_t y = 0; y < image.h; ++y) {
        const std::uint8_t* from = image.pictureRow(y);
        // Rows start linesize bytes apart, which can be more than width * 3 because of alignment
        // padding.
        std::uint8_t* to = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        for (std::int32_t x = 0; x < image.w; ++x, from += 4, to += 3) {
            // The source has blue first and RGB24 red first; the fourth source byte is skipped.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }

    PacketPtr packet = allocatePacket();
    if (const int ret = avcodec_send_frame(encoder.get(), picture.get()); ret < 0)
        throwAvError("PNG encoder", ret);
    // A null frame marks the end of input, so the encoder hands out what it still holds.
    if (const int ret = avcodec_send_frame(encoder.get(), nullptr); ret < 0) throwAvError("PNG encoder", ret);
    if (const int ret = avcodec_receive_packet(encoder.get(), packet.get()); ret < 0)
        throwAvError("PNG encoder", ret);
    return {packet->data, packet->data + packet->size};
}

}  // namespace media
