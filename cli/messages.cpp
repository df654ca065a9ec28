/*
 * Writes the program's lines to standard error, with FFmpeg's -strict advice replaced on the way.
 */
#include "cli/messages.h"

#include <iostream>

namespace cli {

std::string inOurWords(const std::string& text) {
    const std::size_t advice = text.find("'-strict ");
    if (advice == std::string::npos) return text;
    // Without a comma or full stop before the advice, the cut falls at the advice's own opening
    // quote.
    const std::size_t clause = text.find_last_of(",.", advice);
    return text.substr(0, clause == std::string::npos ? advice : clause) + "; --allow-experimental allows it";
}

std::string counted(std::int64_t count, const std::string& singular) {
    return std::to_string(count) + " " + singular + (count == 1 ? "" : "s");
}

void say(const std::string& text) { std::cerr << programPrefix << inOurWords(text) << '\n'; }

void warn(const std::string& text) { say("warning: " + text); }

}  // namespace cli
