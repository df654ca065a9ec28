// Where a pixel format keeps each sample of a picture, so that single samples can be read and
// written in place: the plane, the bytes from one sample of a row to the next and to the first
// one, and the sample's bits within a 1-byte unit or a 2-byte unit in the format's byte order (as
// FFmpeg's own av_read_image_line2 reads them). Formats with palettes, bit streams, floats, Bayer
// patterns, hardware frames or XYZ colours have no such layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace media {

struct SampleLayout {
    int plane = 0;
    int step = 0;
    int offset = 0;
    int shift = 0;
    int depth = 0;
    bool wide = false;  // a 2-byte unit
    bool bigEndian = false;

    int maximum() const { return (1 << depth) - 1; }
};

struct PixelLayout {
    bool rgb = false;  // red, green, blue; otherwise luma and, unless grey, two chroma components
    int colours = 0;   // colour components: 3, or 1 for grey; alpha is not among them
    std::array<SampleLayout, 3> colour{};  // red, green, blue or Y, U, V, in that order
    // log2 of the chroma subsampling, across and down; 0 for RGB and grey.
    int chromaShiftX = 0;
    int chromaShiftY = 0;
};

// True for pixel formats that carry RGB (packed or planar), false for YUV and grey.
bool isRgbFormat(AVPixelFormat format);
// True when the format has an alpha channel.
bool hasAlpha(AVPixelFormat format);

// The layout of `format`, or nothing when its samples cannot be written one at a time.
std::optional<PixelLayout> pixelLayout(AVPixelFormat format);

inline int readSample(const SampleLayout& s, const std::uint8_t* at) {
    const unsigned unit = !s.wide       ? at[0]
                          : s.bigEndian ? (unsigned{at[0]} << 8) | at[1]
                                        : (unsigned{at[1]} << 8) | at[0];
    return static_cast<int>((unit >> s.shift) & static_cast<unsigned>(s.maximum()));
}

// Writes `value` (0 ... maximum) into the sample's bits, leaving the unit's other bits as they are.
inline void writeSample(const SampleLayout& s, std::uint8_t* at, int value) {
    const unsigned mask = static_cast<unsigned>(s.maximum()) << s.shift;
    const unsigned bits = static_cast<unsigned>(value) << s.shift;
    if (!s.wide) {
        at[0] = static_cast<std::uint8_t>((at[0] & ~mask) | bits);
        return;
    }
    const std::size_t high = s.bigEndian ? 0 : 1;
    const unsigned unit = (unsigned{at[high]} << 8) | at[1 - high];
    const unsigned written = (unit & ~mask) | bits;
    at[high] = static_cast<std::uint8_t>(written >> 8);
    at[1 - high] = static_cast<std::uint8_t>(written);
}

}  // namespace media
