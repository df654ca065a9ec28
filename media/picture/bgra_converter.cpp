#include "media/picture/bgra_converter.h"

#include <string>

#include "media/av/colour_fields.h"
#include "media/av/errors.h"
#include "media/picture/pixel_layout.h"
#include "media/picture/scaler_setup.h"

namespace media {

ToBgra::ToBgra(std::int32_t w, std::int32_t h, int threads)
    : w_(w), h_(h), scaler_(w, h, AV_PIX_FMT_BGRA, "BGRA", threads) {}

void ToBgra::convert(const AVFrame& picture, host::Frame& out) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const auto [scaler, made] = scaler_.fitTo(picture);

    const AVColorSpace space = knownSpace(picture.colorspace);
    const int full = fullRange(format, knownRange(picture.color_range)) ? 1 : 0;
    if (!isRgbFormat(format) && (made || space != space_ || full != fullRange_)) {
        setColourDetails(&scaler, format, space, full == 1, AV_PIX_FMT_BGRA, space, true);
        space_ = space;
        fullRange_ = full;
    }

    if (out.w != w_ || out.h != h_ || out.pitch != host::Frame::pitchFor(w_))
        out = host::Frame::blank(w_, h_);
    const FramePtr target = bgraPicture(out);
    scalePicture(scaler, picture, *target);
}

FromBgra::FromBgra(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space,
                   AVColorRange range, int threads)
    : scaler_(makeScaler(w, h, AV_PIX_FMT_BGRA, w, h, target, threads)) {
    if (!scaler_) {
        throw RunError(std::string("cannot convert BGRA pictures to pixel format ") +
                       pixelFormatName(target));
    }
    setColourDetails(scaler_.get(), AV_PIX_FMT_BGRA, space, true, target, space, fullRange(target, range));
}

void FromBgra::convert(const host::Frame& in, AVFrame& picture) {
    scalePicture(*scaler_, *bgraPicture(in), picture);
}

}  // namespace media
