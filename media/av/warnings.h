// Warnings of the media layer (a stream left out, a pixel format that loses detail): each goes to
// the handler the program sets, from whichever thread finds it. Without a handler they are dropped.
#pragma once

#include <functional>
#include <string>

namespace media {

using WarningHandler = std::function<void(const std::string& text)>;

// Sets the handler; call it before any run starts, since the run's threads read it unguarded.
void setWarningHandler(WarningHandler handler);

void warn(const std::string& text);

}  // namespace media
