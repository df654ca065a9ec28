// What the command says on standard error: every line starts with the program's name. This is
// the one place that writes it.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// "flimmers: ", for the signal handler, which can only write bytes as they are.
inline constexpr std::string_view programPrefix = "flimmers: ";

// Writes "flimmers: <text>" and a newline on standard error.
void say(const std::string& text);

// say("warning: <text>"), whatever --quiet says.
void warn(const std::string& text);

}  // namespace cli
