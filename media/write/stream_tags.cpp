/*
 * Filters a dictionary of tags by what is to become of the stream or file. copyLastingTags walks
 * the source dictionary and asks tagLasts about each key, which settles it from the target and the
 * statistics names. The encoder tag functions only build strings; callers set them after the copy.
 */
#include "media/write/stream_tags.h"

#include <array>
#include <new>
#include <string_view>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/avstring.h>
}

namespace media {
namespace {

// Statistics a Matroska writer (mkvmerge, or FFmpeg's own DURATION) records of the stream it
// wrote, by name or with a language after a dash ("BPS-eng"); and the list of them it keeps.
constexpr std::array<std::string_view, 4> statisticsTags{"BPS", "DURATION", "NUMBER_OF_FRAMES",
                                                         "NUMBER_OF_BYTES"};
constexpr std::string_view statisticsPrefix = "_STATISTICS_";

bool sameName(std::string_view a, std::string_view b) {
    // The size test comes first, so the bounded compare stays inside both views, which need no
    // terminating null.
    return a.size() == b.size() && av_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isStatistics(std::string_view key) {
    if (key.size() >= statisticsPrefix.size() &&
        sameName(key.substr(0, statisticsPrefix.size()), statisticsPrefix))
        return true;
    // "BPS-eng" is cut to "BPS"; without a dash find gives npos and the whole key is compared.
    const std::string_view name = key.substr(0, key.find('-'));
    for (const std::string_view tag : statisticsTags) {
        if (sameName(name, tag)) return true;
    }
    return false;
}

bool tagLasts(std::string_view key, TagTarget target) {
    switch (target) {
        case TagTarget::encodedVideo:
            if (sameName(key, "encoder") || sameName(key, "alpha_mode")) return false;
            return !isStatistics(key);
        case TagTarget::copiedStream: return !isStatistics(key);
        case TagTarget::container: return !sameName(key, "encoder");
    }
    return true;
}

}  // namespace

void copyLastingTags(AVDictionary** to, const AVDictionary* from, TagTarget target) {
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the ignore-suffix flag matches every entry, and passing the last entry
    // back resumes after it.
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (!tagLasts(entry->key, target)) continue;
        // With flags 0 an entry already in `to` under this key is replaced.
        if (av_dict_set(to, entry->key, entry->value, 0) < 0) throw std::bad_alloc();
    }
}

std::string streamEncoderTag(const AVCodec& encoder) {
    return std::string(LIBAVCODEC_IDENT " ") + encoder.name;
}

std::string containerEncoderTag() { return LIBAVFORMAT_IDENT; }

}  // namespace media
