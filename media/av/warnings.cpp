#include "media/av/warnings.h"

#include <iostream>

namespace media {

void warn(const std::string& text) { std::cerr << "flimmers: warning: " << text << '\n'; }

}  // namespace media
