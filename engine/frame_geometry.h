// Geometry of a source bitmap, as the buffers are sized for it. pitch and modulo keep the host's
// pointer-sized values, so a geometry that only the low 32 bits would make look servable stays
// different from the one the buffers were sized for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/host_interface.h"

struct FrameGeometry {
    std::int32_t w;
    std::int32_t h;
    std::ptrdiff_t pitch;
    std::ptrdiff_t modulo;

    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

inline FrameGeometry geometryOf(const VFBitmap& bitmap) {
    return {bitmap.w, bitmap.h, bitmap.pitch, bitmap.modulo};
}

// h * (pitch + modulo): the size of one frame buffer, exact for any geometry with h, pitch and
// modulo not negative and each below 2^31.
inline std::uint64_t frameBytesOf(const FrameGeometry& g) {
    return static_cast<std::uint64_t>(g.h) *
           (static_cast<std::uint64_t>(g.pitch) + static_cast<std::uint64_t>(g.modulo));
}

// The history buffer: two bytes per byte of a frame for the slots, then the block hints, one byte
// per 32 bytes of each row (blockHintsAt in engine/frame_pass.h).
inline std::uint64_t historyBufferBytesOf(const FrameGeometry& g) {
    return 2 * frameBytesOf(g) + static_cast<std::uint64_t>(g.h) * (static_cast<std::uint64_t>(g.pitch) / 32);
}
