#include "media/encoder_choice.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "media/bgra_converter.h"
#include "media/errors.h"

namespace media {
namespace {

bool isOneOf(const AVOutputFormat& format, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), std::string_view(format.name)) != names.end();
}

const AVCodec* findByName(const std::string& name) {
    if (const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str()); encoder != nullptr) return encoder;
    if (const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name.c_str()); desc != nullptr) {
        return avcodec_find_encoder(desc->id);
    }
    return nullptr;
}

bool lists(const AVPixelFormat* formats, AVPixelFormat wanted) {
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted) return true;
    }
    return false;
}

}  // namespace

const AVOutputFormat& outputFormatFor(const std::string& path, const std::string& formatName) {
    if (!formatName.empty()) {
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
    if (isOneOf(format, {"matroska", "avi", "nut"})) {
        if (const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1); encoder != nullptr) return *encoder;
        throw RunError(path + ": the FFV1 encoder is not part of this FFmpeg; choose another with --codec");
    }
    if (isOneOf(format, {"mp4", "mov"})) {
        if (const AVCodec* encoder = avcodec_find_encoder_by_name("libx264"); encoder != nullptr) return *encoder;
        throw RunError(path + ": the H.264 encoder libx264 is not part of this FFmpeg; choose another with --codec");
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
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            throw UsageError("--encoder-option " + item + ": expected KEY=VALUE");
        }
        options.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return options;
}

EncoderOptions defaultEncoderOptions(const AVCodec& encoder) {
    if (encoder.id == AV_CODEC_ID_FFV1) return {{"level", "3"}, {"slicecrc", "1"}, {"g", "1"}};
    if (std::string(encoder.name) == "libx264") return {{"crf", "16"}, {"preset", "slow"}};
    return {};
}

AVPixelFormat pixelFormatFor(const AVCodec& encoder, AVPixelFormat source) {
    AVPixelFormat wanted = source;
    if (isRgbFormat(source)) wanted = hasAlpha(source) ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    if (encoder.pix_fmts == nullptr || lists(encoder.pix_fmts, wanted)) return wanted;
    return avcodec_find_best_pix_fmt_of_list(encoder.pix_fmts, wanted, hasAlpha(wanted) ? 1 : 0, nullptr);
}

void describeColours(const VideoFormat& source, AVPixelFormat target, AVCodecContext& encoder) {
    encoder.color_primaries = source.primaries;
    encoder.color_trc = source.transfer;
    if (isRgbFormat(target)) {
        encoder.colorspace = AVCOL_SPC_RGB;
        encoder.color_range = AVCOL_RANGE_JPEG;
    } else if (isRgbFormat(source.sourcePixelFormat)) {
        encoder.colorspace = source.h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        encoder.color_range = AVCOL_RANGE_MPEG;
    } else {
        encoder.colorspace = source.space;
        encoder.color_range = source.range;
    }
}

}  // namespace media
