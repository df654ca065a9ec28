// Warnings go to standard error as "flimmers: warning: <text>", whatever --quiet says.
#pragma once

#include <string>

namespace cli {

void warn(const std::string& text);

}  // namespace cli
