/*
 * Turns a requested view name into its View, and two frames into a picture of where they differ.
 */
#include "tune/views.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace tune {

// The match is exact, including case: "Diff" gives nothing.
std::optional<View> viewNamed(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, View>, 4> names{{
        {"input", View::input},
        {"output", View::output},
        {"debug", View::debug},
        {"diff", View::diff},
    }};
    for (const auto& [text, view] : names) {
        if (text == name) return view;
    }
    return std::nullopt;
}

// Sizes come from `after`, so `before` must be at least as large.
host::Frame differenceImage(const host::Frame& before, const host::Frame& after) {
    host::Frame image = host::Frame::blank(after.w, after.h);
    for (std::int32_t y = 0; y < image.h; ++y) {
        const std::uint8_t* b = before.row(y);
        const std::uint8_t* a = after.row(y);
        std::uint8_t* out = image.row(y);
        for (std::int32_t x = 0; x < image.w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Worked out in int, so nothing wraps before the cap: 120 against 123 gives 24,
                // and differences of 32 or more give 255.
                const int d = std::abs(a[4 * x + c] - b[4 * x + c]) * differenceGain;
                out[4 * x + c] = static_cast<std::uint8_t>(std::min(d, 255));
            }
        }
    }
    return image;
}

}  // namespace tune
