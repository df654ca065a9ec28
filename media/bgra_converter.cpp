/*
 * Converts pictures to and from BGRA frames with swscale. ToBgra keeps its scaler between calls
 * and replaces it when a picture's size or format changes; FromBgra fixes size, format, matrix and
 * range when constructed. Both address the frame from its top row with a negative stride, as its
 * rows run upwards in memory.
 */
#include "media/bgra_converter.h"

#include <array>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/colour_fields.h"
#include "media/errors.h"
#include "media/scaler_setup.h"

namespace media {

bool isRgbFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // A format FFmpeg does not know has no descriptor and counts as not RGB.
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

ToBgra::ToBgra(std::int32_t w, std::int32_t h) : w_(w), h_(h) {}

void ToBgra::convert(const AVFrame& picture, host::Frame& out) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    // sws_getCachedContext returns the scaler it is given when the parameters still match, else
    // frees it and makes another, so ownership is handed over here and taken back below.
    SwsContext* scaler = sws_getCachedContext(scaler_.release(), picture.width, picture.height, format, w_, h_,
                                              AV_PIX_FMT_BGRA, scalerFlags, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        throw RunError(std::string("cannot convert pictures of pixel format ") +
                       (av_get_pix_fmt_name(format) != nullptr ? av_get_pix_fmt_name(format) : "unknown") +
                       " to BGRA");
    }
    scaler_.reset(scaler);

    const AVColorSpace space = knownSpace(picture.colorspace);
    const int full = fullRange(format, knownRange(picture.color_range)) ? 1 : 0;
    if (!isRgbFormat(format) && (scaler != configuredFor_ || space != space_ || full != fullRange_)) {
        setColourDetails(scaler, format, space, full == 1, AV_PIX_FMT_BGRA, space, true);
        // Remembered because matrix or range can change while size and format, and with them the
        // scaler, stay the same.
        space_ = space;
        fullRange_ = full;
    }
    configuredFor_ = scaler;

    if (out.w != w_ || out.h != h_ || out.pitch != host::Frame::pitchFor(w_)) out = host::Frame::blank(w_, h_);
    std::array<std::uint8_t*, 4> planes{out.pictureRow(0), nullptr, nullptr, nullptr};
    // With a pitch of 400, row 1 is written 400 bytes before row 0.
    std::array<int, 4> strides{-out.pitch, 0, 0, 0};
    sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, planes.data(), strides.data());
}

FromBgra::FromBgra(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space, AVColorRange range)
    : h_(h) {
    scaler_.reset(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, target, scalerFlags, nullptr, nullptr, nullptr));
    if (!scaler_) {
        throw RunError(std::string("cannot convert BGRA pictures to pixel format ") +
                       (av_get_pix_fmt_name(target) != nullptr ? av_get_pix_fmt_name(target) : "unknown"));
    }
    setColourDetails(scaler_.get(), AV_PIX_FMT_BGRA, space, true, target, space, fullRange(target, range));
}

void FromBgra::convert(const host::Frame& in, AVFrame& picture) {
    std::array<const std::uint8_t*, 4> planes{in.pictureRow(0), nullptr, nullptr, nullptr};
    std::array<int, 4> strides{-in.pitch, 0, 0, 0};
    // Reads h_ rows, so `in` must have the constructor's size, and writes into buffers the picture
    // must already have.
    sws_scale(scaler_.get(), planes.data(), strides.data(), 0, h_, picture.data, picture.linesize);
}

}  // namespace media
