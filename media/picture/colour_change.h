// How a change of BGRA pixels (blue, green and red, in 8-bit levels) changes the samples of
// another pixel format: for RGB each component's own change, scaled to its depth; for YUV and grey
// the change through the colour matrix and range the picture is written with, at each
// component's depth. Only differences pass through it, so no offset, rounding or clipping of a
// conversion of whole pixels enters the result.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "media/picture/pixel_layout.h"

namespace media {

class ColourChange {
public:
    ColourChange(const PixelLayout& layout, AVColorSpace space, bool fullRange);

    // The change of colour component `component` (an index of PixelLayout::colour) for the
    // average change of `pixels` pixels whose blue, green and red changes add up to the three
    // sums, rounded to the nearest level of the component.
    int of(int component, std::int64_t blue, std::int64_t green, std::int64_t red,
           std::int64_t pixels) const {
        const auto& f = factors_[static_cast<std::size_t>(component)];
        const std::int64_t sum = f[0] * blue + f[1] * green + f[2] * red;
        // Halves round away from zero, so that equal changes up and down give equal steps. A whole
        // footprint has a power of two of pixels, and its quotient is a shift.
        const std::int64_t size = sum < 0 ? -sum : sum;
        std::int64_t steps = 0;
        if ((pixels & (pixels - 1)) == 0) {
            const int bits = fractionBits + std::countr_zero(static_cast<std::uint64_t>(pixels));
            steps = (size + (std::int64_t{1} << (bits - 1))) >> bits;
        } else {
            const std::int64_t divisor = pixels << fractionBits;
            steps = (size + divisor / 2) / divisor;
        }
        return static_cast<int>(sum < 0 ? -steps : steps);
    }

private:
    static constexpr int fractionBits = 16;

    // Per component: levels per 8-bit level of blue, green and red, in 1/2^fractionBits.
    std::array<std::array<std::int64_t, 3>, 3> factors_{};
};

}  // namespace media
