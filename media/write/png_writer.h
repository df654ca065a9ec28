// PNG images of BGRA frames, encoded by libavcodec's PNG encoder as 8-bit RGB (the spare byte is
// not stored).
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame.h"

namespace media {

// How the PNG's rows are compressed: as small as the encoder's default makes them, or stored
// without compression, several times faster, for a picture that only crosses a local connection.
// The pixels are the same either way.
enum class PngPacking { compressed, stored };

// The bytes of a PNG file showing `image`. Throws RunError if the encoder fails.
std::vector<std::uint8_t> encodePng(const host::Frame& image, PngPacking packing = PngPacking::compressed);

}  // namespace media
