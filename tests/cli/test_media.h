// Media files for the command-line tests, made and read back with FFmpeg's libraries directly (not
// with the command line's own reader and writer): short clips of given BGRA frames, with or
// without an audio stream, with chapters, attachments, a timecode and what the video stream says
// of its pictures; and PNG images. The pictures pass between files and frames as packed raw
// frames (test_frames.h), so they keep FFmpeg's own row order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/codec_par.h>
#include <libavutil/pixfmt.h>
}

#include "host/host.h"

namespace cli_test {

struct Chapter {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

struct Attachment {
    std::string filename;
    std::string mimetype;
    std::string bytes;
    bool operator==(const Attachment&) const = default;
};

// What a video stream says of its pictures beyond their pixels, as its side data and parameters.
struct PictureFacts {
    std::optional<double> rotation;                     // degrees counterclockwise, the display matrix's
    std::optional<std::array<double, 10>> mastering;    // primaries r, g, b and white point (x, y),
                                                        // then minimum and maximum luminance (cd/m2)
    std::optional<std::array<unsigned, 2>> lightLevel;  // MaxCLL, MaxFALL (cd/m2)
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
};

struct ClipRecipe {
    explicit ClipRecipe(std::vector<host::Frame> clipFrames, AVPixelFormat format = AV_PIX_FMT_BGR0,
                        bool withAudio = false)
        : frames(std::move(clipFrames)), pixelFormat(format), audio(withAudio) {}

    std::vector<host::Frame> frames;
    int framesPerSecond = 25;
    AVPixelFormat pixelFormat = AV_PIX_FMT_BGR0;  // of the video stream
    // Every sample's bits below its top 8, and every alpha sample, set from a fixed pattern of its
    // place: what no BGRA frame holds. Steady from frame to frame.
    bool deepDetail = false;
    bool audio = true;                        // a mono 8 kHz PCM tone as long as the video
    std::vector<std::int64_t> pts;            // in 1/ptsPerSecond s, one per frame; empty: 1/fps apart from 0
    int ptsPerSecond = 1000;                  // the stream's time base, where the container keeps it (NUT)
    int keyFrameInterval = 12;                // frames from one key frame to the next
    AVCodecID videoCodec = AV_CODEC_ID_FFV1;  // H.264 takes a YUV pixel format, with B-frames
    bool sliceChecksums = false;              // FFV1 version 3, each slice with its CRC
    std::vector<Chapter> chapters;
    std::vector<Attachment> attachments;  // TrueType fonts, for Matroska
    std::string timecode;                 // "HH:MM:SS:FF" of the video; QuickTime makes it a track
    PictureFacts facts;
};

// Writes the clip (lossless FFV1 video unless the recipe names another codec), in the container the
// extension names.
void writeClip(const std::string& path, const ClipRecipe& recipe);

// One decoded picture's samples as stored, component by component in the order of the format's
// descriptor (red, green, blue or Y, U, V, then alpha, whatever the layout), each row by row at
// its own size.
struct PictureSamples {
    std::vector<int> widths;  // per component
    std::vector<std::vector<std::uint16_t>> components;

    std::uint16_t at(int c, int x, int y) const {
        return components[static_cast<std::size_t>(c)]
                         [static_cast<std::size_t>(y * widths[static_cast<std::size_t>(c)] + x)];
    }
};

struct ClipContents {
    std::vector<host::Frame> frames;         // the first video stream, decoded to BGRA
    std::vector<PictureSamples> pictures;    // the same as decoded, before any conversion
    std::string rawvideo;                    // the same as FFmpeg's rawvideo gives it, packed BGRA
    std::vector<std::int64_t> microseconds;  // presentation time of each frame
    std::string videoCodec;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int streams = 0;
    std::vector<std::string> audioPackets;  // payloads of the audio stream's packets, in order
    std::vector<Chapter> chapters;
    std::vector<Attachment> attachments;
    std::vector<std::string> dataStreamTags;  // the codec tag of each data stream ("tmcd")
    std::string timecode;                     // of the first stream that declares one
    PictureFacts facts;                       // of the video stream
    int interlacedFrames = 0;                 // decoded frames flagged interlaced
    int topFieldFirstFrames = 0;              // and of those, top field first
    // The video stream as coded and tagged (VP9 with alpha is decoded by libvpx, which keeps it):
    std::string codecTag;      // "apco"; empty for none
    int profile = -99;         // FF_PROFILE_*
    std::int64_t bitRate = 0;  // as the container gives it
    AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
    AVPixelFormat decodedFormat = AV_PIX_FMT_NONE;  // of the first decoded picture
    std::vector<std::pair<std::string, std::string>> videoTags;
    PictureFacts firstFrameFacts;          // the mastering display and light levels its side data carry
    std::vector<std::string> streamKinds;  // per stream: "video", "audio", ..., "cover" (an attached picture)
    std::vector<std::string> covers;       // the picture of each cover stream
};

ClipContents readClip(const std::string& path);

// The video stream of `from` alone, copied into `to` (in the container its extension names) without
// its first `dropped` packets in file order: a stream cut mid-GOP, as a broadcast recording starts.
void cutVideo(const std::string& from, const std::string& to, int dropped);

// Flips `count` bytes of the payload of the video packet `packet` (in file order) of the file, in
// place: damage that only the decoder can see. In its middle, or `fromEnd` bytes before its end.
void damageVideoPacket(const std::string& path, int packet, int fromEnd = 0, int count = 4);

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
