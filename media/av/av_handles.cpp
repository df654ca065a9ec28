#include "media/av/av_handles.h"

#include <new>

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

FramePtr referenceTo(const AVFrame& picture) {
    FramePtr reference(av_frame_clone(&picture));
    if (!reference) throw std::bad_alloc();
    return reference;
}

}  // namespace media
