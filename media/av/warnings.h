// Warnings go to standard error as "flimmers: warning: <text>", whatever --quiet says.
#pragma once

#include <string>

namespace media {

void warn(const std::string& text);

}  // namespace media
