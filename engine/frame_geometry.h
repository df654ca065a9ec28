// Geometry of a source bitmap, as the buffers are sized for it.
#pragma once

#include <cstdint>

#include "module/host_interface.h"

struct FrameGeometry {
    std::int32_t w;
    std::int32_t h;
    std::int32_t pitch;
    std::int32_t modulo;

    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

inline FrameGeometry geometryOf(const VFBitmap& bitmap) {
    return {bitmap.w, bitmap.h, bitmap.pitch, bitmap.modulo};
}

// h * (pitch + modulo): the size of one frame buffer, exact for any 32-bit geometry with h, pitch
// and modulo not negative.
inline std::uint64_t frameBytesOf(const FrameGeometry& g) {
    return static_cast<std::uint64_t>(g.h) * (static_cast<std::uint64_t>(g.pitch) + static_cast<std::uint64_t>(g.modulo));
}
