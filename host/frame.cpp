/*
 * Works out the padded row length of a frame and turns down sizes whose byte count would not fit a
 * signed 32-bit integer, before blank() allocates anything.
 */
#include "host/frame.h"

#include <limits>

namespace host {

std::int32_t Frame::pitchFor(std::int32_t w) { return (4 * w + 15) / 16 * 16; }

std::string Frame::sizeFault(std::int32_t w, std::int32_t h) {
    if (w < 0 || h < 0) return "negative size";
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // In 64 bits, since 4 * w alone overflows 32 bits from w = 536870912; w = 5 gives 35 / 16 * 16
    // = 32.
    const std::int64_t pitch = (4 * std::int64_t{w} + 15) / 16 * 16;
    if (pitch > limit || pitch * h > limit) return "too large for a 32-bit bitmap";
    return "";
}

Frame Frame::blank(std::int32_t w, std::int32_t h) {
    if (const std::string fault = sizeFault(w, h); !fault.empty()) {
        throw Error("cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " frame: " + fault);
    }
    Frame f;
    f.w = w;
    f.h = h;
    f.pitch = pitchFor(w);
    f.bytes.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(f.pitch), 0);
    return f;
}

}  // namespace host
