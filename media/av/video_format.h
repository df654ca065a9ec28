// What a video writer needs to know of the picture stream it encodes, and the timing of one frame.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace media {

// One item of a stream's side data (AV_PKT_DATA_*): its type and its bytes as FFmpeg lays them out.
struct StreamSideData {
    AVPacketSideDataType type;
    std::vector<std::uint8_t> bytes;
};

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
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;  // progressive, or which field comes first
    AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
    // How the source was coded, for an encoder of the same codec: its codec, profile (FF_PROFILE_*)
    // and bit rate (0: unknown).
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    std::int64_t bitRate = 0;
    // What the stream says of its pictures beyond their pixels: the display matrix (rotation),
    // HDR mastering display and content light levels, and any other side data it carries.
    std::vector<StreamSideData> sideData;
};

// Presentation time and duration of one frame, in the stream's time base.
struct FrameTiming {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
};

}  // namespace media
