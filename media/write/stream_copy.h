// Copies of input streams in an output container, packets unchanged: which streams the container
// can hold, and the copies themselves with their parameters, time base, disposition, metadata and
// codec tag; and the input's chapters.
#pragma once

#include <string>

#include "media/av/av_handles.h"

namespace media {

// The output's video stream, beside which a copy is tried.
struct VideoBeside {
    const AVCodecParameters& parameters;
    AVRational timeBase;
};

// Why a file of `format` cannot hold a copy of `in` beside `video`, in its muxer's own words; empty
// when it can. Image files hold no other stream. For any other format the muxer itself is asked,
// with a header of the two streams written to nowhere at the output's strictness `compliance`
// (AVFormatContext::strict_std_compliance): a data stream, an attachment or a stream FFmpeg has
// no codec for (a QuickTime timecode track) is kept wherever the muxer takes it.
std::string whyNotHeld(const AVOutputFormat& format, const AVStream& in, const VideoBeside& video,
                       int compliance);

// The codec tag of `par` where `format` takes it for the codec (a ProRes profile's own, "apco"), or
// knows no tag for the codec, as FFmpeg's own copy does; else 0, the container's own choice.
unsigned keptCodecTag(const AVOutputFormat& format, const AVCodecParameters& par);

// What a video stream's side data of `type` says, for a warning ("the rotation (display matrix)"),
// when a file of `format` cannot store it, as this FFmpeg's muxers write side data: the QuickTime
// family (mov, mp4 and kin) stores the display matrix, HDR mastering display and light levels,
// spherical mapping and stereo 3D; Matroska and WebM all of these but the display matrix; no other
// container any. Empty when it can, or for side data of another kind.
std::string sideDataNotHeld(const AVOutputFormat& format, AVPacketSideDataType type);

// Adds a copy of `in` to `out`, with the codec tag keptCodecTag() gives: it is all a stream without
// a known codec has. A cover (an attached picture) goes into Matroska as an attachment, as
// Matroska keeps covers, and takes no packets; elsewhere it stays an attached picture.
AVStream& addStreamCopy(AVFormatContext& out, const AVStream& in);

// Gives `out` every chapter of `in`: times, time base, id and metadata (the title).
void copyChapters(AVFormatContext& out, const AVFormatContext& in);

// "stream 2 (attachment ttf)", "stream 1 (data tmcd)": the codec's name, or for a stream of no
// known codec its tag.
std::string streamLabel(unsigned index, const AVCodecParameters& par);

}  // namespace media
