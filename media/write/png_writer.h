// PNG images of BGRA frames, encoded by libavcodec's PNG encoder as 8-bit RGB (the spare byte is
// not stored).
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame.h"

namespace media {

// The bytes of a PNG file showing `image`. Throws RunError if the encoder fails.
std::vector<std::uint8_t> encodePng(const host::Frame& image);

}  // namespace media
