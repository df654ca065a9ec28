// HDR mastering display and content light levels written by an encoder into its own stream, for
// the encoders that take them only as options of their own: libx265 (x265-params master-display
// and max-cll, in its units of 1/50000 and 1/10000 cd/m2) and SVT-AV1 (svtav1-params
// mastering-display and content-light, in chromaticities and cd/m2).
#pragma once

#include "media/av/video_format.h"
#include "media/write/encoder_choice.h"

extern "C" {
#include <libavcodec/codec.h>
}

namespace media {

// The options that carry the source's side data of these kinds into `encoder`'s stream, one item
// of the encoder's parameter list: none for another encoder or a source without them.
EncoderOptions hdrOptions(const AVCodec& encoder, const VideoFormat& source);

// `options` with each of `more` added: an item whose key `options` holds already is appended to
// that value after a ':', as an encoder's parameter list takes it.
EncoderOptions joinParameterLists(EncoderOptions options, const EncoderOptions& more);

}  // namespace media
