#include "split/join_limits.h"

#include <algorithm>
#include <cstring>

namespace split {
namespace {

bool named(const AVOutputFormat& format, const char* name) { return std::strcmp(format.name, name) == 0; }

// Whether every frame the coding writes stands alone: FFV1, the default, with one frame a group
// (its default option g=1, unless changed), or a codec that codes nothing else.
bool framesStandAlone(const PartCoding& coding) {
    const AVCodec* encoder =
        coding.codec.empty() ? nullptr : avcodec_find_encoder_by_name(coding.codec.c_str());
    const AVCodecDescriptor* codec = encoder != nullptr ? avcodec_descriptor_get(encoder->id)
                                     : coding.codec.empty()
                                         ? avcodec_descriptor_get(AV_CODEC_ID_FFV1)
                                         : avcodec_descriptor_get_by_name(coding.codec.c_str());
    if (codec == nullptr) return false;
    if (codec->id == AV_CODEC_ID_FFV1) {
        return std::none_of(coding.options.begin(), coding.options.end(),
                            [](const auto& option) { return option.first == "g" && option.second != "1"; });
    }
    return (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
}

}  // namespace

void refuseUnjoinableOutput(const std::string& output, const std::string& formatName,
                            const PartCoding& coding) {
    // Containers whose muxers write each packet's own times as given, from the first packet on.
    static const char* const timed[] = {"matroska", "webm", "mp4", "mov"};
    const AVOutputFormat& format = media::outputFormatFor(output, formatName);
    if (std::any_of(std::begin(timed), std::end(timed),
                    [&format](const char* name) { return named(format, name); }))
        return;
    // AVI keeps frame places: a part's frames take the whole run's times in the join, in order.
    if (named(format, "avi")) {
        if (!framesStandAlone(coding)) throw UnjoinableOutput(output, format.name, true);
        return;
    }
    throw UnjoinableOutput(output, format.name, false);
}

void refuseUntimedInput(const std::string& input, const media::FrameIndex& index) {
    if (index.pts.empty()) throw UntimedInput(input);
}

}  // namespace split
