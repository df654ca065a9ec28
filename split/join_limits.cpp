#include "split/join_limits.h"

#include <algorithm>
#include <cstring>

#include "media/write/encoder_choice.h"

namespace split {

void refuseUnjoinableOutput(const std::string& output, const std::string& formatName) {
    // Containers whose muxers write each packet's own times as given, from the first packet on.
    static const char* const exact[] = {"matroska", "webm", "mp4", "mov"};
    const AVOutputFormat& format = media::outputFormatFor(output, formatName);
    const bool joinable = std::any_of(std::begin(exact), std::end(exact), [&format](const char* name) {
        return std::strcmp(format.name, name) == 0;
    });
    if (!joinable) throw UnjoinableOutput(output, format.name);
}

void refuseUntimedInput(const std::string& input, const media::FrameIndex& index) {
    if (index.pts.empty()) throw UntimedInput(input);
}

}  // namespace split
