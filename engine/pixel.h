// Pixel words and the two per-pixel formulas the engine is built on. A word holds, in memory order,
// blue, green, red and a spare byte; colours below are 0xRRGGBB with the spare byte 0.
#pragma once

#include <cstdint>
#include <cstring>

using Pixel32 = std::uint32_t;

inline constexpr Pixel32 debugStable = 0x7F0000;
inline constexpr Pixel32 debugDenoised = 0x3F3F00;
inline constexpr Pixel32 debugCandidate = 0xFF0000;
inline constexpr Pixel32 debugRepaired = 0xFFFFFF;
inline constexpr Pixel32 colourBits = 0xFFFFFF;      // what a debug undo inverts
inline constexpr Pixel32 denoiseTopBits = 0xF8F8F8;  // top five bits of blue, green and red

inline constexpr unsigned redOf(Pixel32 p) { return (p >> 16) & 0xFF; }
inline constexpr unsigned greenOf(Pixel32 p) { return (p >> 8) & 0xFF; }
inline constexpr unsigned blueOf(Pixel32 p) { return p & 0xFF; }

// The word at p, and the word written to p: four bytes in memory order.
inline Pixel32 loadPixel(const std::uint8_t* p) {
    Pixel32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePixel(std::uint8_t* p, Pixel32 v) { std::memcpy(p, &v, sizeof v); }

// Weights add up to 255, so the result lies in 0 ... 254.
inline constexpr std::uint8_t luma(Pixel32 p) {
    return static_cast<std::uint8_t>((76 * redOf(p) + 150 * greenOf(p) + 29 * blueOf(p)) >> 8);
}

// Byte-wise floor(a/2) + floor(b/2) over all four bytes; no carry crosses a byte.
inline constexpr Pixel32 halfSum(Pixel32 a, Pixel32 b) {
    return ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu);
}
