// The fourth byte of a BGRA pixel is the filter's spare: the filter may write anything there (its
// averages run over all four bytes), while the command line's output keeps the input's alpha or
// padding byte unchanged.
#pragma once

#include "host/frame.h"

namespace media {

// Copies the fourth byte of every pixel of `input` into `output`, a frame of the same size; the
// blue, green and red of `output` and the rows' padding are left alone.
void keepSpareBytes(const host::Frame& input, host::Frame& output);

}  // namespace media
