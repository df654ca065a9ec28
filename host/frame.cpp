#include "host/host.h"

namespace host {

std::int32_t Frame::pitchFor(std::int32_t w) { return (4 * w + 15) / 16 * 16; }

Frame Frame::blank(std::int32_t w, std::int32_t h) {
    Frame f;
    f.w = w;
    f.h = h;
    f.pitch = pitchFor(w);
    f.bytes.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(f.pitch), 0);
    return f;
}

VFBitmap Frame::bitmap() {
    VFBitmap b{};
    b.data = reinterpret_cast<Pixel32*>(bytes.data());
    b.depth = 32;
    b.w = w;
    b.h = h;
    b.pitch = pitch;
    b.modulo = pitch - 4 * w;
    b.size = pitch * h;
    return b;
}

}  // namespace host
