// How an output file is encoded: its container format from the file name (or a format named), the
// encoder from the container (or one named), the encoder's pixel format from the source's, and the
// encoder options.
//
// By container: the containers of the extensions extensionEncoders() lists get its encoders
// (Matroska, whatever the name's extension, gets that of .mkv); any other gets its own default.
// Pixel format: the source's own wherever the encoder takes it (FFV1 takes nearly every depth and
// subsampling of YUV, RGB and grey); otherwise the one of the encoder's formats that loses least of
// the source. Only formats whose samples can be written one at a time (pixelLayout) are chosen,
// since the pictures are built from the decoded ones in place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "media/av/av_handles.h"
#include "media/av/errors.h"
#include "media/av/video_format.h"

namespace media {

using EncoderOptions = std::vector<std::pair<std::string, std::string>>;

// An encoder of ours: the extensions whose containers choose it and the options it starts from,
// whichever way it was chosen.
struct ExtensionEncoder {
    std::vector<std::string> extensions;  // lower case, without the dot; none: only by name
    std::string encoder;                  // FFmpeg's name of the encoder
    std::string label;                    // what it makes, for people: "lossless FFV1"
    EncoderOptions defaults;
};

// Our encoders, in the order the command's help lists them.
const std::vector<ExtensionEncoder>& extensionEncoders();

// The container format named `formatName` (FFmpeg's short name, e.g. "matroska"), or when that is
// empty the one of `path`'s extension. Throws UnknownFormatName or UnknownExtension when no muxer
// knows it, FormatWithoutVideo when it holds no video.
const AVOutputFormat& outputFormatFor(const std::string& path, const std::string& formatName = {});

// The file format that `path`'s extension names, if any holds video: what a file of that name
// is taken for.
const AVOutputFormat* videoFormatNamedBy(const std::string& path);

// `codecName` (an encoder such as "libx264" or a codec such as "h264") when not empty, else the
// encoder for the container. Throws UnknownEncoder for a name of no video encoder, EncoderMissing
// naming `path` when the container's encoder is not part of this FFmpeg.
const AVCodec& encoderFor(const std::string& path, const AVOutputFormat& format,
                          const std::string& codecName);

// Splits the KEY=VALUE items of an encoder's or a muxer's options (`owner`). Throws MalformedOption
// for an item without '=' or without a key.
EncoderOptions parseOptionItems(const std::vector<std::string>& items, OptionOwner owner);

// The options an encoder gets before the user's own: its row's defaults, none for any other.
EncoderOptions defaultEncoderOptions(const AVCodec& encoder);

// The options that keep the source's profile where `encoder` codes the source's codec anew, in
// pictures of `target`, and has a profile option of FFmpeg's numbers (ProRes, DNxHD and DNxHR);
// none for any other. DNxHD's flavours of one picture size differ in bit rate, which the encoder
// takes only as one of its table's nominal rates: the source's frames at the common frame rates
// give the candidates, and the first the encoder opens with is the flavour's own.
EncoderOptions sourceProfileOptions(const AVCodec& encoder, const VideoFormat& source, AVPixelFormat target);

// Throws EncoderWithoutWritableFormat when the encoder takes no format that can be written one
// sample at a time.
AVPixelFormat pixelFormatFor(const AVCodec& encoder, AVPixelFormat source);

// What pictures of `source` lose when written as `target` ("12-bit depth", "alpha", ...), joined
// with commas; empty when they lose nothing or `source` is not a known format.
std::string formatLoss(AVPixelFormat source, AVPixelFormat target);

// Whether the encoder writes a frame rate into its stream instead of a time per frame (MPEG-1 and
// MPEG-2 video take only the rates of their table, MPEG-4 part 2 and H.263 a time base of 16
// bits, Theora numbers its frames by the rate): it must count in frames of the source's rate.
bool codesFrameRate(const AVCodec& encoder);

// The colour description the encoded stream carries: an RGB target is full-range RGB; a YUV
// target keeps the source's description, or for an RGB source gets BT.709 (720 rows or more) or
// BT.601, limited range; JPEG's YUV is full range.
void describeColours(const VideoFormat& source, AVPixelFormat target, AVCodecContext& encoder);

}  // namespace media
