/*
 * Decides whether samples are full range and hands a scaler the matrices and ranges of its two
 * sides, treating an RGB side as full range.
 */
#include "media/scaler_setup.h"

#include "media/bgra_converter.h"

namespace media {

bool fullRange(AVPixelFormat format, AVColorRange range) {
    switch (format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return range == AVCOL_RANGE_JPEG;
    }
}

void setColourDetails(SwsContext* scaler, AVPixelFormat from, AVColorSpace fromSpace, bool fromFull, AVPixelFormat to,
                      AVColorSpace toSpace, bool toFull) {
    const bool fromRgb = isRgbFormat(from);
    const bool toRgb = isRgbFormat(to);
    if (fromRgb && toRgb) return;
    // An RGB side takes the other side's matrix, which the scaler reads for the YUV side alone.
    const AVColorSpace fromMatrix = fromRgb ? toSpace : fromSpace;
    const AVColorSpace toMatrix = toRgb ? fromSpace : toSpace;
    // The last three arguments are neutral: brightness 0, and contrast and saturation 1 << 16,
    // which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(fromMatrix), fromRgb || fromFull ? 1 : 0,
                             sws_getCoefficients(toMatrix), toRgb || toFull ? 1 : 0, 0, 1 << 16, 1 << 16);
}

}  // namespace media
