#include "cli/messages.h"

#include <iostream>

namespace cli {

std::string inOurWords(const std::string& text) {
    const std::size_t advice = text.find("'-strict ");
    if (advice == std::string::npos) return text;
    const std::size_t clause = text.find_last_of(",.", advice);
    return text.substr(0, clause == std::string::npos ? advice : clause) + "; --allow-experimental allows it";
}

void say(const std::string& text) { std::cerr << programPrefix << inOurWords(text) << '\n'; }

void warn(const std::string& text) { say("warning: " + text); }

}  // namespace cli
