/*
 * Makes FFmpeg objects in owning handles and turns a failed allocation into an exception, so
 * callers need not test for null.
 */
#include "media/av/av_handles.h"

#include <new>

#include "media/av/av_error.h"

namespace media {

FramePtr allocateFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

PacketPtr allocatePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

FramePtr allocatePicture(AVPixelFormat format, int w, int h) {
    FramePtr picture = allocateFrame();
    picture->format = format;
    picture->width = w;
    picture->height = h;
    // Reads the format and size set above to lay out the planes, so they must come first; 0 leaves
    // the alignment to FFmpeg.
    if (const int ret = av_frame_get_buffer(picture.get(), 0); ret < 0)
        throwAvError("allocating a picture", ret);
    return picture;
}

FramePtr referenceTo(const AVFrame& picture) {
    FramePtr reference(av_frame_clone(&picture));
    if (!reference) throw std::bad_alloc();
    return reference;
}

}  // namespace media
