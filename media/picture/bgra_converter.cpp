/*
 * Converts between decoded or encoder pictures and BGRA frames with scalers kept from call to
 * call. ToBgra follows its input, renewing the scaler for another size or format and the colour
 * details for another matrix or range; FromBgra settles both once, in its constructor.
 */
#include "media/picture/bgra_converter.h"

#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/av/colour_fields.h"
#include "media/av/errors.h"
#include "media/picture/pixel_layout.h"
#include "media/picture/scaler_setup.h"

namespace media {

ToBgra::ToBgra(std::int32_t w, std::int32_t h, int threads) : w_(w), h_(h), threads_(threads) {}

void ToBgra::convert(const AVFrame& picture, host::Frame& out) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const bool sameSource =
        scaler_ && picture.width == fromW_ && picture.height == fromH_ && format == fromFormat_;
    if (!sameSource) {
        scaler_ = makeScaler(picture.width, picture.height, format, w_, h_, AV_PIX_FMT_BGRA, threads_);
        if (!scaler_) {
            throw RunError(
                std::string("cannot convert pictures of pixel format ") +
                (av_get_pix_fmt_name(format) != nullptr ? av_get_pix_fmt_name(format) : "unknown") +
                " to BGRA");
        }
        // Noted only once the scaler exists; after a failure scaler_ is empty, so the next picture
        // tries again.
        fromW_ = picture.width;
        fromH_ = picture.height;
        fromFormat_ = format;
    }

    const AVColorSpace space = knownSpace(picture.colorspace);
    const int full = fullRange(format, knownRange(picture.color_range)) ? 1 : 0;
    // A new scaler needs its colour details even when matrix and range are the same as before. RGB
    // sources have no YUV matrix to set.
    if (!isRgbFormat(format) && (!sameSource || space != space_ || full != fullRange_)) {
        setColourDetails(scaler_.get(), format, space, full == 1, AV_PIX_FMT_BGRA, space, true);
        space_ = space;
        fullRange_ = full;
    }

    // Must come before bgraPicture(), because the target is made for the frame that `out` holds at
    // that point. A frame of the right shape is reused.
    if (out.w != w_ || out.h != h_ || out.pitch != host::Frame::pitchFor(w_))
        out = host::Frame::blank(w_, h_);
    const FramePtr target = bgraPicture(out);
    scalePicture(*scaler_, picture, *target);
}

FromBgra::FromBgra(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space,
                   AVColorRange range, int threads)
    : scaler_(makeScaler(w, h, AV_PIX_FMT_BGRA, w, h, target, threads)) {
    if (!scaler_) {
        throw RunError(std::string("cannot convert BGRA pictures to pixel format ") +
                       (av_get_pix_fmt_name(target) != nullptr ? av_get_pix_fmt_name(target) : "unknown"));
    }
    // BGRA is full range, while the target's range depends on its format and on `range`.
    setColourDetails(scaler_.get(), AV_PIX_FMT_BGRA, space, true, target, space, fullRange(target, range));
}

void FromBgra::convert(const host::Frame& in, AVFrame& picture) {
    scalePicture(*scaler_, *bgraPicture(in), picture);
}

}  // namespace media
