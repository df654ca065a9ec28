/*
 * Goes through row() on both sides, so the two frames may differ in pitch but not in size.
 */
#include "media/picture/spare_bytes.h"

namespace media {

void keepSpareBytes(const host::Frame& input, host::Frame& output) {
    for (std::int32_t y = 0; y < output.h; ++y) {
        const std::uint8_t* from = input.row(y);
        std::uint8_t* to = output.row(y);
        for (std::int32_t x = 0; x < output.w; ++x) to[4 * x + 3] = from[4 * x + 3];
    }
}

}  // namespace media
