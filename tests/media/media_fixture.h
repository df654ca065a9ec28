// Small video files for the media library's tests, made with libavformat and libavcodec directly
// (not with the library's own writer): a few flat grey frames, each a level of its own so that a
// decoded frame tells which one it is, at frame times i / framesPerSecond.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace media_test {

struct ClipRecipe {
    AVCodecID codec = AV_CODEC_ID_FFV1;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int w = 32;
    int h = 16;
    int frames = 3;
    int framesPerSecond = 25;
    int keyFrameInterval = 12;
    int bFrames = 0;  // most B-frames in a row, for an encoder that makes them
};

// What the encoder made, in frame numbers (the encoder's time base is one frame).
struct WrittenClip {
    std::vector<std::int64_t> keyFrames;  // frames of the key packets, ascending
    bool reordered = false;               // some packet came before one of an earlier frame
};

// Writes the clip in the container that the extension names.
WrittenClip writeClip(const std::string& path, const ClipRecipe& recipe);

// The grey level of frame `frame`'s luma, 8-bit: apart far enough to tell lossy frames apart.
int levelOf(int frame);

// The frame that a decoded picture of the clip shows: the one whose level is nearest to the
// picture's luma at its centre; -1 when none is within a few levels.
int frameShown(const AVFrame& picture);

// A WAV file of a short tone: a file with no video.
void writeWav(const std::string& path);

}  // namespace media_test
