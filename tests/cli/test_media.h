// Media files for the command-line tests, made and read back with FFmpeg's libraries directly (not
// with the command line's own reader and writer): short clips of given BGRA frames, with or
// without an audio stream, and PNG images.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include "host/host.h"

namespace cli_test {

struct ClipRecipe {
    explicit ClipRecipe(std::vector<host::Frame> clipFrames, AVPixelFormat format = AV_PIX_FMT_BGR0, bool withAudio = false)
        : frames(std::move(clipFrames)), pixelFormat(format), audio(withAudio) {}

    std::vector<host::Frame> frames;
    int framesPerSecond = 25;
    AVPixelFormat pixelFormat = AV_PIX_FMT_BGR0;  // of the FFV1 video stream
    bool audio = true;                            // a mono 8 kHz PCM tone as long as the video
    std::vector<std::int64_t> pts;                // in 1/1000 s, one per frame; empty: 1/fps apart from 0
    int keyFrameInterval = 12;                    // frames from one key frame to the next
    AVCodecID videoCodec = AV_CODEC_ID_FFV1;      // H.264 takes a YUV pixel format, with B-frames
};

// Writes the clip (lossless FFV1 video unless the recipe names another codec), in the container the
// extension names.
void writeClip(const std::string& path, const ClipRecipe& recipe);

struct ClipContents {
    std::vector<host::Frame> frames;         // the first video stream, decoded to BGRA
    std::vector<std::int64_t> microseconds;  // presentation time of each frame
    std::string videoCodec;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int streams = 0;
    std::vector<std::string> audioPackets;   // payloads of the audio stream's packets, in order
};

ClipContents readClip(const std::string& path);

// A file as its packets give it, read without decoding: one line per stream (type, codec, picture
// size and format, aspect ratio, frame rate or sample rate and channels, time base) and one per
// packet in file order (stream, decoding and presentation time, duration, key flag, size, MD5 of
// the payload), so two files with the same lines hold the same frames at the same times.
struct FilePackets {
    std::vector<std::string> streams;
    std::vector<std::string> packets;
};

FilePackets readPackets(const std::string& path);

// A PNG file decoded to a BGRA frame (spare byte 0).
host::Frame readPng(const std::string& path);

}  // namespace cli_test
