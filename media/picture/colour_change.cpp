#include "media/picture/colour_change.h"

#include <cmath>

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {
namespace {

// swscale's coefficient tables count in 1/65536.
constexpr double tableUnit = 65536.0;

}  // namespace

ColourChange::ColourChange(const PixelLayout& layout, AVColorSpace space, bool fullRange) {
    const auto fixed = [](double factor) { return std::llround(std::ldexp(factor, fractionBits)); };
    const auto levels = [&layout](int component) {
        return layout.colour[static_cast<std::size_t>(component)];
    };
    if (layout.rgb) {
        for (int c = 0; c < 3; ++c) {
            // Blue, green and red sums in that order; the components are red, green, blue.
            factors_[static_cast<std::size_t>(c)][static_cast<std::size_t>(2 - c)] =
                fixed(levels(c).maximum() / 255.0);
        }
        return;
    }
    // The scaler's matrix, as the converters use it: its table holds the factors from limited-range
    // V to red and from U to blue, 2 (1 - Kr) and 2 (1 - Kb) times 255/224, in 1/65536.
    const int* table = sws_getCoefficients(space);
    const double kr = 1.0 - table[0] * 224.0 / (510.0 * tableUnit);
    const double kb = 1.0 - table[1] * 224.0 / (510.0 * tableUnit);
    const double kg = 1.0 - kr - kb;
    const auto scale = [&](int component, int limitedSpan) {
        const SampleLayout& sample = levels(component);
        return fullRange ? sample.maximum() / 255.0 : limitedSpan * std::ldexp(1.0, sample.depth - 8) / 255.0;
    };
    const double y = scale(0, 219);
    factors_[0] = {fixed(y * kb), fixed(y * kg), fixed(y * kr)};
    if (layout.colours == 1) return;
    const double u = scale(1, 224) / (2.0 * (1.0 - kb));
    const double v = scale(2, 224) / (2.0 * (1.0 - kr));
    factors_[1] = {fixed(u * (1.0 - kb)), fixed(-u * kg), fixed(-u * kr)};
    factors_[2] = {fixed(-v * kb), fixed(-v * kg), fixed(v * (1.0 - kr))};
}

}  // namespace media
