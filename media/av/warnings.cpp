/*
 * Keeps the handler in a function-local static, so it exists even when another file's static
 * initialiser calls in.
 */
#include "media/av/warnings.h"

#include <utility>

namespace media {
namespace {

WarningHandler& handler() {
    static WarningHandler installed;
    return installed;
}

}  // namespace

void setWarningHandler(WarningHandler handler) { media::handler() = std::move(handler); }

void warn(const std::string& text) {
    if (handler()) handler()(text);
}

}  // namespace media
