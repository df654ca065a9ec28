// How a change of BGRA pixels (blue, green and red, in 8-bit levels) changes the samples of
// another pixel format: for RGB each component's own change, scaled to its depth; for YUV and grey
// the change through the colour matrix and range the picture is written with, at each
// component's depth. Only differences pass through it, so no offset, rounding or clipping of a
// conversion of whole pixels enters the result.
#pragma once

#include <array>
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "media/pixel_layout.h"

namespace media {

class ColourChange {
public:
    ColourChange(const PixelLayout& layout, AVColorSpace space, bool fullRange);

    // The change of colour component `component` (an index of PixelLayout::colour) for the
    // average change of `pixels` pixels whose blue, green and red changes add up to the three
    // sums, rounded to the nearest level of the component.
    int of(int component, std::int64_t blue, std::int64_t green, std::int64_t red, std::int64_t pixels) const;

private:
    // Per component: levels per 8-bit level of blue, green and red, in 1/65536.
    std::array<std::array<std::int64_t, 3>, 3> factors_{};
};

}  // namespace media
