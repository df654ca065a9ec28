// A scaler into pictures of one fixed size and pixel format that is made again only when a source
// picture comes in another size or format than the one it was made for (a stream that changes
// midway); every picture of the same size and format reuses it.
#pragma once

#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "media/av/av_handles.h"

namespace media {

class CachedScaler {
public:
    // Scales into toW x toH pictures of `to` on `threads` threads; `toName` names the target in
    // the error for a source it cannot convert.
    CachedScaler(int toW, int toH, AVPixelFormat to, std::string toName, int threads);

    // The scaler for pictures of `source`'s size and format, and whether it was made just now (so
    // has no colour details set yet). RunError when no scaler converts that format to the target.
    struct Fitted {
        SwsContext& scaler;
        bool made;
    };
    Fitted fitTo(const AVFrame& source);

private:
    int toW_;
    int toH_;
    AVPixelFormat to_;
    std::string toName_;
    int threads_;
    ScalerPtr scaler_;
    // What scaler_ was made for: the source's size and format.
    int fromW_ = 0;
    int fromH_ = 0;
    int fromFormat_ = AV_PIX_FMT_NONE;
};

}  // namespace media
