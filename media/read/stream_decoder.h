// The decoder of a video stream, and what a decoded picture says beyond the stream's header: the
// pixel format the decoder gives, and what some files keep only in their frames (DV's field
// order, HDR metadata that arrives as SEI messages of H.265).
#pragma once

#include <string>

#include "media/av/av_handles.h"
#include "media/av/video_format.h"

namespace media {

// The stream's decoder, opened: FFmpeg's own, but for VP9 with an alpha channel (a WebM stream
// of alpha mode 1), which takes libvpx's, since FFmpeg's own decodes the colour alone. `threads`
// as AVCodecContext::thread_count (0: as many as suit the machine). Throws RunError naming `name`
// when the codec has no decoder or it cannot be opened.
CodecContext openDecoder(const std::string& name, const AVStream& stream, int threads);

// Completes `format`, which describes a video stream, from the first picture decoded of it: the
// pixel format, and where the stream leaves them unsaid the field order, chroma location and
// colour description, and the side data of the frame that streams also carry (HDR mastering
// display and light levels, the display matrix).
void addFirstPictureFacts(const AVFrame& picture, VideoFormat& format);

}  // namespace media
