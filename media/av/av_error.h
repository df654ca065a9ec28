// FFmpeg's error codes as text, and the one way the command line turns them into a RunError.
#pragma once

#include <string>
#include <string_view>

namespace media {

// The text FFmpeg gives for an AVERROR code, e.g. "No such file or directory".
std::string avErrorText(int code);

// Throws RunError "<subject>: <text of code>"; subject names the file (and the step, if useful).
[[noreturn]] void throwAvError(std::string_view subject, int code);

}  // namespace media
