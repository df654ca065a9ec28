// The tags an output's streams and container take from the input's: all but those that describe
// how the input was encoded, which a new encoding or a new file makes stale (its encoder, a
// muxer's statistics of bit rate, duration, frame and byte counts, WebM's alpha mode, which the
// muxer writes itself from the new pictures' format); and the encoder tags written in their place,
// as FFmpeg's own command writes them.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec.h>
#include <libavutil/dict.h>
}

namespace media {

// What the copied tags are for.
enum class TagTarget {
    encodedVideo,  // a stream encoded anew: its encoder tag and alpha mode do not carry over
    copiedStream,  // a stream whose packets are copied: only a muxer's statistics are stale
    container,     // the file: its encoder tag does not carry over
};

// Copies into `to` the tags of `from` (keys in any case) that still hold for `target`.
void copyLastingTags(AVDictionary** to, const AVDictionary* from, TagTarget target);

// The encoder tag of a stream encoded by `encoder` ("Lavc59.37.100 ffv1") and of a file this
// FFmpeg writes ("Lavf59.27.100").
std::string streamEncoderTag(const AVCodec& encoder);
std::string containerEncoderTag();

}  // namespace media
