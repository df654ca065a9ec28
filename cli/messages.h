// What the command says on standard error: every line starts with the program's name. This is
// the one place that writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// "flimmers: ", for the signal handler, which can only write bytes as they are.
inline constexpr std::string_view programPrefix = "flimmers: ";

// `text` with FFmpeg's advice to use its own command's -strict option (the last clause, from the
// comma or full stop before it) given as the option of flimmers that does the same.
std::string inOurWords(const std::string& text);

// "1 frame", "2 frames".
std::string counted(std::int64_t count, const std::string& singular);

// Writes "flimmers: <text>" and a newline on standard error, in our words.
void say(const std::string& text);

// say("warning: <text>"), whatever --quiet says.
void warn(const std::string& text);

}  // namespace cli
