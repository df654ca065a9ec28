// Frames whose every byte, padding included, tells which frame and which byte it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

inline host::Frame patternedFrame(std::int32_t w, std::int32_t h, int index) {
    host::Frame frame = host::Frame::blank(w, h);
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
        // As 251 is prime, the pattern does not line up with rows padded to 16 bytes. Byte 2 of
        // frame 1 is 53 + 14 + 1 = 68.
        frame.bytes[i] = static_cast<std::uint8_t>(index * 53 + static_cast<int>(i % 251) * 7 + 1);
    }
    return frame;
}

// Padding is inverted too, so results can be compared over whole byte vectors.
inline host::Frame invertedFrame(const host::Frame& frame) {
    host::Frame inverted = frame;
    for (std::uint8_t& byte : inverted.bytes) byte = static_cast<std::uint8_t>(~byte);
    return inverted;
}

inline bool allZero(const host::Frame& frame) {
    for (const std::uint8_t byte : frame.bytes) {
        if (byte != 0) return false;
    }
    return true;
}
