/*
 * Prefixes the text and streams it to std::cerr, unfiltered.
 */
#include "cli/warnings.h"

#include <iostream>

namespace cli {

void warn(const std::string& text) { std::cerr << "flimmers: warning: " << text << '\n'; }

}  // namespace cli
