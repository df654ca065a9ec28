// What the page shows of a frame: the input, the filter's output, its debug view (the filter
// painting its decisions instead of repairing), or the difference between output and input,
// amplified so that a repair of a few levels is seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/frame.h"

namespace tune {

enum class View { input, output, debug, diff };

// The view of a name as requests give it ("input", "output", "debug", "diff"), or nothing.
std::optional<View> viewNamed(std::string_view name);

// Each colour byte of the difference image is |after - before| times this, at most 255.
inline constexpr int differenceGain = 8;

// The amplified difference of two frames of one size, as a frame of that size: black where
// they agree, the spare byte zero.
host::Frame differenceImage(const host::Frame& before, const host::Frame& after);

}  // namespace tune
