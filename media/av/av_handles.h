// Owning handles for the FFmpeg objects of the command line; each frees its object with FFmpeg's
// own call, so every path out of a function, the error paths included, releases what it made.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace media {

// Frees an object with the FFmpeg call that takes its address and nulls it.
template <typename T, void (*release)(T**)>
struct ReleaseByAddress {
    void operator()(T* object) const { release(&object); }
};
template <typename T, void (*release)(T**)>
using Owned = std::unique_ptr<T, ReleaseByAddress<T, release>>;

using InputContext = Owned<AVFormatContext, avformat_close_input>;

// Closes the output's file (when the format has one) before freeing the context.
struct OutputContextRelease {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr && (c->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextRelease>;

using CodecContext = Owned<AVCodecContext, avcodec_free_context>;
using ParametersPtr = Owned<AVCodecParameters, avcodec_parameters_free>;
using FramePtr = Owned<AVFrame, av_frame_free>;
using PacketPtr = Owned<AVPacket, av_packet_free>;

struct ScalerRelease {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerRelease>;

// An AVDictionary* owned by this handle; get() gives the address FFmpeg's calls fill in.
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&dict_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    AVDictionary** address() { return &dict_; }
    const AVDictionary* get() const { return dict_; }

private:
    AVDictionary* dict_ = nullptr;
};

// Allocations that throw std::bad_alloc instead of returning null.
FramePtr allocateFrame();
PacketPtr allocatePacket();
// A w x h picture of `format` on buffers of its own; RunError "allocating a picture: <FFmpeg's
// text>" when FFmpeg cannot make them.
FramePtr allocatePicture(AVPixelFormat format, int w, int h);
// Another reference to the buffers and properties of `picture`.
FramePtr referenceTo(const AVFrame& picture);

}  // namespace media
