// What every scaler of the command line shares: its flags (bit-exact, the same on every machine),
// how its colour matrices and ranges are set from a stream's description, and its threads. A
// scaler of several threads splits each picture into bands of output rows, one per thread, each
// band computed from the whole input exactly as a scaler of one thread computes it, so the output
// is the same bytes for any number of threads.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "host/frame.h"
#include "media/av/av_handles.h"

namespace media {

constexpr int scalerFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;

// FFmpeg's name of `format`, or "unknown", for messages.
const char* pixelFormatName(AVPixelFormat format);

// Threads for the work on each picture that the command line splits into bands: one per core.
int pictureThreads();

// Whether YUV samples of `format`, described as `range`, use the full range: the full-range
// ("JPEG") formats always do; otherwise only when the description says so.
bool fullRange(AVPixelFormat format, AVColorRange range);

// Sets the matrix and range of each side that is YUV or grey; RGB is always full range. A
// conversion between two RGB formats has no matrix and is left as it is.
void setColourDetails(SwsContext* scaler, AVPixelFormat from, AVColorSpace fromSpace, bool fromFull,
                      AVPixelFormat to, AVColorSpace toSpace, bool toFull);

// A scaler of `threads` threads between pictures of the two sizes and formats; null when the
// scaler cannot convert between them.
ScalerPtr makeScaler(int fromW, int fromH, AVPixelFormat from, int toW, int toH, AVPixelFormat to,
                     int threads);

// Scales all of `from` into `to`, whose buffers are written in place (FFmpeg's sws_scale_frame).
void scalePicture(SwsContext& scaler, const AVFrame& from, AVFrame& to);

// A BGRA picture (top row first) of the frame's pixels, sharing its bytes: the frame must outlive
// it and keep its shape.
FramePtr bgraPicture(const host::Frame& frame);

}  // namespace media
