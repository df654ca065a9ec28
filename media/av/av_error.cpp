/*
 * Turns FFmpeg's error codes into words and throws them with a subject in front; a code without a
 * description is shown by its number.
 */
#include "media/av/av_error.h"

#include <array>

extern "C" {
#include <libavutil/error.h>
}

#include "media/av/errors.h"

namespace media {

std::string avErrorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(code, text.data(), text.size()) < 0) return "error " + std::to_string(code);
    return text.data();
}

void throwAvError(std::string_view subject, int code) {
    throw RunError(std::string(subject) + ": " + avErrorText(code));
}

}  // namespace media
