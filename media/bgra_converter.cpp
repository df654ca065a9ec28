#include "media/bgra_converter.h"

#include <array>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/colour_fields.h"
#include "media/errors.h"

namespace media {
namespace {

constexpr int scalerFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;

// The full-range ("JPEG") YUV formats that FFmpeg still keeps as formats of their own.
bool isFullRangeFormat(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return false;
    }
}

// Sets the YUV side's matrix and range; the RGB side is always full range. Conversions between two
// RGB formats have no matrix and are left as they are.
void setColourDetails(SwsContext* scaler, bool yuvIsSource, AVColorSpace space, bool yuvFullRange) {
    const int* coefficients = sws_getCoefficients(space);
    const int yuvRange = yuvFullRange ? 1 : 0;
    if (yuvIsSource) {
        sws_setColorspaceDetails(scaler, coefficients, yuvRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    } else {
        sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, yuvRange, 0, 1 << 16, 1 << 16);
    }
}

}  // namespace

bool isRgbFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

ToBgra::ToBgra(std::int32_t w, std::int32_t h) : w_(w), h_(h) {}

void ToBgra::convert(const AVFrame& picture, host::Frame& out) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    SwsContext* scaler = sws_getCachedContext(scaler_.release(), picture.width, picture.height, format, w_, h_,
                                              AV_PIX_FMT_BGRA, scalerFlags, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        throw RunError(std::string("cannot convert pictures of pixel format ") +
                       (av_get_pix_fmt_name(format) != nullptr ? av_get_pix_fmt_name(format) : "unknown") +
                       " to BGRA");
    }
    scaler_.reset(scaler);

    const AVColorSpace space = knownSpace(picture.colorspace);
    const int fullRange = (knownRange(picture.color_range) == AVCOL_RANGE_JPEG || isFullRangeFormat(format)) ? 1 : 0;
    if (!isRgbFormat(format) && (scaler != configuredFor_ || space != space_ || fullRange != fullRange_)) {
        setColourDetails(scaler, true, space, fullRange == 1);
        space_ = space;
        fullRange_ = fullRange;
    }
    configuredFor_ = scaler;

    if (out.w != w_ || out.h != h_ || out.pitch != host::Frame::pitchFor(w_)) out = host::Frame::blank(w_, h_);
    std::array<std::uint8_t*, 4> planes{out.pictureRow(0), nullptr, nullptr, nullptr};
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
    if (!isRgbFormat(target)) {
        setColourDetails(scaler_.get(), false, space, range == AVCOL_RANGE_JPEG || isFullRangeFormat(target));
    }
}

void FromBgra::convert(const host::Frame& in, AVFrame& picture) {
    std::array<const std::uint8_t*, 4> planes{in.pictureRow(0), nullptr, nullptr, nullptr};
    std::array<int, 4> strides{-in.pitch, 0, 0, 0};
    sws_scale(scaler_.get(), planes.data(), strides.data(), 0, h_, picture.data, picture.linesize);
}

}  // namespace media
