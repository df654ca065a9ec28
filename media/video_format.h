// What a video writer needs to know of the picture stream it encodes, and the timing of one frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace media {

// Presentation time and duration of one frame, in the stream's time base.
struct FrameTiming {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
};

// The timing of output frame N, or nothing when there is none; may be asked from another thread
// than the one that records the timings.
using TimingSource = std::function<std::optional<FrameTiming>(std::int64_t frame)>;

struct VideoFormat {
    std::int32_t w = 0;
    std::int32_t h = 0;
    AVRational timeBase{1, 25};
    AVRational frameRate{25, 1};
    AVRational sampleAspectRatio{0, 1};
    AVPixelFormat sourcePixelFormat = AV_PIX_FMT_BGRA;  // what the pictures were before BGRA
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};

}  // namespace media
