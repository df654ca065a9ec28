/*
 * Keeps one scaler and compares each source's width, height and format with those it was made for,
 * replacing it on any difference. The returned reference belongs to this object and ends when a
 * later call replaces the scaler.
 */
#include "media/picture/cached_scaler.h"

#include <string>
#include <utility>

#include "media/av/errors.h"
#include "media/picture/scaler_setup.h"

namespace media {

CachedScaler::CachedScaler(int toW, int toH, AVPixelFormat to, std::string toName, int threads)
    : toW_(toW), toH_(toH), to_(to), toName_(std::move(toName)), threads_(threads) {}

CachedScaler::Fitted CachedScaler::fitTo(const AVFrame& source) {
    const auto format = static_cast<AVPixelFormat>(source.format);
    // A failed makeScaler leaves scaler_ empty while the from fields keep their old values, so a
    // source matching those must still count as new.
    const bool same = scaler_ && source.width == fromW_ && source.height == fromH_ && format == fromFormat_;
    if (!same) {
        scaler_ = makeScaler(source.width, source.height, format, toW_, toH_, to_, threads_);
        if (!scaler_) {
            throw RunError(std::string("cannot convert pictures of pixel format ") + pixelFormatName(format) +
                           " and " + std::to_string(source.width) + "x" + std::to_string(source.height) +
                           " to " + toName_ + " of " + std::to_string(toW_) + "x" + std::to_string(toH_));
        }
        fromW_ = source.width;
        fromH_ = source.height;
        fromFormat_ = format;
    }
    return {*scaler_, !same};
}

}  // namespace media
