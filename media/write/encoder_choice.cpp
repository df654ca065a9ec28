/*
 * Settles how an output file is written: its container from a name or path, the encoder from a
 * codec name or that container, then the encoder's options, pixel format and colour tags. The
 * choices build on each other: the encoder limits the pixel format, which in turn decides the
 * matrix, the range and the trial for a DNxHD rate. One table links containers to encoders and
 * encoders to default options. Container and encoder names that match nothing end in exceptions of
 * their own types.
 */
#include "media/write/encoder_choice.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/av/errors.h"
#include "media/picture/pixel_layout.h"

namespace media {
namespace {

// Whether `format` is the container of one of `extensions`: the first of the extensions the muxer
// lists is its own ("mkv" for Matroska).
bool isContainerOf(const AVOutputFormat& format, const std::vector<std::string>& extensions) {
    if (format.extensions == nullptr) return false;
    const std::string_view listed(format.extensions);
    // Without a comma find() gives npos and substr() takes the whole list. Only the first entry
    // counts: a list of "ts,m2t,m2ts,mts" matches a row holding "ts", but not one holding only
    // "mts".
    const std::string_view own = listed.substr(0, listed.find(','));
    return std::find(extensions.begin(), extensions.end(), own) != extensions.end();
}

// Encoder names go first, so "libx264" gives exactly that encoder; "h264" names a codec, not an
// encoder, and gives FFmpeg's default encoder for it.
const AVCodec* findByName(const std::string& name) {
    if (const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str()); encoder != nullptr)
        return encoder;
    if (const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name.c_str()); desc != nullptr) {
        return avcodec_find_encoder(desc->id);
    }
    return nullptr;
}

// The formats of `offered` (every format FFmpeg knows when null) that the pictures can be built
// in and the scaler can convert to, ended by AV_PIX_FMT_NONE.
std::vector<AVPixelFormat> writableFormats(const AVPixelFormat* offered) {
    std::vector<AVPixelFormat> formats;
    const auto consider = [&formats](AVPixelFormat format) {
        if (pixelLayout(format) && sws_isSupportedOutput(format) > 0) formats.push_back(format);
    };
    if (offered != nullptr) {
        for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) consider(*f);
    } else {
        for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d != nullptr;
             d = av_pix_fmt_desc_next(d)) {
            consider(av_pix_fmt_desc_get_id(d));
        }
    }
    // Added even when nothing passed, so a size of 1 means no usable format; pixelFormatFor()
    // relies on it.
    formats.push_back(AV_PIX_FMT_NONE);
    return formats;
}

int largestDepth(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    int depth = 0;
    for (int c = 0; c < desc->nb_components; ++c) depth = std::max(depth, desc->comp[c].depth);
    return depth;
}

// A constant quantiser of 2 for the MPEG encoders, whose default is a low bit rate: close to the
// source, as crf 16 is for H.264 (global_quality counts in lambda units, 118 to a quantiser step).
const EncoderOptions fineQuantiser{{"flags", "+qscale"}, {"global_quality", "236"}};

