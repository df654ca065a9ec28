/*
 * Describes a frame to a filter by pointing at its pixels, so the frame's bytes must stay put
 * meanwhile.
 */
#include "host/host.h"

namespace host {

VFBitmap bitmapOf(Frame& frame) {
    VFBitmap b{};
    b.data = reinterpret_cast<Pixel32*>(frame.bytes.data());
    b.depth = 32;
    b.w = frame.w;
    b.h = frame.h;
    b.pitch = frame.pitch;
    b.modulo = frame.pitch - 4 * frame.w;
    b.size = frame.pitch * frame.h;
    return b;
}

}  // namespace host
