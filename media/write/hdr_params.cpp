/*
 * Turns a source's HDR side data into text options for libx265 and SVT-AV1. hdrOptions() picks the
 * syntax by the encoder's name, fetches the two kinds of side data through sideDataOf(), and has
 * masteringText() write the mastering values with the number format that encoder reads. The result
 * is one option whose value is a ':' list, which joinParameterLists() can merge with a list
 * already set under the same key.
 */
#include "media/write/hdr_params.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace media {
namespace {

// Entries too short to hold an Item are passed over and the search goes on. The bytes are copied
// out because a byte buffer need not be aligned for Item.
template <typename Item>
std::optional<Item> sideDataOf(const VideoFormat& source, AVPacketSideDataType type) {
    for (const StreamSideData& data : source.sideData) {
        if (data.type != type || data.bytes.size() < sizeof(Item)) continue;
        Item item{};
        std::memcpy(&item, data.bytes.data(), sizeof item);
        return item;
    }
    return std::nullopt;
}

// Adding 0.5 before the cast rounds to nearest, for values that are not negative: 0.3127 in units
// of 1/50000 gives 15635.
std::string scaled(AVRational value, double unit) {
    return std::to_string(static_cast<long long>(av_q2d(value) * unit + 0.5));
}

// std::to_string() gives six decimals, so "0.265000" becomes "0.265" and "1000.000000" becomes
// "1000". The point stops the trimming before the zeros of the whole part.
std::string plain(AVRational value) {
    std::string text = std::to_string(av_q2d(value));
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)": green, blue and red as both encoders order them.
std::string masteringText(const AVMasteringDisplayMetadata& m, std::string (*number)(AVRational, double),
                          double chromaticity, double luminance) {
    std::string text;
    const auto pair = [&](const char* name, const AVRational& a, const AVRational& b, double unit) {
        text.append(name).append("(").append(number(a, unit)).append(",").append(number(b, unit)).append(")");
    };
    // FFmpeg stores the primaries as red, green, blue, hence the indices 1, 2, 0.
    pair("G", m.display_primaries[1][0], m.display_primaries[1][1], chromaticity);
    pair("B", m.display_primaries[2][0], m.display_primaries[2][1], chromaticity);
    pair("R", m.display_primaries[0][0], m.display_primaries[0][1], chromaticity);
    pair("WP", m.white_point[0], m.white_point[1], chromaticity);
    pair("L", m.max_luminance, m.min_luminance, luminance);
    return text;
}

}  // namespace

EncoderOptions hdrOptions(const AVCodec& encoder, const VideoFormat& source) {
    const bool x265 = std::strcmp(encoder.name, "libx265") == 0;
    if (!x265 && std::strcmp(encoder.name, "libsvtav1") != 0) return {};
    const auto mastering =
        sideDataOf<AVMasteringDisplayMetadata>(source, AV_PKT_DATA_MASTERING_DISPLAY_METADATA);
    const auto light = sideDataOf<AVContentLightMetadata>(source, AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
    std::string items;
    const auto add = [&items](const std::string& item) { items += (items.empty() ? "" : ":") + item; };
    // The text holds both primaries and luminance, so with either one unset nothing is written.
    if (mastering && mastering->has_primaries != 0 && mastering->has_luminance != 0) {
        if (x265) {
            add("master-display=" + masteringText(*mastering, scaled, 50000, 10000));
        } else {
            add("mastering-display=" + masteringText(
                                           *mastering, [](AVRational v, double) { return plain(v); }, 1, 1));
        }
    }
    if (light) {
        add(std::string(x265 ? "max-cll=" : "content-light=") + std::to_string(light->MaxCLL) + "," +
            std::to_string(light->MaxFALL));
    }
    if (items.empty()) return {};
    return {{x265 ? "x265-params" : "svtav1-params", items}};
}

// With "x265-params" holding "crf=18", adding "max-cll=1000,400" gives "crf=18:max-cll=1000,400".
EncoderOptions joinParameterLists(EncoderOptions options, const EncoderOptions& more) {
    for (const auto& item : more) {
        const auto own = std::find_if(options.begin(), options.end(),
                                      [&item](const auto& mine) { return mine.first == item.first; });
        if (own == options.end()) {
            options.push_back(item);
        } else {
            own->second += ":" + item.second;
        }
    }
    return options;
}

}  // namespace media
