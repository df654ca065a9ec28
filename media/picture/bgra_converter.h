// Conversions between FFmpeg pictures and the filter's 32-bit BGRA frames (bytes blue, green, red,
// spare). Both directions use one colour matrix and range for a stream, so a YUV picture converted
// to BGRA and back uses the same coefficients both ways; RGB to RGB is a plain byte shuffle and
// exact. Scaling is bit-exact, the same on every machine. A picture's top row comes first, a
// frame's last (host::Frame): the converter walks the frame's rows from its last one with a
// negative stride, so the flip costs no copy.
#pragma once

#include <cstdint>

#include "host/frame.h"
#include "media/av/av_handles.h"
#include "media/picture/cached_scaler.h"

namespace media {

// Turns decoded pictures into BGRA frames of one fixed size: a picture of another size (a stream
// that changes size midway) is scaled to it. Each conversion runs on `threads` threads, in bands
// of rows, with the same result for any number.
class ToBgra {
public:
    ToBgra(std::int32_t w, std::int32_t h, int threads);

    // `out` becomes a host-like frame of the fixed size holding `picture`.
    void convert(const AVFrame& picture, host::Frame& out);

private:
    std::int32_t w_;
    std::int32_t h_;
    CachedScaler scaler_;
    // The matrix and range the scaler's colour details were last set for.
    int space_ = -1;
    int fullRange_ = -1;
};

// Turns BGRA frames into pictures of an encoder's pixel format, of the same size, on `threads`
// threads with the same result for any number.
class FromBgra {
public:
    FromBgra(std::int32_t w, std::int32_t h, AVPixelFormat target, AVColorSpace space, AVColorRange range,
             int threads);

    // Writes `in` into `picture`, which has the target format and size and writable buffers.
    void convert(const host::Frame& in, AVFrame& picture);

private:
    ScalerPtr scaler_;
};

}  // namespace media
