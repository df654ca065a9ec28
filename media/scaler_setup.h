// What every scaler of the command line shares: its flags (bit-exact, the same on every machine)
// and how its colour matrices and ranges are set from a stream's description.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

constexpr int scalerFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;

// Whether YUV samples of `format`, described as `range`, use the full range: the full-range
// ("JPEG") formats always do; otherwise only when the description says so.
bool fullRange(AVPixelFormat format, AVColorRange range);

// Sets the matrix and range of each side that is YUV or grey; RGB is always full range. A
// conversion between two RGB formats has no matrix and is left as it is.
void setColourDetails(SwsContext* scaler, AVPixelFormat from, AVColorSpace fromSpace, bool fromFull, AVPixelFormat to,
                      AVColorSpace toSpace, bool toFull);

}  // namespace media
