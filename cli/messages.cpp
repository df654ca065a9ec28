#include "cli/messages.h"

#include <iostream>

namespace cli {

void say(const std::string& text) { std::cerr << programPrefix << text << '\n'; }

void warn(const std::string& text) { say("warning: " + text); }

}  // namespace cli
