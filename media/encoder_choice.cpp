/*
 * Turns an output path and the optional --format and --codec values into the settings of an FFmpeg
 * encoder. The container is chosen first, because the encoder choice takes it as an argument; the
 * encoder then decides the default options and the pixel format, and that pixel format decides the
 * colour tags. One constant table ties containers to preferred encoders and their options, and
 * both the encoder choice and the default options read it. A request that cannot be met ends in
 * UsageError, an encoder absent from the FFmpeg build in RunError.
 */
#include "media/encoder_choice.h"

#include <algorithm>
#include <string_view>

#include "media/bgra_converter.h"
#include "media/errors.h"

namespace media {
namespace {

// Whether `format` is the container of one of `extensions`: the first of the extensions the muxer
// lists is its own ("mkv" for Matroska).
bool isContainerOf(const AVOutputFormat& format, const std::vector<std::string>& extensions) {
    if (format.extensions == nullptr) return false;
    const std::string_view listed(format.extensions);
    // Without a comma, find gives npos and substr takes the whole string, so a muxer with a single
    // extension works too.
    const std::string_view own = listed.substr(0, listed.find(','));
    return std::find(extensions.begin(), extensions.end(), own) != extensions.end();
}

// Tries the name as an encoder ("libx264") and then as a codec ("h264"), for which FFmpeg picks
// its default encoder. The result may be an audio encoder, so the caller checks the type.
const AVCodec* findByName(const std::string& name) {
    if (const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str()); encoder != nullptr) return encoder;
    if (const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name.c_str()); desc != nullptr) {
        return avcodec_find_encoder(desc->id);
    }
    return nullptr;
}

// The list must not be null and must end in AV_PIX_FMT_NONE; pixelFormatFor tests for null before
// it calls.
bool lists(const AVPixelFormat* formats, AVPixelFormat wanted) {
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted) return true;
    }
    return false;
}

}  // namespace

const std::vector<ExtensionEncoder>& extensionEncoders() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. For FFV1, "g" of 1 makes every frame a key frame, which can be decoded alone.
    static const std::vector<ExtensionEncoder> table{
        {{"mkv", "avi", "nut"}, "ffv1", "lossless FFV1", {{"level", "3"}, {"slicecrc", "1"}, {"g", "1"}}},
        {{"mp4", "mov"}, "libx264", "H.264", {{"crf", "16"}, {"preset", "slow"}}},
    };
    return table;
}

const AVOutputFormat& outputFormatFor(const std::string& path, const std::string& formatName) {
    if (!formatName.empty()) {
        // A given format name decides alone; the extension of the path is not looked at.
        const AVOutputFormat* format = av_guess_format(formatName.c_str(), nullptr, nullptr);
        if (format == nullptr) throw UsageError("--format " + formatName + ": no such file format in this FFmpeg");
        if (format->video_codec == AV_CODEC_ID_NONE) throw UsageError("--format " + formatName + ": this file format holds no video");
        return *format;
    }
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    if (format == nullptr) throw UsageError(path + ": no known video file format has this name's extension");
    if (format->video_codec == AV_CODEC_ID_NONE) throw UsageError(path + ": this file format holds no video");
    return *format;
}

const AVCodec& encoderFor(const std::string& path, const AVOutputFormat& format, const std::string& codecName) {
    if (!codecName.empty()) {
        const AVCodec* encoder = findByName(codecName);
        if (encoder == nullptr) throw UsageError("--codec " + codecName + ": no such encoder in this FFmpeg");
        if (encoder->type != AVMEDIA_TYPE_VIDEO) throw UsageError("--codec " + codecName + ": not a video encoder");
        return *encoder;
    }
    for (const ExtensionEncoder& row : extensionEncoders()) {
        // The row is matched against the container, not the path, so a Matroska file under any
        // name gets the "mkv" row.
        if (!isContainerOf(format, row.extensions)) continue;
        if (const AVCodec* encoder = avcodec_find_encoder_by_name(row.encoder.c_str()); encoder != nullptr) return *encoder;
        // A listed container never falls through to the muxer's own default codec: a missing
        // preferred encoder stops the run instead of quietly changing the kind of output.
        throw RunError(path + ": the " + row.label + " encoder " + row.encoder +
                       " is not part of this FFmpeg; choose another with --codec");
    }
    const AVCodec* encoder = avcodec_find_encoder(format.video_codec);
    if (encoder == nullptr) {
        throw RunError(path + ": this FFmpeg has no encoder for " + avcodec_get_name(format.video_codec) +
                       "; choose one with --codec");
    }
    return *encoder;
}

EncoderOptions parseEncoderOptions(const std::vector<std::string>& items) {
    EncoderOptions options;
    for (const std::string& item : items) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". "a=" is accepted with
        // an empty value, while "a" and "=b" are refused. Repeated keys stay as separate entries
        // in the order given.
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            throw UsageError("--encoder-option " + item + ": expected KEY=VALUE");
        }
        options.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return options;
}

EncoderOptions defaultEncoderOptions(const AVCodec& encoder) {
    for (const ExtensionEncoder& row : extensionEncoders()) {
        // Matched by the encoder's own name, whatever the container, so libx264 chosen with
        // --codec for an "mkv" file still gets its defaults here.
        if (row.encoder == encoder.name) return row.defaults;
    }
    return {};
}

AVPixelFormat pixelFormatFor(const AVCodec& encoder, AVPixelFormat source) {
    AVPixelFormat wanted = source;
    // RGB layouts are reduced to two candidates, with or without alpha; other sources ask for
    // their own format.
    if (isRgbFormat(source)) wanted = hasAlpha(source) ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    if (encoder.pix_fmts == nullptr || lists(encoder.pix_fmts, wanted)) return wanted;
    // The third argument tells FFmpeg to count a lost alpha channel as a loss when it ranks the
    // formats.
    return avcodec_find_best_pix_fmt_of_list(encoder.pix_fmts, wanted, hasAlpha(wanted) ? 1 : 0, nullptr);
}

void describeColours(const VideoFormat& source, AVPixelFormat target, AVCodecContext& encoder) {
    encoder.color_primaries = source.primaries;
    encoder.color_trc = source.transfer;
    if (isRgbFormat(target)) {
        encoder.colorspace = AVCOL_SPC_RGB;
        encoder.color_range = AVCOL_RANGE_JPEG;
    } else if (isRgbFormat(source.sourcePixelFormat)) {
        // RGB turned into YUV has no matrix to inherit, so the height picks one: 720 lines get
        // BT.709, 719 get SMPTE 170M. A YUV source keeps its own tags in the branch below.
        encoder.colorspace = source.h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        encoder.color_range = AVCOL_RANGE_MPEG;
    } else {
        encoder.colorspace = source.space;
        encoder.color_range = source.range;
    }
}

}  // namespace media