// The nominal bit rate of the source's DNxHD flavour (see sourceProfileOptions), or nothing when
// the source does not say its rate or no candidate opens.
std::optional<std::int64_t> dnxhdBitRate(const AVCodec& encoder, const VideoFormat& source,
                                         AVPixelFormat target) {
    if (source.bitRate <= 0 || source.frameRate.num <= 0 || source.frameRate.den <= 0) return std::nullopt;
    const double frameBits = static_cast<double>(source.bitRate) / av_q2d(source.frameRate);
    constexpr AVRational commonRates[] = {{24000, 1001}, {24, 1}, {25, 1},
                                          {30000, 1001}, {50, 1}, {60000, 1001}};
    // The source's bits per frame are kept while the frame rate varies: 120 Mbit/s at 25 fps is
    // 4.8 Mbit a frame, which makes candidates of 115, 115, 120, 144, 240 and 288 Mbit/s. The
    // order matters, as the first one the encoder opens with is returned.
    for (const AVRational rate : commonRates) {
        const std::int64_t nominal = std::llround(frameBits * av_q2d(rate) / 1e6) * 1000000;
        // A fresh context each round, so nothing left by a failed open reaches the next trial. The
        // time base stays the source's own; the candidate rate only scales the bit rate.
        CodecContext trial(avcodec_alloc_context3(&encoder));
        if (!trial) throw std::bad_alloc();
        trial->width = source.w;
        trial->height = source.h;
        trial->pix_fmt = target;
        trial->time_base = av_inv_q(source.frameRate);
        trial->thread_count = 1;
        trial->bit_rate = nominal;
        if (avcodec_open2(trial.get(), &encoder, nullptr) == 0) return nominal;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<ExtensionEncoder>& extensionEncoders() {
    // Read in two ways: encoderFor() looks for a container, defaultEncoderOptions() for an
    // encoder's name. Rows with no extensions match no container and only supply defaults to an
    // encoder chosen some other way.
    static const std::vector<ExtensionEncoder> table{
        {{"mkv", "avi", "nut"}, "ffv1", "lossless FFV1", {{"level", "3"}, {"slicecrc", "1"}, {"g", "1"}}},
        {{"mp4", "mov"}, "libx264", "H.264", {{"crf", "16"}, {"preset", "slow"}}},
        {{"ts", "m2ts"}, "mpeg2video", "MPEG-2", fineQuantiser},
        {{}, "mpeg4", "MPEG-4 part 2", fineQuantiser},
        {{}, "libx265", "H.265", {{"x265-params", "log-level=error"}}},
    };
    return table;
}

const AVOutputFormat& outputFormatFor(const std::string& path, const std::string& formatName) {
    // A given format name wins and the path is not looked at, so a name unknown to FFmpeg throws
    // even if the extension would do.
    if (!formatName.empty()) {
        const AVOutputFormat* format = av_guess_format(formatName.c_str(), nullptr, nullptr);
        if (format == nullptr) throw UnknownFormatName(formatName);
        if (format->video_codec == AV_CODEC_ID_NONE) throw FormatWithoutVideo(formatName, true);
        return *format;
    }
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    if (format == nullptr) throw UnknownExtension(path);
    if (format->video_codec == AV_CODEC_ID_NONE) throw FormatWithoutVideo(path, false);
    return *format;
}

// Applies the same test to the path as outputFormatFor(), but answers null where that one throws.
const AVOutputFormat* videoFormatNamedBy(const std::string& path) {
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    return format != nullptr && format->video_codec != AV_CODEC_ID_NONE ? format : nullptr;
}

const AVCodec& encoderFor(const std::string& path, const AVOutputFormat& format,
                          const std::string& codecName) {
    if (!codecName.empty()) {
        const AVCodec* encoder = findByName(codecName);
        if (encoder == nullptr) throw UnknownEncoder(codecName, false);
        if (encoder->type != AVMEDIA_TYPE_VIDEO) throw UnknownEncoder(codecName, true);
        return *encoder;
    }
    for (const ExtensionEncoder& row : extensionEncoders()) {
        if (!isContainerOf(format, row.extensions)) continue;
        if (const AVCodec* encoder = avcodec_find_encoder_by_name(row.encoder.c_str()); encoder != nullptr)
            return *encoder;
        // The first matching row is final: when this FFmpeg lacks its encoder, the call fails
        // rather than falling back to the format's own choice.
        throw EncoderMissing(path, row.label, row.encoder, "");
    }
    // The format's own choice for this name: an image file's encoder follows its extension.
    const AVCodecID codec = av_guess_codec(&format, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
    const AVCodec* encoder = avcodec_find_encoder(codec);
    if (encoder == nullptr) throw EncoderMissing(path, "", "", avcodec_get_name(codec));
    return *encoder;
}

EncoderOptions parseOptionItems(const std::vector<std::string>& items, OptionOwner owner) {
    EncoderOptions options;
    for (const std::string& item : items) {
        // Split at the first '=' only: "x265-params=log-level=error" gives the value
        // "log-level=error". "=5" is refused, while "g=" passes with an empty value.
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0) throw MalformedOption(owner, item);
        options.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return options;
}

EncoderOptions defaultEncoderOptions(const AVCodec& encoder) {
    for (const ExtensionEncoder& row : extensionEncoders()) {
        if (row.encoder == encoder.name) return row.defaults;
    }
    return {};
}

EncoderOptions sourceProfileOptions(const AVCodec& encoder, const VideoFormat& source, AVPixelFormat target) {
    if (encoder.id != source.codec || source.profile == FF_PROFILE_UNKNOWN) return {};
    if (encoder.id != AV_CODEC_ID_PRORES && encoder.id != AV_CODEC_ID_DNXHD) return {};
    const AVClass* options = encoder.priv_class;
    // With AV_OPT_SEARCH_FAKE_OBJ the address of the class pointer stands in for an object, so the
    // encoder is asked for the option without a context being made.
    if (options == nullptr || av_opt_find(&options, "profile", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) == nullptr)
        return {};
    EncoderOptions kept{{"profile", std::to_string(source.profile)}};
    if (encoder.id == AV_CODEC_ID_DNXHD && source.profile == FF_PROFILE_DNXHD) {
        // When no rate is found the profile is still kept, alone.
        if (const std::optional<std::int64_t> rate = dnxhdBitRate(encoder, source, target))
            kept.emplace_back("b", std::to_string(*rate));
    }
    return kept;
}

AVPixelFormat pixelFormatFor(const AVCodec& encoder, AVPixelFormat source) {
    const std::vector<AVPixelFormat> formats = writableFormats(encoder.pix_fmts);
    if (formats.size() == 1) throw EncoderWithoutWritableFormat(encoder.name);
    // The end marker is left out of the search, so a source of AV_PIX_FMT_NONE is not taken for an
    // offered format.
    if (std::find(formats.begin(), formats.end() - 1, source) != formats.end() - 1) return source;
    return avcodec_find_best_pix_fmt_of_list(formats.data(), source, hasAlpha(source) ? 1 : 0, nullptr);
}

std::string formatLoss(AVPixelFormat source, AVPixelFormat target) {
    if (av_pix_fmt_desc_get(source) == nullptr) return {};  // not known before the first picture
    // The target comes first here. From yuv422p10 to yuv420p the text is "10-bit depth, chroma
    // resolution"; losing alpha counts only if the source has it.
    const int loss = av_get_pix_fmt_loss(target, source, hasAlpha(source) ? 1 : 0);
    std::vector<std::string> lost;
    if ((loss & FF_LOSS_DEPTH) != 0) lost.push_back(std::to_string(largestDepth(source)) + "-bit depth");
    if ((loss & FF_LOSS_RESOLUTION) != 0) lost.push_back("chroma resolution");
    if ((loss & FF_LOSS_CHROMA) != 0) lost.push_back("colour");
    if ((loss & FF_LOSS_COLORSPACE) != 0) lost.push_back(isRgbFormat(source) ? "RGB samples" : "YUV samples");
    if ((loss & FF_LOSS_ALPHA) != 0) lost.push_back("alpha");
    if ((loss & FF_LOSS_COLORQUANT) != 0) lost.push_back("full colours");
    std::string text;
    for (const std::string& item : lost) text += (text.empty() ? "" : ", ") + item;
    return text;
}

bool codesFrameRate(const AVCodec& encoder) {
    // These codecs write a frame rate or clock into their own bitstream, apart from the
    // container's timestamps. A codec not listed here gives false.
    switch (encoder.id) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_H263P:
        case AV_CODEC_ID_THEORA: return true;
        default: return false;
    }
}

void describeColours(const VideoFormat& source, AVPixelFormat target, AVCodecContext& encoder) {
    encoder.color_primaries = source.primaries;
    encoder.color_trc = source.transfer;
    if (isRgbFormat(target)) {
        encoder.colorspace = AVCOL_SPC_RGB;
        encoder.color_range = AVCOL_RANGE_JPEG;
    } else if (isRgbFormat(source.sourcePixelFormat)) {
        // An RGB source has no YUV matrix to carry over, so the height picks one: 720 lines and up
        // take BT.709, 719 and fewer SMPTE 170M.
        encoder.colorspace = source.h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        encoder.color_range = AVCOL_RANGE_MPEG;
    } else {
        encoder.colorspace = source.space;
        encoder.color_range = source.range;
    }
    // JPEG's YUV is full range: its encoder takes no other.
    if (encoder.codec_id == AV_CODEC_ID_MJPEG && !isRgbFormat(target)) encoder.color_range = AVCOL_RANGE_JPEG;
}

}  // namespace media
